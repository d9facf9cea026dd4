// What a lock that completes rows sets off on the synthetic cartridge,
// through the game's own lock: the clear sounds in turn, the characters'
// reactions by the size of the clear and the strength of the attack sent.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "cartridge_boot.h"
#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

class CartridgeLock : public GameplayTest {
protected:
    CartridgeLock() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        // The lock's events reach the first stage's characters, whose
        // records the fixture watches; no event is below every other.
        mem.set_u32(stage_character_tables, stage_characters);
        mem.set_u8(event_priority + (no_event & 0x7F), 0x80);
        mem.set_u8(player1 + speed_set, 1);
        mem.set_u8(character1 + 3, 0xEE);
        mem.set_u8(character2 + 3, 0xEE);
    }

    // A lock of the given number of complete rows at the bottom, on a field
    // otherwise empty; returns the count the lock found.
    uint32_t lock_rows(int32_t rows) {
        empty_field(field1);
        for (int32_t v = 18 - rows; v < 18; v++) {
            for (int32_t k = 0; k < 10; k++) {
                mem.set_u8(cell(field1, v, k), 3);
            }
        }
        return v0(call(player_lock, {player1}));
    }
};

TEST_F(CartridgeLock, ClearsPlayTheirSoundsInTurn) {
    const struct {
        const char* name;
        int32_t rows;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"OneToThreeRows", 1, {10, 11, 12, 10}},
        {"TwoRows", 2, {10, 11, 12, 10}},
        {"FourRows", 4, {13, 14, 15, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = sound.call_count();
        mem.set_u8(player1 + 0x6E, 0); // the one-to-three-row step
        mem.set_u8(player1 + 0x6F, 0); // the four-row step
        for (size_t k = 0; k < c.sounds.size(); k++) {
            mem.set_u8(attack_object, 0);
            ASSERT_EQ(lock_rows(c.rows), (uint32_t)c.rows);
        }
        const std::vector<uint32_t> played = sounds();
        EXPECT_EQ(std::vector<uint32_t>(played.begin() + (ptrdiff_t)before, played.end()), c.sounds);
    }
}

TEST_F(CartridgeLock, EachSizeOfClearHasItsOwnReactions) {
    const struct {
        int32_t rows;
        uint8_t own_animation, opponent_animation;
        uint32_t own_event;
    } cases[] = {{2, 2, 3, 1}, {4, 4, 5, 3}, {5, 6, 7, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        forget_events();
        mem.set_u8(attack_object, 0);
        mem.set_u8(player1 + combo, 0);
        ASSERT_EQ(lock_rows(c.rows), (uint32_t)c.rows);
        EXPECT_EQ(mem.u8(character1 + 3), c.own_animation);
        EXPECT_EQ(mem.u8(character2 + 3), c.opponent_animation);
        EXPECT_EQ(told(actor_list_p1), 0x80u | c.own_event);
        EXPECT_EQ(told(actor_list_p2), 0x80u | 2);
    }
}

TEST_F(CartridgeLock, TheAttackStrengthFollowsSenderReceiverClockAndSpeed) {
    const struct {
        const char* name;
        uint8_t sender_type, receiver_flags, speed, minutes;
        int32_t rows;
        uint8_t amount, special;
    } cases[] = {
        {"TypeZeroTwoRowsSendNothing", 0, 1, 5, 2, 2, 0, 0},
        {"TypeZeroFourRowsLater", 0, 1, 5, 2, 4, 3, 0},
        {"TypeZeroOneRow", 0, 1, 0, 1, 1, 1, 2},
        {"AgainstAPerson", 1, 1, 0, 0, 3, 2, 0},
        {"AgainstTheComputerLate", 1, 0x81, 8, 5, 4, 7, 0},
        {"OneRowAgainstTheComputer", 1, 0x81, 0, 0, 1, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(attack_object, 0);
        mem.set_u8(player1 + combo, 0);
        mem.set_u8(player1 + player_type, c.sender_type);
        mem.set_u8(player2 + flags, c.receiver_flags);
        mem.set_u8(player1 + speed_set, c.speed);
        mem.set_u8(lock_clock_minutes, c.minutes);
        ASSERT_EQ(lock_rows(c.rows), (uint32_t)c.rows);
        EXPECT_EQ(mem.u8(attack_object + 12), c.amount);
        EXPECT_EQ(mem.u8(attack_object + 13), c.special);
    }
}

} // namespace
} // namespace zbc::test
