// What main does before the runtime takes over: the data folder, the game's
// registration, a valid stored ROM image, the completed command line and the
// start-up configuration.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontend/file_size_limit.h"
#include "recomp.h"
#include "recomp/configuration.h"
#include "recomp/rom_import.h"

namespace zbc {

// Where a ROM image is looked for, in this order and relative to the working
// directory, when none is stored yet and none is named on the command line.
inline constexpr std::array<const char*, 6> rom_candidate_paths = {
    "roms/Zorvane Blokko Crucibles (USA).z64",
    "../roms/Zorvane Blokko Crucibles (USA).z64",
    "baserom.us.z64",
    "../baserom.us.z64",
    "Zorvane Blokko Crucibles (USA).z64",
    "baserom.z64",
};

// An argument ending in ".z64", ".n64" or ".v64", the letter in either case.
bool is_rom_argument(std::string_view argument);

// The last argument after the program name that names a ROM image.
std::optional<std::string> find_rom_argument(std::span<const std::string> arguments);

// The arguments after the program name that nothing reads: not an option,
// not the value of "--game" or "--game-mode", and not a ROM image's name.
std::vector<std::string> ignored_arguments(std::span<const std::string> arguments);

// In words, why the ROM at path was refused with result; a failed store names
// the data folder and the system's reason, store_error.
std::string rom_rejection_reason(const std::string& path, recomp::RomImportResult result,
                                 const std::error_code& store_error = {});

// Imports the ROM named on the command line, else makes sure a valid image is
// stored, trying the candidate paths when none is. False, with the message
// printed, when the program must end with status 1: the named ROM was rejected
// or no valid image exists anywhere.
bool ensure_stored_rom(std::span<const std::string> arguments, const std::string& game_id);

// The file in the data folder that a running copy holds locked. It is empty,
// never written and never removed: removing it while a copy holds it would
// let a third copy lock a new file of the same name beside that copy.
inline constexpr const char* data_folder_lock_name = "in_use.lock";

struct DataFolderClaim {
    enum class Outcome {
        claimed,
        // Another copy holds the folder.
        held,
        // Nothing in the folder could be locked (a file system without locks,
        // a folder this user can neither write nor read).
        not_claimed,
    };
    Outcome outcome;
    // The system's reason the lock file could not be locked (not_claimed).
    int error;
};

// Claims the data folder for the rest of this process's life: its lock file,
// opened for writing, and the folder itself, each locked where it can be. No
// child the process forks holds the claim, so it ends with the process.
DataFolderClaim claim_data_folder(const std::filesystem::path& folder);

// Appends "--game" "zbc" unless an argument after the program name is "--game".
void complete_game_argument(std::vector<std::string>& arguments);

// The parts of the program that a test build replaces.
struct ProgramBuild {
    uint64_t expected_rom_hash;
    recomp_func_t* entry_function;
    // Runs the system and returns when it ends; false when it could not
    // start (the reason reported).
    bool (*start)(const recomp::Configuration& config);
    // Whether the renderer's device keeps its memory in files (asked only
    // under a hard file-size limit below the renderer's need).
    bool (*device_keeps_memory_in_files)() = renderer_device_keeps_memory_in_files;
};

// Everything main does; returns the process exit status.
int run_program(int argc, char** argv, const ProgramBuild& build);

} // namespace zbc
