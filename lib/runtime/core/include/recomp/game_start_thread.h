// The thread that boots the selected game: it starts the OS layer, waits for
// a game, puts the game image and the boot words into guest memory, activates
// mods and calls the game's entry function.
#pragma once

#include <cstdint>

#include "oslayer/callbacks.h"
#include "recomp.h"

namespace recomp {

// Where the boot places what the console's boot code would leave behind.
constexpr uint32_t game_code_rom_offset = 0x1000;
constexpr uint32_t game_code_size = 0x100000;
constexpr uint32_t patch_data_vram = 0x80801000;
constexpr uint32_t mod_code_vram = 0x81000000;

constexpr uint32_t boot_tv_type_vram = 0x80000300;
constexpr uint32_t boot_rom_base_vram = 0x80000308;
constexpr uint32_t boot_reset_type_vram = 0x8000030C;
constexpr uint32_t boot_memory_size_vram = 0x80000318;
constexpr uint32_t boot_tv_type_ntsc = 1;
constexpr uint32_t boot_rom_base = 0xB0000000;
constexpr uint32_t boot_reset_type_cold = 0;
constexpr uint32_t boot_memory_size = 0x00800000;

// The body of the "Game Start Thread"; returns when the game's entry function
// has returned, or when an exit was requested before a game started.
void game_start_thread(oslayer::WindowHandle window, uint8_t* rdram);

// Loads the game's code sections and copies its first megabyte from the ROM
// image to entry_vram, copies the patch data, prepares the context's float
// registers and writes the boot words.
void boot_game_image(uint8_t* rdram, recomp_context* ctx, uint32_t entry_vram);

// True once guest code of a game may have run: from then on guest threads and
// timers may touch guest memory until the process ends.
bool game_code_started();

} // namespace recomp
