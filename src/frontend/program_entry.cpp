#include "frontend/program_entry.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "frontend/game_record.h"
#include "frontend/platform_callbacks.h"
#include "recomp/game.h"
#include "recomp/mod_context.h"
#include "recomp/mods.h"
#include "recomp/rom_import.h"

namespace zbc {

namespace {

constexpr const char* game_argument = "--game";
constexpr const char* game_mode_argument = "--game-mode";

// Why a ROM was refused, by import result code.
constexpr std::array<const char*, 7> rom_rejection_reasons = {
    "it was accepted",
    "it does not exist, cannot be read or is empty",
    "it is not a cartridge ROM image in any of the three byte orders",
    "it is the ROM image of another game",
    "it is the right image, but it could not be stored in the data folder",
    "it is another release of the game than the one this build supports",
    "the game is not registered",
};

// Per event kind (timer, SP, SI, AI, VI, PI, DP): whether a message that finds
// the game's queue full is retried (true) or dropped.
constexpr oslayer::MessageRequeueFlags message_requeue_flags{true, true, true, false, false, false, true};

std::span<const std::string> after_program_name(std::span<const std::string> arguments) {
    return arguments.empty() ? arguments : arguments.subspan(1);
}

recomp::Configuration make_configuration(std::vector<char*>& argv, const FrontendCallbacks& callbacks) {
    recomp::Configuration config;
    // argv keeps the C convention of a null entry after the last argument.
    config.argc = static_cast<int32_t>(argv.size() - 1);
    config.argv = argv.data();
    config.project_version = project_version();
    config.window_handle = nullptr;
    config.rsp_callbacks = {get_rsp_microcode};
    config.renderer_callbacks = callbacks.renderer;
    config.audio_callbacks = callbacks.audio;
    config.input_callbacks = callbacks.input;
    config.gfx_callbacks = callbacks.gfx;
    config.events_callbacks = callbacks.events;
    config.error_callbacks = callbacks.error;
    config.threads_callbacks = {make_thread_name};
    config.message_requeue_flags = message_requeue_flags;
    return config;
}

} // namespace

bool is_rom_argument(std::string_view argument) {
    if (argument.size() < 4) {
        return false;
    }
    const std::string_view suffix = argument.substr(argument.size() - 4);
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(suffix[1])));
    return suffix[0] == '.' && (letter == 'z' || letter == 'n' || letter == 'v') && suffix.substr(2) == "64";
}

std::optional<std::string> find_rom_argument(std::span<const std::string> arguments) {
    std::optional<std::string> found;
    for (const std::string& argument : after_program_name(arguments)) {
        if (is_rom_argument(argument)) {
            found = argument;
        }
    }
    return found;
}

std::vector<std::string> ignored_arguments(std::span<const std::string> arguments) {
    std::vector<std::string> ignored;
    const std::span<const std::string> given = after_program_name(arguments);
    for (size_t i = 0; i < given.size(); i++) {
        const std::string& argument = given[i];
        if (argument == game_argument || argument == game_mode_argument) {
            i++;
        } else if (!argument.starts_with('-') && !is_rom_argument(argument)) {
            ignored.push_back(argument);
        }
    }
    return ignored;
}

std::string rom_rejection_reason(const std::string& path, recomp::RomImportResult result) {
    const size_t code = static_cast<size_t>(result);
    if (result == recomp::RomImportResult::no_data) {
        // Only a regular file is read, and the import does not say which of
        // its refusals it was: the file's kind does.
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            return "it is not a regular file (a folder, a device or a pipe)";
        }
    }
    return code < rom_rejection_reasons.size() ? rom_rejection_reasons[code] : "unknown reason";
}

bool ensure_stored_rom(std::span<const std::string> arguments, const std::string& game_id) {
    // An argument that names no ROM (a typo, or an image with another
    // extension) would otherwise vanish, and the program then asks for a ROM
    // it was given.
    for (const std::string& argument : ignored_arguments(arguments)) {
        std::fprintf(stderr,
                     "Ignored argument %s: a ROM image's name ends in .z64, .n64 or .v64 (or .Z64, .N64, .V64)\n",
                     argument.c_str());
    }
    if (const std::optional<std::string> rom = find_rom_argument(arguments)) {
        const recomp::RomImportResult result = recomp::import_rom_for_game(*rom, game_id);
        if (result != recomp::RomImportResult::success) {
            std::fprintf(stderr, "ROM rejected: %s (error %d)\n", rom->c_str(), static_cast<int>(result));
            std::fprintf(stderr, "%s: %s\n", rom->c_str(), rom_rejection_reason(*rom, result).c_str());
            return false;
        }
        std::printf("ROM accepted and stored in %s\n", resolve_data_directory().c_str());
    }

    recomp::rescan_stored_roms();
    if (recomp::has_valid_stored_rom(game_id)) {
        return true;
    }

    // A candidate that is missing or not the right image says nothing: these
    // are only guesses at where a user may keep the ROM.
    for (const char* candidate : rom_candidate_paths) {
        std::error_code error;
        if (!std::filesystem::exists(candidate, error)) {
            continue;
        }
        if (recomp::import_rom_for_game(candidate, game_id) != recomp::RomImportResult::success) {
            continue;
        }
        recomp::rescan_stored_roms();
        if (recomp::has_valid_stored_rom(game_id)) {
            std::printf("Automatically imported %s into %s\n", candidate, resolve_data_directory().c_str());
            return true;
        }
    }
    std::fprintf(stderr,
                 "No valid ROM found for Zorvane Blokko Crucibles (USA). Please provide the ROM path.\n");
    return false;
}

void complete_game_argument(std::vector<std::string>& arguments) {
    for (const std::string& argument : after_program_name(arguments)) {
        if (argument == game_argument) {
            return;
        }
    }
    arguments.emplace_back(game_argument);
    arguments.emplace_back(mod_game_id);
}

int run_program(int argc, char** argv, const ProgramBuild& build) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    // A folder that cannot be made shows up later, when the ROM or a save is
    // written into it.
    std::error_code ignored;
    std::filesystem::create_directories(resolve_data_directory(), ignored);
    recomp::set_config_path(resolve_data_directory());

    // The runtime starts out with a context that knows no mods; the mod
    // system's own takes its place before the game registers its mod game id.
    recomp::mods::replace_mod_context(std::make_unique<recomp::mods::ModContext>());
    recomp::register_game(make_game_record(build.expected_rom_hash, build.entry_function));
    set_section_table();

    std::vector<std::string> arguments(argv, argv + argc);
    if (!ensure_stored_rom(arguments, game_id)) {
        return 1;
    }
    complete_game_argument(arguments);

    const FrontendCallbacks callbacks = build_frontend_callbacks();
    std::vector<char*> completed_argv;
    for (std::string& argument : arguments) {
        completed_argv.push_back(argument.data());
    }
    completed_argv.push_back(nullptr);
    const recomp::Configuration config = make_configuration(completed_argv, callbacks);

    std::printf("[ZBC] Starting Zorvane Blokko Crucibles recompiled engine...\n");
    build.start(config);
    // The program ends by quick_exit, which runs no destructors: the mod
    // context goes here, so that its save thread writes what the last second
    // changed before the process ends.
    recomp::mods::replace_mod_context(recomp::mods::make_empty_mod_context());
    return 0;
}

} // namespace zbc
