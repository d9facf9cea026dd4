// The full-width picture layers of the other screens: the first seven
// records of the second actor list, each led by a background object. Layers
// 0 and 1 show pictures of their own; layers 2 to 6 share one picture and
// differ only in position and, from layer 3 on, in translucency.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t layer_base = 0x801D6AA0;
constexpr uint32_t layer_count = 7;

namespace bg {
constexpr uint32_t image_width = 2, frame_x = 4, frame_width = 6, image_height = 10, frame_y = 12;
constexpr uint32_t frame_height = 14, image = 16, image_format = 22, image_size = 23, palette = 24;
constexpr uint32_t scale_x = 28, scale_y = 30, image_y_origin = 32, draw_kind = 42, alpha = 47;
constexpr uint32_t palette_address = 48;
constexpr uint32_t actor_word_68 = 68, actor_word_72 = 72;
} // namespace bg

constexpr uint8_t draw_copy = 0, draw_translucent = 2;
constexpr uint8_t colour_indexed = 2, eight_bit = 1;
constexpr uint16_t full_width = 0x500, full_height = 0x3C0, band_height = 0x280, unit_scale = 0x400;

struct Picture {
    uint32_t image, palette, rom, sizes;
};
constexpr Picture first_picture = {0x80128A40, 0x801CDCC8, 0x6DC230, 0x800A5EF0};
constexpr Picture second_picture = {0x8014E240, 0x801CDAC8, 0x6E93E0, 0x800A5F08};
constexpr Picture shared_picture = {0x80173A40, 0x801D1018, 0x6E77A0, 0x800A5F00};

constexpr uint32_t layer(uint32_t n) {
    return layer_base + 112 * n;
}

void load_picture(uint8_t* rdram, recomp_context* ctx, const Picture& picture) {
    GuestFrame frame(ctx, 0x20);
    MEM_W(frame.sp(), 16) = MEM_W(picture.sizes, 4);
    call_routine(rom_load_compressed, rdram, ctx, picture.rom, picture.palette, picture.image,
                 MEM_WU(picture.sizes, 0));
}

void show_picture(uint8_t* rdram, uint32_t record, const Picture& picture) {
    MEM_W(record, bg::image) = (int32_t)picture.image;
    MEM_W(record, bg::palette_address) = (int32_t)picture.palette;
}

} // namespace

RECOMP_FUNC void screen_layer_setup(uint8_t* rdram, recomp_context* ctx) {
    uint32_t n = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x20);
    uint32_t record = layer_base + 112 * n;
    MEM_BU(record, bg::draw_kind) = draw_copy;
    call_routine(bg_object_init, rdram, ctx, record);
    MEM_BU(record, bg::image_format) = colour_indexed;
    MEM_BU(record, bg::image_size) = eight_bit;
    MEM_HU(record, bg::palette) = 0;
    bool known = n < layer_count;
    if (n == 0) {
        show_picture(rdram, record, first_picture);
    } else if (n == 1) {
        show_picture(rdram, record, second_picture);
    } else if (known) {
        show_picture(rdram, record, shared_picture);
        if (n >= 3) {
            MEM_BU(record, bg::draw_kind) = draw_translucent;
            MEM_BU(record, bg::alpha) = (uint8_t)(255 - 35 * (n - 2));
        }
    }
    MEM_W(record, bg::actor_word_68) = 0;
    MEM_W(record, bg::actor_word_72) = 0;
    if (known) {
        uint16_t height = n <= 1 ? full_height : band_height;
        MEM_H(record, bg::frame_x) = 0;
        MEM_H(record, bg::frame_y) = 0;
        MEM_HU(record, bg::frame_width) = full_width;
        MEM_HU(record, bg::image_width) = full_width;
        MEM_HU(record, bg::frame_height) = height;
        MEM_HU(record, bg::image_height) = height;
    }
    if (MEM_BU(record, bg::draw_kind) != draw_copy) {
        MEM_HU(record, bg::scale_x) = unit_scale;
        MEM_HU(record, bg::scale_y) = unit_scale;
        MEM_W(record, bg::image_y_origin) = 0;
    } else {
        call_routine(s2d_bg_init, rdram, ctx, record);
    }
}

RECOMP_FUNC void screen_layers_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t n = 0; n < layer_count; n++) {
        call_routine(screen_layer_setup, rdram, ctx, n);
    }
    screen_layer_pictures_load(rdram, ctx);
}

RECOMP_FUNC void screen_layer_pictures_load(uint8_t* rdram, recomp_context* ctx) {
    load_picture(rdram, ctx, first_picture);
    load_picture(rdram, ctx, second_picture);
    load_picture(rdram, ctx, shared_picture);
}

RECOMP_FUNC void records_bg_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(screen_layer_setup, rdram, ctx, 0);
    records_bg_load(rdram, ctx);
    call_routine(palette_scale, rdram, ctx, first_picture.palette, forty_percent_bits);
}

RECOMP_FUNC void records_bg_load(uint8_t* rdram, recomp_context* ctx) {
    load_picture(rdram, ctx, first_picture);
}

RECOMP_FUNC void screen_bg3_queue(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t n = 0; n < 3; n++) {
        call_routine(bg_object_queue, rdram, ctx, layer(n));
    }
}

RECOMP_FUNC void records_bg_queue(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(bg_object_queue, rdram, ctx, layer(0));
}
