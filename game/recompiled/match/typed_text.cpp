// The typed text effect (kind 2): the results tally's lines come up one
// character at a time, each shrinking from five times its size while it
// becomes opaque; the settled text lets the tally go on, holds until the
// tally releases it, then grows and fades away.
#include <bit>

#include "match/fx_objects.h"

using namespace zbc::game;
using namespace zbc::game::match;

namespace {

constexpr uint32_t text_states = 0x80082BA0, text_draws = 0x80082BAC;
// One record per character for all typed texts: scale (float) at +0, level at +4.
constexpr uint32_t char_records = 0x801BCD30, char_record_size = 8;
// The tally's own text buffer follows 88 bytes further on: the array holds 11
// records, and a longer text types its first 11 characters' records only.
constexpr uint32_t char_record_count = 11;
constexpr uint32_t landed_scale = 0x800AD660, settled_scale = 0x800AD668;

constexpr float start_scale = 5.0f;
constexpr int32_t first_character_frames = 12;
constexpr int32_t settled_hold = 120;
constexpr uint8_t space = 32;
constexpr uint32_t sound_lands = 41;
constexpr int32_t full_scale = 0x10000, full_level = 255;

struct Pace {
    float speed;
    uint8_t step, cap;
    int32_t interval;
};
// 1.8 is the game's constant one unit above the nearest single.
const Pace normal_pace{0.6f, 42, 213, 6};
const Pace quick_pace{std::bit_cast<float>(0x3FE66667u), 126, 129, 1};

double guest_double(uint8_t* rdram, uint32_t address) {
    return std::bit_cast<double>(recomp::guest_read_u64(rdram, address));
}

uint32_t record_of(uint32_t i) {
    return char_records + char_record_size * i;
}

uint32_t records_used(int32_t length) {
    return length < (int32_t)char_record_count ? (uint32_t)(length < 0 ? 0 : length) : char_record_count;
}

void click(uint8_t* rdram, recomp_context* ctx) {
    ctx->r4 = reg32(sound_lands);
    ctx->r5 = reg32(result_player_side(rdram, "fx_text_type_in"));
    sound_play_side(rdram, ctx);
}

bool a_or_b(uint8_t* rdram) {
    return (result_player_held(rdram, "fx_text") & button_a_or_b) != 0;
}
bool l_or_r(uint8_t* rdram) {
    return (result_player_held(rdram, "fx_text") & button_l_or_r) != 0;
}

void start_typing(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    MEM_BU(record, fx::substate) = 1;
    call_routine(game_strlen, rdram, ctx, MEM_WU(record, fx::w18));
    int32_t length = (int32_t)ctx->r2;
    MEM_W(record, fx::w1C) = length;
    for (uint32_t i = 0; i < records_used(length); i++) {
        recomp::guest_write_f32(rdram, record_of(i), start_scale);
        MEM_BU(record_of(i), 4) = 0;
    }
    MEM_W(record, fx::w20) = 0;
    MEM_W(record, fx::w24) = first_character_frames;
    MEM_BU(record, fx::layer) = 0;
}

void type_step(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    const Pace& pace = a_or_b(rdram) ? quick_pace : normal_pace;
    uint32_t text = MEM_WU(record, fx::w18);
    double landed = guest_double(rdram, landed_scale);
    int32_t shown = MEM_W(record, fx::w20);
    for (uint32_t i = 0; (int32_t)i < shown && i < char_record_count; i++) {
        uint32_t r = record_of(i);
        float scale = recomp::guest_read_f32(rdram, r);
        if ((double)scale != landed) {
            scale -= pace.speed;
            if (landed > (double)scale) {
                scale = 1.0f;
                if (!l_or_r(rdram) && MEM_BU(text, i) != space) {
                    click(rdram, ctx);
                }
            }
            recomp::guest_write_f32(rdram, r, scale);
        }
        uint8_t level = MEM_BU(r, 4);
        MEM_BU(r, 4) = level > pace.cap ? (uint8_t)full_level : (uint8_t)(level + pace.step);
        if (l_or_r(rdram)) {
            recomp::guest_write_f32(rdram, r, 1.0f);
            MEM_BU(r, 4) = full_level;
        }
    }
    int32_t length = MEM_W(record, fx::w1C);
    if (MEM_W(record, fx::w30) != 0 || l_or_r(rdram)) {
        MEM_W(record, fx::w20) = length;
    }
    if (MEM_W(record, fx::w20) < length) {
        if (MEM_W(record, fx::w24) == 1) {
            MEM_W(record, fx::w24) = pace.interval;
            // A space comes up together with the character before it.
            do {
                MEM_W(record, fx::w20) = MEM_W(record, fx::w20) + 1;
            } while (MEM_BU(text, (uint32_t)MEM_W(record, fx::w20)) == space);
        } else {
            MEM_W(record, fx::w24) = MEM_W(record, fx::w24) - 1;
        }
    }
    // An empty text has no last character to settle.
    uint32_t used = records_used(length);
    if (used == 0) {
        return;
    }
    uint32_t last = record_of(used - 1);
    if ((double)recomp::guest_read_f32(rdram, last) == guest_double(rdram, settled_scale) &&
        MEM_BU(last, 4) == full_level) {
        set_fx_state(rdram, record, 1);
        MEM_W(record, fx::w2C) = settled_hold;
        MEM_BU(fx_chain_ready, 0) = 1;
        if (l_or_r(rdram)) {
            click(rdram, ctx);
        }
    }
}

void draw_call_stack(uint8_t* rdram, uint32_t sp, float scale, uint32_t level) {
    MEM_W(sp, 16) = (int32_t)std::bit_cast<uint32_t>(scale);
    MEM_W(sp, 20) = (int32_t)std::bit_cast<uint32_t>(scale);
    MEM_W(sp, 24) = (int32_t)level;
}

} // namespace

RECOMP_FUNC void fx_text_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, text_states + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_text_type_in(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t record = arg0(ctx);
    switch (MEM_BU(record, fx::substate)) {
    case 0:
        start_typing(rdram, ctx, record);
        break;
    case 1:
        type_step(rdram, ctx, record);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void fx_text_hold(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    if (MEM_BU(fx_release_state, 0) == 1) {
        set_fx_state(rdram, record, 2);
        MEM_W(record, fx::w1C) = full_scale;
        MEM_W(record, fx::w20) = full_level;
        MEM_BU(record, fx::substate) = 0;
    }
}

RECOMP_FUNC void fx_text_zoom_out(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    switch (MEM_BU(record, fx::substate)) {
    case 0:
        MEM_BU(record, fx::substate) = 1;
        MEM_W(record, fx::w1C) = full_scale;
        MEM_W(record, fx::w20) = full_level;
        break;
    case 1: {
        bool quick = a_or_b(rdram);
        int32_t fade = quick ? 126 : 42;
        MEM_W(record, fx::w1C) = MEM_W(record, fx::w1C) + (quick ? 11796 : 3932);
        MEM_W(record, fx::w20) = MEM_W(record, fx::w20) - fade;
        if (MEM_W(record, fx::w20) < fade) {
            MEM_W(record, fx::w20) = 0;
            MEM_BU(record, fx::substate) = 2;
        }
        break;
    }
    case 2:
        MEM_BU(fx_release_state, 0) = 2;
        call_routine(fx_obj_free, rdram, ctx, record);
        break;
    default:
        break;
    }
}

RECOMP_FUNC void fx_text_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_table_entry(rdram, ctx, text_draws + 4 * (uint32_t)(int32_t)fx_state(rdram, record));
}

RECOMP_FUNC void fx_text_draw_chars(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t record = arg0(ctx);
    MEM_W(frame.sp(), 16) = (int32_t)char_records;
    call_routine(text_draw_per_char, rdram, ctx, MEM_WU(record, fx::w18),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::x)),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::y)), (uint32_t)(int32_t)MEM_B(record, fx::w28_low));
}

RECOMP_FUNC void fx_text_draw_plain(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t record = arg0(ctx);
    call_routine(text_draw_string, rdram, ctx, MEM_WU(record, fx::w18),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::x)),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::y)), MEM_WU(record, fx::w28));
}

RECOMP_FUNC void fx_text_draw_scaled(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t record = arg0(ctx);
    draw_call_stack(rdram, frame.sp(), (float)MEM_W(record, fx::w1C) / 65536.0f, MEM_BU(record, fx::w20_low));
    call_routine(text_draw_scaled, rdram, ctx, MEM_WU(record, fx::w18),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::x)),
                 (uint32_t)TRUNC_W_S(fx_float(rdram, record, fx::y)), MEM_WU(record, fx::w28));
}

// a0 text, a1 x, a2 y, a3 palette, sp+16 the first per-character record.
// Characters not shown yet are drawn too, at level 0.
RECOMP_FUNC void text_draw_per_char(uint8_t* rdram, recomp_context* ctx) {
    uint32_t text = arg0(ctx), x = arg1(ctx), y = arg2(ctx);
    uint32_t palette = (uint32_t)(int32_t)(int8_t)arg3(ctx);
    GuestFrame frame(ctx, 0x30);
    uint32_t record = MEM_WU(frame.caller_slot(16), 0);
    uint32_t one_character = frame.sp() + 0x20;
    for (uint32_t i = 0;; i++) {
        uint8_t c = MEM_BU(text, i);
        if (c == 0) {
            break;
        }
        MEM_BU(one_character, 0) = c;
        MEM_BU(one_character, 1) = 0;
        draw_call_stack(rdram, frame.sp(), recomp::guest_read_f32(rdram, record), MEM_BU(record, 4));
        call_routine(text_draw_scaled, rdram, ctx, one_character, x, y, palette);
        x += 8;
        record += char_record_size;
    }
}
