// Declarations of every translated game function, from the functions.inc list
// of each area folder.
#pragma once

#include "recomp.h"

#define ZBC_GAME_FUNCTION(vram, name, rom_size) extern "C" recomp_func_t name;
#include "zbc/game/all_functions.inc"
#undef ZBC_GAME_FUNCTION

// The SDK routines that the runtime replaces with host functions.
#define ZBC_SDK_REPLACEMENT(vram, name) extern "C" recomp_func_t name;
#include "sdk_replacements.inc"
#undef ZBC_SDK_REPLACEMENT

// Routines of the code section whose guest addresses nothing gives: they are
// built but have no entry in the section table (nothing calls them).
extern "C" {
recomp_func_t devio_copy16_b, devio_fill16, devio_poke16, devio_peek16, devio_init, devio_write, devio_read,
    devio_read_data, devio_read_status, spin_wait, tlb_map_range;
}
