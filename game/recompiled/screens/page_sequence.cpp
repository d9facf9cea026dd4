// The page sequence: full pages, each faded in from black, held for 120
// frames and faded out again, in the order of the game data's state table;
// then the next other screen.
#include "screens/screens_state.h"

using namespace zbc::game;
using namespace zbc::game::screens;

namespace {

constexpr uint32_t page_seq = 0x800CA1F0;
constexpr uint32_t seq_state = 0, seq_step = 1, seq_timer = 8;
constexpr uint32_t fade_on = 4, fade_mode = 5, fade_level = 16;
constexpr uint32_t notice_done = 0x800E5158;
constexpr uint32_t sequence_running = 0x801D7BA3;
constexpr uint32_t state_routines = 0x800A5D48;
constexpr uint32_t notice_steps = 0x800A5D58, grid_steps = 0x800A5D68, quad_steps = 0x800A5E98;
constexpr uint32_t grid_entries = 0x800A5D78, grid_entry_size = 12, grid_count = 24;
constexpr int32_t hold_frames = 120;
constexpr int16_t next_screen_frames = 512;

struct Picture {
    uint32_t image, x, y;
};
constexpr Picture quad_pictures[] = {{0, 40, 96}, {1, 104, 96}, {2, 168, 96}, {3, 232, 96}};

void bump(uint8_t* rdram, uint32_t address) {
    MEM_BU(address, 0) = (uint8_t)(MEM_BU(address, 0) + 1);
}

void page_image(uint8_t* rdram, recomp_context* ctx, uint32_t image, uint32_t x, uint32_t y) {
    ctx->r4 = reg32(image);
    ctx->r5 = reg32(x);
    ctx->r6 = reg32(y);
    page_image_draw(rdram, ctx);
}

void run_state(uint8_t* rdram, recomp_context* ctx, uint32_t steps) {
    uint32_t record = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    ctx->r4 = reg32(record);
    call_table_entry(rdram, ctx, steps + 4 * MEM_BU(record, seq_step));
    call_routine(page_fade_draw, rdram, ctx, record);
}

bool fade_ended(uint8_t* rdram, recomp_context* ctx, uint32_t record) {
    return call_for_result(page_fade_step, rdram, ctx, record) == 1;
}

// The picture pages address the record itself rather than through a0.
void picture_fade_in(uint8_t* rdram, recomp_context* ctx, recomp_func_t* draw) {
    GuestFrame frame(ctx, 0x18);
    if (fade_ended(rdram, ctx, page_seq)) {
        bump(rdram, page_seq + seq_step);
        MEM_W(page_seq, seq_timer) = hold_frames;
    }
    draw(rdram, ctx);
}

void picture_hold(uint8_t* rdram, recomp_context* ctx, recomp_func_t* draw) {
    GuestFrame frame(ctx, 0x18);
    int32_t timer = MEM_W(page_seq, seq_timer);
    if (timer == 1) {
        MEM_W(page_seq, seq_timer) = 0;
        bump(rdram, page_seq + seq_step);
        call_routine(page_fade_out_start, rdram, ctx, page_seq);
    } else {
        MEM_W(page_seq, seq_timer) = timer - 1;
    }
    draw(rdram, ctx);
}

void picture_fade_out(uint8_t* rdram, recomp_context* ctx, recomp_func_t* draw) {
    GuestFrame frame(ctx, 0x18);
    if (fade_ended(rdram, ctx, page_seq)) {
        bump(rdram, page_seq + seq_state);
        MEM_BU(page_seq, seq_step) = 0;
    }
    draw(rdram, ctx);
}

} // namespace

RECOMP_FUNC void page_seq_start(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_W(page_seq, seq_state) = 0;
    MEM_BU(page_seq, fade_on) = 0;
    MEM_BU(page_seq, fade_mode) = 0;
    MEM_W(page_seq, fade_level) = 0;
    if (MEM_W(notice_done, 0) == 1) {
        MEM_W(notice_done, 0) = 0;
        MEM_BU(page_seq, seq_state) = 1;
    }
    MEM_BU(sequence_running, 0) = 1;
}

RECOMP_FUNC void page_seq_run(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    ctx->r4 = reg32(page_seq);
    call_table_entry(rdram, ctx, state_routines + 4 * MEM_BU(page_seq, seq_state));
}

RECOMP_FUNC void page_seq_end(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    MEM_BU(sub_screen_id, 0) = 0;
    MEM_H(other_screen_timer, 0) = next_screen_frames;
    MEM_BU(sequence_running, 0) = 0;
    bump(rdram, other_screen_id);
}

RECOMP_FUNC void page_state_a(uint8_t* rdram, recomp_context* ctx) {
    run_state(rdram, ctx, notice_steps);
}

RECOMP_FUNC void page_state_b(uint8_t* rdram, recomp_context* ctx) {
    run_state(rdram, ctx, grid_steps);
}

RECOMP_FUNC void page_state_c(uint8_t* rdram, recomp_context* ctx) {
    run_state(rdram, ctx, quad_steps);
}

RECOMP_FUNC void notice_page_enter(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    MEM_W(record, seq_timer) = hold_frames;
    bump(rdram, record + seq_step);
    call_routine(page_fade_in_start, rdram, ctx, record);
    text_page_print(rdram, ctx);
}

RECOMP_FUNC void notice_page_fade_in(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    if (fade_ended(rdram, ctx, record)) {
        MEM_W(record, seq_timer) = hold_frames;
        bump(rdram, record + seq_step);
    }
    text_page_print(rdram, ctx);
}

RECOMP_FUNC void notice_page_hold(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    MEM_W(record, seq_timer) = MEM_W(record, seq_timer) - 1;
    text_page_print(rdram, ctx);
    if (MEM_W(record, seq_timer) == 0) {
        bump(rdram, record + seq_step);
        call_routine(page_fade_out_start, rdram, ctx, record);
    }
}

RECOMP_FUNC void notice_page_fade_out(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = (uint32_t)ctx->r4;
    GuestFrame frame(ctx, 0x18);
    if (fade_ended(rdram, ctx, record)) {
        MEM_BU(record, seq_step) = 0;
        bump(rdram, record + seq_state);
    }
    text_page_print(rdram, ctx);
}

RECOMP_FUNC void quad_page_enter(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    page_images_load(rdram, ctx);
    call_routine(page_fade_in_start, rdram, ctx, page_seq);
    quad_page_draw(rdram, ctx);
    bump(rdram, page_seq + seq_step);
}

RECOMP_FUNC void quad_page_fade_in(uint8_t* rdram, recomp_context* ctx) {
    picture_fade_in(rdram, ctx, quad_page_draw);
}

RECOMP_FUNC void quad_page_hold(uint8_t* rdram, recomp_context* ctx) {
    picture_hold(rdram, ctx, quad_page_draw);
}

RECOMP_FUNC void quad_page_fade_out(uint8_t* rdram, recomp_context* ctx) {
    picture_fade_out(rdram, ctx, quad_page_draw);
}

RECOMP_FUNC void grid_page_enter(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(page_fade_in_start, rdram, ctx, page_seq);
    grid_page_draw(rdram, ctx);
    bump(rdram, page_seq + seq_step);
}

RECOMP_FUNC void grid_page_fade_in(uint8_t* rdram, recomp_context* ctx) {
    picture_fade_in(rdram, ctx, grid_page_draw);
}

RECOMP_FUNC void grid_page_hold(uint8_t* rdram, recomp_context* ctx) {
    picture_hold(rdram, ctx, grid_page_draw);
}

RECOMP_FUNC void grid_page_fade_out(uint8_t* rdram, recomp_context* ctx) {
    picture_fade_out(rdram, ctx, grid_page_draw);
}

RECOMP_FUNC void quad_page_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (const Picture& picture : quad_pictures) {
        page_image(rdram, ctx, picture.image, picture.x, picture.y);
    }
}

RECOMP_FUNC void grid_page_draw(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    for (uint32_t k = 0; k < grid_count; k++) {
        uint32_t entry = grid_entries + grid_entry_size * k;
        page_image(rdram, ctx, MEM_WU(entry, 8), MEM_WU(entry, 0), MEM_WU(entry, 4));
    }
}
