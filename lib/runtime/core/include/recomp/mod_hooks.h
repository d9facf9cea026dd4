// Hooks on game functions: numbered hook slots, each with the mod callbacks
// that run when hooked code reaches it, and the getters through which a
// return callback reads the hooked function's results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "recomp.h"

namespace recomp::mods {

void add_hook_callback(size_t slot_index, size_t mod_index, recomp_func_t* function);
// New slots start empty; slots past the count go with their callbacks.
void resize_hook_table(size_t slot_count);
void set_hook_slot_at_return(size_t slot_index, bool at_return);
void clear_hook_table();
size_t hook_table_size();
// Orders each slot's callbacks by the position of their mod: ascending at
// entry, descending at return, so the first mod in the order runs first at
// entry and last at return.
void sort_hook_callbacks(const std::function<size_t(size_t mod_index)>& mod_order_position);

// Registers the eleven recomphook_get_return_* getters as base exports.
void register_hook_exports();

} // namespace recomp::mods

// Runs every callback of the slot with the registers of the hook point, which
// each callback leaves as it found them; ends the program for a slot past the
// table.
extern "C" void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot_index);

// The hooked function's results as the innermost running hook saw them, into
// v0 (and v1) or f0; 0 outside any hook.
extern "C" {
void recomphook_get_return_s32(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u32(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_ptr(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s16(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u16(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s8(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u8(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_s64(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_u64(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_float(uint8_t* rdram, recomp_context* ctx);
void recomphook_get_return_double(uint8_t* rdram, recomp_context* ctx);
}
