// The first game task and the start-up notice screen: every frame the root
// task calls the routine of the current game mode from the mode table in the
// game's data, until the notice page hands over to the game flow task.
#include <cstring>

#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::system;

namespace {

constexpr uint32_t mode_table = 0x80079560;
constexpr uint32_t text_overlay_off = 0x801D7BA3;
constexpr uint32_t notice_done = 0x800E5158;
constexpr uint32_t draw_path = 0x801D5580;
constexpr uint32_t screen_phase = 0x801D7B71;
constexpr uint32_t draw_path_menu = 7;

// mode_record fields.
constexpr uint32_t game_mode = 0;
constexpr uint32_t sub_state = 1;
constexpr uint32_t countdown = 4;

constexpr uint32_t notice_hold_frames = 120;
constexpr uint32_t game_flow_task = 0x800035E0;
constexpr uint32_t game_flow_slot = 0;
constexpr uint32_t draw_task_vram = 0x80006FB0;

constexpr uint32_t notice_lines = 0x8007956C;
constexpr uint32_t notice_line_count = 24;
constexpr uint32_t notice_short_a = 0x800795CC;
constexpr uint32_t notice_short_b = 0x800795D4;

struct Placement {
    uint32_t x, y;
};
constexpr Placement short_a_placements[] = {{80, 24}, {224, 32}, {224, 64}, {72, 144}};
constexpr Placement short_b_placements[] = {{216, 80}, {216, 96}, {200, 168}, {168, 192}};

void draw_page_text(uint8_t* rdram, recomp_context* ctx, uint32_t text, uint32_t x, uint32_t y) {
    ctx->r4 = reg32(text);
    ctx->r5 = reg32(x);
    ctx->r6 = reg32(y);
    ctx->r7 = 0;
    text_draw_page(rdram, ctx);
}

void print_and_draw_fade(uint8_t* rdram, recomp_context* ctx) {
    call_routine(text_page_print, rdram, ctx);
    transition_fade_draw(rdram, ctx);
}

bool fade_step_ended(uint8_t* rdram, recomp_context* ctx) {
    transition_fade_step(rdram, ctx);
    return (uint32_t)ctx->r2 == 1;
}

} // namespace

RECOMP_FUNC void root_task(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    MEM_W(mode_record, 0) = 0;
    MEM_BU(text_overlay_off, 0) = 1;
    for (;;) {
        // Without any controller the table's next entry runs instead.
        uint32_t entry = MEM_BU(cont_connected_mask, 0) != 0 ? mode_table : mode_table + 4;
        uint32_t routine = MEM_WU(entry, 4 * MEM_BU(mode_record, game_mode));
        ctx->r4 = reg32(mode_record);
        LOOKUP_FUNC(routine)(rdram, ctx);
        call_routine(task_yield, rdram, ctx, 1);
    }
}

RECOMP_FUNC void transition_control(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t record = arg0(ctx);
    switch (MEM_BU(record, sub_state)) {
    case 0:
        MEM_BU(record, sub_state) = 1;
        transition_fade_reset(rdram, ctx);
        transition_fade_in_start(rdram, ctx);
        [[fallthrough]];
    case 1:
        print_and_draw_fade(rdram, ctx);
        if (fade_step_ended(rdram, ctx)) {
            MEM_H(record, countdown) = (int16_t)notice_hold_frames;
            MEM_BU(record, sub_state) = 2;
        }
        break;
    case 2:
        print_and_draw_fade(rdram, ctx);
        MEM_H(record, countdown) = (int16_t)(MEM_H(record, countdown) - 1);
        if (MEM_H(record, countdown) == 0) {
            MEM_BU(record, sub_state) = 3;
            transition_fade_out_start(rdram, ctx);
        }
        break;
    case 3:
        print_and_draw_fade(rdram, ctx);
        if (fade_step_ended(rdram, ctx)) {
            MEM_W(notice_done, 0) = 1;
            call_routine(task_create, rdram, ctx, game_flow_slot, game_flow_task);
            call_routine(task_chain, rdram, ctx, draw_task_vram);
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void mode_advance(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(draw_path, 0) = draw_path_menu;
    MEM_BU(screen_phase, 0) = 0;
    MEM_BU(mode_record, game_mode) = (uint8_t)(MEM_BU(mode_record, game_mode) + 1);
}

RECOMP_FUNC void mode_run_scene(uint8_t* rdram, recomp_context* ctx) {
    func_8002F8AC(rdram, ctx);
}

RECOMP_FUNC void text_page_print(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    for (uint32_t line = 0; line < notice_line_count; line++) {
        draw_page_text(rdram, ctx, MEM_WU(notice_lines, 4 * line), 24, 24 + 8 * line);
    }
    for (const Placement& at : short_a_placements) {
        draw_page_text(rdram, ctx, notice_short_a, at.x, at.y);
    }
    for (const Placement& at : short_b_placements) {
        draw_page_text(rdram, ctx, notice_short_b, at.x, at.y);
    }
}

RECOMP_FUNC void framebuffers_clear(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t index = 0; index < 2; index++) {
        for (uint32_t pixel = 0; pixel < framebuffer_pixels; pixel++) {
            MEM_HU(framebuffer_address(index), 2 * pixel) = 0;
        }
    }
}

namespace {

uint32_t float_word(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

constexpr uint32_t projection_matrices = 0x800CCBA8;
constexpr uint32_t look_at_matrices = 0x800DBC58;
constexpr uint32_t matrix_size = 64;

} // namespace

RECOMP_FUNC void projection_setup(uint8_t* rdram, recomp_context* ctx) {
    CallFrame frame(rdram, ctx, 0x48);
    uint32_t index = MEM_WU(gfx_frame_index, 0);
    uint32_t projection = projection_matrices + matrix_size * index;
    uint32_t view = look_at_matrices + matrix_size * index;
    uint32_t normalisation = frame.local(0x40);

    frame.stack_argument(0, float_word(1.0f));
    frame.stack_argument(1, float_word(1000.0f));
    frame.stack_argument(2, float_word(1.0f));
    call_routine(perspective, rdram, ctx, projection, normalisation, float_word(33.0f), float_word(1.3333334f));

    const float look[9] = {0, 0, 400, 0, 0, 0, 0, 1, 0};
    for (uint32_t i = 0; i < 6; i++) {
        frame.stack_argument(i, float_word(look[3 + i]));
    }
    call_routine(look_at, rdram, ctx, view, float_word(look[0]), float_word(look[1]), float_word(look[2]));

    append_command(rdram, 0x01030040, call_for_result(osVirtualToPhysical_recomp, rdram, ctx, projection));
    append_command(rdram, 0x01010040, call_for_result(osVirtualToPhysical_recomp, rdram, ctx, view));
    append_command(rdram, 0xBC00000E, MEM_HU(normalisation, 0));
}
