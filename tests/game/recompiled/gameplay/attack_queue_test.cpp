// The attack queue ring, the upgrade of a full queue, and its displays.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

class AttackQueue : public GameplayTest {
protected:
    AttackQueue() {
        // Upgrade tables whose values tell them apart: 0x10 + i and 0x20 + i.
        for (uint32_t i = 0; i < 16; i++) {
            mem.set_u8(human_upgrades + i, (uint8_t)(0x10 + i));
            mem.set_u8(computer_upgrades + i, (uint8_t)(0x20 + i));
        }
        mem.set_u32(rand_state, 0x5EED);
    }

    void push(uint32_t item) { call(attack_queue_push, {player1, item}); }
    std::vector<uint8_t> items() const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < 16; i++) {
            out.push_back(mem.u8(player1 + attack_items + i));
        }
        return out;
    }
};

TEST_F(AttackQueue, FourteenPushesFillTheRing) {
    for (uint32_t i = 1; i <= 14; i++) {
        push(i);
    }
    EXPECT_EQ(mem.s8(player1 + attack_head), 0);
    EXPECT_EQ(mem.s8(player1 + attack_tail), 14);
    for (uint32_t i = 1; i <= 14; i++) {
        EXPECT_EQ(v0(call(attack_queue_pop, {player1})), i);
    }
    EXPECT_EQ(v0(call(attack_queue_pop, {player1})), 0u);
}

TEST_F(AttackQueue, FifteenthPushUpgradesTheNewestWeakItem) {
    const struct {
        const char* name;
        uint8_t flags;
        uint8_t mode;
        uint32_t table;
        uint16_t counter;
        uint8_t newest; // the newest item, weak up to 34
    } cases[] = {
        {"Human", 0x00, 1, human_upgrades, 0x0105, 3},
        {"Computer", 0x80, 1, computer_upgrades, 0x0105, 3},
        {"Mode7WalksTheHumanTableByItsCounter", 0x80, 7, human_upgrades, 0x0105, 3},
        {"Mode7CounterTakesItsLowFourBits", 0x80, 7, human_upgrades, 0x010D, 3},
        {"ANewest34IsStillWeak", 0x00, 1, human_upgrades, 0x0105, 34},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + attack_head, 0);
        mem.set_u8(player1 + attack_tail, 0);
        mem.set_u8(player1 + flags, c.flags);
        mem.set_u8(play_mode, c.mode);
        mem.set_u16(upgrade_counter, c.counter);
        mem.set_u32(rand_state, 0x5EED);
        uint32_t seed = 0x5EED;
        uint32_t index = c.mode == 7 ? c.counter & 15u : next_rand(seed) % 16;
        // The newest item is 3, the one before it strong.
        for (uint32_t i = 0; i < 12; i++) {
            push(1);
        }
        push(40);
        push(c.newest);
        push(2); // dropped
        std::vector<uint8_t> now = items();
        EXPECT_EQ(now[13], 34 + mem.u8(c.table + index));
        EXPECT_EQ(now[12], 40);
        EXPECT_EQ(now[11], 1);
        EXPECT_EQ(mem.s8(player1 + attack_tail), 14);
        EXPECT_EQ(mem.s8(player1 + attack_head), 0);
        if (c.mode == 7) {
            EXPECT_EQ(mem.u16(upgrade_counter), c.counter + 1);
        }
    }
}

TEST_F(AttackQueue, FullQueueOfStrongItemsIgnoresPushes) {
    for (uint32_t i = 0; i < 14; i++) {
        push(i == 0 ? 0x85 : 40); // 0x85 is negative as a byte: it is weak
    }
    uint32_t state = 0x5EED;
    uint32_t index = next_rand(state) % 16;
    push(3); // the oldest item is the only weak one
    EXPECT_EQ(items()[0], 34 + mem.u8(human_upgrades + index));
    std::vector<uint8_t> before = items();
    push(3);
    EXPECT_EQ(items(), before);
}

TEST_F(AttackQueue, FullQueueOfARowReceiverDropsThePush) {
    mem.set_u8(player1 + player_type, 1);
    for (uint32_t i = 0; i < 14; i++) {
        push(2);
    }
    std::vector<uint8_t> before = items();
    push(5);
    EXPECT_EQ(items(), before);
    EXPECT_EQ(mem.u32(rand_state), 0x5EEDu); // no upgrade was drawn
}

TEST_F(AttackQueue, PopOfAnEmptyQueueGivesZeroAndMovesNothing) {
    mem.set_u8(player1 + attack_head, 6);
    mem.set_u8(player1 + attack_tail, 6);
    mem.set_u8(player1 + attack_items + 6, 9);
    EXPECT_EQ(v0(call(attack_queue_pop, {player1})), 0u);
    EXPECT_EQ(mem.s8(player1 + attack_head), 6);
    EXPECT_EQ(mem.s8(player1 + attack_tail), 6);
}

TEST_F(AttackQueue, ItemsWithBit7PopAsNegativeAndTheRingWraps) {
    mem.set_u8(player1 + attack_head, 15);
    mem.set_u8(player1 + attack_tail, 15);
    push(0x85);
    push(7);
    EXPECT_EQ(mem.s8(player1 + attack_tail), 1);
    recomp_context ctx = call(attack_queue_pop, {player1});
    EXPECT_EQ((int64_t)ctx.r2, -123);
    EXPECT_EQ(mem.s8(player1 + attack_head), 0);
    EXPECT_EQ(v0(call(attack_queue_pop, {player1})), 7u);
}

TEST_F(AttackQueue, CountStrongCountsLowSevenBitsAbove34) {
    mem.set_u8(player1 + attack_head, 14);
    mem.set_u8(player1 + attack_tail, 3);
    for (uint32_t i = 0; i < 16; i++) {
        mem.set_u8(player1 + attack_items + i, 35); // outside the queue
    }
    mem.set_u8(player1 + attack_items + 14, 35);
    mem.set_u8(player1 + attack_items + 15, 34);
    mem.set_u8(player1 + attack_items + 0, 0xA3); // low bits 35
    mem.set_u8(player1 + attack_items + 1, 0x80 | 34);
    mem.set_u8(player1 + attack_items + 2, 36);
    EXPECT_EQ(v0(call(attack_queue_count_strong, {player1})), 3u);
}

class QueueDisplay : public GameplayTest {};

TEST_F(QueueDisplay, HeadFifteenTailOneDrawsIconsInSlotsZeroAndOne) {
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player1 + attack_head, 15);
    mem.set_u8(player1 + attack_tail, 1);
    mem.set_u8(player1 + attack_items + 15, 2);
    mem.set_u8(player1 + attack_items + 0, 0x83);
    // Icon origins of items 2 and 3.
    GuestTable(rdram(), 0x80081628 + 4).u8(0x11).u8(0x12).u8(0x13).u8(0x14);
    call(player_draw_attack_queue, {player1});
    std::vector<uint32_t> words = display_words();
    ASSERT_EQ(words.size(), 2 * (12 + 6));
    EXPECT_EQ(words[8], 0xFD100000u);
    EXPECT_EQ(words[9], 0x80287800u);
    EXPECT_EQ(words[22], 0xB900031Du);
    // Slot 0: upper line (y 57), rightmost for the left side (x 81).
    EXPECT_EQ(words[24], 0xE4000000u | (88u * 4 << 12) | 65u * 4);
    EXPECT_EQ(words[25], (81u * 4 << 12) | 57u * 4);
    EXPECT_EQ(words[27], (0x11u * 32 << 16) | 0x12u * 32);
    EXPECT_EQ(words[29], 0x04000400u);
    // Slot 1: one icon to the left, the item's low seven bits pick its icon.
    EXPECT_EQ(words[31], (74u * 4 << 12) | 57u * 4);
    EXPECT_EQ(words[33], (0x13u * 32 << 16) | 0x14u * 32);
}

TEST_F(QueueDisplay, SpecialPieceIconsAndTheLowerLine) {
    // A type-0 receiver on the right: icons from the other image, item n at
    // origin n - 1, items from the eighth on in the lower line.
    mem.set_u8(player2 + attack_head, 0);
    mem.set_u8(player2 + attack_tail, 8);
    for (uint32_t i = 0; i < 8; i++) {
        mem.set_u8(player2 + attack_items + i, 1);
    }
    mem.set_u8(player2 + attack_items + 7, 4);
    mem.set_u8(player2 + shake, 0xFC);
    GuestTable(rdram(), 0x800815DC + 6).u8(0x31).u8(0x32);
    call(player_draw_attack_queue, {player2});
    std::vector<uint32_t> words = display_words();
    ASSERT_EQ(words.size(), 2 * (12 + 3 * 8));
    EXPECT_EQ(words[9], 0x80280000u);
    uint32_t last = 24 + 6 * 7;
    // k = 7: u = 0, d = 0, y = 64 - 4, x = 232.
    EXPECT_EQ(words[last + 1], (232u * 4 << 12) | 60u * 4);
    EXPECT_EQ(words[last + 3], (0x31u * 32 << 16) | 0x32u * 32);
}

TEST_F(QueueDisplay, TheLeftSidesLowerLineStartsAtTheRight) {
    // Nine row items of a type-1 receiver on the left: the eighth and ninth
    // go to the lower line, from x 81 leftward.
    mem.set_u8(player1 + player_type, 1);
    mem.set_u8(player1 + attack_head, 0);
    mem.set_u8(player1 + attack_tail, 9);
    for (uint32_t i = 0; i < 9; i++) {
        mem.set_u8(player1 + attack_items + i, 1);
    }
    mem.set_u8(player1 + shake, 0);
    call(player_draw_attack_queue, {player1});
    std::vector<uint32_t> words = display_words();
    ASSERT_EQ(words.size(), 2 * (12 + 3 * 9));
    const struct {
        uint32_t k, x, y;
    } icons[] = {{0, 81, 57}, {6, 81 - 42, 57}, {7, 81, 64}, {8, 74, 64}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.k);
        uint32_t at = 24 + 6 * icon.k;
        EXPECT_EQ(words[at], 0xE4000000u | ((icon.x + 7) * 4 << 12) | (icon.y + 8) * 4);
        EXPECT_EQ(words[at + 1], (icon.x * 4 << 12) | icon.y * 4);
    }
}

TEST_F(QueueDisplay, MeterTenAtScaleOneCoversRows206To215) {
    mem.set_u8(player1 + meter, 10);
    mem.set_f32(player1 + meter_scale, 1.0f);
    mem.set_u16(frame_counter, 0x45); // rising half: v = 5 * 4
    call(player_draw_flash, {player1});
    std::vector<uint32_t> words = display_words();
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[3], 0x00300000u);
    uint32_t half = ((20u >> 3) << 11) | 0x100 | ((20u >> 3) << 1) | 1;
    EXPECT_EQ(words[5], half << 16 | half);
    EXPECT_EQ(words[6], 0xF6000000u | (30u << 14) | (215u << 2));
    EXPECT_EQ(words[7], (25u << 14) | (206u << 2));
}

TEST_F(QueueDisplay, FlashColoursComeFromTheTableAndCountDown) {
    mem.set_u8(player2 + meter, 200);
    mem.set_f32(player2 + meter_scale, 2.0f);
    mem.set_u8(player2 + flash, 0x13);
    mem.set_u32(meter_colours + 12, 0xC0FFEE01);
    call(player_draw_flash, {player2});
    std::vector<uint32_t> words = display_words();
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[5], 0xC0FFEE01u);
    EXPECT_EQ(mem.u8(player2 + flash), 0x12);
    // 216 - 400 is above the screen: the bar starts at row 0.
    EXPECT_EQ(words[6], 0xF6000000u | (290u << 14) | (215u << 2));
    EXPECT_EQ(words[7], (279u << 14) | 0u);
}

TEST_F(QueueDisplay, NothingForAnEmptyMeterOrAType2Player) {
    call(player_draw_flash, {player1});
    mem.set_u8(player2 + meter, 5);
    mem.set_u8(player2 + player_type, 2);
    call(player_draw_flash, {player2});
    EXPECT_TRUE(display_words().empty());
}

} // namespace
} // namespace zbc::test
