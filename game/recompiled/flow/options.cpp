// The options: the ten option bytes copied into the match settings and the
// coin rules that the flow reads, the coin rule looked up in its game table.
#include "flow/flow_state.h"

using namespace zbc::game;
using namespace zbc::game::flow;

namespace {

// Two bytes an entry: coins per batch, credits per batch.
constexpr uint32_t coin_rule_table = 0x800AE6B8;
// A coins-per-batch byte of this value marks the fixed rule: one coin, one
// credit, and a start costs two credits.
constexpr uint8_t fixed_rule_marker = 0xFF;

struct Copy {
    uint32_t to, from;
};
// In the game's order, the coin rule's own fields first.
constexpr Copy option_copies[] = {
    {rules::coin_slot_mode, option::coin_slot_mode}, {config::switch_c, option::switch_c},
    {config::sound_on, option::sound_on},            {config::mono, option::mono},
    {config::diagonal_filter, option::diagonal_filter}, {config::handicap, option::handicap},
    {config::switch_a, option::switch_a},            {config::switch_b, option::switch_b},
    {config::wins_needed, option::wins_needed},
};

} // namespace

RECOMP_FUNC void options_apply(uint8_t* rdram, recomp_context* ctx) {
    MEM_BU(config::options_applied, 0) = 1;
    // The rule is read as a signed byte: rules from 0x80 on index the table
    // backwards.
    uint32_t entry = coin_rule_table + (uint32_t)(2 * (int32_t)MEM_B(option::coin_rule, 0));
    uint8_t coins = MEM_BU(entry, 0);
    MEM_BU(rules::coins_per_batch, 0) = coins;
    MEM_BU(rules::credits_per_batch, 0) = MEM_BU(entry, 1);
    if (coins == fixed_rule_marker) {
        MEM_BU(rules::credits_per_batch, 0) = 1;
        MEM_BU(rules::coins_per_batch, 0) = 1;
        MEM_BU(rules::two_credit_start, 0) = 1;
    } else {
        MEM_BU(rules::two_credit_start, 0) = 0;
    }
    uint32_t minus_one = (uint32_t)MEM_BU(rules::coins_per_batch, 0) - 1;
    MEM_BU(config::coins_per_batch_minus_one, 0) = (uint8_t)minus_one;
    MEM_BU(config::two_credit_start, 0) = MEM_BU(rules::two_credit_start, 0);
    for (const Copy& copy : option_copies) {
        MEM_BU(copy.to, 0) = MEM_BU(copy.from, 0);
    }
    set_result(ctx, minus_one);
}
