// The picture story: captioned pictures that slide in from the right over a
// darkened band, a new page every 180 settled frames, two picture layers
// taking turns; Start or the last page fades the music and leaves for
// screen 6.
#include <cassert>

#include "screens/main_menu.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t story_shown = 0x800C4A30, story_layer = 0x800C4A31, story_page = 0x800C4A32;
constexpr uint32_t story_settled = 0x800C4A33, story_captions_in = 0x800C4A34, story_wait = 0x800C4A35;
constexpr uint32_t story_dim_steps = 0x800C4A36, story_dim = 0x800C4AC8;
constexpr uint32_t caption_x_offsets = 0x800C4A38, caption_x_bases = 0x800C4A68, caption_y = 0x800C4A98;
constexpr uint32_t caption_layer_bytes = 24;
// The per-layer caption arrays hold six lines.
[[maybe_unused]] constexpr int32_t caption_lines_max = 6;

constexpr uint32_t caption_counts = 0x80090968, caption_lists = 0x80090FCC, page_scripts = 0x8009094C;
constexpr int32_t last_page = 25;

constexpr uint32_t picture_layers[2] = {0x801D6AA0, 0x801D6B10};
constexpr uint32_t top_band = 0x801D3520, bottom_band = 0x801D3590;
constexpr uint32_t bg_frame_x = 4, bg_frame_y = 12, bg_image_height = 10, bg_frame_height = 14, bg_image = 16;
constexpr uint32_t bg_draw_kind = 42;
constexpr uint16_t band_height = 144, bottom_band_y = 816;
constexpr uint32_t top_band_image = 0x8010C640, bottom_band_image = 0x80103040;
constexpr uint32_t bands_rom = 0xFE140, bands_bytes = 0xF000;

constexpr uint32_t sprite_objects_aux = 0x801D8590, sprite_object_size = 52;
constexpr uint32_t leave_flag = 0x801D7BA1;

constexpr uint32_t gfx_dl_head = 0x800D2FE4, dim_setup_list = 0x80086D70;
constexpr uint8_t dim_step = 20, dim_steps = 8;
constexpr int16_t picture_slide = 20;
constexpr uint8_t settle_frames = 30;
constexpr int16_t page_frames = 180, end_frames = 60, first_page_frames = 60;
constexpr uint32_t pause_volume = 2;
constexpr uint8_t next_screen = 6;

// Externals of the story's own picture and caption helpers, not linked yet.

int8_t page(uint8_t* rdram) {
    return MEM_B(story_page, 0);
}

uint8_t layer(uint8_t* rdram) {
    return MEM_BU(story_layer, 0);
}

uint8_t page_script(uint8_t* rdram, int32_t p) {
    return MEM_BU(page_scripts + (uint32_t)p, 0);
}

void captions_setup(uint8_t* rdram, recomp_context* ctx, uint32_t on_layer, int32_t p) {
    ctx->r4 = reg32(on_layer);
    ctx->r5 = reg32((uint32_t)p);
    page_text_slide_init(rdram, ctx);
}

void picture_setup(uint8_t* rdram, recomp_context* ctx, uint32_t on_layer, int32_t p) {
    ctx->r4 = reg32(on_layer);
    ctx->r5 = reg32((uint32_t)p);
    page_picture_load(rdram, ctx);
}

void captions_slide(uint8_t* rdram, recomp_context* ctx, uint32_t on_layer, int32_t p) {
    ctx->r4 = reg32(on_layer);
    ctx->r5 = reg32((uint32_t)p);
    page_text_slide_step(rdram, ctx);
}

void band_setup(uint8_t* rdram, recomp_context* ctx, uint32_t record, uint32_t image) {
    MEM_BU(record, bg_draw_kind) = 0;
    call_routine(bg_object_init, rdram, ctx, record);
    MEM_HU(record, bg_image_height) = band_height;
    MEM_HU(record, bg_frame_height) = band_height;
    if (record == bottom_band) {
        MEM_H(record, bg_frame_y) = (int16_t)bottom_band_y;
    }
    MEM_W(record, bg_image) = (int32_t)image;
    call_routine(s2d_bg_init, rdram, ctx, record);
}

void story_setup(uint8_t* rdram, recomp_context* ctx) {
    scene_records_clear(rdram, ctx);
    call_routine(fade_white_step, rdram, ctx, 3);
    call_routine(fade_black_step, rdram, ctx, 3);
    MEM_BU(story_page, 0) = 0;
    MEM_BU(story_layer, 0) = 0;
    MEM_BU(story_captions_in, 0) = 1;
    MEM_BU(story_dim_steps, 0) = 0;
    MEM_BU(story_wait, 0) = 0;
    MEM_BU(story_settled, 0) = 1;
    MEM_BU(story_dim, 0) = 0;
    MEM_BU(story_dim, 1) = 0;
    MEM_BU(story_shown, 0) = 0;
    sprite_objects_clear(rdram, ctx);
    if (page_script(rdram, 0) != 0) {
        call_routine(slide_sprites_setup, rdram, ctx, page_script(rdram, 0) - 1u);
    }
    band_setup(rdram, ctx, top_band, top_band_image);
    band_setup(rdram, ctx, bottom_band, bottom_band_image);
    call_routine(rom_dma_read, rdram, ctx, bands_rom, bottom_band_image, bands_bytes);
    picture_setup(rdram, ctx, 0, 0);
    picture_setup(rdram, ctx, 1, 1);
    MEM_H(screen_countdown, 0) = first_page_frames;
    MEM_BU(story_layer, 0) = 0;
    MEM_BU(story_page, 0) = 1;
    MEM_BU(screen_phase, 0) = 1;
}

void count_down(uint8_t* rdram) {
    MEM_H(screen_countdown, 0) = (int16_t)(MEM_H(screen_countdown, 0) - 1);
}

bool start_pressed(uint8_t* rdram) {
    uint32_t port = MEM_BU(player_1, 0) != 0 ? 0 : 1;
    return (pad_pressed(rdram, port) & button::start) != 0;
}

void leave_soon(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(screen_phase, 0) = 4;
    music_fade_out_slow(rdram, ctx);
    MEM_H(screen_countdown, 0) = end_frames;
}

void next_page(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(story_settled, 0) = 0;
    MEM_BU(story_wait, 0) = 0;
    MEM_H(screen_countdown, 0) = page_frames;
    MEM_BU(story_dim_steps, 0) = 0;
    int32_t p = page(rdram);
    if (page_script(rdram, p) != 0) {
        sprite_objects_clear(rdram, ctx);
        call_routine(slide_sprites_setup, rdram, ctx, page_script(rdram, p) - 1u);
    }
    captions_setup(rdram, ctx, layer(rdram), p);
    picture_setup(rdram, ctx, layer(rdram), p);
    MEM_BU(story_layer, 0) = (uint8_t)(1 - layer(rdram));
    MEM_BU(story_page, 0) = (uint8_t)(p + 1);
}

void run_phase(uint8_t* rdram, recomp_context* ctx) {
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        story_setup(rdram, ctx);
        break;
    case 1:
        call_routine(wipe_step_fast, rdram, ctx, 1);
        if (ctx->r2 != 0) {
            MEM_BU(screen_phase, 0) = 2;
            MEM_BU(wipe_active, 0) = wipe_covering;
        }
        break;
    case 2:
        if (MEM_BU(story_settled, 0) != 0) {
            count_down(rdram);
        }
        // Start before the first caption only lowers the music: the end
        // timer runs on from where the page timer stood.
        if (start_pressed(rdram)) {
            MEM_BU(screen_phase, 0) = 4;
            call_routine(music_set_volume, rdram, ctx, pause_volume);
        } else if (MEM_H(screen_countdown, 0) == 0) {
            MEM_H(screen_countdown, 0) = page_frames;
            captions_setup(rdram, ctx, 1u - layer(rdram), page(rdram) - 1);
            MEM_BU(story_shown, 0) = 1;
            MEM_BU(screen_phase, 0) = 3;
        }
        break;
    case 3:
        if (MEM_BU(story_captions_in, 0) != 0) {
            count_down(rdram);
        }
        if (start_pressed(rdram)) {
            leave_soon(rdram, ctx);
        } else if (MEM_H(screen_countdown, 0) == 0) {
            if (page(rdram) > last_page) {
                leave_soon(rdram, ctx);
            } else {
                next_page(rdram, ctx);
            }
        }
        break;
    case 4:
        count_down(rdram);
        if (MEM_H(screen_countdown, 0) < 1) {
            call_routine(wipe_step_fast, rdram, ctx, 0);
            if (ctx->r2 != 0) {
                MEM_HU(screen_id, 0) = (uint16_t)(next_screen << 8);
                MEM_BU(leave_flag, 0) = 0;
            }
        }
        break;
    default:
        break;
    }
}

// The darkening rectangle over the middle band.
void darken(uint8_t* rdram, uint8_t alpha) {
    if (alpha == 0) {
        return;
    }
    uint32_t head = MEM_WU(gfx_dl_head, 0);
    auto put = [&](uint32_t w0, uint32_t w1) {
        MEM_W(head, 0) = (int32_t)w0;
        MEM_W(head, 4) = (int32_t)w1;
        head += 8;
    };
    put(0x06000000, dim_setup_list);
    put(0xFA000000, alpha);
    put(0xF6000000 | (320 * 4) << 12 | 204 * 4, (0 * 4) << 12 | 36 * 4);
    MEM_W(gfx_dl_head, 0) = (int32_t)head;
}

void draw_frame(uint8_t* rdram, recomp_context* ctx) {
    int32_t n = page(rdram);
    int d = 0;
    if (page_script(rdram, n - 1) != 0) {
        call_routine(slide_sprites_run, rdram, ctx, page_script(rdram, n - 1) - 1u);
        d = 1;
    } else if (n >= 2 && page_script(rdram, n - 2) != 0) {
        call_routine(slide_sprites_run, rdram, ctx, page_script(rdram, n - 2) - 1u);
        d = 2;
    }
    uint8_t phase = MEM_BU(screen_phase, 0);
    uint32_t older = layer(rdram) == 1 ? 1 : 0, newer = 1u - layer(rdram);

    call_routine(bg_object_queue, rdram, ctx, picture_layers[older]);
    if (d == 2 && MEM_BU(story_settled, 0) == 0) {
        drawlist_flush(rdram, ctx);
    }
    darken(rdram, MEM_BU(story_dim, older));
    if (n >= 2 && MEM_BU(story_settled, 0) == 0 && phase > 2) {
        call_routine(func_800494E0, rdram, ctx, layer(rdram), (uint32_t)(n - 2));
    }

    call_routine(bg_object_queue, rdram, ctx, picture_layers[newer]);
    if (d == 1) {
        drawlist_flush(rdram, ctx);
    }
    darken(rdram, MEM_BU(story_dim, newer));
    if (MEM_BU(story_shown, 0) != 0 && phase > 2) {
        call_routine(func_800494E0, rdram, ctx, 1u - layer(rdram), (uint32_t)(n - 1));
    }

    if (MEM_BU(story_settled, 0) != 0 && MEM_BU(story_captions_in, 0) == 0) {
        captions_slide(rdram, ctx, 1u - layer(rdram), n - 1);
        if (MEM_BU(story_dim_steps, 0) < dim_steps) {
            MEM_BU(story_dim, newer) = (uint8_t)(MEM_BU(story_dim, newer) + dim_step);
            MEM_BU(story_dim_steps, 0) = (uint8_t)(MEM_BU(story_dim_steps, 0) + 1);
        }
    }

    if (MEM_BU(story_settled, 0) == 0) {
        uint32_t picture = picture_layers[newer];
        int16_t x = MEM_H(picture, bg_frame_x);
        if (x > 0) {
            MEM_H(picture, bg_frame_x) = (int16_t)(x - picture_slide);
        } else if (MEM_BU(story_wait, 0) < settle_frames) {
            MEM_BU(story_wait, 0) = (uint8_t)(MEM_BU(story_wait, 0) + 1);
        } else {
            MEM_BU(story_settled, 0) = 1;
            MEM_BU(story_dim, older) = 0;
            if (d == 2) {
                for (uint32_t i = 0; i < 5; i++) {
                    MEM_BU(sprite_objects_aux + sprite_object_size * i, 0) = 0;
                }
            }
        }
    }

    call_routine(bg_object_queue, rdram, ctx, top_band);
    call_routine(bg_object_queue, rdram, ctx, bottom_band);
}

// Lines in the second palette, by page.
uint32_t highlighted_lines(int32_t p) {
    switch (p) {
    case 0:
    case 22:
    case 23:
    case 24: return 0b11;
    case 19: return 0b1101;
    case 25: return 0;
    default: return 0b1;
    }
}

} // namespace

RECOMP_FUNC void func_80049B10(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    run_phase(rdram, ctx);
    draw_frame(rdram, ctx);
}

RECOMP_FUNC void func_800494E0(uint8_t* rdram, recomp_context* ctx) {
    int32_t on_layer = (int8_t)(uint8_t)arg0(ctx), p = (int8_t)(uint8_t)arg1(ctx);
    GuestFrame frame(ctx, 0x30);
    int32_t count = MEM_B(caption_counts + (uint32_t)p, 0);
    // The game data gives no page more lines than a layer has places for.
    assert(count <= caption_lines_max && "caption with more lines than a layer holds");
    uint32_t strings = MEM_WU(caption_lists + 4u * (uint32_t)p, 0);
    uint32_t row = caption_layer_bytes * (uint32_t)on_layer;
    for (int32_t i = 0; i < count; i++) {
        uint32_t at = row + 4u * (uint32_t)i;
        int32_t x = add32(MEM_W(caption_x_bases + at, 0), MEM_W(caption_x_offsets + at, 0));
        uint32_t palette = i < 32 ? (highlighted_lines(p) >> i) & 1 : 0;
        call_routine(text_draw_big, rdram, ctx, MEM_WU(strings + 4u * (uint32_t)i, 0), (uint32_t)x,
                     (uint32_t)MEM_W(caption_y + at, 0), palette);
    }
}
