// The game's random-number generator and its compiler's 64-bit integer
// arithmetic.
#include <cmath>

#include "sdk/translated.h"

namespace {

using namespace zbc::game;

constexpr uint32_t rand_state = 0x800CCB30;

// Guest addresses of the break instructions behind the division checks.
constexpr uint32_t narrow_zero_divisor_break = 0x8006D210;
constexpr uint32_t ldiv_zero_divisor_break = 0x8006CCFC;
constexpr uint32_t ldiv_overflow_break = 0x8006CD14;

uint64_t dividend_of(const recomp_context* ctx) {
    return ((uint64_t)arg0(ctx) << 32) | arg1(ctx);
}

uint64_t divisor_of(const recomp_context* ctx) {
    return ((uint64_t)arg2(ctx) << 32) | arg3(ctx);
}

uint64_t negate64(uint64_t value) {
    return ~value + 1;
}

// Runs the division core that the divisor's size selects; the quotient is left
// in v0:v1 and the remainder where that core leaves it.
void divide_with_core(uint8_t* rdram, recomp_context* ctx, uint64_t dividend, uint64_t divisor) {
    ctx->r4 = reg32((uint32_t)(dividend >> 32));
    ctx->r5 = reg32((uint32_t)dividend);
    ctx->r6 = reg32((uint32_t)(divisor >> 32));
    ctx->r7 = reg32((uint32_t)divisor);
    if ((divisor >> 32) != 0) {
        divide_u64_wide(rdram, ctx);
    } else {
        divide_u64_narrow(rdram, ctx);
    }
}

} // namespace

RECOMP_FUNC void game_rand(uint8_t* rdram, recomp_context* ctx) {
    uint32_t state = recomp::guest_read_u32(rdram, rand_state) * 1103515245u + 12345u;
    recomp::guest_write_u32(rdram, rand_state, state);
    // The game takes its bits from the new state plus one, not from the state.
    set_result(ctx, ((state + 1) >> 16) & 0x7FFF);
}

RECOMP_FUNC void game_srand(uint8_t* rdram, recomp_context* ctx) {
    recomp::guest_write_u32(rdram, rand_state, arg0(ctx));
}

RECOMP_FUNC void divide_u64_wide(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    uint64_t dividend = dividend_of(ctx);
    uint64_t divisor = divisor_of(ctx);
    uint64_t quotient = dividend / divisor;
    uint64_t remainder = dividend % divisor;
    set_result64(ctx, quotient);
    ctx->r4 = reg32((uint32_t)(remainder >> 32));
    ctx->r5 = reg32((uint32_t)remainder);
}

RECOMP_FUNC void divide_u64_narrow(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    uint64_t dividend = dividend_of(ctx);
    uint32_t divisor = arg3(ctx);
    if (divisor == 0) {
        do_break(narrow_zero_divisor_break);
    }
    set_result64(ctx, dividend / divisor);
    ctx->r9 = reg32((uint32_t)(dividend % divisor));
}

RECOMP_FUNC void divide_u64(uint8_t* rdram, recomp_context* ctx) {
    divide_with_core(rdram, ctx, dividend_of(ctx), divisor_of(ctx));
}

RECOMP_FUNC void remainder_u64(uint8_t* rdram, recomp_context* ctx) {
    bool wide = arg2(ctx) != 0;
    divide_with_core(rdram, ctx, dividend_of(ctx), divisor_of(ctx));
    if (wide) {
        ctx->r2 = ctx->r4;
        ctx->r3 = ctx->r5;
    } else {
        ctx->r2 = 0;
        ctx->r3 = ctx->r9;
    }
}

RECOMP_FUNC void divide_s64(uint8_t* rdram, recomp_context* ctx) {
    uint64_t dividend = dividend_of(ctx);
    uint64_t divisor = divisor_of(ctx);
    bool dividend_negative = (int64_t)dividend < 0;
    bool divisor_negative = (int64_t)divisor < 0;
    uint64_t dividend_magnitude = dividend_negative ? negate64(dividend) : dividend;
    uint64_t divisor_magnitude = divisor_negative ? negate64(divisor) : divisor;
    if (dividend_negative == divisor_negative) {
        call_routine(divide_u64, rdram, ctx, (uint32_t)(dividend_magnitude >> 32), (uint32_t)dividend_magnitude,
                     (uint32_t)(divisor_magnitude >> 32), (uint32_t)divisor_magnitude);
        return;
    }
    divide_with_core(rdram, ctx, dividend_magnitude, divisor_magnitude);
    set_result64(ctx, negate64(result64(ctx)));
}

RECOMP_FUNC void game_lldiv(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t record = arg0(ctx);
    uint64_t dividend = ((uint64_t)arg2(ctx) << 32) | arg3(ctx);
    uint64_t divisor = recomp::guest_read_u64(rdram, frame.caller_slot(16));
    call_routine(divide_s64, rdram, ctx, (uint32_t)(dividend >> 32), (uint32_t)dividend, (uint32_t)(divisor >> 32),
                 (uint32_t)divisor);
    uint64_t quotient = result64(ctx);
    recomp::guest_write_u64(rdram, record, quotient);
    recomp::guest_write_u64(rdram, record + 8, dividend - quotient * divisor);
    set_result(ctx, record);
}

RECOMP_FUNC void game_ldiv(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    int32_t dividend = (int32_t)arg1(ctx);
    int32_t divisor = (int32_t)arg2(ctx);
    if (divisor == 0) {
        do_break(ldiv_zero_divisor_break);
    }
    if (divisor == -1 && dividend == INT32_MIN) {
        do_break(ldiv_overflow_break);
    }
    int32_t quotient = dividend / divisor;
    recomp::guest_write_u32(rdram, record, (uint32_t)quotient);
    recomp::guest_write_u32(rdram, record + 4, (uint32_t)(dividend - quotient * divisor));
    set_result(ctx, record);
}

// No caller in the game; it pairs a0 with a2 for the full product, unlike a
// plain 64-bit multiply, and leaves the cross terms in t0 as well.
RECOMP_FUNC void multiply_64(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    uint64_t product = (uint64_t)arg0(ctx) * arg2(ctx);
    uint32_t cross = arg0(ctx) * arg3(ctx) + arg1(ctx) * arg2(ctx);
    ctx->r3 = reg32((uint32_t)product);
    ctx->r2 = reg32((uint32_t)(product >> 32) + cross);
    ctx->r8 = reg32(cross);
}

RECOMP_FUNC void game_sqrtf(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->f0.fl = std::sqrt(ctx->f12.fl);
}
