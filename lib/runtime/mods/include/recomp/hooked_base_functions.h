// Game functions hooked without being replaced: translated again from the
// game's own MIPS code with hook calls at their entry and returns, and the
// old translated functions sent to the new code.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "recomp/function_replacement.h"
#include "recomp/mod_context.h"
#include "recomp/sections.h"

namespace Recompiler {
class Context;
}

namespace recomp::mods {

class LiveRecompilerCodeHandle;

// One hook that no replacement carries.
struct UnservedHook {
    uint32_t section_rom;
    uint32_t function_vram;
    bool at_return;
    size_t slot;
};

struct HookPlanSection {
    uint32_t rom_address;
    uint32_t ram_address;
    uint16_t section_index;
    size_t first_function;
    size_t first_reloc;
    bool has_relocs;
};

struct HookPlanFunction {
    uint32_t offset;
    uint32_t size;
};

struct HookPlanReloc {
    uint32_t offset;
    uint32_t target_section;
    uint32_t target_offset;
    uint32_t type;
};

struct HookPlan {
    std::vector<HookPlanSection> sections;
    std::vector<HookPlanFunction> functions;
    std::vector<HookPlanReloc> relocs;
    // The translated game function of each plan function.
    std::vector<recomp_func_t*> translated_functions;
    std::unordered_map<size_t, size_t> entry_hooks;
    std::unordered_map<size_t, size_t> return_hooks;
    // Hooks on functions a built-in patch replaces: (patch section, function).
    std::vector<std::pair<size_t, size_t>> patch_hooks;
};

// Hooked game functions' code translated again, and the jumps that send the
// old translated functions into it. The jumps never outlive the code: the
// functions get their own first bytes back before the code is released.
class HookedGameCode {
public:
    explicit HookedGameCode(std::unique_ptr<LiveRecompilerCodeHandle> code);
    ~HookedGameCode();
    HookedGameCode(const HookedGameCode&) = delete;
    HookedGameCode& operator=(const HookedGameCode&) = delete;

    // Sends game_function to the code's function function_index; false when
    // its page could not be written.
    bool redirect(recomp_func_t* game_function, size_t function_index);

private:
    struct Redirect {
        recomp_func_t* game_function;
        std::array<uint8_t, saved_entry_size> own_entry;
    };
    std::unique_ptr<LiveRecompilerCodeHandle> code_;
    std::vector<Redirect> redirects_;
};

// The hooks must come sorted by section ROM address, then guest address.
std::vector<ModLoadErrorRecord> resolve_mod_hooks(const std::vector<UnservedHook>& hooks,
                                                  const std::unordered_map<uint32_t, uint16_t>& section_rom_map,
                                                  const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                                  HookPlan& plan);
Recompiler::Context build_hooked_base_context(const HookPlan& plan, std::span<const uint8_t> code_image);
// The new code with the old functions' entries jumping to it, or none (and
// no jump left behind).
std::unique_ptr<HookedGameCode> regenerate_hooked_base_functions(const HookPlan& plan,
                                                                 std::span<const uint8_t> code_image);
std::vector<ModLoadErrorRecord> hook_base_functions(ModContext& context, const std::vector<UnservedHook>& hooks,
                                                    const std::unordered_map<uint32_t, uint16_t>& section_rom_map,
                                                    const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                                    std::span<const uint8_t> code_image);

} // namespace recomp::mods
