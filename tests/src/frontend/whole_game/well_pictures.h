// The pieces of a match as the game's memory says they are drawn: each
// field's well with its cells, the falling piece and its landing shadow,
// each player's next piece and the centre panel's, drawn with the
// cartridge's own textures, palettes and tile table as the game's memory
// holds them, so that a screenshot is compared inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cartridge.h"
#include "game_session.h"
#include "guest_memory_reader.h"
#include "whole_game/match_areas.h"

namespace zbc::test::whole_game::well_pictures {

// A texture the pieces are drawn from: 8-bit indices into a TLUT of 256
// RGBA5551 colours, or (without indices) the RGBA5551 texels themselves.
struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint16_t> colours;
    // Whether the memory gave all of it.
    bool complete() const;
    // The texel at (s, t) of a complete texture, which repeats both ways.
    uint16_t colour(int s, int t) const;
};

// The textures a rectangle of the pieces takes its texels from: the settled
// cells', the piece's (and its shadow's), the complete rows' in the three
// steps of their clear, the well's picture behind the stacks, and the white
// of a field drawn flat.
enum class Source : uint8_t { cells, piece, marked_0, marked_1, marked_2, well, white };

// What the game's memory gives the pieces to be drawn with: the textures,
// each cell picture's tile origin (picture k at entry k - 1) and the rows
// the special pieces and their shadows add as they flash.
struct Textures {
    Texture cells, piece, marked[3], well;
    std::vector<int> tile_s, tile_t;
    int8_t piece_flash[8] = {}, shadow_flash[8] = {};
    const Texture* of(Source source) const;
};

// Bytes of guest memory at an address, in the order the game reads them;
// nothing where they cannot be read.
using GuestBytes = std::function<std::optional<std::string>(uint32_t vram, uint32_t count)>;

Textures read_textures(const GuestBytes& bytes);
Textures read_textures(const GuestMemoryReader& m);

// The textures as the cartridge holds them: in the boot copy of its code
// area, and the well's picture where a new game loads it from.
Textures cartridge_textures(const cartridge::Cartridge& rom);

// Where textures read from the memory differ from the cartridge's, the
// first difference of each texture in words; empty where they agree. Both
// sides of a comparison are drawn with what the memory holds, so a fault
// that spoils it there would pass unseen.
std::string texture_differences(const Textures& memory, const Textures& cartridge);

// Fails, naming the moment, where the textures a moment's pictures are drawn
// with differ from those of the cartridge the build generates.
void expect_the_cartridges_textures(const std::string& moment, const Textures& memory);

// One rectangle of the pieces, as the game writes it into the frame's
// display list: [left, right) x [top, bottom) of the game's screen, texels
// from the tile origin of cell picture `tile` (none for 0) moved by
// (s, t) and, for a special piece or its shadow, by the flash rows of
// flash frame `flash_frame`; `step` 1/1024 texels a pixel both ways. The
// well's picture is scaled by its brightness `level`; a landing shadow lets
// 64/255 of its texel over what lies beneath. `part`, `column` and `row`
// say what it shows, for a failure's message.
struct Rect {
    enum class Blend : uint8_t { opaque, shadow };
    enum class Part : uint8_t { well, stack, shadow, piece, next_piece };
    enum class Flash : uint8_t { none, piece, shadow };
    Source source = Source::cells;
    Blend blend = Blend::opaque;
    Part part = Part::well;
    Flash flash = Flash::none;
    uint8_t flash_frame = 0;
    uint8_t level = 255, tile = 0;
    int8_t column = 0, row = 0;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t s = 0, t = 0;
    uint16_t step = 1024;
    bool operator==(const Rect&) const = default;
};

// What a player's side draws of the pieces in a frame, as its player
// record says (see side_picture).
struct Side {
    uint32_t player = 0, side = 0;
    bool well_drawn = false, field_drawn = false, flat = false, piece_drawn = false, shadow_drawn = false,
         next_drawn = false;
    int shake = 0;
    float scale = 1.0f, marked_shift = 0.0f;
    uint8_t well_level = 255, clear_stage = 0;
    // The field's 28 rows of 18 cells, the piece's 5x5 shape with its
    // column and row, and the next piece's shape.
    std::string cells, shape, next_shape;
    int column = 0, row = 0;
    // A special piece flashes with the frame counter.
    bool special = false;
    uint16_t frame = 0;
};

// A part of the pieces' picture compared with a shot: a rectangle of the
// game's screen named for what it holds ("the left well", "player 1's next
// box"). A next box compares the next piece's cells alone, a well all but
// them (a side's next piece reaches into its well's upper rows).
struct Box {
    std::string name;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool next_piece = false;
    bool operator==(const Box&) const = default;
};

// What a frame draws in one place of the screen, in the order the game
// draws it, and what it draws in front of it: areas whose picture is not
// traced, and effect sprites traced through their tiles.
struct Picture {
    std::vector<Rect> rects;
    std::vector<Box> boxes;
    std::vector<IgnoredArea> covered;
    std::vector<pieces::SpriteInFront> sprites;
    bool operator==(const Picture&) const = default;
};

// A side's well (the picture behind its stack, its settled cells, its
// landing shadow and its piece) and its player's next box, which the next
// piece's cells, drawn last, reach into from above.
Picture side_picture(const Side& side);

// The centre panel's next piece: its shape's cells from (x, y).
Picture centre_picture(const std::string& shape, int x, int y);

// The pictures of a match frame as its memory holds it, with what is drawn
// in front of them; none while the match is paused.
std::vector<Picture> pictures_of_the_match(const GuestMemoryReader& m);

// The colour a shot should show at a pixel, where the picture is sure of
// it: `known` false where no rectangle is drawn, and within `margin_pixels`
// screen pixels of where a texel, a rectangle or what lies beneath changes,
// since the screen's sampling may put those edges a pixel either way.
// `rect` is the rectangle on top there (-1 for none), (s, t) its texel.
struct ExpectedPixel {
    bool known = false;
    uint8_t rgb[3] = {};
    int16_t rect = -1, s = 0, t = 0;
};

inline constexpr double margin_pixels = 1.0;

// The expected pixels of an area of the game's screen at `scale` screen
// pixels a game pixel, row after row.
std::vector<ExpectedPixel> expected_pixels(const std::vector<Rect>& rects, const Textures& textures, const Box& area,
                                           int scale);

// A box of a picture compared with a shot: the screen pixels compared, those
// that differ past the tolerance and the first of them in words; unless the
// whole box is asked for, the comparison stops at the first that differs
// (without words). A whole check's words name what the picture draws at
// the first pixel that differs inside a part drawn over the well's picture
// (a cell of the stack, the piece, its shadow, the next piece), else at the
// first; `parts` names every part that holds a pixel that differs.
struct BoxCheck {
    size_t differing = 0;
    int largest_difference = 0;
    std::string first, parts;
    std::vector<uint32_t> pixels, differing_pixels;
};

BoxCheck check_box(const Screenshot& shot, const Picture& picture, const Box& box, const Textures& textures,
                   bool whole = true);

// The pictures of the pieces that one frame a shot may show gives: those
// of the memory's looks around it.
struct FramePictures {
    uint16_t frame = 0;
    std::vector<Picture> pictures;
};

// The least a moment must compare of a box: floor_shots shots that each
// compare at least pixels_a_shot(box) pixels of the game's screen in it (a
// screen pixel is 1 / scale² of one). A shot that compares less does not
// count: a box seen through a gap between what is drawn in front of it, or
// a picture that knows little of it, tells nothing. A moment that may end
// early and did has one shot of each box.
size_t pixels_a_shot(const Box& box);
inline constexpr size_t floor_shots = 4, floor_shots_of_a_moment_ended_early = 1;
// Of a well's 80x144 game pixels, which a match's shots compare about 2,000
// to 4,000 of, less where a stack's cells (whose edges are not compared) and
// a character in front fill it; of a next piece's cells, about a cell's
// face of the 36 pixels a shot compares, the faces of their 5x5 pixels
// without the edges that the screen's sampling may move.
inline constexpr size_t well_pixels_a_shot = 500, next_piece_pixels_a_shot = 10;

// Shots at which the frames a shot may show give a box different pictures
// that a moment needs before it can tell whether the box is drawn behind
// the frame handed last to the window.
inline constexpr size_t changes_to_tell = 4;
// Shots of a change of each well that a moment stops the program for,
// besides those its other shots happen to take.
inline constexpr size_t changes_wanted = 3 * changes_to_tell;

// The judged shots of a moment: every box of the pieces compared in each
// shot with the pictures of the frames the shot may show, the frame handed
// last to the window first; a box passes a shot when one of them explains
// it. Where those frames give a box different pictures (the shot is of a
// change), a shot explained only by an older frame's picture is counted; a
// box that more than half of the shots of a change (and at least
// changes_to_tell) show only as an older frame drew it is drawn behind its
// frame, and fails. A frame's pictures are those of the looks one frame
// either side of it, since a look cannot tell where in a frame it fell, so
// a picture drawn a frame late is among the frame's own: the count tells a
// box drawn two frames behind or more, and one drawn a frame late is left
// to the drawing's own tests. Each box must be compared to its floor.
class ShotChecks {
public:
    // later holds the pictures of the frames after the one handed last, as
    // the memory gave them: a display list draws the pieces' textures from
    // memory as it runs, and on a loaded machine it can run frames after it
    // was built. A box that none of the frames the shot may show explains but
    // a later frame does is dropped as late and counted; one that nothing
    // explains fails.
    void judge(const std::string& moment, const Screenshot& shot, const std::vector<FramePictures>& frames,
               const Textures& textures, const std::vector<FramePictures>& later = {});
    void expect_checked(const std::string& moment, bool ended_early = false) const;
    // Every screen pixel some shot compared.
    const std::vector<bool>& compared() const { return compared_; }
    // The frame handed last of the last shot judged.
    std::optional<uint16_t> last_frame() const { return last_frame_; }
    // The shots of a change of the well that has had the fewest.
    size_t fewest_changes_of_a_well() const;
    // Whether a box lacks its floor of shots and may yet reach it: one that
    // a few times its floor of shots left below stays below.
    bool below_floor() const;

private:
    struct Tally {
        std::string box;
        bool next_piece = false;
        size_t pixels_floor = 0;
        size_t shots = 0, checked = 0, faulty = 0, compared = 0, changes = 0, older = 0, late = 0;
        int largest_difference = 0;
    };
    Tally& tally(const Box& box);
    std::vector<Tally> tallies_;
    std::vector<bool> compared_;
    std::optional<uint16_t> last_frame_;
};

} // namespace zbc::test::whole_game::well_pictures
