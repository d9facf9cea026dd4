#include "recomp/mod_code_handle.h"

#include <cstdio>
#include <sstream>

#include "recomp/mod_hooks.h"
#include "recomp/native_library.h"
#include "recomp/sections.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

namespace recomp::mods {

namespace {

std::string reference_detail(uint16_t section_index, uint32_t offset) {
    char text[64];
    std::snprintf(text, sizeof(text), "section: %x func offset: 0x%x", section_index, offset);
    return text;
}

} // namespace

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const Recompiler::Context& context,
                                                   const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<size_t, size_t>&& entry_func_hooks,
                                                   std::unordered_map<size_t, size_t>&& return_func_hooks,
                                                   std::vector<uint64_t>&& section_indices, bool regenerated) {
    if (!regenerated) {
        section_addresses = std::make_unique<int32_t[]>(context.sections.size());
    }
    Recompiler::LiveGeneratorInputs generator_inputs;
    generator_inputs.base_event_index = inputs.base_event_index;
    generator_inputs.cop0_status_write = inputs.cop0_status_write;
    generator_inputs.cop0_status_read = inputs.cop0_status_read;
    generator_inputs.switch_error = inputs.switch_error;
    generator_inputs.do_break = inputs.do_break;
    generator_inputs.get_function = inputs.get_function;
    generator_inputs.pause_self = pause_self;
    generator_inputs.trigger_event = inputs.trigger_event;
    generator_inputs.reference_section_addresses = inputs.reference_section_addresses;
    generator_inputs.local_section_addresses =
        regenerated ? inputs.reference_section_addresses : section_addresses.get();
    generator_inputs.run_hook = run_hook;
    generator_inputs.entry_func_hooks = std::move(entry_func_hooks);
    generator_inputs.return_func_hooks = std::move(return_func_hooks);
    generator_inputs.section_address_indices = std::move(section_indices);
    base_event_index = inputs.base_event_index;

    Recompiler::LiveGenerator generator{context.functions.size(), generator_inputs};
    bool all_translated = true;
    std::vector<std::vector<uint32_t>> static_funcs;
    for (size_t i = 0; i < context.functions.size(); ++i) {
        std::ostringstream discarded;
        if (!Recompiler::recompile_function_live(generator, context, i, discarded, static_funcs, true)) {
            all_translated = false;
            break;
        }
    }
    output = std::make_unique<Recompiler::LiveGeneratorOutput>(generator.finish());
    is_good = all_translated && output->good;
}

LiveRecompilerCodeHandle::~LiveRecompilerCodeHandle() = default;

void LiveRecompilerCodeHandle::set_imported_function(size_t import_index, recomp_func_t* function) {
    if (!output->populate_import_symbol_jumps(import_index, function)) {
        is_good = false;
    }
}

CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const Recompiler::Context&,
                                                                      std::string& error_param) {
    for (size_t n = 0; n < output->num_reference_symbol_jumps(); ++n) {
        auto [section_index, offset] = *output->get_reference_symbol_jump(n);
        recomp_func_t* function = get_function_in_section(section_index, offset);
        if (function == nullptr) {
            error_param = reference_detail(section_index, offset);
            return CodeModLoadError::InvalidReferenceSymbol;
        }
        if (!output->set_reference_symbol_jump(n, function)) {
            error_param = reference_detail(section_index, offset);
            return CodeModLoadError::InternalError;
        }
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses[section_index] = address;
}

recomp_func_t* LiveRecompilerCodeHandle::get_function_stub(size_t function_index) {
    return output->functions[function_index];
}

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const Recompiler::Context& context,
                                                   const ModCodeHandleInputs& inputs) {
    library = std::make_unique<NativeLibrary>(library_path);
    if (library->handle() == nullptr) {
        is_good = false;
        return;
    }
    functions.resize(context.functions.size());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        functions[i] = reinterpret_cast<recomp_func_t*>(
            library->find_symbol(name.empty() ? "mod_func_" + std::to_string(i) : name));
        if (functions[i] == nullptr) {
            is_good = false;
            return;
        }
    }
    is_good = true;
    auto find = [&](const char* name) {
        void* symbol = library->find_symbol(name);
        if (symbol == nullptr) {
            is_good = false;
        }
        return symbol;
    };
    imported_funcs = static_cast<recomp_func_t**>(find("imported_funcs"));
    reference_symbol_funcs = static_cast<recomp_func_t**>(find("reference_symbol_funcs"));
    base_event_index = static_cast<uint32_t*>(find("base_event_index"));
    recomp_trigger_event = static_cast<void**>(find("recomp_trigger_event"));
    get_function = static_cast<void**>(find("get_function"));
    cop0_status_write = static_cast<void**>(find("cop0_status_write"));
    cop0_status_read = static_cast<void**>(find("cop0_status_read"));
    switch_error = static_cast<void**>(find("switch_error"));
    do_break = static_cast<void**>(find("do_break"));
    reference_section_addresses = static_cast<int32_t**>(find("reference_section_addresses"));
    section_addresses = static_cast<int32_t*>(find("section_addresses"));
    if (!is_good) {
        return;
    }
    *base_event_index = inputs.base_event_index;
    *recomp_trigger_event = reinterpret_cast<void*>(inputs.trigger_event);
    *get_function = reinterpret_cast<void*>(inputs.get_function);
    *cop0_status_write = reinterpret_cast<void*>(inputs.cop0_status_write);
    *cop0_status_read = reinterpret_cast<void*>(inputs.cop0_status_read);
    *switch_error = reinterpret_cast<void*>(inputs.switch_error);
    *do_break = reinterpret_cast<void*>(inputs.do_break);
    *reference_section_addresses = inputs.reference_section_addresses;
}

DynamicLibraryCodeHandle::~DynamicLibraryCodeHandle() = default;

bool DynamicLibraryCodeHandle::good() {
    return library->handle() != nullptr && is_good;
}

int32_t DynamicLibraryCodeHandle::get_api_version() {
    return library->api_version();
}

void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, recomp_func_t* function) {
    imported_funcs[import_index] = function;
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const Recompiler::Context& context,
                                                                      std::string& error_param) {
    size_t next = 0;
    for (const Recompiler::Section& section : context.sections) {
        for (const Recompiler::Reloc& reloc : section.relocs) {
            if (reloc.type != Recompiler::reloc_mips_26 || !reloc.is_reference ||
                reloc.target_section == Recompiler::section_event || reloc.target_section == Recompiler::section_import) {
                continue;
            }
            recomp_func_t* function = get_function_in_section(reloc.target_section, reloc.target_offset);
            if (function == nullptr) {
                error_param = reference_detail(reloc.target_section, reloc.target_offset);
                return CodeModLoadError::InvalidReferenceSymbol;
            }
            reference_symbol_funcs[next++] = function;
        }
    }
    return CodeModLoadError::Good;
}

uint32_t DynamicLibraryCodeHandle::get_base_event_index() {
    return *base_event_index;
}

void DynamicLibraryCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses[section_index] = address;
}

recomp_func_t* DynamicLibraryCodeHandle::get_function_stub(size_t function_index) {
    return functions[function_index];
}

} // namespace recomp::mods
