// Large colour-indexed pictures between picture bars: the page screen's text
// lines that slide in from both sides and its pictures, a dimmed band, and
// the slideshow of five pictures that each slide in over the last and hold,
// which ends by preparing a demonstration match between two computer players.
#include "graphics/sprite_list.h"
#include "scenes/scene_framework.h"
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::scenes;

namespace {

// Page text: per side, six lines of slide offset, base x and base y.
constexpr uint32_t line_offsets = 0x800C4A38, line_base_x = 0x800C4A68, line_base_y = 0x800C4A98;
constexpr uint32_t side_stride = 24, line_count_max = 6;
constexpr uint32_t page_text_slide_done = 0x800C4A34;
constexpr uint32_t page_line_counts = 0x80090968, page_line_places = 0x80090984, page_stride = 48;
constexpr int32_t screen_width = 320, line_slide_speed = 5;

constexpr uint32_t page_picture_images = 0x80090860, page_picture_sizes = 0x8009087C;
constexpr uint32_t slideshow_images = 0x80091044, slideshow_sizes = 0x80091050;

// Picture slots: the first two records of the first actor list.
constexpr uint32_t slot_records[2] = {0x801D6AA0, 0x801D6B10};
constexpr uint32_t slot_images[2] = {0x80128A40, 0x8014E240};
constexpr uint32_t slot_tluts[2] = {0x801CDCC8, 0x801CDAC8};
constexpr uint8_t format_colour_indexed = 2, size_8_bit = 1;
constexpr uint16_t off_right = 0x500;
// Pictures of the image table up to entry 5 hang 36 pixels above the top edge.
constexpr int32_t last_high_picture = 5;
constexpr int16_t high_picture_y = (int16_t)0xFF70, low_picture_y = 0x90;

// The bars: the first two records of the second actor list, showing rows of
// one 320 x 96 block.
constexpr uint32_t top_bar = 0x801D3520, bottom_bar = 0x801D3590;
constexpr uint32_t bar_block = 0x80103040, bar_row_bytes = 640;
constexpr uint32_t bar_rom = 0xFE140, bar_block_bytes = 0xF000;
constexpr uint16_t page_bar_height = 0x90, page_bottom_bar_y = 0x330;
constexpr uint32_t page_top_bar_first_row = 60;
constexpr uint16_t slideshow_upper_height = 0xC0, slideshow_upper_y = 0x2A0;
constexpr uint16_t slideshow_lower_height = 0x60, slideshow_lower_y = 0x360;
constexpr uint32_t slideshow_lower_first_row = 48;

constexpr uint32_t band_list = 0x80086D70;
constexpr uint32_t dl_call = 0x06000000, set_primitive_colour = 0xFA000000;
constexpr uint32_t band_fill_0 = 0xF6500330, band_fill_1 = 0x00000090;

// The slideshow.
constexpr uint32_t slideshow_set = 0x80091040, slideshow_under = 0x800C4AD0, slideshow_next = 0x800C4AD1;
constexpr uint32_t slideshow_settled = 0x800C4AD2, hold_timer = 0x801D7B74;
constexpr int32_t pictures_per_set = 5;
constexpr int16_t hold_frames = 240, slide_step = 20;
constexpr uint32_t faded_channel = 8;
constexpr uint32_t screen_fx_flag = 0x800CCC30;

// The demonstration match that follows.
constexpr uint32_t other_screen_id = 0x801D5581, sub_screen_pair = 0x801D5582, demo_counter = 0x801D5584;
constexpr uint32_t other_screen_frames = 0x801D5588, menu_mode_flag = 0x801D7B98;
constexpr uint8_t demo_screen = 4, demo_rule = 1;
constexpr int16_t demo_frames = 3000;
constexpr uint32_t player_joined = 0x00, player_flags = 0x05, player_type = 0x5A, player_cpu_speed = 0x5C;
constexpr uint8_t computer_bit = 0x80, demo_cpu_speed = 4;

uint32_t line_word(uint32_t table, int32_t side, uint32_t line) {
    return table + (uint32_t)(side_stride * side) + 4 * line;
}

void load_rom_picture(uint8_t* rdram, recomp_context* ctx, int32_t image, uint32_t tlut, uint32_t destination) {
    uint32_t entry = rom_image_table + rom_image_entry_size * (uint32_t)image;
    system::CallFrame frame(rdram, ctx, 0x20);
    frame.stack_argument(0, MEM_WU(entry, 8));
    call_routine(rom_load_compressed, rdram, ctx, MEM_WU(entry, 0), tlut, destination, MEM_WU(entry, 4));
}

// What both picture loaders do: the slot's record, buffers, place and size,
// and the picture decompressed into the slot's buffers.
void picture_load(uint8_t* rdram, recomp_context* ctx, int32_t slot, int32_t image, uint32_t sizes,
                  bool place_frame_y, uint16_t frame_x) {
    uint32_t record = scene_bg + actor_record_size * (uint32_t)slot;
    uint32_t buffers = slot == 0 ? 0 : 1;
    MEM_BU(record, BG(draw_kind)) = 0;
    call_routine(bg_object_init, rdram, ctx, record);
    MEM_BU(record, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(record, BG(imageSiz)) = size_8_bit;
    MEM_HU(record, BG(imagePal)) = 0;
    MEM_WU(record, BG(imagePtr)) = slot_images[buffers];
    MEM_WU(record, BG(tlut)) = slot_tluts[buffers];
    MEM_W(record, ACTOR(param0)) = 0;
    MEM_W(record, ACTOR(param1)) = 0;
    MEM_HU(record, BG(frameX)) = frame_x;
    if (place_frame_y) {
        MEM_H(record, BG(frameY)) = image <= last_high_picture ? high_picture_y : low_picture_y;
    }
    uint16_t width = (uint16_t)(4 * MEM_WU(sizes, 0)), height = (uint16_t)(4 * MEM_WU(sizes, 4));
    MEM_HU(record, BG(imageW)) = width;
    MEM_HU(record, BG(frameW)) = width;
    MEM_HU(record, BG(imageH)) = height;
    MEM_HU(record, BG(frameH)) = height;
    call_routine(s2d_bg_init, rdram, ctx, record);
    load_rom_picture(rdram, ctx, image, slot_tluts[buffers], slot_images[buffers]);
}

void bar_setup(uint8_t* rdram, recomp_context* ctx, uint32_t bar, uint16_t height, uint32_t first_row,
               bool place, uint16_t frame_y) {
    MEM_BU(bar, BG(draw_kind)) = 0;
    call_routine(bg_object_init, rdram, ctx, bar);
    MEM_HU(bar, BG(imageH)) = height;
    MEM_HU(bar, BG(frameH)) = height;
    MEM_WU(bar, BG(imagePtr)) = bar_block + bar_row_bytes * first_row;
    if (place) {
        MEM_HU(bar, BG(frameY)) = frame_y;
    }
    call_routine(s2d_bg_init, rdram, ctx, bar);
}

void slideshow_bars_and_pictures(uint8_t* rdram, recomp_context* ctx) {
    bar_setup(rdram, ctx, top_bar, slideshow_upper_height, 0, true, slideshow_upper_y);
    bar_setup(rdram, ctx, bottom_bar, slideshow_lower_height, slideshow_lower_first_row, true, slideshow_lower_y);
    call_routine(rom_dma_read, rdram, ctx, bar_rom, bar_block, bar_block_bytes);
    call_routine(slideshow_picture_load, rdram, ctx, 0, (uint32_t)(pictures_per_set * MEM_B(slideshow_set, 0)), 1);
    call_routine(slideshow_picture_load, rdram, ctx, 1, 0, 0);
}

void flip(uint8_t* rdram, uint32_t address) {
    MEM_B(address, 0) = (int8_t)(1 - MEM_B(address, 0));
}

void demonstration_match(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(screen_id, 0) = 0;
    MEM_BU(screen_phase, 0) = 0;
    MEM_BU(other_screen_id, 0) = demo_screen;
    flip(rdram, slideshow_set);
    call_routine(music_fade_out_fast, rdram, ctx);
    MEM_BU(match_rule, 0) = demo_rule;
    MEM_H(other_screen_frames, 0) = demo_frames;
    MEM_BU(char_select, 0) = MEM_BU(demo_counter, 0);
    MEM_HU(sub_screen_pair, 0) = 0;
    MEM_BU(menu_mode_flag, 0) = 0;
    for (uint32_t player : {player_1, player_2}) {
        MEM_B(player, player_type) = 0;
        MEM_BU(player, player_joined) = 0;
        MEM_B(player, player_cpu_speed) = demo_cpu_speed;
        MEM_BU(player, player_flags) = (uint8_t)(MEM_BU(player, player_flags) | computer_bit);
    }
}

// The two slots, the one underneath first; the top one is the one sliding in.
void slideshow_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t under = MEM_B(slideshow_under, 0) == 0 ? 0 : 1;
    call_routine(bg_object_queue, rdram, ctx, slot_records[under]);
    call_routine(bg_object_queue, rdram, ctx, slot_records[1 - under]);
    uint32_t moving = slot_records[1 - under];
    if (MEM_BU(slideshow_settled, 0) == 0) {
        if (MEM_H(moving, BG(frameX)) > 0) {
            MEM_H(moving, BG(frameX)) = (int16_t)(MEM_H(moving, BG(frameX)) - slide_step);
        } else {
            MEM_BU(slideshow_settled, 0) = 1;
        }
    } else if (MEM_BU(slideshow_settled, 0) == 1 && MEM_H(hold_timer, 0) > 0) {
        MEM_H(hold_timer, 0) = (int16_t)(MEM_H(hold_timer, 0) - 1);
    }
    call_routine(bg_object_queue, rdram, ctx, top_bar);
    call_routine(bg_object_queue, rdram, ctx, bottom_bar);
    if (MEM_W(screen_fx_flag, 0) == 0) {
        screen_fx_run(rdram, ctx);
    }
    call_routine(wipe_draw, rdram, ctx);
}

} // namespace

RECOMP_FUNC void page_text_slide_init(uint8_t* rdram, recomp_context* ctx) {
    int32_t side = (int8_t)arg0(ctx);
    int32_t page = (int32_t)arg1(ctx);
    for (uint32_t k = 0; k < line_count_max; k++) {
        MEM_W(line_word(line_offsets, side, k), 0) = k % 2 == 0 ? screen_width : -screen_width;
    }
    for (uint32_t k = 0; k < line_count_max; k++) {
        uint32_t place = page_line_places + (uint32_t)(page_stride * page) + 8 * k;
        MEM_W(line_word(line_base_x, side, k), 0) = MEM_W(place, 0);
        MEM_W(line_word(line_base_y, side, k), 0) = MEM_W(place, 4);
    }
    MEM_BU(page_text_slide_done, 0) = 0;
}

// The call that brings the last line to its place does not yet report it:
// the flag comes one call later.
RECOMP_FUNC void page_text_slide_step(uint8_t* rdram, recomp_context* ctx) {
    int32_t side = (int32_t)arg0(ctx);
    int32_t page = (int8_t)arg1(ctx);
    int32_t lines = MEM_B(page_line_counts + (uint32_t)page, 0);
    for (int32_t k = 0; k < lines; k++) {
        uint32_t offset = line_word(line_offsets, side, (uint32_t)k);
        int32_t value = MEM_W(offset, 0);
        if (value > 0) {
            MEM_W(offset, 0) = value - line_slide_speed;
        } else if (value < 0) {
            MEM_W(offset, 0) = value + line_slide_speed;
        } else if (k == lines - 1) {
            MEM_BU(page_text_slide_done, 0) = 1;
        }
    }
}

RECOMP_FUNC void dim_band_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t alpha = arg0(ctx) & 0xFF;
    if (alpha == 0) {
        return;
    }
    graphics::emit(rdram, dl_call, band_list);
    graphics::emit(rdram, set_primitive_colour, alpha);
    graphics::emit(rdram, band_fill_0, band_fill_1);
}

RECOMP_FUNC void page_picture_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    int32_t slot = (int8_t)arg0(ctx);
    int32_t picture = (int8_t)arg1(ctx);
    int32_t image = MEM_B(page_picture_images + (uint32_t)picture, 0);
    picture_load(rdram, ctx, slot, image, page_picture_sizes + 8 * (uint32_t)picture, true,
                 picture != 0 ? off_right : 0);
}

RECOMP_FUNC void slideshow_picture_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    int32_t slot = (int8_t)arg0(ctx);
    int32_t picture = (int8_t)arg1(ctx);
    bool in_place = (arg2(ctx) & 0xFF) != 0;
    int32_t image = MEM_B(slideshow_images + (uint32_t)picture, 0);
    picture_load(rdram, ctx, slot, image, slideshow_sizes + 8 * (uint32_t)picture, false, in_place ? 0 : off_right);
}

RECOMP_FUNC void page_pictures_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    bar_setup(rdram, ctx, top_bar, page_bar_height, page_top_bar_first_row, false, 0);
    bar_setup(rdram, ctx, bottom_bar, page_bar_height, 0, true, page_bottom_bar_y);
    call_routine(rom_dma_read, rdram, ctx, bar_rom, bar_block, bar_block_bytes);
    call_routine(page_picture_load, rdram, ctx, 0, 0);
    call_routine(page_picture_load, rdram, ctx, 1, 1);
}

RECOMP_FUNC void slideshow_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    slideshow_bars_and_pictures(rdram, ctx);
}

RECOMP_FUNC void func_8004A950(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    switch (MEM_BU(screen_phase, 0)) {
    case 0:
        call_routine(scene_records_clear, rdram, ctx);
        screen_fx_init(rdram, ctx);
        call_routine(fade_white_step, rdram, ctx, 3);
        call_routine(fade_black_step, rdram, ctx, 3);
        MEM_B(slideshow_under, 0) = 0;
        MEM_BU(slideshow_settled, 0) = 1;
        MEM_B(slideshow_next, 0) = (int8_t)(pictures_per_set * MEM_B(slideshow_set, 0));
        slideshow_bars_and_pictures(rdram, ctx);
        MEM_H(hold_timer, 0) = hold_frames;
        flip(rdram, slideshow_under);
        MEM_B(slideshow_next, 0) = (int8_t)(MEM_B(slideshow_next, 0) + 1);
        MEM_BU(screen_phase, 0) = 1;
        break;
    case 1:
        call_routine(wipe_step_fast, rdram, ctx, 1);
        if ((uint32_t)ctx->r2 != 0) {
            MEM_BU(screen_phase, 0) = 2;
        }
        break;
    case 2:
        if (MEM_H(hold_timer, 0) != 0) {
            break;
        }
        if (MEM_B(slideshow_next, 0) < pictures_per_set * (MEM_B(slideshow_set, 0) + 1)) {
            MEM_H(hold_timer, 0) = hold_frames;
            MEM_BU(slideshow_settled, 0) = 0;
            // The new picture goes into the slot underneath, 320 pixels to the
            // right, and is brought to the top.
            call_routine(slideshow_picture_load, rdram, ctx, (uint32_t)MEM_B(slideshow_under, 0),
                         (uint32_t)MEM_B(slideshow_next, 0), 0);
            flip(rdram, slideshow_under);
            MEM_B(slideshow_next, 0) = (int8_t)(MEM_B(slideshow_next, 0) + 1);
        } else {
            MEM_BU(screen_phase, 0) = 3;
            call_routine(sound_channel_fade_out, rdram, ctx, faded_channel);
        }
        break;
    case 3:
        call_routine(wipe_step_fast, rdram, ctx, 0);
        if ((uint32_t)ctx->r2 != 0) {
            demonstration_match(rdram, ctx);
        }
        break;
    default:
        break;
    }
    slideshow_draw(rdram, ctx);
}
