#include "recomp/fixed_routines.h"

namespace recomp {

namespace {

void set_v0(recomp_context* ctx, uint32_t value) { ctx->r2 = (gpr)(int64_t)(int32_t)value; }

} // namespace

void fixed_do_nothing_0(uint8_t*, recomp_context*) {}
void fixed_do_nothing_1(uint8_t*, recomp_context*) {}
void fixed_return_0_0(uint8_t*, recomp_context* ctx) { set_v0(ctx, 0); }
void fixed_return_0_1(uint8_t*, recomp_context* ctx) { set_v0(ctx, 0); }
void fixed_return_0_2(uint8_t*, recomp_context* ctx) { set_v0(ctx, 0); }
void fixed_return_0_3(uint8_t*, recomp_context* ctx) { set_v0(ctx, 0); }
void fixed_return_0_4(uint8_t*, recomp_context* ctx) { set_v0(ctx, 0); }
void fixed_return_1_0(uint8_t*, recomp_context* ctx) { set_v0(ctx, 1); }
void fixed_return_1_1(uint8_t*, recomp_context* ctx) { set_v0(ctx, 1); }
void fixed_return_memory_size(uint8_t*, recomp_context* ctx) { set_v0(ctx, fixed_memory_size); }

} // namespace recomp
