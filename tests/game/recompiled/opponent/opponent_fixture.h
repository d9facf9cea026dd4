// The computer opponent's player wired as the gameplay tests wire it, its five
// work fields in place, a kind table of small synthetic shapes and planted
// game data: a step penalty and a column bonus whose entries tell apart the
// index they came from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gameplay/gameplay_fixture.h"

namespace zbc::test {

namespace opponent_layout {
// Offsets of the player record used by the opponent.
constexpr uint32_t cpu_max_height = 0x125, cpu_spawn_blocked = 0x126, cpu_well_col = 0x128;
constexpr uint32_t cpu_well_top = 0x129, cpu_holes = 0x130;

// The opponent's words and arrays.
constexpr uint32_t cpu_cands = 0x800C40D0, cpu_cands2 = 0x800C4210, cpu_row_full = 0x800C4370;
constexpr uint32_t cpu_cand_count = 0x800C43A0, cpu_fields = 0x800C43A8;
constexpr uint32_t scratch2 = 0x800C43C0, scratch3 = 0x800C45B8, scratch4 = 0x800C47B0;
constexpr uint32_t cpu_level = 0x801D7B9A;

// Game data.
constexpr uint32_t cpu_column_bonus = 0x80082334, cpu_step_penalty = 0x800AD438;

// The routines under test.
constexpr uint32_t cpu_field_eval = 0x80023A14, cpu_copy_rows = 0x80023C74, cpu_copy_piece_area = 0x80023D54;
constexpr uint32_t cpu_mark_full_rows = 0x80023E94, cpu_remove_full_rows = 0x80023F50;
constexpr uint32_t cpu_list_placements = 0x80024014, cpu_simulate = 0x80024588, cpu_adjust_score = 0x80024974;
constexpr uint32_t cpu_drop_write = 0x80024C30, cpu_collides_cols = 0x80024DCC, cpu_collides = 0x80025364;
constexpr uint32_t cpu_overlap_sums = 0x80025410, cpu_find_well = 0x800254E4, cpu_well_covered = 0x800255E0;
constexpr uint32_t cpu_attack_span = 0x8002564C, cpu_add_clamped = 0x80025750;

// Test-owned guest memory.
constexpr uint32_t opponent_shapes = 0x80338000;
constexpr uint32_t candidate = 0x80360000;
constexpr uint32_t sums = 0x80360010; // column sum at +0, row sum at +4

// Kinds of the synthetic table.
constexpr uint8_t square = 0, bar = 1, ell = 2, stick = 3, stick_left = 4, stick_right = 5, pole = 6;
constexpr uint8_t short_bar = 7, no_cells = 8, diagonal = 9, special_bar = 32, two_columns = 33;
constexpr uint8_t hook_down = 10, hook_left = 11, full_grid = 12;
constexpr uint8_t single_cell = 13; // one of the kinds left at a single centre cell
} // namespace opponent_layout

// A step penalty that differs for every height difference, and a bonus that
// differs for every column.
inline int16_t step_penalty(int32_t difference) {
    return (int16_t)(5 - 20 * difference);
}
inline int8_t column_bonus(int32_t column) {
    return (int8_t)(10 * column + 1);
}

struct Listed {
    int32_t col;
    uint32_t rot;
    int32_t score;
    bool operator==(const Listed&) const = default;
};

inline void PrintTo(const Listed& l, std::ostream* os) {
    *os << "{col " << l.col << ", rot " << l.rot << ", score " << l.score << "}";
}

class OpponentTest : public GameplayTest {
protected:
    OpponentTest() {
        using namespace layout;
        using namespace opponent_layout;
        fields = {field1, copy1, scratch2, scratch3, scratch4};
        for (uint32_t i = 0; i < fields.size(); i++) {
            mem.set_u32(cpu_fields + 4 * i, fields[i]);
            empty_field(fields[i]);
        }
        plant_opponent_shapes();
        mem.set_u32(player1 + shape_table, opponent_shapes);
        for (int32_t d = 0; d < 32; d++) {
            mem.set_u16(cpu_step_penalty + 2 * (uint32_t)d, (uint16_t)step_penalty(d));
        }
        for (int32_t x = -2; x <= 11; x++) {
            mem.set_u8(cpu_column_bonus + (uint32_t)x, (uint8_t)column_bonus(x));
        }
    }

    // Kinds 0 to 12 and 32, 33; the others a single centre cell. A kind given
    // fewer than four grids shares their pointers between its rotations:
    // one grid for all four, two grids for rotations 0/2 and 1/3.
    void plant_opponent_shapes() {
        using namespace opponent_layout;
        std::vector<std::vector<Grid>> kinds(34, std::vector<Grid>{"............9............"});
        kinds[square] = {"....." "....." "..11." "..11." "....."};
        kinds[bar] = {"....." "....." "2222." "....." ".....", "..2.." "..2.." "..2.." "..2.." "....."};
        kinds[ell] = {"....." "..3.." "..3.." "..33." ".....", "....." "....." ".333." ".3..." ".....",
                      "....." ".33.." "..3.." "..3.." ".....", "....." "...3." ".333." "....." "....."};
        kinds[stick] = {"....." "..4.." "..4.." "..4.." "....."};
        kinds[stick_left] = {"....." ".4..." ".4..." ".4..." "....."};
        kinds[stick_right] = {"....." "...4." "...4." "...4." "....."};
        kinds[pole] = {"..5.." "..5.." "..5.." "..5.." "..5.."};
        kinds[short_bar] = {"....." "....." ".666." "....." "....."};
        kinds[no_cells] = {"....." "....." "....." "....." "....."};
        kinds[diagonal] = {"....." ".8..." "..8.." "....." "....."};
        kinds[hook_down] = {"....." "....." "..2.." "...2." "..2.."};
        kinds[hook_left] = {"....." "....." ".33.." "3...." "....."};
        kinds[full_grid] = {"1111111111111111111111111"};
        kinds[special_bar] = kinds[bar];
        kinds[two_columns] = {"....." "....." "..7.." "....." "....."};
        plant_shape_table(opponent_shapes, kinds);
        for (size_t k = 0; k < kinds.size(); k++) {
            uint32_t rotations = mem.u32(opponent_shapes + 4 * (uint32_t)k);
            for (uint32_t r = (uint32_t)kinds[k].size(); r < 4; r++) {
                mem.set_u32(rotations + 4 * r, mem.u32(rotations + 4 * (r % (uint32_t)kinds[k].size())));
            }
        }
    }

    // Row r (-6 to 17) of a field as ten characters: '.' empty, '#' filled.
    void set_row(uint32_t field, int32_t r, const std::string& cells) {
        for (int32_t c = 0; c < 10; c++) {
            mem.set_u8(cell(field, r, c), cells[(size_t)c] == '.' ? 0 : 8);
        }
    }

    void fill_playable(uint32_t field, uint8_t value) {
        for (int32_t r = -6; r < 18; r++) {
            for (int32_t c = 0; c < 10; c++) {
                mem.set_u8(cell(field, r, c), value);
            }
        }
    }

    // Every playable cell a value of its own (never 0), so a moved row shows
    // where it came from.
    void fill_numbered(uint32_t field) {
        for (int32_t r = -6; r < 18; r++) {
            for (int32_t c = 0; c < 10; c++) {
                mem.set_u8(cell(field, r, c), (uint8_t)(1 + (r + 6) * 10 + c));
            }
        }
    }

    static std::string empty_rows(int32_t count) {
        std::string rows;
        for (int32_t i = 0; i < count; i++) {
            rows += "..........\n";
        }
        return rows;
    }

    std::vector<uint8_t> bytes(uint32_t at, uint32_t count) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < count; i++) {
            out.push_back(mem.u8(at + i));
        }
        return out;
    }

    std::vector<uint8_t> row_bytes(uint32_t field, int32_t r) const { return bytes(cell(field, r, 0), 10); }

    std::vector<Listed> listed(uint32_t list) const {
        std::vector<Listed> out;
        int32_t count = (int32_t)mem.u32(opponent_layout::cpu_cand_count);
        for (int32_t k = 0; k < count && k < 64; k++) {
            uint32_t entry = list + 8 * (uint32_t)k;
            out.push_back({mem.s8(entry + 4), mem.u8(entry + 5), mem.s16(entry)});
        }
        return out;
    }

    void set_candidate(uint32_t at, int16_t score, int8_t col, uint8_t rot, uint8_t lines = 0) {
        mem.set_u16(at, (uint16_t)score);
        mem.set_u16(at + 2, 0);
        mem.set_u8(at + 4, (uint8_t)col);
        mem.set_u8(at + 5, rot);
        mem.set_u8(at + 6, lines);
        mem.set_u8(at + 7, 0);
    }

    std::array<uint32_t, 5> fields{};
};

} // namespace zbc::test
