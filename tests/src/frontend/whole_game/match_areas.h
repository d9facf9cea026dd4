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
// it; a well's blur is a reason of its own.
std::vector<UnseenReason> unseen_reasons(const std::vector<IgnoredArea>& breathing);

std::string side_name(uint32_t side);

} // namespace zbc::test::whole_game::pieces
