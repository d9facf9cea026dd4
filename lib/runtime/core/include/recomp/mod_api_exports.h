// The host functions that mods import from "*": their configuration, their
// version and paths, the save file and their dependencies.
#pragma once

#include <cstdint>
#include <string>

#include "recomp.h"

namespace recomp::mods {

// Registers every export under its name; mod-aware ones learn the calling mod.
void register_mod_api_exports();

// The NUL-terminated guest string at vram; it ends at the end of guest memory
// at the latest, and an address outside guest memory gives the empty string.
std::string read_guest_string(uint8_t* rdram, uint32_t vram);

} // namespace recomp::mods

extern "C" {
void recomp_get_config_u32(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_get_config_double(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_get_config_string(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_free_config_string(uint8_t* rdram, recomp_context* ctx);
void recomp_get_mod_version(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_change_save_file(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_get_save_file_path(uint8_t* rdram, recomp_context* ctx);
void recomp_get_mod_folder_path(uint8_t* rdram, recomp_context* ctx);
void recomp_get_mod_file_path(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
void recomp_is_dependency_met(uint8_t* rdram, recomp_context* ctx, uint64_t mod_index);
}
