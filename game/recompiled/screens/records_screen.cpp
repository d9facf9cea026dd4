// The records screen: nine table lines and six summary lines that move into
// place one after another, driven by routine tables of the game data, over
// the darkened background; a countdown then hands over to the next
// sub-screen.
#include "screens/records_lines.h"

using namespace zbc::game;
using namespace zbc::game::screens;
using namespace zbc::game::screens::records;

namespace {

constexpr uint32_t draw_control = 0x801D5580;
constexpr uint32_t table_modes = 0x800A5A6C, phase_routines = 0x800A5A78, kind_routines = 0x800A5AB8;
constexpr uint32_t summary_phases = 0x800A5AC0, summary_starts = 0x800A5ACC, summary_directions = 0x800A5AFC;
constexpr uint32_t summary_steps = 0x800A5B14, table_phases = 0x800A5B20, table_starts = 0x800A5B2C;
constexpr uint32_t fly_speeds = 0x800A5B7C, table_steps = 0x800A5B94, partners = 0x800A5BAC;
constexpr uint32_t leaving_modes = 0x800A5BB8;

struct HeaderImage {
    uint32_t image, x, y;
};
constexpr HeaderImage header_images[] = {{0, 24, 24}, {24, 88, 24}, {25, 136, 24}, {26, 200, 24}, {27, 232, 24}};

constexpr int32_t records_frames = 180;
constexpr float pace_speed = 2.0f, pace_target = 200.0f, fly_target = 40.0f, drop_target = 240.0f;
constexpr float summary_slide = 184.0f, summary_speed = 4.0f;
constexpr float leave_left = -240.0f, leave_right = 320.0f;
constexpr uint8_t no_partner = 255;

float get(uint8_t* rdram, uint32_t record, uint32_t field) {
    return guest_f32(rdram, record + field);
}
void put(uint8_t* rdram, uint32_t record, uint32_t field, float value) {
    set_guest_f32(rdram, record + field, value);
}

void bump(uint8_t* rdram, uint32_t address) {
    MEM_BU(address, 0) = (uint8_t)(MEM_BU(address, 0) + 1);
}

// Calls the routine of a game-data table with a0 = the record.
void dispatch(uint8_t* rdram, recomp_context* ctx, uint32_t table_base, uint32_t index, uint32_t a0) {
    ctx->r4 = reg32(a0);
    call_table_entry(rdram, ctx, table_base + 4 * index);
}

void start_line(uint8_t* rdram, uint32_t record, uint8_t kind, uint8_t number, uint8_t mode, bool blink) {
    MEM_BU(record, line::in_use) = 1;
    for (uint32_t i = 4; i < 8; i++) {
        MEM_BU(record, i) = 0;
    }
    MEM_BU(record, line::kind) = kind;
    MEM_BU(record, line::number) = number;
    MEM_BU(record, line::mode) = mode;
    MEM_BU(record, line::lit) = 0;
    MEM_BU(record, line::blink) = blink ? 1 : 0;
}

void move(uint8_t* rdram, uint32_t a) {
    put(rdram, a, line::x, get(rdram, a, line::x) + get(rdram, a, line::dx));
    put(rdram, a, line::y, get(rdram, a, line::y) + get(rdram, a, line::dy));
}

} // namespace

RECOMP_FUNC void records_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    bump(rdram, sub_screen_id);
    uint8_t mark = MEM_BU(records_mark, 0);
    for (uint32_t i = 0; i < table_lines; i++) {
        start_line(rdram, line_at(i), 0, (uint8_t)i, MEM_BU(table_modes + i, 0), i == mark);
    }
    for (uint32_t j = 0; j < summary_lines; j++) {
        start_line(rdram, line_at(table_lines + j), 1, (uint8_t)j, 0, mark == 0);
    }
    MEM_BU(records_phase, 0) = 0;
    MEM_W(timer, 0) = 0;
    screen_images_load(rdram, ctx);
    records_bg_setup(rdram, ctx);
    call_routine(records_frame, rdram, ctx, draw_control);
}

RECOMP_FUNC void records_frame(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    records_bg_queue(rdram, ctx);
    for (uint32_t i = 0; i < table_lines + summary_lines; i++) {
        call_routine(records_line_update, rdram, ctx, line_at(i));
    }
    records_title_draw(rdram, ctx);
    for (const HeaderImage& image : header_images) {
        ctx->r4 = reg32(image.image);
        ctx->r5 = reg32(image.x);
        ctx->r6 = reg32(image.y);
        screen_image_draw(rdram, ctx);
    }
    dispatch(rdram, ctx, phase_routines, MEM_BU(records_phase, 0), draw_control);
}

RECOMP_FUNC void records_nop(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    (void)ctx;
}

RECOMP_FUNC void func_80054C7C(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    (void)ctx;
}

RECOMP_FUNC void records_countdown(uint8_t* rdram, recomp_context* ctx) {
    uint32_t control = (uint32_t)ctx->r4;
    int32_t left = MEM_W(timer, 0) - 1;
    MEM_W(timer, 0) = left;
    if (left <= 0) {
        MEM_W(timer, 0) = 0;
        MEM_BU(control, 3) = 0;
        bump(rdram, control + 2);
    }
}

RECOMP_FUNC void records_line_update(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    if (MEM_BU(a, line::blink) == 1) {
        int16_t count = (int16_t)(MEM_H(a, line::blink_count) + 1);
        MEM_BU(a, line::lit) = count <= 3 ? 1 : 0;
        MEM_H(a, line::blink_count) = count == 7 ? 0 : count;
    }
    dispatch(rdram, ctx, kind_routines, MEM_BU(a, line::kind), a);
}

RECOMP_FUNC void table_line_phase(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    dispatch(rdram, ctx, table_phases, MEM_BU(a, line::phase), a);
}

RECOMP_FUNC void table_line_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    dispatch(rdram, ctx, table_steps, MEM_BU(a, line::step), a);
}

RECOMP_FUNC void summary_line_phase(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    dispatch(rdram, ctx, summary_phases, MEM_BU(a, line::phase), a);
}

RECOMP_FUNC void summary_line_step(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    dispatch(rdram, ctx, summary_steps, MEM_BU(a, line::step), a);
}

RECOMP_FUNC void table_line_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    uint32_t i = MEM_BU(a, line::number);
    put(rdram, a, line::x, guest_f32(rdram, table_starts + 8 * i));
    put(rdram, a, line::y, guest_f32(rdram, table_starts + 8 * i + 4));
    if (i == 0) {
        put(rdram, a, line::dx, 0.0f);
        put(rdram, a, line::dy, pace_speed);
        put(rdram, a, line::target, pace_target);
    } else {
        uint32_t mode = MEM_BU(a, line::mode);
        put(rdram, a, line::dx, guest_f32(rdram, fly_speeds + 8 * mode));
        put(rdram, a, line::dy, guest_f32(rdram, fly_speeds + 8 * mode + 4));
        put(rdram, a, line::target, fly_target);
    }
    bump(rdram, a + line::phase);
    call_routine(table_line_step, rdram, ctx, a);
}

RECOMP_FUNC void table_line_fly(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    move(rdram, a);
    float target = get(rdram, a, line::target);
    uint8_t mode = MEM_BU(a, line::mode);
    bool landed = (mode == 1 && get(rdram, a, line::x) <= target) || (mode == 0 && get(rdram, a, line::x) >= target);
    if (landed) {
        put(rdram, a, line::x, target);
        bump(rdram, a + line::step);
        // Line 0 has no line before it: the game would write the byte
        // before the records.
        uint8_t number = MEM_BU(a, line::number);
        if (number != 0) {
            bump(rdram, line_at(number - 1u) + line::step);
        }
    } else if (mode == 2 && get(rdram, a, line::y) >= target) {
        put(rdram, a, line::y, target);
        bump(rdram, a + line::step);
    }
    call_routine(table_line_draw, rdram, ctx, a);
}

RECOMP_FUNC void table_line_trigger(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    uint32_t i = MEM_BU(a, line::number);
    if (i != 0) {
        uint8_t partner = MEM_BU(partners + i, 0);
        if (partner != no_partner) {
            uint32_t p = line_at((uint32_t)partner - 1u);
            bump(rdram, p + line::step);
            put(rdram, p, line::dx, -get(rdram, p, line::dx));
        }
    } else {
        for (uint32_t n = 1; n <= 3; n++) {
            uint32_t p = line_at(n);
            put(rdram, p, line::dx, 0.0f);
            put(rdram, p, line::dy, pace_speed);
            put(rdram, p, line::target, drop_target);
            bump(rdram, p + line::step);
        }
    }
    bump(rdram, a + line::step);
    call_routine(table_line_fly, rdram, ctx, a);
}

RECOMP_FUNC void table_line_hold(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    call_routine(table_line_draw, rdram, ctx, a);
    if (MEM_BU(a, line::number) == 0) {
        MEM_BU(a, line::step) = (uint8_t)(MEM_BU(a, line::step) + 2);
        MEM_W(timer, 0) = records_frames;
        bump(rdram, records_phase);
    }
}

RECOMP_FUNC void table_line_leave(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    move(rdram, a);
    uint8_t mode = MEM_BU(leaving_modes + MEM_BU(a, line::number), 0);
    bool gone = false;
    if (mode == 1) {
        gone = get(rdram, a, line::x) <= leave_left;
    } else if (mode == 0) {
        gone = get(rdram, a, line::x) >= leave_right;
    } else if (mode == 2 && get(rdram, a, line::y) >= get(rdram, a, line::target)) {
        put(rdram, a, line::y, get(rdram, a, line::target));
        gone = true;
    }
    if (gone) {
        bump(rdram, a + line::phase);
    }
    call_routine(table_line_draw, rdram, ctx, a);
}

RECOMP_FUNC void table_line_show(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    call_routine(table_line_draw, rdram, ctx, a);
}

RECOMP_FUNC void table_line_last(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    if (MEM_BU(a, line::number) == 9) {
        bump(rdram, a + line::step);
    }
}

RECOMP_FUNC void summary_line_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    uint32_t j = MEM_BU(a, line::number);
    float x = (float)MEM_W(summary_starts + 8 * j, 0);
    put(rdram, a, line::x, x);
    put(rdram, a, line::y, (float)MEM_W(summary_starts + 8 * j, 4));
    int32_t direction = MEM_W(summary_directions + 4 * j, 0);
    put(rdram, a, line::target, direction != 0 ? x - summary_slide : x + summary_slide);
    MEM_BU(a, line::mode) = (uint8_t)direction;
    bump(rdram, a + line::phase);
}

RECOMP_FUNC void summary_line_wait(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    uint32_t j = MEM_BU(a, line::number);
    if (j > 5) {
        return;
    }
    float threshold = j < 2 ? 32.0f : j < 4 ? 64.0f : 96.0f;
    if (get(rdram, line_at(0), line::y) >= threshold) {
        bump(rdram, a + line::step);
    }
}

RECOMP_FUNC void summary_line_slide(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    float target = get(rdram, a, line::target);
    bool left = MEM_BU(a, line::mode) != 0;
    float x = get(rdram, a, line::x) + (left ? -summary_speed : summary_speed);
    put(rdram, a, line::x, x);
    if (left ? x <= target : x >= target) {
        put(rdram, a, line::x, target);
        bump(rdram, a + line::step);
    }
    call_routine(summary_line_draw, rdram, ctx, a);
}

RECOMP_FUNC void summary_line_show(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    call_routine(summary_line_draw, rdram, ctx, a);
}

RECOMP_FUNC void records_line_clear(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = (uint32_t)ctx->r4;
    for (uint32_t i = 0; i < 8; i++) {
        MEM_BU(a, i) = 0;
    }
}
