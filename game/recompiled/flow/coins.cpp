// The coin switches (C-up of controllers 1 and 2) and the credit counting:
// each frame the switches' last four samples are kept as a bit history, a
// press of at least two frames arms its slot, and a release within the
// slot's window counts one coin into a credit record.
#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

constexpr uint32_t slot_state = 0, slot_timer = 1;
constexpr uint8_t slot_idle = 0, slot_armed = 1;
// Closed in the last two samples, open in the two before; and the reverse.
constexpr uint8_t press_pattern = 0x3, release_pattern = 0xC;
constexpr uint8_t pulse_window_frames = 50;
constexpr uint8_t history_mask = 0xF;
constexpr uint8_t credit_cap = 9;
constexpr uint32_t coin_sound = 12;
constexpr uint32_t slot_count = 2, history_count = 3;

uint32_t coin_slot(uint32_t k) {
    return rules::coin_slots + 4 * k;
}

uint8_t record_sum(uint8_t* rdram, uint32_t k) {
    return (uint8_t)(MEM_BU(credit_record(k), rules::record_credits) + MEM_BU(credit_record(k), rules::record_coins));
}

} // namespace

// Credits plus coins present: record 0, and record 1 when each slot has one.
uint8_t zbc::game::flow::credits_and_coins(uint8_t* rdram) {
    uint8_t sum = record_sum(rdram, 0);
    if (MEM_BU(rules::coin_slot_mode, 0) == 1) {
        sum = (uint8_t)(sum + record_sum(rdram, 1));
    }
    return sum;
}

RECOMP_FUNC void coin_update(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    coin_switch_sample(rdram, ctx);
    if (MEM_BU(rules::coin_hold, 0) == 0) {
        coin_hook_pre1(rdram, ctx);
        coin_hook_pre2(rdram, ctx);
        call_routine(coin_slot_step, rdram, ctx, 0, MEM_BU(rules::coin_bits, 0));
        if (MEM_BU(rules::coin_slot_mode, 0) != 2) {
            call_routine(coin_slot_step, rdram, ctx, 1, MEM_BU(rules::coin_bits, 1));
        }
        coin_hook_post(rdram, ctx);
    }
    coin_hook_end(rdram, ctx);
    MEM_BU(config::coin_sum, 0) = credits_and_coins(rdram);
}

RECOMP_FUNC void coin_switch_sample(uint8_t* rdram, recomp_context* ctx) {
    (void)ctx;
    for (uint32_t k = 0; k < history_count; k++) {
        uint8_t history = (uint8_t)((MEM_BU(rules::coin_bits, k) << 1) & history_mask);
        // Only the first two histories have a switch.
        if (k < slot_count && (held_buttons(rdram, k) & coin_switch) != 0) {
            history |= 1;
        }
        MEM_BU(rules::coin_bits, k) = history;
    }
}

RECOMP_FUNC void coin_slot_step(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t k = arg0(ctx);
    uint32_t history = arg1(ctx);
    uint32_t slot = coin_slot(k);
    switch (MEM_BU(slot, slot_state)) {
    case slot_idle:
        if (history == press_pattern) {
            MEM_BU(slot, slot_state) = slot_armed;
            MEM_BU(slot, slot_timer) = pulse_window_frames;
        }
        break;
    case slot_armed:
        if (history == release_pattern) {
            uint32_t record = credit_record(MEM_BU(rules::coin_slot_mode, 0) == 1 ? k : 0);
            call_routine(coin_credit_add, rdram, ctx, record);
            MEM_BU(slot, slot_state) = slot_idle;
            play_fixed_sound(rdram, ctx, coin_sound);
        } else {
            MEM_BU(slot, slot_timer) = (uint8_t)(MEM_BU(slot, slot_timer) - 1);
            if (MEM_BU(slot, slot_timer) == 0) {
                MEM_BU(slot, slot_state) = slot_idle;
            }
        }
        break;
    default:
        break;
    }
}

RECOMP_FUNC void coin_credit_add(uint8_t* rdram, recomp_context* ctx) {
    uint32_t record = arg0(ctx);
    MEM_BU(rules::coin_total, 0) = (uint8_t)(MEM_BU(rules::coin_total, 0) + 1);
    MEM_BU(record, rules::record_coins) = (uint8_t)(MEM_BU(record, rules::record_coins) + 1);
    if (MEM_BU(record, rules::record_coins) >= MEM_BU(rules::coins_per_batch, 0)) {
        uint32_t credits = (uint32_t)MEM_BU(record, rules::record_credits) + MEM_BU(rules::credits_per_batch, 0);
        MEM_BU(record, rules::record_credits) = (uint8_t)(credits > credit_cap ? credit_cap : credits);
        MEM_BU(record, rules::record_coins) = 0;
    }
    // A full record counts no coins toward a batch it could not take.
    if (MEM_BU(record, rules::record_credits) > credit_cap - 1) {
        MEM_BU(record, rules::record_coins) = 0;
    }
}

ZBC_EMPTY_ROUTINE(coin_hook_pre1)
ZBC_EMPTY_ROUTINE(coin_hook_pre2)
ZBC_EMPTY_ROUTINE(coin_hook_post)
ZBC_EMPTY_ROUTINE(coin_hook_end)
