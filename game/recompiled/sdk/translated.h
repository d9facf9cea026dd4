// Helpers shared by the hand-translated SDK routines: register values, guest
// stack frames and calls of other translated routines.
#pragma once

#include <cstdint>
#include <string>

#include "oslayer/errors.h"
#include "recomp.h"
#include "zbc/game/functions.h"

namespace zbc::game {

// Registers hold 32-bit values sign-extended to 64 bits.
inline gpr reg32(uint32_t value) {
    return (gpr)(int64_t)(int32_t)value;
}

// 32-bit arithmetic as the console's registers do it: wrapping, whatever
// values the guest records, the game data or a float conversion hold.
inline int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
inline int32_t sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
inline int32_t mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
inline int32_t neg32(int32_t a) { return (int32_t)(0u - (uint32_t)a); }

inline uint32_t arg0(const recomp_context* ctx) { return (uint32_t)ctx->r4; }
inline uint32_t arg1(const recomp_context* ctx) { return (uint32_t)ctx->r5; }
inline uint32_t arg2(const recomp_context* ctx) { return (uint32_t)ctx->r6; }
inline uint32_t arg3(const recomp_context* ctx) { return (uint32_t)ctx->r7; }

inline void set_result(recomp_context* ctx, uint32_t value) {
    ctx->r2 = reg32(value);
}

// A 64-bit result: the high word in v0, the low word in v1.
inline void set_result64(recomp_context* ctx, uint64_t value) {
    ctx->r2 = reg32((uint32_t)(value >> 32));
    ctx->r3 = reg32((uint32_t)value);
}

inline uint64_t result64(const recomp_context* ctx) {
    return ((uint64_t)(uint32_t)ctx->r2 << 32) | (uint32_t)ctx->r3;
}

// The routine's own guest stack frame, held for its whole body: sp moves down
// by the frame size on entry and back on every return. The caller's home slots
// are at incoming sp + 0 to + 12, its stack arguments from + 16.
class GuestFrame {
public:
    GuestFrame(recomp_context* ctx, uint32_t size) : ctx_(ctx), size_(size), incoming_sp_((uint32_t)ctx->r29) {
        ctx_->r29 = reg32(incoming_sp_ - size_);
    }
    ~GuestFrame() { ctx_->r29 = reg32(incoming_sp_); }
    GuestFrame(const GuestFrame&) = delete;
    GuestFrame& operator=(const GuestFrame&) = delete;

    uint32_t sp() const { return incoming_sp_ - size_; }
    // The word of the caller's frame at incoming sp + offset: a home slot or a
    // stack argument.
    uint32_t caller_slot(uint32_t offset) const { return incoming_sp_ + offset; }

private:
    recomp_context* ctx_;
    uint32_t size_;
    uint32_t incoming_sp_;
};

// Calls a translated routine with up to four register arguments (the unused
// ones are 0).
inline void call_routine(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0,
                         uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    ctx->r4 = reg32(a0);
    ctx->r5 = reg32(a1);
    ctx->r6 = reg32(a2);
    ctx->r7 = reg32(a3);
    routine(rdram, ctx);
}

// A routine that must never run in this system, because what it touches has no
// place in guest memory here, ends the program through the one fatal-error
// path instead of faulting somewhere outside guest memory.
[[noreturn]] inline void report_unexpected_call(const char* routine, const char* reason, const char* file,
                                                int line) {
    oslayer::fatal_error(std::string("Unexpected call of `") + routine + "`: " + reason, file, line, routine);
}

} // namespace zbc::game

// The report of an unexpected call, at the place it is made.
#define ZBC_UNEXPECTED_CALL(routine, reason) zbc::game::report_unexpected_call(routine, reason, __FILE__, __LINE__)

// A routine whose translation is empty: it returns at once and changes
// nothing, v0 included.
#define ZBC_EMPTY_ROUTINE(name)                                  \
    RECOMP_FUNC void name(uint8_t* rdram, recomp_context* ctx) { \
        (void)rdram;                                             \
        (void)ctx;                                               \
    }
