// Two players with their fields, built by a fake `field_reset` (the ghost's
// descent tests them with the gameplay core's own `piece_collides`), small
// piece shapes, the cell texel table and the marked-row picture tables planted at
// the game's addresses, and the drawn cells read back in whole pixels and
// texels, for the tests of the playfield and field-frame drawings.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "graphics_fixture.h"

namespace zbc::test {

namespace field {
// The player records and the offsets of the fields the drawings read.
constexpr uint32_t player1 = 0x801D25A0, player2 = 0x801D79F0;
constexpr uint32_t flags = 0x05, marked_shift = 0x08, field_scale = 0x10, piece_x = 0x18, piece_y = 0x1C;
constexpr uint32_t rotation = 0x4C, kind = 0x54, next_kind = 0x55, field_offset_y = 0x58, wall_shortening = 0x66;
constexpr uint32_t clear_stage = 0x6B, overlay_level = 0x6C, field = 0xB0, shapes = 0xDC, second_field = 0x110;

// The game's words and tables.
constexpr uint32_t draw_frame_counter = 0x801D7BC0;
constexpr uint32_t shared_next_kind = 0x801D7B7C;
constexpr uint32_t cell_texel_table = 0x8007C20C;
constexpr uint32_t cell_image_table = 0x800813E0, cell_tlut_table = 0x800813EC;
constexpr uint32_t piece_flash_table = 0x800813D0, ghost_flash_table = 0x800813D8;
constexpr uint32_t normal_cell_image = 0x8007F568, normal_cell_tlut = 0x8007F970;
constexpr uint32_t piece_image = 0x8007FA48, piece_tlut = 0x80080050;
constexpr uint32_t setup_list = 0x80079830;

// The routines under test and the gameplay routines they use.
constexpr uint32_t player_draw_field = 0x800123FC, player_draw_field_flat = 0x8001212C;
constexpr uint32_t player_draw_field_overlay = 0x800116CC, player_draw_piece = 0x80011914;
constexpr uint32_t player_draw_ghost = 0x80011CD8;
constexpr uint32_t player_draw_field_wall = 0x8001C540, players_draw_field_walls = 0x8001C87C;
constexpr uint32_t players_draw_field_edges = 0x8001CA78;
constexpr uint32_t field_reset = 0x80014614;

// Test-owned guest memory.
constexpr uint32_t field1 = 0x80500000, field2 = 0x80500200, copy1 = 0x80500400, copy2 = 0x80500600;
constexpr uint32_t kinds = 0x80510000; // 34 kinds, 4 rotations each
constexpr uint32_t shapes_area = 0x80511000;
constexpr uint32_t marked_images = 0x80520000, marked_tluts = 0x80521000;

// Where group g's marked-row picture and palette are planted.
inline uint32_t marked_image(uint32_t group) {
    return marked_images + 0x100 * group;
}
inline uint32_t marked_tlut(uint32_t group) {
    return marked_tluts + 0x200 * group;
}

// The planted texels of picture k: 4 pictures per texel row of 8.
inline int32_t texel_s(int32_t picture) {
    return 8 * ((picture - 1) % 4);
}
inline int32_t texel_t(int32_t picture) {
    return 8 * ((picture - 1) / 4);
}
} // namespace field

// A 5 x 5 shape, row by row: '.' empty, '1'-'9' and 'a'-'v' the cell values
// 1 to 31.
using Shape = std::string;

inline uint8_t shape_cell(char c) {
    if (c == '.') {
        return 0;
    }
    return c <= '9' ? (uint8_t)(c - '0') : (uint8_t)(c - 'a' + 10);
}

// A drawn cell in whole pixels and texels: upper left (x, y), lower right
// (x_end, y_end), texture start (s, t).
struct CellRectangle {
    int64_t x, y, x_end, y_end, s, t;
    bool operator==(const CellRectangle&) const = default;
};

inline void PrintTo(const CellRectangle& r, std::ostream* out) {
    *out << "(" << r.x << ", " << r.y << ")-(" << r.x_end << ", " << r.y_end << ") texel (" << r.s << ", "
         << r.t << ")";
}

// The texture rectangles of the list as cells; every cell is drawn one texel
// per pixel.
inline std::vector<CellRectangle> cell_rectangles(const std::vector<DisplayCommand>& commands) {
    std::vector<CellRectangle> cells;
    for (const TextureRectangle& r : texture_rectangles(commands)) {
        EXPECT_EQ(r.tile, 0);
        EXPECT_EQ(r.dsdx, 1024);
        EXPECT_EQ(r.dtdy, 1024);
        cells.push_back({r.x / 4, r.y / 4, r.x_end / 4, r.y_end / 4, r.s / 32, r.t / 32});
    }
    return cells;
}

// Each command's two words as one number, w0 in the high half, so a test can
// list the words it expects as 0xE7000000'00000000.
inline uint64_t command(uint32_t w0, uint32_t w1) {
    return (uint64_t)w0 << 32 | w1;
}

inline std::vector<uint64_t> command_words(const std::vector<DisplayCommand>& commands) {
    std::vector<uint64_t> words;
    for (const DisplayCommand& command : commands) {
        words.push_back((uint64_t)command.w0 << 32 | command.w1);
    }
    return words;
}

class PlayfieldTest : public GameTest {
protected:
    PlayfieldTest()
        : field_reset(install_fake(field::field_reset)) {
        field_reset.behaves([](uint8_t* rdram, recomp_context* ctx) { reset_field(rdram, (uint32_t)ctx->r4); });
        wire_player(field::player1, field::field1, field::copy1, 0);
        wire_player(field::player2, field::field2, field::copy2, 1);
        call(field::field_reset, {field::player1});
        call(field::field_reset, {field::player2});
        for (int32_t k = 1; k <= 31; k++) {
            GuestTable(rdram(), field::cell_texel_table + 2 * (uint32_t)(k - 1))
                .u8((uint8_t)field::texel_s(k))
                .u8((uint8_t)field::texel_t(k));
        }
        for (uint32_t g = 0; g < 3; g++) {
            mem.set_u32(field::cell_image_table + 4 * g, field::marked_image(g));
            mem.set_u32(field::cell_tlut_table + 4 * g, field::marked_tlut(g));
        }
        for (uint32_t f = 0; f < 8; f++) {
            mem.set_u8(field::piece_flash_table + f, (uint8_t)(8 * f));
            mem.set_u8(field::ghost_flash_table + f, (uint8_t)(-8 * (int32_t)f));
        }
        mem.set_u32(gfx::dl_head, gfx::display_list);
    }

    // Side, field buffers, the shape table and a field drawn at scale 1.
    void wire_player(uint32_t p, uint32_t field_buffer, uint32_t copy, uint8_t side) {
        mem.set_u8(p + field::flags, side);
        mem.set_u32(p + field::field, field_buffer);
        mem.set_u32(p + field::second_field, copy);
        mem.set_u32(p + field::shapes, field::kinds);
        mem.set_f32(p + field::field_scale, 1.0f);
    }

    // The empty field the gameplay core builds: walls of 0x80 beside the
    // playable columns 4..13 of rows 0..23, rows 24..27 all 0x80; copied
    // whole to the second field.
    static void reset_field(uint8_t* rdram, uint32_t p) {
        uint32_t field_buffer = recomp::guest_read_u32(rdram, p + field::field);
        uint32_t copy = recomp::guest_read_u32(rdram, p + field::second_field);
        for (uint32_t i = 0; i < 504; i++) {
            uint32_t row = i / 18, column = i % 18;
            bool playable = row < 24 && column >= 4 && column < 14;
            recomp::guest_write_u8(rdram, field_buffer + i, playable ? 0 : 0x80);
        }
        for (uint32_t i = 0; i < 504; i++) {
            recomp::guest_write_u8(rdram, copy + i, recomp::guest_read_u8(rdram, field_buffer + i));
        }
    }

    // Kind k's four rotations, each its own 25 bytes.
    void plant_kind(uint32_t kind, const std::vector<Shape>& rotations) {
        uint32_t pointers = field::shapes_area + 0x100 * kind;
        mem.set_u32(field::kinds + 4 * kind, pointers);
        for (uint32_t r = 0; r < 4; r++) {
            uint32_t at = pointers + 16 + 32 * r;
            mem.set_u32(pointers + 4 * r, at);
            const Shape& shape = rotations[r % rotations.size()];
            EXPECT_EQ(shape.size(), 25u) << "a shape is 5 rows of 5";
            for (uint32_t i = 0; i < 25 && i < shape.size(); i++) {
                mem.set_u8(at + i, shape_cell(shape[i]));
            }
        }
    }

    void place_piece(uint32_t p, uint8_t kind, uint8_t rotation, int32_t x, int32_t y) {
        mem.set_u8(p + field::kind, kind);
        mem.set_u8(p + field::rotation, rotation);
        mem.set_u32(p + field::piece_x, (uint32_t)x);
        mem.set_u32(p + field::piece_y, (uint32_t)y);
    }

    // Field row r (0..27), playable column n (0..9).
    uint32_t cell(uint32_t p, int32_t row, int32_t n) const {
        return mem.u32(p + field::field) + (uint32_t)(row * 18 + 4 + n);
    }

    void set_cell(uint32_t p, int32_t row, int32_t n, uint8_t value) { mem.set_u8(cell(p, row, n), value); }

    void fill_row(uint32_t p, int32_t row, uint8_t value) {
        for (int32_t n = 0; n < 10; n++) {
            set_cell(p, row, n, value);
        }
    }

    std::vector<DisplayCommand> draw(uint32_t routine, uint32_t p) {
        mem.set_u32(gfx::dl_head, gfx::display_list);
        call(routine, {p});
        return drawn(rdram());
    }

    FakeFunction& field_reset;
};

} // namespace zbc::test
