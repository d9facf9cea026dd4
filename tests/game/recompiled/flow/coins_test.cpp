#include "flow_fixture.h"

namespace zbc::test {
namespace {

using namespace flow;

// The coin update run once a frame with the switches held as each frame's
// row says.
class Coins : public FlowTest {
protected:
    Coins() {
        mem.set_u8(coins_per_batch, 1);
        mem.set_u8(credits_per_batch, 1);
    }

    // Holds switch `slot` for `frames` frames after one open frame, then
    // runs open frames until the pulse is over.
    void press(uint32_t slot, int frames) {
        frame(slot, false);
        for (int i = 0; i < frames; i++) {
            frame(slot, true);
        }
        for (int i = 0; i < 4; i++) {
            frame(slot, false);
        }
    }

    void frame(uint32_t slot, bool closed) {
        mem.set_u16(pad_held(slot), closed ? (uint16_t)(c_up | button_a) : (uint16_t)button_a);
        call(coin_update);
    }

    size_t coin_sounds() {
        return std::count(sound.requests().begin(), sound.requests().end(),
                          SoundRequest{SoundRoutine::sound_play_fixed, 12, 0});
    }
};

TEST_F(Coins, APressCountsOnceItIsReleasedWithinFiftyFrames) {
    const struct {
        int frames_closed;
        uint8_t coins_counted;
    } cases[] = {{1, 0}, {2, 1}, {3, 1}, {50, 1}, {51, 0}, {80, 0}};
    for (const auto& c : cases) {
        mem.set_u8(credits(0), 0);
        mem.set_u8(coin_total, 0);
        sound.clear();
        press(0, c.frames_closed);
        EXPECT_EQ(mem.u8(credits(0)), c.coins_counted) << c.frames_closed;
        EXPECT_EQ(mem.u8(coin_total), c.coins_counted) << c.frames_closed;
        EXPECT_EQ(coin_sounds(), c.coins_counted) << c.frames_closed;
        EXPECT_EQ(mem.u8(coin_slots), 0) << "the slot is idle again";
    }
}

TEST_F(Coins, TheSwitchHistoriesShiftOneSampleAFrame) {
    const bool closed[] = {true, false, true, true, false};
    const uint8_t expected[] = {0x1, 0x2, 0x5, 0xB, 0x6};
    mem.set_u8(coin_bits + 2, 0x0F);
    for (size_t i = 0; i < std::size(closed); i++) {
        mem.set_u16(pad_held(1), closed[i] ? c_up : 0);
        call(coin_switch_sample);
        EXPECT_EQ(mem.u8(coin_bits + 1), expected[i]) << i;
        EXPECT_EQ(mem.u8(coin_bits), 0) << i;
    }
    EXPECT_EQ(mem.u8(coin_bits + 2), 0) << "the third history only shifts";
}

TEST_F(Coins, BatchesAddCreditsUpToNine) {
    mem.set_u8(coins_per_batch, 2);
    mem.set_u8(credits_per_batch, 3);
    const struct {
        uint8_t credits, coins;
    } after[] = {{0, 1}, {3, 0}, {3, 1}, {6, 0}, {6, 1}, {9, 0}, {9, 0}, {9, 0}};
    for (size_t i = 0; i < std::size(after); i++) {
        press(0, 2);
        EXPECT_EQ(mem.u8(credits(0)), after[i].credits) << i;
        EXPECT_EQ(mem.u8(coins(0)), after[i].coins) << i;
    }
    EXPECT_EQ(mem.u8(coin_total), std::size(after)) << "every coin is counted in the total";
}

TEST_F(Coins, ACreditRecordAddsAtMostUpToNine) {
    const struct {
        uint8_t credits, per_batch, expected;
    } cases[] = {{8, 1, 9}, {7, 3, 9}, {5, 3, 8}, {0, 200, 9}};
    for (const auto& c : cases) {
        mem.set_u8(credits(1), c.credits);
        mem.set_u8(coins(1), 0);
        mem.set_u8(credits_per_batch, c.per_batch);
        call(coin_credit_add, {credits(1)});
        EXPECT_EQ(mem.u8(credits(1)), c.expected) << (int)c.credits << " + " << (int)c.per_batch;
        EXPECT_EQ(mem.u8(coins(1)), 0);
    }
}

TEST_F(Coins, TheSlotModeChoosesTheRecordOfEachSlot) {
    const struct {
        uint8_t mode;
        uint8_t record0, record1, sum;
    } cases[] = {
        {0, 2, 0, 2},
        {1, 1, 1, 2},
        {2, 1, 0, 1}, // slot 1 is sampled but never counted
        {7, 2, 0, 2},
    };
    for (const auto& c : cases) {
        mem.fill(0x801D7B30, 16, 0);
        mem.set_u8(coin_slot_mode, c.mode);
        press(0, 2);
        press(1, 2);
        EXPECT_EQ(mem.u8(credits(0)), c.record0) << (int)c.mode;
        EXPECT_EQ(mem.u8(credits(1)), c.record1) << (int)c.mode;
        EXPECT_EQ(mem.u8(coin_sum), c.sum) << (int)c.mode;
    }
}

TEST_F(Coins, TheCoinSumAddsCreditsAndCoinsOfTheRecordsInUse) {
    mem.set_u8(credits(0), 9);
    mem.set_u8(coins(0), 250);
    mem.set_u8(credits(1), 4);
    mem.set_u8(coins(1), 3);
    call(coin_update);
    EXPECT_EQ(mem.u8(coin_sum), 3) << "record 0 alone, wrapping at 256";
    mem.set_u8(coin_slot_mode, 1);
    call(coin_update);
    EXPECT_EQ(mem.u8(coin_sum), 10);
}

TEST_F(Coins, HeldCoinsAreNotRecognised) {
    mem.set_u8(coin_hold, 1);
    frame(0, false);
    frame(0, true);
    frame(0, true);
    EXPECT_EQ(mem.u8(coin_bits), 0x3) << "the switches are still sampled";
    EXPECT_EQ(mem.u8(coin_slots), 0) << "but the press arms nothing";
    press(0, 2);
    EXPECT_EQ(mem.u8(credits(0)), 0);
    mem.set_u8(credits(0), 2);
    call(coin_update);
    EXPECT_EQ(mem.u8(coin_sum), 2) << "and the sum still kept";
}

TEST_F(Coins, ASlotInAnUnknownStateDoesNothing) {
    mem.set_u8(coin_slots, 2);
    mem.set_u8(coin_slots + 1, 1);
    call(coin_slot_step, {0, 0xC});
    EXPECT_EQ(mem.u8(coin_slots), 2);
    EXPECT_EQ(mem.u8(coin_slots + 1), 1);
    EXPECT_EQ(mem.u8(credits(0)), 0);
}

} // namespace
} // namespace zbc::test
