#include "recomp/function_replacement.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "recomp/log_text.h"
#include "recomp/mod_context.h"
#include "recomp/mod_events.h"
#include "recomp/mod_hooks.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

namespace recomp::mods {

namespace {

// The pages that hold count bytes from address.
struct PageSpan {
    void* start;
    size_t size;
};

PageSpan pages_of(const void* address, size_t count) {
    const uintptr_t page_size = (uintptr_t)sysconf(_SC_PAGESIZE);
    const uintptr_t first = (uintptr_t)address & ~(page_size - 1);
    const uintptr_t last = ((uintptr_t)address + count - 1) & ~(page_size - 1);
    return {(void*)first, last - first + page_size};
}

// Writable and still executable while the bytes change: a thread running
// other code on the page must never fault for want of the execute right.
bool write_code_bytes(void* entry, const uint8_t* bytes, size_t count) {
    const PageSpan pages = pages_of(entry, count);
    if (mprotect(pages.start, pages.size, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
        return false;
    }
    std::memcpy(entry, bytes, count);
    __builtin___clear_cache((char*)entry, (char*)entry + count);
    return mprotect(pages.start, pages.size, PROT_READ | PROT_EXEC) == 0;
}

std::string replacement_detail(uint32_t section_rom, uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof(text), "section: 0x%x func: 0x%08x", section_rom, vram);
    return text;
}

} // namespace

bool write_patched_jump(void* entry, const void* destination) {
    std::array<uint8_t, patched_jump_size> jump{0x48, 0xB8};
    const uint64_t address = (uint64_t)(uintptr_t)destination;
    std::memcpy(jump.data() + 2, &address, sizeof(address));
    jump[10] = 0xFF;
    jump[11] = 0xE0;
    return write_code_bytes(entry, jump.data(), jump.size());
}

bool restore_function_entry(void* entry, const std::array<uint8_t, saved_entry_size>& saved) {
    return write_code_bytes(entry, saved.data(), saved.size());
}

CodeModLoadError apply_function_replacements(ModContext& context, size_t mod_index, const Recompiler::Context& code,
                                             const std::function<recomp_func_t*(size_t)>& function_of,
                                             const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                             std::string& error_param) {
    for (const Recompiler::FunctionReplacement& replacement : code.replacements) {
        recomp_func_t* target = get_function_by_section_rom(replacement.base_section_vrom, (int32_t)replacement.base_vram);
        if (target == nullptr) {
            error_param = replacement_detail(replacement.base_section_vrom, replacement.base_vram);
            return CodeModLoadError::InvalidFunctionReplacement;
        }
        if ((replacement.flags & 1) == 0 && base_patched.contains(target)) {
            error_param = replacement_detail(replacement.base_section_vrom, replacement.base_vram);
            return CodeModLoadError::BaseRecompConflict;
        }
        if (auto earlier = context.patched_functions.find(target); earlier != context.patched_functions.end()) {
            error_param = earlier->second.mod_id;
            return CodeModLoadError::ModConflict;
        }
        PatchedFunction record;
        std::memcpy(record.original_bytes.data(), (const void*)target, saved_entry_size);
        record.mod_id = context.opened_mods[mod_index].manifest.mod_id;
        if (!write_patched_jump((void*)target, (const void*)function_of(replacement.func_index))) {
            error_param = "the code page of " + replacement_detail(replacement.base_section_vrom, replacement.base_vram) +
                          " cannot be written";
            return CodeModLoadError::InternalError;
        }
        context.patched_functions.emplace(target, std::move(record));
    }
    return CodeModLoadError::Good;
}

void ModContext::unload_mods() {
    for (const auto& [function, record] : patched_functions) {
        if (!restore_function_entry((void*)function, record.original_bytes)) {
            std::fprintf(stderr, "[WARN] Could not restore the entry of a replaced function of mod %s\n",
                         log_text(record.mod_id).c_str());
        }
    }
    patched_functions.clear();
    loaded_mods_by_id.clear();
    hook_slots.clear();
    processed_hook_slots.clear();
    for (Recompiler::TrampolineCode& trampoline : trampolines) {
        Recompiler::free_trampoline_code(trampoline);
    }
    trampolines.clear();
    clear_event_table();
    clear_hook_table();
    num_events = num_base_events();
    active_game = mod_index_none;
}

} // namespace recomp::mods
