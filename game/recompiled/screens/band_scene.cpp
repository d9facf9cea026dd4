// A scene of its own: fixed picture bands at the top and the bottom, a
// 384-pixel picture scrolling endlessly to the left between them on two
// layers, one animated sprite and four message windows.
#include "screens/main_menu.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t top_band = 0x801D6AA0, bottom_band = 0x801D3520;
constexpr uint32_t layer_a = 0x801D89A0, layer_b = 0x801D20A8;

namespace bg {
constexpr uint32_t image_width = 2, frame_x = 4, frame_width = 6, image_height = 10, frame_y = 12;
constexpr uint32_t frame_height = 14, image = 16, image_format = 22, image_size = 23, palette = 24;
constexpr uint32_t draw_kind = 42, palette_address = 48;
} // namespace bg

constexpr uint32_t top_band_image = 0x8010A840;
constexpr uint32_t picture_image = 0x80128A40, picture_palette = 0x801CDCC8;
constexpr uint16_t band_height = 0xC0, bottom_band_y = 0x300;
constexpr uint16_t picture_width = 0x600, picture_height = 0x240, picture_y = 0xC0;
constexpr uint8_t draw_copy = 0, colour_indexed = 2, eight_bit = 1;

struct Load {
    uint32_t rom, ram, size;
};
constexpr Load bands_load{0xFE140, 0x80103040, 0xF000};
constexpr Load picture_load{0x10D140, picture_image, 0xD800};
constexpr Load palette_load{0x11A940, picture_palette, 0x200};

constexpr uint32_t window_count = 4;
constexpr uint32_t window_positions = 0x80087040, window_texts = 0x8008F2C4;

// Half a pixel a frame; a layer that reaches one picture width to the left
// comes back two quarter pixels short of one width to the right, so the two
// layers never leave a gap.
constexpr int16_t scroll_step = 2, wrap_at = -0x600, wrap_to = 0x5F8;

void load(uint8_t* rdram, recomp_context* ctx, const Load& what) {
    call_routine(rom_dma_read, rdram, ctx, what.rom, what.ram, what.size);
}

void band_setup(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    MEM_BU(record, bg::draw_kind) = draw_copy;
    call_routine(bg_object_init, rdram, ctx, record);
    MEM_HU(record, bg::image_height) = band_height;
    MEM_HU(record, bg::frame_height) = band_height;
}

void picture_layer_setup(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    MEM_BU(record, bg::draw_kind) = draw_copy;
    call_routine(bg_object_init, rdram, ctx, record);
    MEM_BU(record, bg::image_format) = colour_indexed;
    MEM_BU(record, bg::image_size) = eight_bit;
    MEM_H(record, bg::frame_y) = picture_y;
    MEM_HU(record, bg::image_width) = picture_width;
    MEM_HU(record, bg::image_height) = picture_height;
    MEM_HU(record, bg::frame_height) = picture_height;
    MEM_HU(record, bg::palette) = 0;
    MEM_HU(record, bg::frame_width) = picture_width;
    MEM_H(record, bg::frame_x) = 0;
    MEM_W(record, bg::image) = (int32_t)picture_image;
    MEM_W(record, bg::palette_address) = (int32_t)picture_palette;
}

void scene_setup(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(screen_phase, 0) = 1;
    band_setup(rdram, ctx, top_band);
    MEM_W(top_band, bg::image) = (int32_t)top_band_image;
    call_routine(s2d_bg_init, rdram, ctx, top_band);
    band_setup(rdram, ctx, bottom_band);
    MEM_H(bottom_band, bg::frame_y) = (int16_t)bottom_band_y;
    call_routine(s2d_bg_init, rdram, ctx, bottom_band);
    load(rdram, ctx, bands_load);

    picture_layer_setup(rdram, ctx, layer_a);
    call_routine(s2d_bg_init, rdram, ctx, layer_a);
    picture_layer_setup(rdram, ctx, layer_b);
    // The layers start one picture width apart.
    MEM_H(layer_a, bg::frame_x) = (int16_t)picture_width;
    call_routine(s2d_bg_init, rdram, ctx, layer_b);
    load(rdram, ctx, picture_load);
    load(rdram, ctx, palette_load);

    call_routine(sprite_palette_set, rdram, ctx, 0, 0, 0, 11);
    sprite_objects_clear(rdram, ctx);
    func_800420B0(rdram, ctx);
    msg_windows_reset(rdram, ctx);
    for (uint32_t i = 0; i < window_count; i++) {
        window_create(rdram, ctx, i, MEM_W(window_positions + 8 * i, 0), MEM_W(window_positions + 8 * i, 4),
                      MEM_WU(window_texts + 4 * i, 0));
    }
}

void scroll(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    call_routine(bg_object_queue, rdram, ctx, record);
    int16_t x = (int16_t)(MEM_H(record, bg::frame_x) - scroll_step);
    MEM_H(record, bg::frame_x) = x == wrap_at ? wrap_to : x;
}

} // namespace

RECOMP_FUNC void func_8002F8AC(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        scene_setup(rdram, ctx);
        break;
    case 1: {
        // Two steps of the wipe a frame, the second only when the first did
        // not finish it.
        auto open_step = [&] {
            call_routine(wipe_step, rdram, ctx, 1);
            return ctx->r2 != 0;
        };
        if (open_step() || open_step()) {
            MEM_BU(screen_phase, 0) = 2;
        }
        break;
    }
    default:
        break;
    }
    scroll(rdram, ctx, layer_a);
    scroll(rdram, ctx, layer_b);
    call_routine(bg_object_queue, rdram, ctx, top_band);
    call_routine(bg_object_queue, rdram, ctx, bottom_band);
    func_80042164(rdram, ctx);
    drawlist_flush(rdram, ctx);
    msg_windows_run(rdram, ctx);
}
