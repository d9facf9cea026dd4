#include <algorithm>

#include "flow_fixture.h"

namespace zbc::test {
namespace {

using namespace flow;

class Options : public FlowTest {
protected:
    // Every entry of the coin-rule table, and the bytes before it, tell
    // their index apart: entry i is {0x40 + i, 0x80 + i}.
    Options() {
        for (int32_t i = -4; i < 8; i++) {
            uint32_t at = coin_rule_table + (uint32_t)(2 * i);
            mem.set_u8(at, (uint8_t)(0x40 + i));
            mem.set_u8(at + 1, (uint8_t)(0x80 + i));
        }
    }
};

struct OptionCopy {
    uint32_t option_offset;
    uint32_t copied_to;
};
constexpr OptionCopy option_copies[] = {
    {0x00, 0x801D2076}, {0x01, switch_a}, {0x02, switch_b},   {0x03, wins_needed}, {0x1B, coin_slot_mode},
    {0x1C, switch_c},   {0x1D, 0x801D2079}, {0x1E, 0x801D2085}, {0x1F, 0x801D2086},
};

TEST_F(Options, ApplyCopiesEachOptionToItsSetting) {
    for (size_t i = 0; i < std::size(option_copies); i++) {
        mem.set_u8(option_block + option_copies[i].option_offset, (uint8_t)(0x11 * (i + 1)));
    }
    mem.set_u8(option_block + 0x1A, 3);
    recomp_context ctx = call(options_apply);
    for (size_t i = 0; i < std::size(option_copies); i++) {
        EXPECT_EQ(mem.u8(option_copies[i].copied_to), (uint8_t)(0x11 * (i + 1))) << i;
    }
    EXPECT_EQ(mem.u8(options_applied), 1);
    EXPECT_EQ(mem.u8(coins_per_batch), 0x43);
    EXPECT_EQ(mem.u8(credits_per_batch), 0x83);
    EXPECT_EQ(mem.u8(0x801D207F), 0x42) << "coins per batch minus one";
    EXPECT_EQ((uint32_t)v0(ctx), 0x42u);
}

// The rule is a signed index into the table; a coins byte of 0xFF is the
// fixed rule and 0 wraps the minus-one copy.
TEST_F(Options, CoinRuleEntries) {
    const struct {
        uint8_t rule;
        uint8_t entry_coins, entry_credits; // 0: keep the planted entry
        uint8_t coins, credits, two_credit, minus_one;
    } cases[] = {
        {2, 0, 0, 0x42, 0x82, 0, 0x41},
        {0xFE, 0, 0, 0x3E, 0x7E, 0, 0x3D}, // two entries before the table
        {0x80, 0x07, 0x05, 0x07, 0x05, 0, 0x06},
        {5, 0xFF, 0x33, 1, 1, 1, 0},
        {6, 0x00, 0x09, 0, 9, 0, 0xFF},
    };
    for (const auto& c : cases) {
        if (c.entry_coins != 0 || c.entry_credits != 0) {
            uint32_t at = coin_rule_table + (uint32_t)(2 * (int32_t)(int8_t)c.rule);
            mem.set_u8(at, c.entry_coins);
            mem.set_u8(at + 1, c.entry_credits);
        }
        mem.set_u8(option_block + 0x1A, c.rule);
        // A fixed rule applied before must not stick.
        mem.set_u8(two_credit_start, 1);
        mem.set_u8(two_credit_config, 1);
        call(options_apply);
        EXPECT_EQ(mem.u8(coins_per_batch), c.coins) << (int)c.rule;
        EXPECT_EQ(mem.u8(credits_per_batch), c.credits) << (int)c.rule;
        EXPECT_EQ(mem.u8(two_credit_start), c.two_credit) << (int)c.rule;
        EXPECT_EQ(mem.u8(two_credit_config), c.two_credit) << (int)c.rule;
        EXPECT_EQ(mem.u8(0x801D207F), c.minus_one) << (int)c.rule;
    }
}

TEST_F(Options, ApplyTouchesNothingButItsSettings) {
    mem.fill(option_block, 32, 0x01);
    mem.fill(0x801D2070, 56, 0xA5);
    mem.fill(0x801D7B30, 32, 0xA5);
    call(options_apply);
    const uint32_t written[] = {0x801D2070, 0x801D2076, 0x801D2077, 0x801D2079, 0x801D207A, 0x801D207B, 0x801D207E,
                                0x801D207F, 0x801D2081, 0x801D2085, 0x801D2086, 0x801D7B40, 0x801D7B41, 0x801D7B4A,
                                0x801D7B4B};
    for (uint32_t at = 0x801D2070; at < 0x801D7B50; at = at == 0x801D20A7 ? 0x801D7B30 : at + 1) {
        if (std::find(std::begin(written), std::end(written), at) == std::end(written)) {
            ASSERT_EQ(mem.u8(at), 0xA5) << std::hex << at;
        }
    }
}

} // namespace
} // namespace zbc::test
