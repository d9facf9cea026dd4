// The opponent playing a whole run of pieces: a small stand-in for the
// player's per-frame update turns its pad into moves, gravity, locks and new
// pieces from a fixed sequence, and the controller runs before it every frame.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "planning_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace opponent_layout;
using namespace planning_layout;

constexpr int32_t kinds = 7;

// The seven four-cell pieces around the grid's centre, in their first
// rotation; the other three are turned a quarter each.
const std::array<std::string, kinds> first_rotation = {
    "..........XXXX...........", // the bar lies on the centre row from the grid's left edge
    "............XX...XX......",
    ".......X....XXX..........",
    ".......XX..XX............",
    "......XX....XX...........",
    "......X.....XXX..........",
    "........X..XXX...........",
};

std::string turned(const std::string& grid) {
    std::string out(25, '.');
    for (int32_t i = 0; i < 5; i++) {
        for (int32_t j = 0; j < 5; j++) {
            out[(size_t)(j * 5 + (4 - i))] = grid[(size_t)(i * 5 + j)];
        }
    }
    return out;
}

class OpponentMatch : public PlanningTest {
protected:
    static constexpr int32_t gravity_frames = 20;
    static constexpr int32_t spawn_x = 5;
    static constexpr int32_t spawn_y = -2;

    OpponentMatch() {
        use_side_buffers();
        plant_pieces();
        for (int32_t x = -2; x <= 11; x++) {
            mem.set_u8(cpu_column_bonus + (uint32_t)x, 0);
        }
        mem.set_u8(cpu_fields_reload, 1);
        mem.set_u8(player1 + flags, 0x80);
        mem.set_u8(player2 + state, 1);
        mem.set_u8(play_mode, 3);
        mem.set_u32(player1 + shape_table, normal_shapes);
        mem.set_u32(player1 + next_shape_table, normal_shapes);
        // A fixed sequence of kinds from a small generator.
        uint32_t seed = 12345;
        for (int i = 0; i < 200; i++) {
            seed = seed * 1103515245u + 12345u;
            sequence_.push_back((uint8_t)((seed >> 16) % kinds));
        }
        mem.set_u8(player1 + kind, next_from_sequence());
        mem.set_u8(player1 + next_kind, next_from_sequence());
        mem.set_u8(shared_next_kind, next_from_sequence());
        put_in_play();
    }

    void plant_pieces() {
        std::vector<std::vector<std::string>> grids;
        for (int32_t k = 0; k < kinds; k++) {
            std::string g = first_rotation[(size_t)k];
            for (char& c : g) {
                c = c == 'X' ? (char)('1' + k) : '.';
            }
            grids.push_back({g, turned(g), turned(turned(g)), turned(turned(turned(g)))});
            mem.set_u8(normal_spawn + 2 * (uint32_t)k, (uint8_t)(spawn_x - 4));
            mem.set_u8(normal_spawn + 2 * (uint32_t)k + 1, (uint8_t)(int8_t)spawn_y);
        }
        std::vector<std::vector<Grid>> table;
        for (const auto& rotations : grids) {
            table.push_back({rotations[0].c_str(), rotations[1].c_str(), rotations[2].c_str(), rotations[3].c_str()});
        }
        plant_shape_table(normal_shapes, table);
    }

    uint8_t next_from_sequence() { return sequence_.at(next_++); }

    uint32_t grid_of(int32_t rot) const {
        uint32_t rotations = mem.u32(normal_shapes + 4 * (uint32_t)mem.u8(player1 + kind));
        return mem.u32(rotations + 4 * (uint32_t)(rot & 3));
    }

    bool fits(int32_t x, int32_t y, int32_t rot) const {
        uint32_t grid = grid_of(rot);
        for (int32_t i = 0; i < 5; i++) {
            for (int32_t j = 0; j < 5; j++) {
                if (mem.u8(grid + (uint32_t)(i * 5 + j)) == 0) {
                    continue;
                }
                int32_t r = y + i - 2;
                int32_t c = x + j - 2;
                if (r < -6 || r > 17 || c < 0 || c > 9 || mem.u8(cell(own_field1, r, c)) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    int32_t x() const { return mem.s32(player1 + column); }
    int32_t y() const { return mem.s32(player1 + row); }
    int32_t rot() const { return mem.u8(player1 + rotation); }

    // What the piece spawn does for the controller's sake, and the piece's
    // start place.
    void put_in_play() {
        mem.set_u32(player1 + column, (uint32_t)spawn_x);
        mem.set_u32(player1 + row, (uint32_t)spawn_y);
        mem.set_u8(player1 + rotation, 0);
        mem.set_u8(player1 + cpu_stage, 0);
        mem.set_u32(player1 + ai_buttons, 0);
        mem.set_u32(player1 + blocked_dir, 0);
        countdown_ = gravity_frames;
    }

    void lock() {
        // The piece reached its chosen place before it came down.
        EXPECT_EQ(x(), mem.s8(player1 + cpu_target_col)) << "piece " << locked_;
        EXPECT_EQ(rot(), mem.s8(player1 + cpu_target_rot)) << "piece " << locked_;
        EXPECT_EQ(mem.u8(player1 + cpu_in_place), 1) << "piece " << locked_;
        uint32_t grid = grid_of(rot());
        for (int32_t i = 0; i < 5; i++) {
            for (int32_t j = 0; j < 5; j++) {
                uint8_t v = mem.u8(grid + (uint32_t)(i * 5 + j));
                if (v != 0) {
                    uint32_t at = cell(own_field1, y() + i - 2, x() + j - 2);
                    EXPECT_EQ(mem.u8(at), 0) << "piece " << locked_ << " overlaps the stack";
                    mem.set_u8(at, v);
                }
            }
        }
        locked_++;
        clear_full_rows();

        mem.set_u8(player1 + kind, mem.u8(player1 + next_kind));
        mem.set_u8(player1 + next_kind, mem.u8(shared_next_kind));
        mem.set_u8(shared_next_kind, next_from_sequence());
        uint8_t forced = mem.u8(player1 + forced_next);
        if (forced != 0) {
            mem.set_u8(shared_next_kind, (uint8_t)(forced - 1));
            mem.set_u8(player1 + forced_next, 0);
            forced_requests_++;
        }
        put_in_play();
        topped_out_ = !fits(x(), y(), rot());
    }

    void clear_full_rows() {
        for (int32_t r = 17; r >= -6;) {
            bool full = true;
            for (int32_t c = 0; c < 10; c++) {
                full = full && mem.u8(cell(own_field1, r, c)) != 0;
            }
            if (!full) {
                r--;
                continue;
            }
            for (int32_t above = r; above > -6; above--) {
                for (int32_t c = 0; c < 10; c++) {
                    mem.set_u8(cell(own_field1, above, c), mem.u8(cell(own_field1, above - 1, c)));
                }
            }
            for (int32_t c = 0; c < 10; c++) {
                mem.set_u8(cell(own_field1, -6, c), 0);
            }
            rows_cleared_++;
        }
    }

    void try_move(int32_t dx, int32_t dy, int32_t drot) {
        if (fits(x() + dx, y() + dy, rot() + drot)) {
            mem.set_u32(player1 + column, (uint32_t)(x() + dx));
            mem.set_u32(player1 + row, (uint32_t)(y() + dy));
            mem.set_u8(player1 + rotation, (uint8_t)((rot() + drot + 4) & 3));
        } else if (dx != 0) {
            mem.set_u32(player1 + blocked_dir, 1);
        }
    }

    void fall_or_lock() {
        if (fits(x(), y() + 1, rot())) {
            mem.set_u32(player1 + row, (uint32_t)(y() + 1));
        } else {
            lock();
        }
    }

    // One frame of the stand-in for the player update.
    void frame() {
        set_pads(pads1, 0, 0);
        call(cpu_control, {player1});
        EXPECT_EQ(mem.u32(player1 + field), own_field1);
        uint16_t pad = mem.u16(pads1);
        if ((pad & pad_a) != 0) {
            try_move(0, 0, 1);
        }
        if ((pad & pad_b) != 0) {
            try_move(0, 0, -1);
        }
        if ((pad & pad_left) != 0) {
            try_move(-1, 0, 0);
        }
        if ((pad & pad_right) != 0) {
            try_move(1, 0, 0);
        }
        if ((pad & pad_up) != 0) {
            int32_t before = locked_;
            while (locked_ == before) {
                fall_or_lock();
            }
            return;
        }
        if ((pad & pad_down) != 0) {
            fall_or_lock();
            return;
        }
        if (--countdown_ < 0) {
            countdown_ = gravity_frames;
            fall_or_lock();
        }
    }

    int32_t filled_cells() const {
        int32_t n = 0;
        for (int32_t r = -6; r <= 17; r++) {
            for (int32_t c = 0; c < 10; c++) {
                n += mem.u8(cell(own_field1, r, c)) != 0 ? 1 : 0;
            }
        }
        return n;
    }

    std::vector<uint8_t> sequence_;
    size_t next_ = 0;
    int32_t countdown_ = 0;
    int32_t locked_ = 0;
    int32_t rows_cleared_ = 0;
    int32_t forced_requests_ = 0;
    bool topped_out_ = false;
};

TEST_F(OpponentMatch, FiftyPiecesLandWhereTheyWerePlannedAndClearRows) {
    int32_t frames = 0;
    while (locked_ < 50 && !topped_out_ && frames < 50 * 200) {
        frame();
        frames++;
    }
    EXPECT_EQ(locked_, 50);
    EXPECT_FALSE(topped_out_);
    // Nothing was written over the stack: every cell of every piece is there
    // or went with a cleared row.
    EXPECT_EQ(filled_cells(), 4 * locked_ - 10 * rows_cleared_);
    // The step penalty of the fixture falls with every row of height
    // difference, so flat surfaces score best and rows fill up.
    EXPECT_GE(rows_cleared_, 10);
    EXPECT_EQ(mem.u32(player1 + field_copy), second_field1);
}

} // namespace
} // namespace zbc::test
