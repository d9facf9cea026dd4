// The fade of the start-up notice and of the page sequence: a black
// full-screen rectangle whose alpha is the record's darkness, moved by 10 a
// frame between 10 and 255.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t page_seq = 0x800CA1F0;
constexpr uint32_t fade_on = 4, fade_mode = 5, fade_level = 16;
enum : uint8_t { fade_idle, fade_darkening, fade_lightening };
constexpr int32_t fade_step_size = 10, fade_darkest = 255, fade_lightest = 10;

constexpr uint32_t fade_display_list = 0x800A5EA8;
constexpr uint32_t dl_call = 0x06000000, dl_prim_colour = 0xFA000000, dl_fill_screen = 0xF65003C0;

void start(uint8_t* rdram, uint32_t record, uint8_t mode, int32_t level) {
    MEM_BU(record, fade_on) = 1;
    MEM_BU(record, fade_mode) = mode;
    MEM_W(record, fade_level) = level;
}

uint32_t step(uint8_t* rdram, uint32_t record) {
    int32_t level = MEM_W(record, fade_level);
    switch (MEM_BU(record, fade_mode)) {
    case fade_darkening:
        level += fade_step_size;
        if (level > fade_darkest - 1) {
            MEM_W(record, fade_level) = fade_darkest;
            return 1;
        }
        MEM_W(record, fade_level) = level;
        return 0;
    case fade_lightening:
        level -= fade_step_size;
        if (level <= fade_lightest) {
            MEM_W(record, fade_level) = fade_lightest;
            return 1;
        }
        MEM_W(record, fade_level) = level;
        return 0;
    default:
        return 0;
    }
}

uint32_t draw(uint8_t* rdram, uint32_t record) {
    append_command(rdram, dl_call, fade_display_list);
    append_command(rdram, dl_prim_colour, MEM_WU(record, fade_level) & 0xFF);
    append_command(rdram, dl_fill_screen, 0);
    return MEM_WU(gfx_dl_head, 0);
}

void result(recomp_context* ctx, uint32_t value) {
    ctx->r2 = reg32(value);
}

} // namespace

RECOMP_FUNC void transition_fade_reset(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_H(page_seq, fade_on) = 0;
    MEM_W(page_seq, fade_level) = 0;
}

RECOMP_FUNC void transition_fade_in_start(uint8_t* rdram, recomp_context* ctx) {
    start(rdram, page_seq, fade_lightening, fade_darkest);
    result(ctx, fade_darkest);
}

RECOMP_FUNC void transition_fade_out_start(uint8_t* rdram, recomp_context* ctx) {
    start(rdram, page_seq, fade_darkening, fade_lightest);
    result(ctx, fade_lightest);
}

RECOMP_FUNC void transition_fade_step(uint8_t* rdram, recomp_context* ctx) {
    result(ctx, step(rdram, page_seq));
}

RECOMP_FUNC void transition_fade_draw(uint8_t* rdram, recomp_context* ctx) {
    result(ctx, draw(rdram, page_seq));
}

RECOMP_FUNC void page_fade_out_start(uint8_t* rdram, recomp_context* ctx) {
    start(rdram, (uint32_t)ctx->r4, fade_darkening, fade_lightest);
    result(ctx, fade_lightest);
}

RECOMP_FUNC void page_fade_in_start(uint8_t* rdram, recomp_context* ctx) {
    start(rdram, (uint32_t)ctx->r4, fade_lightening, fade_darkest);
}

RECOMP_FUNC void page_fade_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t ended = step(rdram, (uint32_t)ctx->r4);
    ctx->r5 = reg32(ended);
    result(ctx, ended);
}

RECOMP_FUNC void page_fade_draw(uint8_t* rdram, recomp_context* ctx) {
    result(ctx, draw(rdram, (uint32_t)ctx->r4));
}
