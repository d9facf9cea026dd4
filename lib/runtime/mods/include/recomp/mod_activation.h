// Activation of the enabled mods of the game being started: selection,
// requirements, the ROM patch, dependencies and the placement of mod code in
// guest memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "recomp/code_mod_load_error.h"
#include "recomp/mod_context.h"

namespace recomp::mods {

enum class ModLoadError : uint32_t {
    Good = 0,
    InvalidGame = 1,
    MinimumRecompVersionNotMet = 2,
    MissingDependency = 3,
    WrongDependencyVersion = 4,
    FailedToLoadCode = 5,
    RomPatchConflict = 6,
    FailedToLoadPatch = 7,
};

// Reads the mod's symbol file and binary into its code description, places
// its sections from load_address in guest memory and relocates them. A
// section that lies outside the binary, leaves guest memory, or a relocation
// outside its section refuses the mod (4) before any byte is copied.
CodeModLoadError read_mod_code_files(ModContext& context, uint8_t* rdram,
                                     const std::unordered_map<uint32_t, uint16_t>& section_rom_map, ModHandle& mod,
                                     uint32_t load_address, bool hooks_available, uint32_t& bytes_used,
                                     std::string& error_param);

} // namespace recomp::mods
