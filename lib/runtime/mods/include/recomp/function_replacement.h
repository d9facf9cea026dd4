// Redirecting translated game functions: the first 12 bytes of a function
// become an absolute jump, so every caller, direct or by guest address,
// lands in the replacement.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "recomp.h"
#include "recomp/code_mod_load_error.h"
#include "recomp/sections.h"

namespace Recompiler {
class Context;
}

namespace recomp::mods {

class ModContext;

constexpr size_t patched_jump_size = 12;
constexpr size_t saved_entry_size = 16;

// mov rax, destination; jmp rax. False, changing nothing, when the code page
// cannot be opened for writing; the page keeps its execute right throughout,
// since other threads may be running code on it.
bool write_patched_jump(void* entry, const void* destination);
// Writes the saved bytes back over the entry, the same way.
bool restore_function_entry(void* entry, const std::array<uint8_t, saved_entry_size>& saved);

// The replacement step of linking one mod: each replacement of its code
// description sends the game function to the mod's function for that index.
// The first failure returns its code with the detail in error_param.
CodeModLoadError apply_function_replacements(ModContext& context, size_t mod_index, const Recompiler::Context& code,
                                             const std::function<recomp_func_t*(size_t function_index)>& function_of,
                                             const std::unordered_map<recomp_func_t*, PatchedFunctionRef>& base_patched,
                                             std::string& error_param);

} // namespace recomp::mods
