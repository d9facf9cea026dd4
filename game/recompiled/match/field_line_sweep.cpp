// The field line sweep (kind 0, variant 0) with the bars it leaves (kind 1),
// and the marker (kind 0, variant 1). The line and its bars meet only through
// the player's progress byte: the bars count it up to 41, the line sets 100
// when it stands upright and 101 when it has reached its place beside the
// field.
#include <cstdlib>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t kind0_variants = 0x80082B90;
constexpr uint32_t bar_colours = 0x8007BFC8;

namespace field {
constexpr uint32_t state = 0x02, progress = 0x59, column = 0x64, height = 0x66;
// The first visible row's first playable column.
constexpr uint32_t first_visible_cell = 0x70;
} // namespace field

constexpr int8_t progress_bars_done = 41, progress_upright = 100, progress_placed = 101;
constexpr int8_t opponent_lost_state = 3;

// Screen geometry of the two fields: 18 rows of 8 pixels from y 72 to 216.
constexpr float field_top = 72.0f;
constexpr int32_t field_bottom = 216;
constexpr float line_start_x[2] = {34.0f, 286.0f};
constexpr float sweep_end_x[2] = {114.0f, 206.0f};
constexpr float field_middle_x[2] = {74.0f, 246.0f};
constexpr int32_t place_x[2] = {26, 294};
constexpr int32_t sweep_speed[2] = {0x20000, -0x20000};
constexpr int32_t turn_step[2] = {-728, 728};
constexpr int32_t fly_turn_step[2] = {-1820, 1820};
constexpr int32_t upright = 0x3FFF;
// 65536 / 32: a speed that covers its distance in 32 frames.
constexpr int32_t fly_speed_unit = 2048;
constexpr int32_t fly_frames = 32, blink_frames = 30;

constexpr uint32_t sound_line_starts = 45, sound_line_flies = 50;

constexpr uint32_t line_template_base = 3;

uint32_t side_of(uint8_t* rdram, uint32_t record) {
    return MEM_W(record, fx::w18) != 0 ? 1 : 0;
}

uint32_t player_of(uint8_t* rdram, uint32_t record) {
    return side_of(rdram, record) == 0 ? player_1 : player_2;
}

// The height of the player's line: the height table at its level and column.
int32_t height_target(uint8_t* rdram, uint32_t p) {
    return speed_table_value(rdram, MEM_BU(p, player::level), MEM_BU(p, field::column));
}

// Speeds are 16.16 and divided by 65535, not 65536.
float moved(float position, int32_t speed) {
    return (float)((double)position + (double)speed / 65535.0);
}

void play_side(uint8_t* rdram, recomp_context* ctx, uint32_t sound, uint32_t side) {
    ctx->r4 = reg32(sound);
    ctx->r5 = reg32(side);
    sound_play_side(rdram, ctx);
}

void free_record(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    call_routine(fx_obj_free, rdram, ctx, record);
}

void leave_bar(uint8_t* rdram, recomp_context* ctx, uint32_t line, uint32_t side) {
    uint32_t bar = call_for_result(fx_obj_alloc, rdram, ctx);
    if (bar == 0) {
        return;
    }
    float x = fx_float(rdram, line, fx::x);
    MEM_BU(bar, fx::active) = 1;
    MEM_BU(bar, fx::kind) = fx_kind_bar;
    set_fx_float(rdram, bar, fx::x, side == 1 ? x : x - 2.0f);
    set_fx_float(rdram, bar, fx::y, fx_float(rdram, line, fx::y) - 1.0f);
    MEM_W(bar, fx::w18) = (int32_t)side;
    MEM_W(bar, fx::w24) = MEM_W(line, fx::w30);
    MEM_W(line, fx::w30) = MEM_W(line, fx::w30) + 1;
}

// Empties the field rows above the line; a line at or below the field's
// bottom row clears nothing.
void clear_rows_above(uint8_t* rdram, uint32_t p, int32_t target) {
    int32_t rows = (144 - target) / 8;
    uint32_t cells = MEM_WU(p, player::field) + field::first_visible_cell;
    for (int32_t r = 0; r < rows; r++) {
        for (uint32_t c = 0; c < 10; c++) {
            MEM_BU(cells + 18 * (uint32_t)r, c) = 0;
        }
    }
}

void line_step(uint8_t* rdram, recomp_context* ctx, uint32_t line) {
    uint32_t side = side_of(rdram, line);
    uint32_t p = player_of(rdram, line);
    switch (MEM_BU(line, fx::state)) {
    case 0:
        MEM_W(line, fx::w2C) = 0;
        MEM_W(line, fx::w1C) = 0;
        MEM_W(line, fx::w20) = 0;
        MEM_BU(line, fx::layer) = 0;
        set_fx_float(rdram, line, fx::x, line_start_x[side]);
        set_fx_float(rdram, line, fx::y, (float)(field_bottom - height_target(rdram, p)));
        set_fx_state(rdram, line, 1);
        break;
    case 1:
        MEM_W(line, fx::w20) = MEM_W(line, fx::w20) + 10;
        if (MEM_W(line, fx::w20) > 240) {
            MEM_W(line, fx::w20) = 255;
            MEM_W(line, fx::w30) = 0;
            MEM_W(line, fx::w34) = 0;
            MEM_W(line, fx::w24) = sweep_speed[side];
            set_fx_state(rdram, line, 2);
            play_side(rdram, ctx, sound_line_starts, side);
        }
        break;
    case 2: {
        int32_t speed = MEM_W(line, fx::w24);
        set_fx_float(rdram, line, fx::x, moved(fx_float(rdram, line, fx::x), speed));
        MEM_W(line, fx::w34) = MEM_W(line, fx::w34) + std::abs((int32_t)(int16_t)(speed >> 16));
        if (MEM_W(line, fx::w34) > 1) {
            MEM_W(line, fx::w34) = 0;
            leave_bar(rdram, ctx, line, side);
        }
        float x = fx_float(rdram, line, fx::x);
        if (side == 1 ? x <= sweep_end_x[1] : x >= sweep_end_x[0]) {
            MEM_W(line, fx::w34) = blink_frames;
            set_fx_state(rdram, line, 3);
        }
        break;
    }
    case 3:
        MEM_W(line, fx::w34) = MEM_W(line, fx::w34) - 1;
        MEM_W(line, fx::w2C) = MEM_W(line, fx::w34) & 4;
        if (MEM_W(line, fx::w34) == 0) {
            set_fx_state(rdram, line, 4);
        }
        break;
    case 4:
        if (MEM_B(p, field::progress) == progress_bars_done) {
            set_fx_state(rdram, line, 5);
            clear_rows_above(rdram, p, height_target(rdram, p));
        }
        break;
    case 5: {
        float x = fx_float(rdram, line, fx::x);
        if (side == 1 ? x < field_middle_x[1] : x > field_middle_x[0]) {
            set_fx_float(rdram, line, fx::x, side == 1 ? x + 4.0f : x - 4.0f);
        }
        int32_t angle = MEM_W(line, fx::w1C) + turn_step[side];
        MEM_W(line, fx::w1C) = angle;
        if (side == 1 ? angle > upright : angle < -upright) {
            MEM_W(line, fx::w1C) = side == 1 ? upright : -upright;
            set_fx_state(rdram, line, 6);
            MEM_B(p, field::progress) = progress_upright;
        }
        break;
    }
    case 6: {
        float y = fx_float(rdram, line, fx::y) - 8.0f;
        set_fx_float(rdram, line, fx::y, y);
        if (y <= field_top) {
            set_fx_state(rdram, line, 7);
            int32_t x = TRUNC_W_S(fx_float(rdram, line, fx::x));
            MEM_W(line, fx::w24) = (place_x[side] - x) * fly_speed_unit;
            MEM_W(line, fx::w28) = (field_bottom - height_target(rdram, p) - TRUNC_W_S(y)) * fly_speed_unit;
            MEM_W(line, fx::w34) = fly_frames;
            play_side(rdram, ctx, sound_line_flies, side);
        }
        break;
    }
    case 7: {
        set_fx_float(rdram, line, fx::x, moved(fx_float(rdram, line, fx::x), MEM_W(line, fx::w24)));
        set_fx_float(rdram, line, fx::y, moved(fx_float(rdram, line, fx::y), MEM_W(line, fx::w28)));
        MEM_W(line, fx::w1C) = MEM_W(line, fx::w1C) + fly_turn_step[side];
        int32_t timer = MEM_W(line, fx::w34);
        MEM_W(line, fx::w34) = timer - 1;
        if (timer == 1) {
            MEM_W(line, fx::w34) = 0;
            set_fx_state(rdram, line, 8);
            MEM_B(p, field::progress) = progress_placed;
        }
        break;
    }
    case 8: {
        uint8_t height = MEM_BU(p, field::height);
        set_fx_float(rdram, line, fx::y, (float)(field_bottom - height));
        if (height == height_target(rdram, p)) {
            set_fx_state(rdram, line, 9);
        } else {
            uint32_t opponent = MATCH_PLAYER_AT(p + player::opponent, "fx_line_update");
            if (MEM_B(opponent, field::state) == opponent_lost_state) {
                set_fx_state(rdram, line, 9);
                if (MEM_BU(p, field::column) > 1) {
                    MEM_BU(p, field::column) = (uint8_t)(MEM_BU(p, field::column) - 1);
                }
            }
        }
        break;
    }
    case 9:
        MEM_W(line, fx::w20) = MEM_W(line, fx::w20) - 10;
        if (MEM_W(line, fx::w20) <= 19) {
            free_record(rdram, ctx, line);
        }
        break;
    default:
        break;
    }
}

} // namespace

RECOMP_FUNC void fx_kind0_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, kind0_variants + 4 * (uint32_t)MEM_BU(record, fx::variant));
}

RECOMP_FUNC void fx_line_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    line_step(rdram, ctx, arg0(ctx));
}

RECOMP_FUNC void fx_marker_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t marker = arg0(ctx);
    switch (fx_state(rdram, marker)) {
    case 0:
        MEM_W(marker, fx::w2C) = 0;
        MEM_W(marker, fx::w20) = 0;
        MEM_BU(marker, fx::layer) = 1;
        set_fx_state(rdram, marker, 1);
        break;
    case 1:
        MEM_W(marker, fx::w20) = MEM_W(marker, fx::w20) + 10;
        if (MEM_W(marker, fx::w20) >= 240) {
            MEM_W(marker, fx::w20) = 255;
            set_fx_state(rdram, marker, 2);
        }
        break;
    case 2: {
        int32_t hold = MEM_W(marker, fx::w34);
        MEM_W(marker, fx::w34) = hold - 1;
        if (hold == 1) {
            MEM_W(marker, fx::w34) = 0;
            set_fx_state(rdram, marker, 3);
        }
        break;
    }
    case 3:
        MEM_W(marker, fx::w20) = MEM_W(marker, fx::w20) - 10;
        if (MEM_W(marker, fx::w20) < 20) {
            MEM_W(marker, fx::w20) = 0;
            set_fx_state(rdram, marker, 4);
        }
        break;
    case 4:
        free_record(rdram, ctx, marker);
        break;
    default:
        break;
    }
    // The marker bobs by 8 pixels with a period of 16 frames, whatever its state.
    float y = fx_float(rdram, marker, fx::y);
    set_fx_float(rdram, marker, fx::y, (MEM_HU(draw_frame_count, 0) & 8) != 0 ? y + 1.0f : y - 1.0f);
}

ZBC_EMPTY_ROUTINE(fx_empty_a)

RECOMP_FUNC void fx_line_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t line = arg0(ctx);
    int32_t n = MEM_W(obj_sprite_count, 0);
    if (n >= obj_sprite_slots) {
        return;
    }
    ObjSpriteSlot slot = obj_sprite_slot(rdram, n);
    MEM_W(frame.sp(), 16) = (int32_t)slot.palette;
    call_routine(obj_sprite_from_template, rdram, ctx, (uint32_t)MEM_W(line, fx::w18) + line_template_base,
                 slot.sprite, slot.matrix, slot.image);
    call_routine(objmtx_set_rotation, rdram, ctx, slot.matrix, (uint32_t)MEM_W(line, fx::w1C));
    // The blink moves where the sprite reads its image in texture memory.
    MEM_H(slot.sprite, 18) = (int16_t)(MEM_W(line, fx::w2C) != 0 ? 0 : 2);
    MEM_H(slot.matrix, 16) = (int16_t)(TRUNC_W_S(fx_float(rdram, line, fx::x)) * 4);
    MEM_H(slot.matrix, 18) = (int16_t)(TRUNC_W_S(fx_float(rdram, line, fx::y)) * 4);
    append_object_sprite_block(rdram, slot, MEM_BU(line, fx::w20_low));
    MEM_W(obj_sprite_count, 0) = n + 1;
}

RECOMP_FUNC void fx_bar_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t bar = arg0(ctx);
    uint32_t p = player_of(rdram, bar);
    switch (MEM_BU(bar, fx::state)) {
    case 0:
        MEM_W(bar, fx::w1C) = 0;
        MEM_W(bar, fx::w20) = 0;
        MEM_BU(bar, fx::layer) = 0;
        set_fx_state(rdram, bar, 1);
        break;
    case 1: {
        // The growth speeds up by a quarter pixel every frame.
        MEM_W(bar, fx::w1C) = MEM_W(bar, fx::w1C) + 1;
        int32_t height = MEM_W(bar, fx::w20) + MEM_W(bar, fx::w1C);
        float y = fx_float(rdram, bar, fx::y);
        if (y - (float)(height >> 2) <= field_top) {
            MEM_W(bar, fx::w20) = TRUNC_W_S(y - field_top) * 4;
            set_fx_state(rdram, bar, 2);
            MEM_B(p, field::progress) = (int8_t)(MEM_B(p, field::progress) + 1);
        } else {
            MEM_W(bar, fx::w20) = height;
        }
        break;
    }
    case 2:
        if (MEM_B(p, field::progress) == progress_upright) {
            set_fx_state(rdram, bar, 3);
        }
        break;
    case 3: {
        float y = fx_float(rdram, bar, fx::y) - 8.0f;
        set_fx_float(rdram, bar, fx::y, y);
        MEM_W(bar, fx::w20) = MEM_W(bar, fx::w20) - 32;
        if (y <= field_top) {
            set_fx_state(rdram, bar, 4);
        }
        break;
    }
    case 4:
        free_record(rdram, ctx, bar);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void fx_bar_draw(uint8_t* rdram, recomp_context* ctx) {
    uint32_t bar = arg0(ctx);
    uint32_t phase = (MEM_HU(draw_frame_count, 0) + (uint32_t)MEM_W(bar, fx::w24)) & 15;
    float x = fx_float(rdram, bar, fx::x), y = fx_float(rdram, bar, fx::y);
    uint32_t right = (uint32_t)TRUNC_W_D((double)x + 2.0) & 0x3FF;
    uint32_t left = (uint32_t)TRUNC_W_S(x) & 0x3FF;
    uint32_t bottom = (uint32_t)TRUNC_W_S(y) & 0x3FF;
    uint32_t top = (uint32_t)TRUNC_W_S(y - (float)(MEM_W(bar, fx::w20) >> 2)) & 0x3FF;
    append_command(rdram, 0x06000000, 0x80079830);
    append_command(rdram, 0xBA001402, 0x00300000);
    append_command(rdram, 0xF7000000, MEM_WU(bar_colours, 4 * phase));
    append_command(rdram, 0xF6000000 | right << 14 | bottom << 2, left << 14 | top << 2);
}
