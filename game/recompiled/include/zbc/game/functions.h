// Declarations of every translated game function, from the functions.inc list
// of each area folder, and the way translated code calls a routine that is not
// part of this build yet.
#pragma once

#include <type_traits>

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

// A static call of the game whose callee is not linked into this build yet (a
// console SDK replacement of the runtime, a routine of an area still to come)
// goes through the function table at the callee's guest address, where that
// same callee is entered once it exists. When the callee lands, the call
// becomes the direct call `name(rdram, ctx)`: the build stops at a detour
// whose name is declared as a translated function by then. (Inside the
// generic lambda the call's arguments are dependent, so a name that nothing
// declares is not an error, only a call that cannot be made.)
#define ZBC_CALL_BY_ADDRESS(vram, name)                                                                              \
    do {                                                                                                             \
        auto zbc_callee_linked = [](auto* memory, auto* context) {                                                  \
            return std::bool_constant<requires { name(memory, context); }>{};                                        \
        };                                                                                                           \
        static_assert(!decltype(zbc_callee_linked(rdram, ctx))::value,                                               \
                      #name " is linked into this build: call it directly");                                        \
        LOOKUP_FUNC(vram)(rdram, ctx);                                                                               \
    } while (0)
