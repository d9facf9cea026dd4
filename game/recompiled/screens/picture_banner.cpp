// The banner of small pictures that scroll in from the right edge, one every
// 13 frames as a byte script of the game data asks, each held by one of 13
// effect records with a 512-byte picture buffer of its own.
#include "screens/screens_state.h"
#include "screens/texture_rectangle.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t fx_records = 0x800CA260, fx_record_size = 68, fx_record_count = 13;
namespace fx {
constexpr uint32_t active = 0, last = 2, phase = 4, picture = 12, x = 16, y = 20, buffer = 24;
} // namespace fx
constexpr uint32_t fx_script_pos = 0x800CA5D4, fx_wait = 0x800CA5D8, fx_script_end = 0x800CA5DC;
constexpr uint32_t banner_done = 0x800CCC30;

constexpr uint32_t banner_script = 0x800A5F10, banner_phases = 0x800A5F70, banner_palette = 0x800A5F7C;
constexpr uint8_t script_end = 255, script_gap = 254;
constexpr int32_t spawn_interval = 13;

constexpr uint32_t picture_buffers = 0x80173A40, picture_bytes = 512;
constexpr uint32_t picture_rom = 0x6EC900;
constexpr int32_t enter_x = 320, banner_y = 184, scroll_step = 2;
constexpr int32_t tile_width = 27, tile_height = 32, leave_x = -27;

// The 16-colour palette load before every picture, drawn or not.
constexpr uint32_t palette_setup[][2] = {
    {0xE7000000, 0},          {0xBA001402, 0},          {0xFCFFFFFF, 0xFFFCF279},
    {0xBA001301, 0},          {0xB900031D, 0x0F0A7008}, {0xBA000E02, 0x00008000},
    {0xFD100000, banner_palette}, {0xE8000000, 0},      {0xF5000100, 0x07000000},
    {0xE6000000, 0},          {0xF0000000, 0x0703C000}, {0xE7000000, 0},
};
constexpr uint32_t picture_load[][2] = {
    {0xF5500000, 0x07000000}, {0xE6000000, 0}, {0xF3000000, 0x070FF400},
    {0xE7000000, 0},          {0xF5400400, 0}, {0xF2000000, 0x0007C07C},
};

constexpr uint32_t record(uint32_t k) {
    return fx_records + fx_record_size * k;
}

void bump(uint8_t* rdram, uint32_t address) {
    MEM_BU(address, 0) = (uint8_t)(MEM_BU(address, 0) + 1);
}

uint8_t script_byte(uint8_t* rdram) {
    return MEM_BU(banner_script + MEM_WU(fx_script_pos, 0), 0);
}

} // namespace

RECOMP_FUNC void screen_fx_init(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t k = 0; k < fx_record_count; k++) {
        uint32_t r = record(k);
        MEM_W(r, fx::buffer) = (int32_t)(picture_buffers + picture_bytes * k);
        for (uint32_t offset : {0u, 4u, 5u, 6u, 7u}) {
            MEM_BU(r, offset) = 0;
        }
    }
    MEM_W(fx_script_end, 0) = 0;
    MEM_W(fx_script_pos, 0) = 0;
    MEM_W(fx_wait, 0) = 1;
    MEM_W(banner_done, 0) = 0;
}

RECOMP_FUNC void screen_fx_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    if (MEM_W(fx_script_end, 0) == 0) {
        screen_fx_spawn(rdram, ctx);
        MEM_W(fx_script_end, 0) = (int32_t)ctx->r2;
    }
    for (uint32_t k = 0; k < fx_record_count; k++) {
        if (MEM_BU(record(k), fx::active) != 0) {
            call_routine(screen_fx_step, rdram, ctx, record(k));
        }
    }
}

// A picture byte finds no free record while all 13 are on screen: the same
// byte is read again next frame.
RECOMP_FUNC void screen_fx_spawn(uint8_t* rdram, recomp_context* ctx) {
    int32_t wait = sub32(MEM_W(fx_wait, 0), 1);
    MEM_W(fx_wait, 0) = wait;
    set_result(ctx, 0);
    if (wait > 0) {
        return;
    }
    uint8_t b = script_byte(rdram);
    if (b == script_end) {
        set_result(ctx, 1);
        return;
    }
    MEM_W(fx_wait, 0) = 1;
    if (b == script_gap) {
        MEM_W(fx_script_pos, 0) = add32(MEM_W(fx_script_pos, 0), 1);
        MEM_W(fx_wait, 0) = spawn_interval;
        return;
    }
    for (uint32_t k = 0; k < fx_record_count; k++) {
        uint32_t r = record(k);
        if (MEM_BU(r, fx::active) != 0) {
            continue;
        }
        MEM_BU(r, fx::active) = 1;
        MEM_W(r, fx::picture) = b;
        MEM_BU(r, fx::last) = 0;
        MEM_W(fx_script_pos, 0) = add32(MEM_W(fx_script_pos, 0), 1);
        if (script_byte(rdram) == script_end) {
            MEM_BU(r, fx::last) = 1;
        }
        MEM_W(fx_wait, 0) = spawn_interval;
        return;
    }
}

RECOMP_FUNC void screen_fx_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t r = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    ctx->r4 = reg32(r);
    LOOKUP_FUNC(MEM_W(banner_phases + 4u * MEM_BU(r, fx::phase), 0))(rdram, ctx);
}

RECOMP_FUNC void banner_tile_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t r = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    uint32_t rom = picture_rom + picture_bytes * MEM_WU(r, fx::picture);
    call_routine(rom_dma_read, rdram, ctx, rom, MEM_WU(r, fx::buffer), picture_bytes);
    MEM_W(r, fx::x) = enter_x;
    MEM_W(r, fx::y) = banner_y;
    bump(rdram, r + fx::phase);
    call_routine(banner_tile_scroll, rdram, ctx, r);
}

RECOMP_FUNC void banner_tile_scroll(uint8_t* rdram, recomp_context* ctx) {
    uint32_t r = arg0(ctx);
    GuestFrame frame(ctx, 0x18);
    int32_t x = sub32(MEM_W(r, fx::x), scroll_step);
    MEM_W(r, fx::x) = x;
    if (x < leave_x) {
        bump(rdram, r + fx::phase);
    }
    call_routine(banner_tile_draw, rdram, ctx, r, (uint32_t)x, (uint32_t)MEM_W(r, fx::y));
}

RECOMP_FUNC void banner_tile_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t r = arg0(ctx);
    for (uint32_t offset : {0u, 4u, 5u, 6u, 7u}) {
        MEM_BU(r, offset) = 0;
    }
    if (MEM_BU(r, fx::last) == 1) {
        MEM_W(banner_done, 0) = 1;
    }
}

RECOMP_FUNC void banner_tile_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t r = arg0(ctx);
    int32_t x = (int32_t)arg1(ctx), y = (int32_t)arg2(ctx);
    GuestFrame frame(ctx, 0x18);
    for (const auto& command : palette_setup) {
        append_command(rdram, command[0], command[1]);
    }
    if (y > screen_height - 1 || add32(y, tile_height) <= 0 || x > screen_width - 1 || add32(x, tile_width) < 0) {
        return;
    }
    append_command(rdram, 0xFD500000, MEM_WU(r, fx::buffer));
    for (const auto& command : picture_load) {
        append_command(rdram, command[0], command[1]);
    }
    call_routine(banner_texrect, rdram, ctx, (uint32_t)x, (uint32_t)y);
}

RECOMP_FUNC void banner_texrect(uint8_t* rdram, recomp_context* ctx) {
    append_texture_rectangle(rdram, (int32_t)arg0(ctx), (int32_t)arg1(ctx), tile_width, tile_height);
}
