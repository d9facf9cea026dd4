// The host-side form of one unit of mod code: translated at load time by the
// live recompiler, or translated ahead of time into a library beside the
// package. The rest of the mod system asks it for functions and tells it
// where imports and sections are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp.h"
#include "recomp/code_mod_load_error.h"

namespace Recompiler {
class Context;
struct LiveGeneratorOutput;
} // namespace Recompiler

namespace recomp::mods {

class NativeLibrary;

// What the host gives every code handle.
struct ModCodeHandleInputs {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, recomp_context* ctx, uint32_t event_index) = nullptr;
    recomp_func_t* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(recomp_context* ctx, gpr value) = nullptr;
    gpr (*cop0_status_read)(recomp_context* ctx) = nullptr;
    void (*switch_error)(const char* function_name, uint32_t vram, uint32_t jump_table) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr;
};

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, recomp_func_t* function) = 0;
    // Binds every call of a game function by reference; 10 with the detail
    // when one does not exist.
    virtual CodeModLoadError populate_reference_symbols(const Recompiler::Context& context, std::string& error_param) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(size_t section_index, int32_t address) = 0;
    virtual recomp_func_t* get_function_stub(size_t function_index) = 0;
};

class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    // regenerated: game functions translated again, which address their
    // sections through the game's own section table.
    LiveRecompilerCodeHandle(const Recompiler::Context& context, const ModCodeHandleInputs& inputs,
                             std::unordered_map<size_t, size_t>&& entry_func_hooks,
                             std::unordered_map<size_t, size_t>&& return_func_hooks,
                             std::vector<uint64_t>&& section_indices, bool regenerated);
    ~LiveRecompilerCodeHandle() override;

    bool good() override { return is_good; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, recomp_func_t* function) override;
    CodeModLoadError populate_reference_symbols(const Recompiler::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override { return base_event_index; }
    void set_local_section_address(size_t section_index, int32_t address) override;
    recomp_func_t* get_function_stub(size_t function_index) override;

    uint32_t base_event_index = 0;
    std::unique_ptr<Recompiler::LiveGeneratorOutput> output;
    bool is_good = false;
    std::unique_ptr<int32_t[]> section_addresses;
};

class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const Recompiler::Context& context,
                             const ModCodeHandleInputs& inputs);
    ~DynamicLibraryCodeHandle() override;

    bool good() override;
    int32_t get_api_version() override;
    void set_imported_function(size_t import_index, recomp_func_t* function) override;
    CodeModLoadError populate_reference_symbols(const Recompiler::Context& context, std::string& error_param) override;
    uint32_t get_base_event_index() override;
    void set_local_section_address(size_t section_index, int32_t address) override;
    recomp_func_t* get_function_stub(size_t function_index) override;

    bool is_good = true;
    std::unique_ptr<NativeLibrary> library;
    std::vector<recomp_func_t*> functions;
    recomp_func_t** imported_funcs = nullptr;
    recomp_func_t** reference_symbol_funcs = nullptr;
    uint32_t* base_event_index = nullptr;
    void** recomp_trigger_event = nullptr;
    void** get_function = nullptr;
    void** cop0_status_write = nullptr;
    void** cop0_status_read = nullptr;
    void** switch_error = nullptr;
    void** do_break = nullptr;
    int32_t** reference_section_addresses = nullptr;
    int32_t* section_addresses = nullptr;
};

} // namespace recomp::mods
