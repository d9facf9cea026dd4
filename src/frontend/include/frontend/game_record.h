// The one game this program runs, as the runtime's game registry knows it.
#pragma once

#include <cstdint>

#include "recomp.h"
#include "recomp/game.h"
#include "recomp/version.h"

namespace zbc {

inline constexpr const char* game_id = "zbc.n64.us.1.0";
inline constexpr const char* mod_game_id = "zbc";
// The game's entry point, a 32-bit guest address sign-extended.
constexpr int64_t game_entry_vram = static_cast<int32_t>(0x80000400);
// The game's main thread starts each frame of game logic by taking, in a
// blocking receive, the retrace message of the game's scheduler (the message
// is the address of its record, whose first field is the message's type).
constexpr uint32_t frame_thread_record = 0x800E72A0;
constexpr uint32_t frame_retrace_message = 0x800CCE30;

// The record of the supported release. The hash is a setting of the build (the
// real release's image gives it); tests pass the hash of a synthetic image.
recomp::GameRecord make_game_record(uint64_t expected_rom_hash, recomp_func_t* entry_function);

// The game's translated entry function.
recomp_func_t* game_entry_function();

// 1.0.0-linux, checked against the minimum versions that mods ask for.
recomp::Version project_version();

} // namespace zbc
