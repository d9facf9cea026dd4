// The areas of a match that the game draws at random or that move every
// frame, read from its guest memory at a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_session.h"
#include "guest_memory_reader.h"
#include "whole_game/unseen_mask.h"

namespace zbc::test::whole_game::pieces {

// A rectangle of the screen growing to take in others; empty until then.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left; }
    void take_in(int l, int t, int r, int b) {
        if (empty()) {
            *this = {l, t, r, b};
        } else {
            *this = {std::min(left, l), std::min(top, t), std::max(right, r), std::max(bottom, b)};
        }
    }
};

// Player record fields: the field's scale (a float, 1.0 for 8 pixels a
// row), the piece's column and row, whether the piece and the field with
// the next piece are drawn, the rotation, the kind, the next kind, the
// player type (2: its next piece is not drawn for a computer), whether the
// landing shadow is drawn, the field, and the shape tables of the piece
// and of the next piece.
constexpr uint32_t field_scale = 0x10, column = 0x18, row = 0x1C, piece_drawn = 0x49, field_drawn = 0x4A;
constexpr uint32_t rotation = 0x4C, kind = 0x54, next_kind = 0x55, player_type = 0x5A, shadow_drawn = 0x69;
constexpr uint32_t field = 0xB0, shapes = 0xDC, next_shapes = 0xE0;
// How the field is drawn: the sideways shift of its complete rows in the
// flat picture (a float), the flicker countdown whose bit 1 draws the field
// flat, the frame of the line-clear animation and the brightness of the
// well's picture.
constexpr uint32_t marked_shift = 0x08, flicker = 0x50, clear_stage = 0x6B, well_level = 0x6C;
constexpr uint8_t flat_bit = 0x02;
// The pressure meter and its scale (a float, pixels per unit).
constexpr uint32_t meter = 0x63, meter_scale = 0x0C;
// The centre panel's next piece: the shared next kind, the normal shape
// table and the panel's offsets per kind; none while the match is paused.
constexpr uint32_t shared_next_kind = 0x801D7B7C, normal_shapes = 0x8007CC0C, preview_offsets = 0x80081360;
constexpr uint32_t pause_flag = 0x801D7B8F;
// A field: 28 rows of 18 cells; rows 6..23 and columns 4..13 are drawn.
constexpr int field_columns = 18, field_rows = 28, first_drawn_row = 6, last_drawn_row = 23, first_column = 4;
constexpr int cell = 8, preview_cell = 5, shape_size = 5;
constexpr int field_bottom = 216, piece_top = 56;
// Where each side's next piece is drawn, and the centre panel's.
constexpr int next_left[2] = {89, 206}, next_top = 51, centre_left = 148, centre_top = 72;

// The left edge of a side's field.
int field_left(uint32_t side);

int32_t word_of(const GuestMemoryReader& m, uint32_t vram);
float float_of(const GuestMemoryReader& m, uint32_t vram);

// The 25 cells of a shape (rotation r of kind k in a kind table); none
// when the memory cannot be read.
std::string shape_cells(const GuestMemoryReader& m, uint32_t table, int kind, int rotation);

// Whether the shape at column u, row v meets a filled cell of the field
// (rows above the field's second never do; past its floor every row does).
bool shape_collides(const std::string& shape, const std::string& cells, int u, int v);

// A sprite of one 64x64 tile drawn at scale 1 in front of a breathing
// character: the tile's upper left corner on the screen (game pixels),
// whether it is mirrored across, and the bank and frame whose texels it
// shows.
struct SpriteInFront {
    int left = 0, top = 0;
    bool flip = false;
    uint32_t bank = 0, frame = 0;
    bool operator==(const SpriteInFront&) const = default;
};

// A breathing stage character as a frame of the game draws it: the
// rectangle the game writes into its background record (whole pixels), the
// record's fields in their own units (s10.2 and u10.2 places, u10.5 texels,
// u5.10 steps), which of the cartridge's pictures it shows and the colours
// its indices should give: the stage's TLUT as the cartridge holds it, not
// the one the game points at, so that a game that reads the wrong colours
// is seen.
struct BreathingFrame {
    uint32_t side = 0;
    uint16_t scale_width = 1024, scale_height = 1024;
    // The rectangle in quarter pixels, as the game writes it.
    int quarter_x = 0, quarter_y = 0, quarter_width = 0, quarter_height = 0;
    uint16_t texel_x = 0, texel_y = 0;
    bool flip = false;
    uint32_t stage = 0, picture = 0;
    std::vector<uint16_t> tlut;
    // What the game draws over it: areas whose picture is not traced, and
    // effect sprites whose picture the cartridge gives.
    std::vector<IgnoredArea> covered;
    std::vector<SpriteInFront> sprites;
    bool operator==(const BreathingFrame&) const = default;

    // The rectangle in whole pixels.
    int x() const { return quarter_x / 4; }
    int y() const { return quarter_y / 4; }
    int width() const { return quarter_width / 4; }
    int height() const { return quarter_height / 4; }
};

// The colours of a breathing character's TLUT.
inline constexpr uint32_t tlut_colours = 256;

// What every breathing stage character's area is named for.
inline const std::string breathing_area_name = " breathing stage character, actor ";

// The breathing stage characters' frames as the game's memory holds them.
std::vector<BreathingFrame> breathing_frames(const GuestMemoryReader& m);

// Whether an area left out is one the pieces draw: a field's stack, piece,
// shadow, next piece or pressure meter, or the centre panel's next piece.
bool drawn_by_pieces(const std::string& area_name);

// What the match queues after the fields, in front of the wells: the
// actors of layers 1 to 3, the two background objects queued after the
// fields and the panels' backgrounds, each where its frame rectangle lies.
std::vector<IgnoredArea> drawn_after_the_fields(const GuestMemoryReader& m);

// The areas of a match that the pieces and the moving actors take at a
// frame.
std::vector<IgnoredArea> in_the_match(const GuestMemoryReader& m);

// A field's well, where its cells are drawn, with the blur around them.
IgnoredArea well(uint32_t side);

// Why a match's unseen mask may leave a pixel out: the rectangles the
// breathing characters took (`breathing`, as the game wrote them, one box
// per side over the whole moment) and the places where the pieces draw
// (each well from the line a new piece comes in at down to its floor, each
// side's next-piece box and the centre panel's), each with the blur around
// it; a well's blur is a reason of its own. What the pieces' own check
// compares there (well_pictures.h) is not unseen and needs no reason.
std::vector<UnseenReason> unseen_reasons(const std::vector<IgnoredArea>& breathing);

std::string side_name(uint32_t side);

} // namespace zbc::test::whole_game::pieces
