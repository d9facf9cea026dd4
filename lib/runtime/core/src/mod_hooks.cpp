#include "recomp/mod_hooks.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "oslayer/errors.h"
#include "recomp/sections.h"

namespace recomp::mods {

namespace {

struct HookCallback {
    size_t mod_index;
    recomp_func_t* function;
};

struct HookSlot {
    bool at_return = false;
    std::vector<HookCallback> callbacks;
};

// Written only by activation, before any guest thread runs hooked code.
std::vector<HookSlot>& hook_table() {
    static auto* table = new std::vector<HookSlot>;
    return *table;
}

// The registers of every hook running on this thread, innermost on top. The
// bottom entry is all zero, so a getter outside any hook reads 0.
std::vector<recomp_context>& saved_contexts() {
    thread_local std::vector<recomp_context> stack(1, recomp_context{});
    return stack;
}

const recomp_context& innermost_hook_context() {
    return saved_contexts().back();
}

gpr sign_extend_32(gpr value) {
    return (gpr)(int64_t)(int32_t)(uint32_t)value;
}

} // namespace

void add_hook_callback(size_t slot_index, size_t mod_index, recomp_func_t* function) {
    hook_table()[slot_index].callbacks.push_back({mod_index, function});
}

void resize_hook_table(size_t slot_count) {
    hook_table().resize(slot_count);
}

void set_hook_slot_at_return(size_t slot_index, bool at_return) {
    hook_table()[slot_index].at_return = at_return;
}

void clear_hook_table() {
    hook_table().clear();
}

size_t hook_table_size() {
    return hook_table().size();
}

void sort_hook_callbacks(const std::function<size_t(size_t)>& mod_order_position) {
    for (HookSlot& slot : hook_table()) {
        std::sort(slot.callbacks.begin(), slot.callbacks.end(), [&](const HookCallback& a, const HookCallback& b) {
            const size_t first = mod_order_position(a.mod_index);
            const size_t second = mod_order_position(b.mod_index);
            return slot.at_return ? first > second : first < second;
        });
    }
}

} // namespace recomp::mods

extern "C" void run_hook(uint8_t* rdram, recomp_context* ctx, uint64_t slot_index) {
    const auto& table = recomp::mods::hook_table();
    if (slot_index >= table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", (size_t)slot_index,
                    table.size());
        oslayer::report_error("Encountered an error with loaded mods: hook slot out of bounds");
        oslayer::exit_with_status(1, __FILE__, __LINE__, "run_hook");
    }
    std::vector<recomp_context>& stack = recomp::mods::saved_contexts();
    stack.push_back(*ctx);
    for (const auto& callback : table[slot_index].callbacks) {
        callback.function(rdram, ctx);
        // A callback may run further hooks and grow the stack: look it up anew.
        *ctx = stack.back();
    }
    stack.pop_back();
}

extern "C" void recomphook_get_return_s32(uint8_t*, recomp_context* ctx) {
    ctx->r2 = recomp::mods::sign_extend_32(recomp::mods::innermost_hook_context().r2);
}

extern "C" void recomphook_get_return_u32(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_s32(rdram, ctx);
}

extern "C" void recomphook_get_return_ptr(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_s32(rdram, ctx);
}

extern "C" void recomphook_get_return_s16(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(int64_t)(int16_t)recomp::mods::innermost_hook_context().r2;
}

extern "C" void recomphook_get_return_u16(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(uint16_t)recomp::mods::innermost_hook_context().r2;
}

extern "C" void recomphook_get_return_s8(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(int64_t)(int8_t)recomp::mods::innermost_hook_context().r2;
}

extern "C" void recomphook_get_return_u8(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(uint8_t)recomp::mods::innermost_hook_context().r2;
}

// A 64-bit result comes as its high word in v0 and its low word in v1.
extern "C" void recomphook_get_return_s64(uint8_t*, recomp_context* ctx) {
    const recomp_context& saved = recomp::mods::innermost_hook_context();
    ctx->r2 = recomp::mods::sign_extend_32(saved.r2);
    ctx->r3 = recomp::mods::sign_extend_32(saved.r3);
}

extern "C" void recomphook_get_return_u64(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_s64(rdram, ctx);
}

extern "C" void recomphook_get_return_float(uint8_t*, recomp_context* ctx) {
    ctx->f0.fl = recomp::mods::innermost_hook_context().f0.fl;
}

// The double is where the hooked code left it: the whole f0 cell in the
// 64-bit float mode, f0 and f1 together in the 32-bit one. Both cells go
// across, so the caller reads it in either mode.
extern "C" void recomphook_get_return_double(uint8_t*, recomp_context* ctx) {
    const recomp_context& saved = recomp::mods::innermost_hook_context();
    ctx->f0 = saved.f0;
    ctx->f1 = saved.f1;
}

namespace recomp::mods {

void register_hook_exports() {
    register_base_export("recomphook_get_return_s32", recomphook_get_return_s32);
    register_base_export("recomphook_get_return_u32", recomphook_get_return_u32);
    register_base_export("recomphook_get_return_ptr", recomphook_get_return_ptr);
    register_base_export("recomphook_get_return_s16", recomphook_get_return_s16);
    register_base_export("recomphook_get_return_u16", recomphook_get_return_u16);
    register_base_export("recomphook_get_return_s8", recomphook_get_return_s8);
    register_base_export("recomphook_get_return_u8", recomphook_get_return_u8);
    register_base_export("recomphook_get_return_s64", recomphook_get_return_s64);
    register_base_export("recomphook_get_return_u64", recomphook_get_return_u64);
    register_base_export("recomphook_get_return_float", recomphook_get_return_float);
    register_base_export("recomphook_get_return_double", recomphook_get_return_double);
}

} // namespace recomp::mods
