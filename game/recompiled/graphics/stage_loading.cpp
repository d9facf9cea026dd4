// Loading a stage before its match starts: image descriptors, palettes, field
// frame textures, the background image and the characters' data from the
// ROM; the stage's layer actors; the full-screen match background and the
// shake that follows heavy impacts; and the numbered graphics sets of the
// match screens.
#include <cstring>

#include "graphics/stage_data.h"
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t match_rule = 0x801D7B85;
constexpr uint8_t demo_match = 7;
constexpr uint8_t demo_label_kind = 32, demo_label_state = 4;

// A stage block: the characters' TLUT at +0, the image descriptors at +0x200.
constexpr uint32_t block_descs = 0x200;
constexpr uint32_t descs_bytes = 0x690;
constexpr uint32_t tlut_bytes = 0x200;

constexpr uint32_t field_texture_images = 0x8007B2D0;
constexpr uint32_t field_wall_texture = 0x8014E240, field_wall_bytes = 0x400;
constexpr uint32_t field_edge_texture = 0x8014E640, field_edge_bytes = 0x5A0;

constexpr uint32_t stage_sheet_offsets = 0x800799B8;
constexpr uint32_t stage_sheet_rom = 0x36FE90, stage_sheet_tlut_rom = 0x36FDD0;
constexpr uint32_t stage_sheet = 0x80150260, stage_sheet_bytes = 0x800;
constexpr uint32_t stage_sheet_tlut = 0x80150A60, stage_sheet_tlut_bytes = 0x20;

constexpr uint32_t stage_bg_tlut_rom = 0x36EFD0;
constexpr uint32_t stage_bg_tlut = 0x801D1018;
constexpr uint32_t stage_backgrounds = 0x8007B2E0, stage_background_entry = 6;
constexpr uint32_t stage_bg_image = 0x80173A40;
// The stage background shares the screen-sized buffer of 320 x 240 16-bit
// pixels that screen copies use.
constexpr uint32_t stage_bg_image_bytes = 320 * 240 * 2;

// Stage 0 has one more layer image, with stage 6's background TLUT darkened.
constexpr uint32_t extra_image_desc = 133;
constexpr uint32_t extra_image = 0x80186DC0, extra_image_bytes = 0x1180;
constexpr uint32_t extra_image_tlut = 0x80187F40;
constexpr uint32_t extra_tlut_stage = 6;
constexpr uint16_t extra_image_width = 0x1C0, extra_image_height = 0xA0;

constexpr uint32_t three_quarters_bits = 0x3F400000;

constexpr uint32_t stage_layer_lists = 0x8007B8D8;
constexpr uint32_t stage_rects = 0x8007B86C;
constexpr uint32_t stage_rect_size = 10;
constexpr uint32_t stage_rect_sheet_x = 0, stage_rect_sheet_y = 2;
constexpr uint8_t layer_list_end = 3;
// Records 7..34 of a list are the ones layers may take.
constexpr uint32_t layer_capacity = 28;
constexpr uint32_t first_layer_p1 = actor_list_p1 + sizeof(Actor) * stage_character_slots;
constexpr uint32_t first_layer_p2 = actor_list_p2 + sizeof(Actor) * stage_character_slots;

constexpr uint32_t match_bg = 0x801D89A0;
constexpr uint32_t shake_picture = 0x801D20A8;
constexpr uint32_t bg_shake_timer = 0x801D89E4;
constexpr uint32_t match_bg_entries = 0x80079A30, match_bg_entry = 12;
constexpr uint32_t match_bg_image = 0x80103040;
constexpr uint32_t bg_tlut = 0x801CDCC8;

constexpr uint32_t gfx_sets = 0x8007BA50, gfx_set_size = 24;
constexpr uint32_t gfx_image_offsets = 0x800798C0;
constexpr uint32_t gfx_images_rom = 0x120080, gfx_palettes_rom = 0x12FC80;
constexpr uint32_t palette_bytes = 32;

constexpr uint8_t draw_copy = 0, draw_opaque = 1, draw_translucent = 2;

void rom_read(uint8_t* rdram, recomp_context* ctx, uint32_t rom, uint32_t ram, uint32_t count) {
    call_routine(rom_dma_read, rdram, ctx, rom, ram, count);
}

uint32_t stage_block(uint8_t* rdram) {
    return stage_word(rdram, stage_blocks);
}

uint32_t image_rom_offset(uint8_t* rdram, uint32_t n) {
    return MEM_WU(image_desc(n), image_desc_offset);
}

void read_image_descs(uint8_t* rdram, recomp_context* ctx) {
    rom_read(rdram, ctx, stage_block(rdram) + block_descs, stage_image_descs, descs_bytes);
}

void read_stage_sheet(uint8_t* rdram, recomp_context* ctx) {
    uint32_t stage = current_stage(rdram);
    rom_read(rdram, ctx, stage_sheet_rom + stage_word(rdram, stage_sheet_offsets), stage_sheet, stage_sheet_bytes);
    rom_read(rdram, ctx, stage_sheet_tlut_rom + 32 * stage, stage_sheet_tlut, stage_sheet_tlut_bytes);
}

void set_float(uint8_t* rdram, uint32_t address, uint32_t field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    MEM_W(address, field) = (int32_t)bits;
}

// The console leaves a quotient of -1 behind for a zero divisor.
int32_t console_quotient(int32_t dividend, int32_t divisor) {
    uint64_t lo, hi;
    DDIV(dividend, divisor, &lo, &hi);
    return (int32_t)lo;
}

} // namespace

RECOMP_FUNC void stage_actors_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t block = stage_block(rdram);
    read_image_descs(rdram, ctx);
    rom_read(rdram, ctx, block, stage_char_tlut, tlut_bytes);
    uint32_t textures = field_texture_images + 2 * current_stage(rdram);
    rom_read(rdram, ctx, block + image_rom_offset(rdram, MEM_BU(textures, 0)), field_wall_texture, field_wall_bytes);
    rom_read(rdram, ctx, block + image_rom_offset(rdram, MEM_BU(textures, 1)), field_edge_texture, field_edge_bytes);

    if (MEM_BU(match_rule, 0) == demo_match) {
        for (uint32_t side = 0; side < 2; side++) {
            call_routine(actor_alloc, rdram, ctx, side);
            uint32_t label = (uint32_t)ctx->r2;
            if (label == 0) {
                continue;
            }
            MEM_BU(label, ACTOR(active)) = 1;
            MEM_BU(label, ACTOR(state)) = demo_label_state;
            MEM_BU(label, ACTOR(kind)) = demo_label_kind;
            MEM_W(label, ACTOR(param0)) = (int32_t)side;
        }
    }
    call_routine(stage_actors_create, rdram, ctx);
    read_stage_sheet(rdram, ctx);
}

RECOMP_FUNC void stage_bg_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t stage = current_stage(rdram);
    uint32_t block = stage_block(rdram);
    read_image_descs(rdram, ctx);
    rom_read(rdram, ctx, stage_bg_tlut_rom + 0x200 * stage, stage_bg_tlut, tlut_bytes);

    uint32_t desc = image_desc(MEM_BU(stage_backgrounds + stage_background_entry * stage, 0));
    uint32_t count = MEM_WU(desc, image_desc_width) * MEM_WU(desc, image_desc_height);
    count = transfer_within(count, stage_bg_image_bytes, "stage_bg_load");
    rom_read(rdram, ctx, block + MEM_WU(desc, image_desc_offset), stage_bg_image, count);

    if (stage == 0) {
        rom_read(rdram, ctx, block + image_rom_offset(rdram, extra_image_desc), extra_image, extra_image_bytes);
        rom_read(rdram, ctx, stage_bg_tlut_rom + 0x200 * extra_tlut_stage, extra_image_tlut, tlut_bytes);
        call_routine(palette_scale, rdram, ctx, extra_image_tlut, three_quarters_bits);
    }
    call_routine(stage_layers_create, rdram, ctx, first_layer_p1, 0);
    call_routine(stage_layers_create, rdram, ctx, first_layer_p2, 1);
    read_stage_sheet(rdram, ctx);
}

// a0 first record, a1 side. The layers' handlers move and size them each
// frame; here each gets its rectangle of the background or the stage sheet.
RECOMP_FUNC void stage_layers_create(uint8_t* rdram, recomp_context* ctx) {
    uint32_t first = arg0(ctx);
    uint32_t side = arg1(ctx);
    uint32_t stage = current_stage(rdram);
    uint32_t list = stage_word(rdram, stage_layer_lists);
    uint32_t rects = stage_word(rdram, stage_rects);
    uint32_t background = stage_backgrounds + stage_background_entry * stage;

    // The stage data ends its list within the allocatable records; a list
    // without its end stops there rather than running into the next list.
    for (uint32_t n = 0; n < layer_capacity; n++) {
        uint8_t kind = MEM_BU(list + 2 * n, 0);
        if (kind == layer_list_end) {
            return;
        }
        uint32_t r = MEM_BU(list + 2 * n, 1);
        uint32_t record = first + sizeof(Actor) * n;
        MEM_BU(record, ACTOR(active)) = 1;
        MEM_BU(record, ACTOR(kind)) = kind;
        MEM_BU(record, BG(draw_kind)) = draw_opaque;
        set_float(rdram, record, ACTOR(scale_x), 1.0f);
        set_float(rdram, record, ACTOR(scale_y), 1.0f);
        MEM_W(record, ACTOR(param0)) = (int32_t)side;
        MEM_W(record, ACTOR(param1)) = (int32_t)n;
        MEM_W(record, ACTOR(param2)) = 0;
        MEM_W(record, ACTOR(param3)) = 0;
        MEM_BU(record, ACTOR(layer)) = 1;
        MEM_BU(record, BG(visible)) = 1;
        MEM_HU(record, ACTOR(frame)) = (uint16_t)r;
        call_routine(bg_object_init, rdram, ctx, record);

        uint32_t rect = rects + stage_rect_size * r;
        MEM_HU(record, BG(imageX)) = (uint16_t)(MEM_HU(rect, stage_rect_sheet_x) << 5);
        MEM_HU(record, BG(imageY)) = (uint16_t)(MEM_HU(rect, stage_rect_sheet_y) << 5);
        if (stage == 0 && r >= 20 && r <= 22) {
            MEM_W(record, BG(tlut)) = (int32_t)extra_image_tlut;
            MEM_W(record, BG(imagePtr)) = (int32_t)extra_image;
            MEM_HU(record, BG(imageW)) = extra_image_width;
            MEM_HU(record, BG(imageH)) = extra_image_height;
        } else {
            MEM_W(record, BG(tlut)) = (int32_t)stage_bg_tlut;
            MEM_W(record, BG(imagePtr)) = (int32_t)stage_bg_image;
            MEM_HU(record, BG(imageW)) = (uint16_t)(MEM_HU(background, 2) << 2);
            MEM_HU(record, BG(imageH)) = (uint16_t)(MEM_HU(background, 4) << 2);
        }
        MEM_BU(record, BG(imageFmt)) = format_colour_indexed;
        MEM_BU(record, BG(imageSiz)) = size_8_bit;
        MEM_HU(record, BG(imagePal)) = 0;
        MEM_HU(record, BG(imageFlip)) = side == 0 ? 1 : 0;
    }
}

// The match background is drawn at three quarters of its brightness.
RECOMP_FUNC void match_bg_load(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(match_bg, BG(draw_kind)) = draw_copy;
    MEM_BU(match_bg, BG(visible)) = 1;
    call_routine(bg_object_init, rdram, ctx, match_bg);
    call_routine(s2d_bg_init, rdram, ctx, match_bg);
    MEM_BU(match_bg, BG(imageFmt)) = format_colour_indexed;
    MEM_BU(match_bg, BG(imageSiz)) = size_8_bit;
    MEM_HU(match_bg, BG(imagePal)) = 0;
    MEM_W(match_bg, BG(tlut)) = (int32_t)bg_tlut;
    // Again, now that the TMEM values are those of an 8-bit image.
    call_routine(s2d_bg_init, rdram, ctx, match_bg);

    uint32_t entry = match_bg_entries + match_bg_entry * current_stage(rdram);
    system::CallFrame frame(rdram, ctx, 0x20);
    frame.stack_argument(0, MEM_WU(entry, 8));
    call_routine(rom_load_compressed, rdram, ctx, MEM_WU(entry, 0), bg_tlut, match_bg_image, MEM_WU(entry, 4));
    call_routine(palette_scale, rdram, ctx, bg_tlut, three_quarters_bits);
}

// The match background alternates between texel rows 0 and 4 every 4 frames
// while the shake lasts; the shake picture shrinks towards the screen centre,
// six times faster in height than in width, and fades.
RECOMP_FUNC void bg_shake_update(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    uint32_t t = MEM_WU(bg_shake_timer, 0);
    if (t == 0) {
        return;
    }
    MEM_HU(match_bg, BG(imageY)) = (uint16_t)(((t >> 2) & 1) << 7);
    t -= 1;
    MEM_W(bg_shake_timer, 0) = (int32_t)t;
    if (t == 0) {
        MEM_BU(shake_picture, ACTOR(active)) = 0;
    }
    if (MEM_BU(shake_picture, ACTOR(active)) == 0) {
        return;
    }
    uint16_t scale_w = (uint16_t)(MEM_HU(shake_picture, BG(scaleW)) + 17);
    uint16_t scale_h = (uint16_t)(MEM_HU(shake_picture, BG(scaleH)) + 102);
    MEM_HU(shake_picture, BG(scaleW)) = scale_w;
    MEM_HU(shake_picture, BG(scaleH)) = scale_h;
    int32_t w = console_quotient(0x50000, scale_w);
    int32_t h = console_quotient(0x3C000, scale_h);
    MEM_H(shake_picture, BG(frameX)) = (int16_t)((uint32_t)((320 - w) / 2) * 4);
    MEM_H(shake_picture, BG(frameY)) = (int16_t)((uint32_t)((240 - h) / 2) * 4);

    uint8_t state = MEM_BU(shake_picture, ACTOR(state));
    if (state == 0) {
        if ((int32_t)MEM_W(bg_shake_timer, 0) < 30) {
            MEM_BU(shake_picture, ACTOR(state)) = 1;
            MEM_BU(shake_picture, BG(draw_kind)) = draw_translucent;
        }
    } else if (state == 1) {
        uint8_t alpha = MEM_BU(shake_picture, BG(alpha));
        MEM_BU(shake_picture, BG(alpha)) = alpha < 21 ? 0 : (uint8_t)(alpha - 10);
    }
}

// a0 set number.
RECOMP_FUNC void gfx_set_load(uint8_t* rdram, recomp_context* ctx) {
    uint32_t set = gfx_sets + gfx_set_size * arg0(ctx);
    uint32_t image = MEM_BU(set, 0);
    uint32_t first_palette = MEM_BU(set, 1);
    uint32_t palettes = MEM_BU(set, 2);
    rom_read(rdram, ctx, gfx_images_rom + MEM_WU(gfx_image_offsets + 4 * image, 0), MEM_WU(set, 0x10),
             MEM_WU(set, 0x0C));
    rom_read(rdram, ctx, gfx_palettes_rom + palette_bytes * first_palette, MEM_WU(set, 0x14), palette_bytes * palettes);
}
