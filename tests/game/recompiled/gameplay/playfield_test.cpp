// The player record at round start and the playfield scans.
#include <gtest/gtest.h>

#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

class Playfield : public GameplayTest {};

TEST_F(Playfield, ScansOfTheStack) {
    const struct {
        const char* name;
        std::vector<std::string> bottom;
        uint32_t clearance;
        int32_t average;
        uint32_t event;
    } cases[] = {
        {"EmptyField", {}, 18, 0, 8},
        {"ClearanceSixIsCalm", std::vector<std::string>(12, "#########1"), 6, 12, 8},
        {"ClearanceFiveIsDanger", std::vector<std::string>(13, "#.#.#.#.#."), 5, 6, 7},
        {"OneTallColumn", {"...1......", ".........."}, 16, 0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        empty_field(field1);
        plant_bottom(field1, c.bottom);
        EXPECT_EQ(v0(call(field_min_clearance, {player1})), c.clearance);
        call(field_average_height, {player1});
        EXPECT_EQ(mem.s32(player1 + average_height), c.average);
        // The characters show the other state, so that the event shows.
        forget_events();
        show_danger(actor_list_p1, c.event == 8);
        call(player_danger_check, {player1});
        // The left player's own character list.
        EXPECT_EQ(told(actor_list_p1), 0x80 | c.event);
        EXPECT_EQ(danger(actor_list_p1), c.event == 7 ? 1u : 0u);
        EXPECT_EQ(told(actor_list_p2), no_event);
    }
}

TEST_F(Playfield, CellInTopVisibleRowGivesHeight18AndClearance0) {
    // Only visible row 0 filled: the cells below it are empty, but a column's
    // height counts from its first filled cell.
    for (int32_t k = 0; k < 10; k++) {
        mem.set_u8(cell(field1, 0, k), 3);
    }
    EXPECT_EQ(v0(call(field_min_clearance, {player1})), 0u);
    call(field_average_height, {player1});
    EXPECT_EQ(mem.s32(player1 + average_height), 18);
    call(player_danger_check, {player1});
    EXPECT_EQ(told(actor_list_p1), 0x80u | 7);
    EXPECT_EQ(danger(actor_list_p1), 1u);

    empty_field(field1);
    mem.set_u8(cell(field1, 0, 6), 3);
    call(field_average_height, {player1});
    EXPECT_EQ(mem.s32(player1 + average_height), 1); // 18 / 10
}

TEST_F(Playfield, RightPlayerEventsGoToItsOwnList) {
    show_danger(actor_list_p2, true);
    call(player_danger_check, {player2});
    EXPECT_EQ(told(actor_list_p2), 0x80u | 8);
    EXPECT_EQ(danger(actor_list_p2), 0u);
    EXPECT_EQ(told(actor_list_p1), no_event);
}

TEST_F(Playfield, RemoveRowTakesTheUpperRowFirstAndClearsRowZero) {
    // Field rows 10 and 15 are being removed; row 0 (hidden) holds 5s and
    // row 9 holds 6s.
    for (uint32_t c = 4; c < 14; c++) {
        mem.set_u8(field1 + 0 * 18 + c, 5);
        mem.set_u8(field1 + 9 * 18 + c, 6);
        mem.set_u8(field1 + 10 * 18 + c, 0x40);
        mem.set_u8(field1 + 15 * 18 + c, 0x40);
    }
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 1u);
    for (uint32_t c = 4; c < 14; c++) {
        EXPECT_EQ(mem.u8(field1 + 0 * 18 + c), 0) << c;
        EXPECT_EQ(mem.u8(field1 + 1 * 18 + c), 5) << c;
        EXPECT_EQ(mem.u8(field1 + 10 * 18 + c), 6) << c;
        EXPECT_EQ(mem.u8(field1 + 15 * 18 + c), 0x40) << c;
    }
    EXPECT_EQ(mem.u8(field1 + 10 * 18 + 3), 0x80); // walls stay
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 1u);
    for (uint32_t c = 4; c < 14; c++) {
        EXPECT_EQ(mem.u8(field1 + 15 * 18 + c), 0) << c;
        EXPECT_EQ(mem.u8(field1 + 11 * 18 + c), 6) << c;
        EXPECT_EQ(mem.u8(field1 + 2 * 18 + c), 5) << c;
    }
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 0u);
}

TEST_F(Playfield, RemoveRowNeverLooksAtRowZero) {
    for (uint32_t c = 4; c < 14; c++) {
        mem.set_u8(field1 + 0 * 18 + c, 0x40);
        mem.set_u8(field1 + 1 * 18 + c, 7);
    }
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 0u);
    EXPECT_EQ(mem.u8(field1 + 0 * 18 + 4), 0x40);
    EXPECT_EQ(mem.u8(field1 + 1 * 18 + 4), 7);
}

TEST_F(Playfield, MarkTurnsCompleteRowsIntoRowsBeingRemovedButNeverRowZero) {
    for (uint32_t c = 4; c < 14; c++) {
        mem.set_u8(field1 + 0 * 18 + c, 0x81);
        mem.set_u8(field1 + 20 * 18 + c, 0x82);
        mem.set_u8(field1 + 21 * 18 + c, 0x02);
    }
    call(field_mark_clear_rows, {player1});
    for (uint32_t c = 4; c < 14; c++) {
        EXPECT_EQ(mem.u8(field1 + 0 * 18 + c), 0x81);
        EXPECT_EQ(mem.u8(field1 + 20 * 18 + c), 0x40);
        EXPECT_EQ(mem.u8(field1 + 21 * 18 + c), 0x02);
    }
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 1u);
    EXPECT_EQ(v0(call(field_remove_row, {player1})), 0u); // row 0 is never removed
}

TEST_F(Playfield, ResetRebuildsWallsAndCopiesTheField) {
    mem.fill(field1, 504, 0x33);
    mem.fill(copy1, 504, 0x44);
    call(field_reset, {player1});
    for (uint32_t r = 0; r < 28; r++) {
        for (uint32_t c = 0; c < 18; c++) {
            bool playable = r < 24 && c >= 4 && c < 14;
            EXPECT_EQ(mem.u8(field1 + r * 18 + c), playable ? 0 : 0x80) << r << "," << c;
            EXPECT_EQ(mem.u8(copy1 + r * 18 + c), playable ? 0 : 0x80) << r << "," << c;
        }
    }
}

TEST_F(Playfield, FillWritesGreyOrEmptyOverThePlayableArea) {
    call(field_fill, {player1, 1});
    EXPECT_EQ(mem.u8(field1 + 0 * 18 + 4), 8);
    EXPECT_EQ(mem.u8(field1 + 23 * 18 + 13), 8);
    EXPECT_EQ(mem.u8(field1 + 23 * 18 + 14), 0x80);
    EXPECT_EQ(mem.u8(field1 + 24 * 18 + 4), 0x80);
    call(field_fill, {player1, 0});
    EXPECT_EQ(mem.u8(field1 + 12 * 18 + 9), 0);
}

class PlayerInit : public GameplayTest {
protected:
    PlayerInit() {
        // Everything the routine may leave alone holds 0xA5, the wiring stays.
        for (uint32_t off = 0; off < 0x130; off++) {
            bool wiring = (off >= field && off < pad_held + 4) || (off >= opponent && off < character + 4) ||
                          (off >= field_copy && off < field_copy + 4);
            if (!wiring) {
                mem.set_u8(player1 + off, 0xA5);
            }
        }
        mem.set_u8(player1 + flags, 0);
        mem.set_u8(player1 + player_type, 0);
        mem.set_u8(player1 + speed_set, 1);
        mem.set_u8(player1 + state, 4);
        // The interval is computed before level_base is cleared.
        mem.set_u8(player1 + level_base, 0);
        mem.set_u32(computer_history, 0x22232223);
        mem.set_u8(computer_history_index, 2);
        mem.set_u32(rand_state, 0x1234);
        GuestTable(rdram(), pieces_per_level).u8(12).u8(10);
        GuestTable(rdram(), fall_intervals + 18).u8(33).u8(31);
        GuestTable(rdram(), thresholds + 11).u8(70).u8(71).u8(72);
        // Spawn places: one per kind 0 to 6, all distinct.
        GuestTable spawn(rdram(), normal_spawn);
        for (uint8_t k = 0; k < 7; k++) {
            spawn.u8(k).u8((uint8_t)(0xF0 + k));
        }
    }
};

TEST_F(PlayerInit, WritesTheRoundStartValues) {
    mem.fill(field1, 504, 0x33);
    uint32_t state_copy = 0x1234;
    int32_t kind_roll = (int32_t)next_rand(state_copy) % 7;
    int32_t next_roll = (int32_t)next_rand(state_copy) % 7;

    call(player_init, {player1});

    const struct {
        uint32_t offset;
        uint32_t width;
        uint32_t value;
    } expected[] = {
        {sub_state, 1, 1}, {in_play, 1, 0}, {meter, 1, 0}, {rows_cleared, 2, 0}, {piece_count, 2, 0},
        {fall_countdown, 4, 33}, {fall_interval, 4, 33}, {repeat_count, 4, 0},
        {kind, 1, (uint32_t)kind_roll}, {next_kind, 1, (uint32_t)next_roll},
        {shape_table, 4, normal_shapes}, {next_shape_table, 4, normal_shapes}, {score_multiplier, 4, 1},
        {lock_timer, 4, 60}, {danger_pulse, 1, 0x80}, {level_base_next, 1, 5}, {perf, 2, 0}, {perf + 14, 2, 0},
        {0x6A, 1, 0}, {0x5E, 1, 0}, {0x5F, 1, 0}, {0x61, 1, 0}, {rotation, 1, 0}, {0x62, 1, 0},
        {time_level, 1, 0}, {cleared_08, 4, 0}, {average_height, 4, 0}, {last_clear, 4, 0}, {fresh, 1, 1},
        {0x6F, 1, 0}, {0x6E, 1, 0}, {level_base, 1, 0}, {0x59, 1, 0}, {shake, 1, 0},
        {meter_scale, 4, 0x3F800000}, {second_scale, 4, 0x3F800000},
        {0x71, 1, 0}, {0x70, 1, 0}, {combo, 1, 0}, {best_combo, 1, 0}, {clear_flash, 1, 0}, {hard_dropped, 1, 0},
        {show_next, 1, 0}, {piece_visible, 1, 0}, {work, 4, 0}, {0xE8, 4, 0}, {0x100, 4, 0},
        {attack_head, 1, 0}, {attack_tail, 1, 0}, {flash, 1, 0}, {flicker, 1, 0},
        {column, 4, (uint32_t)kind_roll + 4}, {row, 4, 0xFFFFFFF0u + (uint32_t)kind_roll},
        {ai_target_x, 1, 0}, {0x121, 1, 0}, {0x120, 1, 0}, {ai_state, 1, 0}, {forced_next, 1, 0},
        {ai_buttons, 4, 0}, {blocked_dir, 4, 0},
        // Left alone.
        {state, 1, 4}, {meter_step, 1, 0xA5}, {meter_limit, 1, 0xA5}, {0x104, 4, 0xA5A5A5A5}, {0x68, 1, 0xA5},
        {0x11D, 1, 0xA5}, {0x123, 1, 0xA5}, {0x07, 1, 0xA5},
    };
    for (const auto& e : expected) {
        uint32_t got = e.width == 1 ? mem.u8(player1 + e.offset)
                                    : (e.width == 2 ? mem.u16(player1 + e.offset) : mem.u32(player1 + e.offset));
        EXPECT_EQ(got, e.value) << "offset 0x" << std::hex << e.offset;
    }
    EXPECT_EQ(mem.u32(computer_history), 0u);
    EXPECT_EQ(mem.u8(computer_history_index), 0);
    EXPECT_EQ(mem.u8(character1 + 3), 1);
    EXPECT_EQ(mem.u8(field1 + 7 * 18 + 5), 0); // the field was reset and copied
    EXPECT_EQ(mem.u8(copy1 + 7 * 18 + 3), 0x80);
    ASSERT_EQ(sound.call_count(), 1u);
    EXPECT_EQ(sound.calls()[0].a0, 54u);
    EXPECT_EQ(sound.calls()[0].a1, 0u);
    EXPECT_EQ(told(actor_list_p1), 0x80u | 0);
    EXPECT_EQ(told(actor_list_p2), no_event);
}

TEST_F(PlayerInit, ComputerPlayersStartAtMeterStepTwo) {
    const struct {
        const char* name;
        uint8_t flags;
        uint8_t type;
        uint8_t mode;
        uint8_t step;
        uint8_t limit;
        uint8_t shown;
    } cases[] = {
        {"Human", 0x00, 0, 1, 0xA5, 0xA5, 0},
        {"Computer", 0x80, 0, 1, 2, 0xA5, 0},
        {"ComputerOfType2", 0x80, 2, 1, 0xA5, 0xA5, 0},
        {"ComputerInMode7", 0x80, 1, 7, 2, 72, 0xA5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(player1 + flags, c.flags);
        mem.set_u8(player1 + player_type, c.type);
        mem.set_u8(play_mode, c.mode);
        mem.set_u8(player1 + meter_step, 0xA5);
        mem.set_u8(player1 + meter_limit, 0xA5);
        mem.set_u8(player1 + show_next, 0xA5);
        call(player_init, {player1});
        EXPECT_EQ(mem.u8(player1 + meter_step), c.step);
        EXPECT_EQ(mem.u8(player1 + meter_limit), c.limit);
        EXPECT_EQ(mem.u8(player1 + show_next), c.shown);
    }
}

} // namespace
} // namespace zbc::test
