// The attacks waiting for a player: a ring of 16 item bytes in its record,
// and the two displays that belong to them, the queued icons beside the field
// and the pressure meter bar.
#include "gameplay/player_state.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr uint32_t ring_mask = 15;
// Items above this (low 7 bits) are strong; a full queue upgrades weak ones.
constexpr int32_t strongest_weak_item = 34;

uint32_t item_address(uint32_t player, int32_t index) {
    return player + PLAYER(attack_items) + (uint32_t)index;
}

} // namespace

RECOMP_FUNC void attack_queue_push(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    uint8_t item = (uint8_t)arg1(ctx);
    int32_t head = MEM_B(p, PLAYER(attack_head));
    int32_t tail = MEM_B(p, PLAYER(attack_tail));
    if (((tail + 2) & ring_mask) != (uint32_t)head) {
        MEM_BU(item_address(p, tail), 0) = item;
        MEM_B(p, PLAYER(attack_tail)) = (int8_t)((tail + 1) & ring_mask);
        return;
    }
    // Full: the item is dropped, and a weak item may grow instead.
    if (MEM_B(p, PLAYER(player_type)) == 1) {
        return;
    }
    // head is a masked value here (the full test matched it), so the walk ends.
    int32_t i = (tail - 1) & ring_mask;
    while (MEM_B(item_address(p, i), 0) > strongest_weak_item) {
        if (i == head) {
            return;
        }
        i = (i - 1) & ring_mask;
    }
    uint32_t upgrade;
    if (MEM_BU(play_mode, 0) == special_play_mode) {
        uint16_t counter = MEM_HU(upgrade_counter, 0);
        upgrade = MEM_BU(human_upgrades + (counter & 15u), 0);
        MEM_HU(upgrade_counter, 0) = (uint16_t)(counter + 1);
    } else {
        game_rand(rdram, ctx);
        int32_t index = (int32_t)ctx->r2 % 16;
        uint32_t table = is_computer(rdram, p) ? computer_upgrades : human_upgrades;
        upgrade = MEM_BU(table + (uint32_t)index, 0);
    }
    MEM_BU(item_address(p, i), 0) = (uint8_t)(strongest_weak_item + upgrade);
}

RECOMP_FUNC void attack_queue_pop(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t head = MEM_B(p, PLAYER(attack_head));
    if (head == MEM_B(p, PLAYER(attack_tail))) {
        set_result(ctx, 0);
        return;
    }
    int8_t item = MEM_B(item_address(p, head), 0);
    MEM_B(p, PLAYER(attack_head)) = (int8_t)((head + 1) & ring_mask);
    set_result(ctx, (uint32_t)(int32_t)item);
}

RECOMP_FUNC void attack_queue_count_strong(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    int32_t tail = MEM_B(p, PLAYER(attack_tail));
    uint32_t count = 0;
    // A tail outside the ring is never met: the walk stops after one round.
    int32_t i = MEM_B(p, PLAYER(attack_head));
    for (uint32_t steps = 0; i != tail && steps <= ring_mask; steps++) {
        if ((MEM_BU(item_address(p, i), 0) & 0x7F) > strongest_weak_item) {
            count++;
        }
        i = (i + 1) & ring_mask;
    }
    set_result(ctx, count);
}

RECOMP_FUNC void player_draw_attack_queue(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    bool special_pieces = MEM_B(p, PLAYER(player_type)) == 0;
    append_command(rdram, 0xE7000000, 0);
    append_command(rdram, 0x06000000, draw_setup_list);
    append_command(rdram, 0xBA001402, 0);
    append_command(rdram, 0xFCFFFFFF, 0xFFFCF279);
    if (special_pieces) {
        append_command(rdram, 0xFD100000, type0_icon_texture);
        append_command(rdram, 0xF5100000, 0x07014060);
        append_command(rdram, 0xE6000000, 0);
        append_command(rdram, 0xF3000000, 0x077FF080);
        append_command(rdram, 0xE7000000, 0);
        append_command(rdram, 0xF5102000, 0x00014060);
        append_command(rdram, 0xF2000000, 0x000FC07C);
    } else {
        append_command(rdram, 0xFD100000, row_icon_texture);
        append_command(rdram, 0xF5100000, 0x07014050);
        append_command(rdram, 0xE6000000, 0);
        append_command(rdram, 0xF3000000, 0x073FF100);
        append_command(rdram, 0xE7000000, 0);
        append_command(rdram, 0xF5101000, 0x00014050);
        append_command(rdram, 0xF2000000, 0x0007C07C);
    }
    append_command(rdram, 0xB900031D, 0x0F0A7008);

    bool right_side = side_of(rdram, p) != 0;
    int32_t shake = MEM_B(p, PLAYER(shake));
    int32_t tail = MEM_B(p, PLAYER(attack_tail));
    int32_t i = MEM_B(p, PLAYER(attack_head));
    for (int32_t k = 0; i != tail && k <= (int32_t)ring_mask; k++) {
        uint32_t n = MEM_BU(item_address(p, i), 0) & 0x7F;
        if (n != 0) {
            uint32_t origins = special_pieces ? type0_icon_origins + 2 * (n - 1) : row_icon_origins + 2 * n;
            // Seven icons to a line: the first seven above, the next below.
            int32_t u = k < 7 ? k : k - 7;
            int32_t d = k < 7 ? 7 : 0;
            int32_t yl = 64 + shake - d;
            int32_t xl = right_side ? 232 + 7 * u : 81 - 7 * u;
            append_texture_rectangle(rdram, xl, yl, xl + 7, yl + 8, MEM_BU(origins, 0), MEM_BU(origins + 1, 0),
                                     0x04000400);
        }
        i = (i + 1) & ring_mask;
    }
}

RECOMP_FUNC void player_draw_flash(uint8_t* rdram, recomp_context* ctx) {
    uint32_t p = arg0(ctx);
    uint32_t meter = MEM_BU(p, PLAYER(meter));
    if (MEM_B(p, PLAYER(player_type)) == 2 || meter == 0) {
        return;
    }
    float s = recomp::guest_read_f32(rdram, p + PLAYER(meter_scale));
    int32_t top = TRUNC_W_S(216.0f - (float)meter * s);
    if (top < 0) {
        top = 0;
    }
    append_command(rdram, 0x06000000, draw_setup_list);
    append_command(rdram, 0xBA001402, 0x00300000);

    uint32_t colour;
    uint8_t flash = MEM_BU(p, PLAYER(flash));
    if (flash != 0) {
        colour = MEM_WU(meter_colours + 4u * (flash & 15u), 0);
        MEM_BU(p, PLAYER(flash)) = (uint8_t)(flash - 1);
    } else {
        uint32_t frame = MEM_HU(frame_counter, 0);
        uint32_t v = (frame & 0x40) != 0 ? (frame & 0x3F) * 4 : 255 - (frame & 0x3F) * 4;
        uint32_t half = ((v >> 3) << 11) | 0x100 | ((v >> 3) << 1) | 1;
        colour = (half << 16) | half;
    }
    append_command(rdram, 0xF7000000, colour);

    int32_t ulx;
    int32_t lrx;
    if (side_of(rdram, p) == 0) {
        ulx = TRUNC_W_S(25.0f + 4.0f * (s - 1.0f));
        lrx = TRUNC_W_S(30.0f + 10.0f * (s - 1.0f));
    } else {
        ulx = TRUNC_W_S(289.0f - 10.0f * (s - 1.0f));
        lrx = TRUNC_W_S(294.0f - 4.0f * (s - 1.0f));
    }
    append_command(rdram, 0xF6000000u | (((uint32_t)lrx & 0x3FF) << 14) | (215u << 2),
                   (((uint32_t)ulx & 0x3FF) << 14) | ((uint32_t)top << 2));
}
