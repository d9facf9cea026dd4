// The pieces' pictures drawn from a side's record, and shots compared with
// them: each cell, the piece, its shadow and the next pieces where the game
// draws them, with the texels of the textures given.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "cartridge.h"
#include "whole_game/fixtures.h"
#include "whole_game/match_sprites.h"
#include "whole_game/test_pictures.h"
#include "whole_game/well_pictures.h"

namespace zbc::test::whole_game {
namespace {

using well_pictures::Rect;
using well_pictures::Side;
using well_pictures::Source;

// A colour of its own for each index below 64, opaque: five bits of red
// from the index, green from its sixth bit, blue falling.
uint16_t test_colour(uint32_t i) {
    const uint32_t r = i & 31, g = (i >> 5) * 16 + 3, b = 31 - (i & 31);
    return uint16_t(r << 11 | g << 6 | b << 1 | 1);
}

// An 8-bit texture 32 texels wide whose 8x8 tile of picture k (k = 1..15,
// at (8 (k mod 4), 8 (k / 4))) is face colour 3k + 1 with a 2x2 mark of
// colour 3k + 2 in its upper left corner, so that a tile drawn from
// another picture, mirrored or moved two texels shows; its TLUT takes the
// test colours from `first` on.
well_pictures::Texture tiled_texture(int height, uint32_t first) {
    well_pictures::Texture texture{32, height, std::vector<uint8_t>(size_t(32 * height), 0), {}};
    for (int k = 1; k < 16 && 8 * (k / 4) < height; k++) {
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                texture.indices[size_t(32 * (8 * (k / 4) + y) + 8 * (k % 4) + x)] =
                    uint8_t(3 * k + (x < 2 && y < 2 ? 2 : 1));
            }
        }
    }
    for (uint32_t i = 0; i < 256; i++) {
        texture.colours.push_back(test_colour((first + i) % 64));
    }
    return texture;
}

// The textures of the tests: the cells' and the piece's of their own
// colours, the complete rows' as the cells' in other colours again, the
// well's picture dark with light lines between its cells (texel columns
// 4 + 8k, rows 8k), and flash rows that move the special pieces 16 texels
// down in the second half of the cycle, their shadows in the first.
well_pictures::Textures test_textures() {
    well_pictures::Textures textures;
    textures.cells = tiled_texture(64, 0);
    textures.piece = tiled_texture(48, 7);
    for (uint32_t step = 0; step < 3; step++) {
        textures.marked[step] = tiled_texture(32, 11 + 5 * step);
    }
    textures.well = {32, 32, {}, {}};
    for (int t = 0; t < 32; t++) {
        for (int s = 0; s < 32; s++) {
            textures.well.colours.push_back(s % 8 == 4 || t % 8 == 0 ? uint16_t(0x73BF) : uint16_t(0x2153));
        }
    }
    for (int k = 1; k <= 31; k++) {
        textures.tile_s.push_back(8 * (k % 4));
        textures.tile_t.push_back(8 * (k / 4));
    }
    for (int f = 0; f < 8; f++) {
        textures.piece_flash[f] = int8_t(f < 4 ? 0 : 16);
        textures.shadow_flash[f] = int8_t(f < 4 ? 16 : 0);
    }
    return textures;
}

// A 5x5 shape with the given cells (row, column, picture).
std::string shape_of(std::initializer_list<std::array<int, 3>> cells) {
    std::string shape(25, '\0');
    for (const auto& [i, j, value] : cells) {
        shape[size_t(5 * i + j)] = char(value);
    }
    return shape;
}

// An empty field: walls round the ten playable columns of rows 0..23, a
// floor of rows 24..27.
std::string empty_field() {
    std::string cells(28 * 18, char(0x80));
    for (int r = 0; r < 24; r++) {
        std::fill_n(cells.begin() + 18 * r + 4, 10, '\0');
    }
    return cells;
}

void put_cell(std::string& cells, int visible_row, int column, uint8_t value) {
    cells[size_t(18 * (visible_row + 6) + 4 + column)] = char(value);
}

// Player 2 on the right side, shaken 2 pixels down, its well lit at 200:
// a stack of three cells on its floor (pictures 3, 5 and 6 in columns 0, 1
// and 9), an L of picture 2 falling at column 4, row 3 (its cells at grid
// rows 1..3), and a next piece of picture 7 across grid row 2.
Side test_side() {
    Side side;
    side.player = 1;
    side.side = 1;
    side.well_drawn = side.field_drawn = side.piece_drawn = side.shadow_drawn = side.next_drawn = true;
    side.shake = 2;
    side.well_level = 200;
    side.cells = empty_field();
    put_cell(side.cells, 17, 0, 3);
    put_cell(side.cells, 17, 1, 5);
    put_cell(side.cells, 17, 9, 6);
    side.shape = shape_of({{1, 2, 2}, {2, 2, 2}, {3, 2, 2}, {3, 3, 2}});
    side.column = 4;
    side.row = 3;
    side.next_shape = shape_of({{2, 1, 7}, {2, 2, 7}, {2, 3, 7}});
    return side;
}

std::vector<int> place(const Rect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

std::vector<const Rect*> rects_of(const well_pictures::Picture& picture, Rect::Part part) {
    std::vector<const Rect*> found;
    for (const Rect& rect : picture.rects) {
        if (rect.part == part) {
            found.push_back(&rect);
        }
    }
    return found;
}

// A side's picture as the game draws it: the well's picture over the field
// (72 down to 216, moved by the shake), each settled cell 8x8 from the
// floor up, the shadow where the piece would land (a row above where it
// first meets the stack or the floor), the piece 56 + 8 v down for its
// shape's row 0, and the next piece's cells 5x5 from (206, 51) on the
// right, all in that order.
TEST(WholeGameFixture, ASidesPiecesAreDrawnWhereItsRecordPutsThem) {
    const well_pictures::Picture picture = well_pictures::side_picture(test_side());
    ASSERT_EQ(picture.rects.size(), 1u + 3 + 4 + 4 + 3);
    EXPECT_EQ(place(picture.rects[0]), std::vector<int>({206, 74, 286, 218}));
    EXPECT_EQ(picture.rects[0].part, Rect::Part::well);
    EXPECT_EQ(picture.rects[0].level, 200);
    EXPECT_EQ(picture.rects[0].s, 4);
    const std::vector<const Rect*> stack = rects_of(picture, Rect::Part::stack);
    ASSERT_EQ(stack.size(), 3u);
    EXPECT_EQ(place(*stack[1]), std::vector<int>({214, 210, 222, 218}));
    EXPECT_EQ(stack[1]->tile, 5);
    EXPECT_EQ(place(*stack[2]), std::vector<int>({278, 210, 286, 218}));
    // The L's foot (grid row 3) rests on the floor, on visible row 17: the
    // shadow stands at row 16, its first cell (grid row 1) 56 + 8 * 17 down.
    const std::vector<const Rect*> shadow = rects_of(picture, Rect::Part::shadow);
    ASSERT_EQ(shadow.size(), 4u);
    EXPECT_EQ(place(*shadow[0]), std::vector<int>({238, 192, 246, 200}));
    EXPECT_EQ(place(*shadow[3]), std::vector<int>({246, 208, 254, 216}));
    EXPECT_EQ(shadow[0]->blend, Rect::Blend::shadow);
    const std::vector<const Rect*> piece = rects_of(picture, Rect::Part::piece);
    ASSERT_EQ(piece.size(), 4u);
    EXPECT_EQ(place(*piece[0]), std::vector<int>({238, 88, 246, 96}));
    EXPECT_EQ(place(*piece[3]), std::vector<int>({246, 104, 254, 112}));
    EXPECT_LT(shadow[0], piece[0]) << "the shadow is drawn before the piece";
    const std::vector<const Rect*> next = rects_of(picture, Rect::Part::next_piece);
    ASSERT_EQ(next.size(), 3u);
    EXPECT_EQ(place(*next[0]), std::vector<int>({211, 63, 216, 68}));
    EXPECT_EQ(next[0]->step, 0x0666);
    EXPECT_EQ(next[0]->tile, 7);
    ASSERT_EQ(picture.boxes.size(), 2u);
    EXPECT_EQ(picture.boxes[0], well_pictures::Box({"the right well", 206, 74, 286, 218, false}));
    EXPECT_EQ(picture.boxes[1], well_pictures::Box({"player 2's next box", 206, 53, 231, 78, true}));
}

// What the record's flags and the cells' bits change in the picture.
TEST(WholeGameFixture, ASidesPictureFollowsItsFlagsAndItsCells) {
    struct Case {
        const char* name;
        std::function<void(Side&)> change;
        std::function<void(const well_pictures::Picture&)> expect;
    };
    const auto count = [](const well_pictures::Picture& picture, Rect::Part part) {
        return rects_of(picture, part).size();
    };
    for (const Case& each : std::initializer_list<Case>{
             {"a stack shrunk to half its height by the field's scale",
              [](Side& side) { side.scale = 0.5f; },
              [](const well_pictures::Picture& picture) {
                  // Row 17 from 216 + 2 - 0 * 0.5 up 4 pixels; the well's
                  // picture keeps its place.
                  EXPECT_EQ(place(*rects_of(picture, Rect::Part::stack)[0]), std::vector<int>({206, 214, 214, 218}));
                  EXPECT_EQ(place(picture.rects[0]), std::vector<int>({206, 74, 286, 218}));
              }},
             {"a complete row in its clear's second step, one cell being removed, one marked without a picture",
              [](Side& side) {
                  for (int c = 0; c < 10; c++) {
                      put_cell(side.cells, 16, c, uint8_t(0x80 | (c + 1)));
                  }
                  put_cell(side.cells, 16, 3, 0xC4);
                  put_cell(side.cells, 16, 4, 0x80);
                  put_cell(side.cells, 15, 2, 0x89);
                  side.clear_stage = 6;
              },
              [&](const well_pictures::Picture& picture) {
                  const std::vector<const Rect*> stack = rects_of(picture, Rect::Part::stack);
                  ASSERT_EQ(stack.size(), 3u + 8 + 1);
                  EXPECT_EQ(stack[3]->source, Source::marked_1);
                  EXPECT_EQ(stack[3]->tile, 1);
                  // A marked cell in a row whose first cell is not marked
                  // takes the cells' texture.
                  EXPECT_EQ(stack[11]->source, Source::cells);
                  EXPECT_EQ(stack[11]->tile, 9);
              }},
             {"the field drawn flat: white fill rectangles with their far edges, a complete row shifted",
              [](Side& side) {
                  side.flat = true;
                  side.well_drawn = false;
                  side.marked_shift = 13.5f;
                  for (int c = 0; c < 10; c++) {
                      put_cell(side.cells, 16, c, 0x81);
                  }
              },
              [&](const well_pictures::Picture& picture) {
                  EXPECT_EQ(count(picture, Rect::Part::well), 0u);
                  const std::vector<const Rect*> stack = rects_of(picture, Rect::Part::stack);
                  // Shifted by 13, column 9 lies past the field's edge.
                  ASSERT_EQ(stack.size(), 3u + 9);
                  EXPECT_EQ(stack[0]->source, Source::white);
                  EXPECT_EQ(place(*stack[0]), std::vector<int>({206, 208, 215, 217}));
                  EXPECT_EQ(place(*stack[3]), std::vector<int>({219, 200, 228, 209}));
              }},
             {"a piece with its upper rows above the field, a special one flashing",
              [](Side& side) {
                  side.row = -2;
                  side.special = true;
                  side.frame = 0x1D;
              },
              [&](const well_pictures::Picture& picture) {
                  const std::vector<const Rect*> piece = rects_of(picture, Rect::Part::piece);
                  ASSERT_EQ(piece.size(), 3u) << "grid row 1 of a piece at row -2 lies above the field";
                  EXPECT_EQ(place(*piece[0]), std::vector<int>({238, 56, 246, 64}));
                  EXPECT_EQ(piece[0]->flash, Rect::Flash::piece);
                  EXPECT_EQ(piece[0]->flash_frame, 7);
                  EXPECT_EQ(rects_of(picture, Rect::Part::shadow)[0]->flash, Rect::Flash::shadow);
              }},
             {"a shadow resting on the stack",
              [](Side& side) { put_cell(side.cells, 10, 4, 4); },
              [&](const well_pictures::Picture& picture) {
                  // The L's shaft (the field's column 4) meets row 10 with
                  // its lowest cell at row 9: the shadow stands at row 8.
                  EXPECT_EQ(place(*rects_of(picture, Rect::Part::shadow)[0]), std::vector<int>({238, 128, 246, 136}));
              }},
             {"no shadow", [](Side& side) { side.shadow_drawn = false; },
              [&](const well_pictures::Picture& picture) { EXPECT_EQ(count(picture, Rect::Part::shadow), 0u); }},
             {"no piece", [](Side& side) { side.piece_drawn = false; },
              [&](const well_pictures::Picture& picture) {
                  EXPECT_EQ(count(picture, Rect::Part::piece) + count(picture, Rect::Part::shadow), 0u);
              }},
             {"no field, the well's picture alone",
              [](Side& side) { side.field_drawn = false; },
              [&](const well_pictures::Picture& picture) {
                  EXPECT_EQ(picture.rects.size(), 1u + 3) << "the next box is still drawn by its own flag";
              }},
             {"no next piece", [](Side& side) { side.next_drawn = false; },
              [&](const well_pictures::Picture& picture) {
                  EXPECT_EQ(count(picture, Rect::Part::next_piece), 0u);
                  ASSERT_EQ(picture.boxes.size(), 1u);
                  EXPECT_EQ(picture.boxes[0].name, "the right well");
              }},
             {"nothing of the well drawn",
              [](Side& side) { side.well_drawn = side.field_drawn = false; },
              [&](const well_pictures::Picture& picture) {
                  ASSERT_EQ(picture.boxes.size(), 1u);
                  EXPECT_EQ(picture.boxes[0].name, "player 2's next box");
              }},
             {"the left side's player 1",
              [](Side& side) {
                  side.side = 0;
                  side.player = 0;
              },
              [&](const well_pictures::Picture& picture) {
                  EXPECT_EQ(place(picture.rects[0]), std::vector<int>({34, 74, 114, 218}));
                  EXPECT_EQ(picture.boxes[1], well_pictures::Box({"player 1's next box", 89, 53, 114, 78, true}));
              }},
         }) {
        SCOPED_TRACE(each.name);
        Side side = test_side();
        each.change(side);
        each.expect(well_pictures::side_picture(side));
    }
}

// The centre panel's next piece: its cells 5x5 from the panel's place, its
// box around them.
TEST(WholeGameFixture, TheCentrePanelsNextPieceIsDrawnAtItsPlace) {
    const well_pictures::Picture picture =
        well_pictures::centre_picture(shape_of({{1, 2, 4}, {2, 2, 4}, {3, 2, 4}, {2, 1, 4}}), 146, 74);
    ASSERT_EQ(picture.rects.size(), 4u);
    EXPECT_EQ(place(picture.rects[0]), std::vector<int>({156, 79, 161, 84}));
    ASSERT_EQ(picture.boxes.size(), 1u);
    EXPECT_EQ(picture.boxes[0], well_pictures::Box({"the centre panel's next box", 151, 79, 161, 94, true}));
    EXPECT_TRUE(well_pictures::centre_picture("", 146, 74).boxes.empty());
}

// Draws rectangles into a shot as the screen shows them: each screen pixel
// takes the texel under its middle; the well's picture is dimmed by its
// level, a shadow lets 64/255 of its texel over what lies beneath.
void paint_rects(Screenshot& shot, const std::vector<Rect>& rects, const well_pictures::Textures& textures) {
    constexpr int scale = 3;
    for (const Rect& rect : rects) {
        const well_pictures::Texture* texture = textures.of(rect.source);
        const int s0 = (rect.tile != 0 ? textures.tile_s[rect.tile - 1u] : 0) + rect.s;
        int t0 = (rect.tile != 0 ? textures.tile_t[rect.tile - 1u] : 0) + rect.t;
        if (rect.flash != Rect::Flash::none) {
            t0 += (rect.flash == Rect::Flash::piece ? textures.piece_flash : textures.shadow_flash)[rect.flash_frame];
        }
        for (int y = scale * rect.top; y < scale * rect.bottom; y++) {
            for (int x = scale * rect.left; x < scale * rect.right; x++) {
                const double along = ((x + 0.5) / scale - rect.left) * rect.step / 1024.0;
                const double down = ((y + 0.5) / scale - rect.top) * rect.step / 1024.0;
                const uint16_t colour =
                    texture == nullptr ? 0xFFFF : texture->colour(s0 + int(along), t0 + int(down));
                uint8_t* p = &shot.rgb[(size_t(y) * shot.width + x) * 3];
                for (int c = 0; c < 3; c++) {
                    const double texel = widened(colour, 11 - 5 * c) * rect.level / 255.0;
                    p[c] = uint8_t(std::lround(rect.blend == Rect::Blend::shadow ? texel * 64 / 255 + p[c] * 191.0 / 255
                                                                                 : texel));
                }
            }
        }
    }
}

Screenshot blank_shot() { return Screenshot{960, 720, std::vector<uint8_t>(960 * 720 * 3, 0x30)}; }

// A shot of a side's pieces is compared with the picture its record gives,
// in the well and in the next box: a cell drawn with another picture's
// tile, the piece a row off, the shadow missing or the other player's next
// piece differ, as does a colour past the tolerance; what an area in front
// covers is not compared.
TEST(WholeGameFixture, AShotOfTheWellsIsComparedWithThePictureTheRecordGives) {
    const well_pictures::Textures textures = test_textures();
    const well_pictures::Picture judged = well_pictures::side_picture(test_side());
    const auto changed = [&](const std::function<void(well_pictures::Picture&)>& change) {
        well_pictures::Picture picture = judged;
        change(picture);
        return picture;
    };
    const auto each_part = [](Rect::Part part, const std::function<void(Rect&)>& change) {
        return [part, change](well_pictures::Picture& picture) {
            for (Rect& rect : picture.rects) {
                if (rect.part == part) {
                    change(rect);
                }
            }
        };
    };
    Side other_player = test_side();
    other_player.next_shape = shape_of({{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}});
    const well_pictures::Picture other_next = well_pictures::side_picture(other_player);
    struct Case {
        const char* name;
        well_pictures::Picture drawn;
        int off;
        bool well_differs, next_differs;
    };
    for (const Case& each : {
             Case{"as the record gives it", judged, 0, false, false},
             Case{"a colour within the tolerance", judged, pixel_tolerance, false, false},
             Case{"a colour past the tolerance", judged, pixel_tolerance + 1, true, true},
             Case{"a cell with another picture's tile", changed([](well_pictures::Picture& picture) {
                      const_cast<Rect*>(rects_of(picture, Rect::Part::stack)[1])->tile = 4;
                  }),
                  0, true, false},
             Case{"the piece a row lower", changed(each_part(Rect::Part::piece, [](Rect& rect) {
                      rect.top = int16_t(rect.top + 8);
                      rect.bottom = int16_t(rect.bottom + 8);
                  })),
                  0, true, false},
             Case{"the shadow missing", changed([](well_pictures::Picture& picture) {
                      std::erase_if(picture.rects, [](const Rect& rect) { return rect.part == Rect::Part::shadow; });
                  }),
                  0, true, false},
             Case{"the shadow opaque", changed(each_part(Rect::Part::shadow, [](Rect& rect) {
                      rect.blend = Rect::Blend::opaque;
                  })),
                  0, true, false},
             Case{"the well's picture at full brightness",
                  changed([](well_pictures::Picture& picture) { picture.rects[0].level = 255; }), 0, true, false},
             Case{"the other player's next piece", other_next, 0, false, true},
             Case{"the next piece's tiles two texels over", changed(each_part(Rect::Part::next_piece, [](Rect& rect) {
                      rect.s = 2;
                  })),
                  0, false, true},
         }) {
        SCOPED_TRACE(each.name);
        Screenshot shot = blank_shot();
        paint_rects(shot, each.drawn.rects, textures);
        for (size_t p = 0; p < shot.rgb.size(); p += 3) {
            shot.rgb[p] = uint8_t(std::min(255, shot.rgb[p] + each.off));
        }
        const well_pictures::BoxCheck well = well_pictures::check_box(shot, judged, judged.boxes[0], textures);
        const well_pictures::BoxCheck next = well_pictures::check_box(shot, judged, judged.boxes[1], textures);
        EXPECT_GT(well.pixels.size(), 30000u);
        EXPECT_GT(next.pixels.size(), 40u);
        EXPECT_EQ(well.differing > 0, each.well_differs) << well.first;
        EXPECT_EQ(next.differing > 0, each.next_differs) << next.first;
    }

    // A cell drawn with another picture's tile under an area drawn in
    // front (a character's box) is not compared; beside it, it is.
    Screenshot shot = blank_shot();
    well_pictures::Picture wrong = judged;
    const_cast<Rect*>(rects_of(wrong, Rect::Part::stack)[1])->tile = 4;
    paint_rects(shot, wrong.rects, textures);
    well_pictures::Picture behind = judged;
    behind.covered = {{"the right side's character", 212, 200, 224, 230}};
    EXPECT_EQ(well_pictures::check_box(shot, behind, judged.boxes[0], textures).differing, 0u);
    behind.covered = {{"the right side's character", 224, 200, 230, 230}};
    EXPECT_GT(well_pictures::check_box(shot, behind, judged.boxes[0], textures).differing, 0u);

    // Of a texture the memory gave only in part nothing is compared:
    // without all of the piece's, a shot without the shadow passes.
    Screenshot no_shadow = blank_shot();
    well_pictures::Picture without = judged;
    std::erase_if(without.rects, [](const Rect& rect) { return rect.part == Rect::Part::shadow; });
    paint_rects(no_shadow, without.rects, textures);
    well_pictures::Textures cut = textures;
    cut.piece.indices.resize(32 * 40);
    EXPECT_EQ(well_pictures::check_box(no_shadow, judged, judged.boxes[0], cut).differing, 0u);
    EXPECT_GT(well_pictures::check_box(no_shadow, judged, judged.boxes[0], textures).differing, 0u);
}

// A box passes a shot when one of the pictures of the frames the shot may
// show explains it; else the failure names the box and the shot's frame,
// and the moment's tally counts it. A box that some shot showed but no shot
// could compare fails the tally too.
TEST(WholeGameFixture, APiecesBoxThatNoPictureExplainsFailsByName) {
    const well_pictures::Textures textures = test_textures();
    const well_pictures::Picture judged = well_pictures::side_picture(test_side());
    Side other_player = test_side();
    other_player.next_shape = shape_of({{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}});
    const well_pictures::Picture other_next = well_pictures::side_picture(other_player);
    Screenshot shot = blank_shot();
    paint_rects(shot, other_next.rects, textures);

    well_pictures::ShotChecks explained;
    explained.judge("moment", shot, {{123, {judged, other_next}}}, textures);
    for (uint16_t frame = 124; frame < 127; frame++) {
        explained.judge("moment", shot, {{frame, {other_next}}}, textures);
    }
    explained.expect_checked("moment");
    EXPECT_GT(std::count(explained.compared().begin(), explained.compared().end(), true), 30000);

    well_pictures::ShotChecks checks;
    well_pictures::Picture next_alone = judged;
    next_alone.boxes.erase(next_alone.boxes.begin());
    EXPECT_NONFATAL_FAILURE(checks.judge("moment", shot, {{123, {next_alone}}}, textures),
                            "the moment: player 2's next box in the shot of frame 123 (moment_player_2_s_next_box.png, "
                            "and what the nearest picture expects in expected_moment_player_2_s_next_box.png) matches "
                            "none of the 1 pictures of the frames it may show; the nearest, of frame 123: screen pixel "
                            "(634, 190) is (41, 24, 214) where the next piece's cell in row 2, column 1 of its shape "
                            "(picture 7, texel (24, 8)) gives (189, 24, 66)");
    EXPECT_NONFATAL_FAILURE(checks.expect_checked("moment"),
                            "the moment: player 2's next box matched none of the pictures of the frames it may show in "
                            "1 of 1 shots");

    well_pictures::ShotChecks unseen;
    well_pictures::Picture covered = judged;
    covered.covered = {{"a popup", 200, 50, 240, 80}};
    unseen.judge("moment", shot, {{123, {covered}}}, textures);
    EXPECT_NONFATAL_FAILURE(unseen.expect_checked("moment", true),
                            "the moment: player 2's next box was compared in 0 of the 1 shots that show it with 10 game "
                            "pixels or more, below its floor of 1 such shots of a moment that ended early");
}

// The pieces' textures are read from memory as a display list runs, which on
// a loaded machine can be frames after it was built: a box that only a frame
// after the one handed last explains is dropped as late, one that nothing
// explains fails, and a box that mostly shows a later frame's picture fails.
TEST(WholeGameFixture, APiecesBoxThatOnlyALaterFrameExplainsIsDroppedAsLate) {
    const well_pictures::Textures textures = test_textures();
    well_pictures::Picture shown = well_pictures::side_picture(test_side());
    shown.boxes.resize(1);
    // The falling piece a column further on.
    Side moved_on = test_side();
    moved_on.shape = shape_of({{1, 3, 2}, {2, 3, 2}, {3, 3, 2}, {3, 4, 2}});
    well_pictures::Picture newer = well_pictures::side_picture(moved_on);
    newer.boxes.resize(1);
    Screenshot on_time = blank_shot();
    paint_rects(on_time, shown.rects, textures);
    Screenshot late = blank_shot();
    paint_rects(late, newer.rects, textures);
    ASSERT_NE(on_time.rgb, late.rgb);

    struct Case {
        const char* name;
        int on_time_shots;
        int late_shots;
        bool later_given;
        const char* failure;
    };
    for (const Case& each : std::initializer_list<Case>{
             {"one late shot of five", 4, 1, true, nullptr},
             {"as many late shots as on time", 4, 4, true, nullptr},
             {"more late shots than on time", 4, 5, true,
              "the moment: the right well showed only a later frame's picture in 5 of 9 shots"},
             {"a shot that no frame explains", 4, 1, false,
              "the moment: the right well matched none of the pictures of the frames it may show in 1 of 5 shots"},
         }) {
        SCOPED_TRACE(each.name);
        well_pictures::ShotChecks checks;
        uint16_t frame = 200;
        for (int n = 0; n < each.on_time_shots; n++, frame++) {
            checks.judge("moment", on_time, {{frame, {shown}}}, textures, {{uint16_t(frame + 3), {newer}}});
        }
        for (int n = 0; n < each.late_shots; n++, frame++) {
            const std::vector<well_pictures::FramePictures> later =
                each.later_given ? std::vector<well_pictures::FramePictures>{{uint16_t(frame + 3), {newer}}}
                                 : std::vector<well_pictures::FramePictures>{};
            if (each.later_given) {
                checks.judge("moment", late, {{frame, {shown}}}, textures, later);
            } else {
                EXPECT_NONFATAL_FAILURE(checks.judge("moment", late, {{frame, {shown}}}, textures, later),
                                        "matches none of the 1 pictures of the frames it may show");
            }
        }
        if (each.failure == nullptr) {
            checks.expect_checked("moment");
        } else {
            EXPECT_NONFATAL_FAILURE(checks.expect_checked("moment"), each.failure);
        }
    }
}

// A box counts as compared in a shot that compares it to its floor of
// pixels, and a moment must compare it so in a floor of shots (one where it
// ended early): too few shots, or shots of a well that a character in front
// leaves a strip of, fail by name.
TEST(WholeGameFixture, APiecesBoxComparedBelowItsFloorFailsSayingSo) {
    const well_pictures::Textures textures = test_textures();
    well_pictures::Picture judged = well_pictures::side_picture(test_side());
    judged.boxes.resize(1);
    Screenshot shot = blank_shot();
    paint_rects(shot, judged.rects, textures);
    // All of the well but a strip 3 pixels wide.
    well_pictures::Picture strip = judged;
    strip.covered = {{"the right side's character", 209, 0, 320, 240}};
    struct Case {
        const char* name;
        std::vector<well_pictures::Picture> shots;
        bool ended_early;
        const char* failure;
    };
    for (const Case& each : std::initializer_list<Case>{
             {"four shots of the whole well", {judged, judged, judged, judged}, false, nullptr},
             {"one shot of a moment that ended early", {judged}, true, nullptr},
             {"three shots", {judged, judged, judged}, false,
              "the moment: the right well was compared in 3 of the 3 shots that show it with 500 game pixels or more, "
              "below its floor of 4 such shots"},
             {"four shots, one of them of a strip", {judged, judged, strip, judged}, false,
              "the moment: the right well was compared in 3 of the 4 shots that show it with 500 game pixels or more, "
              "below its floor of 4 such shots"},
             {"a strip in the one shot of a moment that ended early", {strip}, true,
              "the moment: the right well was compared in 0 of the 1 shots that show it with 500 game pixels or more, "
              "below its floor of 1 such shots of a moment that ended early"},
         }) {
        SCOPED_TRACE(each.name);
        well_pictures::ShotChecks checks;
        uint16_t frame = 100;
        for (const well_pictures::Picture& picture : each.shots) {
            checks.judge("moment", shot, {{frame++, {picture}}}, textures);
        }
        // A moment that lasts shoots on for the floor.
        EXPECT_EQ(checks.below_floor(), each.shots.size() < 4 || each.failure != nullptr);
        if (each.failure == nullptr) {
            checks.expect_checked("moment", each.ended_early);
        } else {
            EXPECT_NONFATAL_FAILURE(checks.expect_checked("moment", each.ended_early), each.failure);
        }
    }
    // A box that stays below its floor over four times its floor of shots
    // stays so: the moment does not wait for it.
    well_pictures::ShotChecks covered;
    for (uint16_t frame = 0; frame < 16; frame++) {
        covered.judge("moment", shot, {{frame, {strip}}}, textures);
        EXPECT_EQ(covered.below_floor(), frame < 15) << "after " << frame + 1 << " shots";
    }
}

// Where the frames a shot may show give a well different pictures, a shot
// that only the older frame's picture explains is counted: a piece drawn a
// frame late at every change fails, one that the window held back at some
// changes passes, and a moment with too few changes says so.
TEST(WholeGameFixture, APieceDrawnBehindItsFrameAtEveryChangeFails) {
    const well_pictures::Textures textures = test_textures();
    struct Case {
        const char* name;
        int changes;
        int late;
        bool fails;
    };
    for (const Case& each : {
             Case{"drawn on time", 6, 0, false},
             Case{"late at two of six changes", 6, 2, false},
             Case{"late at every change", 6, 6, true},
             Case{"late at the three changes there were", 3, 3, false},
         }) {
        SCOPED_TRACE(each.name);
        well_pictures::ShotChecks checks;
        for (int k = 0; k < each.changes; k++) {
            // The piece falls a row each change.
            Side before = test_side(), after = test_side();
            before.row = k;
            after.row = k + 1;
            well_pictures::Picture old_picture = well_pictures::side_picture(before),
                                   new_picture = well_pictures::side_picture(after);
            old_picture.boxes.resize(1);
            new_picture.boxes.resize(1);
            Screenshot shot = blank_shot();
            paint_rects(shot, (k < each.late ? old_picture : new_picture).rects, textures);
            const uint16_t frame = uint16_t(200 + 10 * k);
            checks.judge("moment", shot, {{frame, {new_picture}}, {uint16_t(frame - 1), {old_picture}}}, textures);
        }
        // Shots between the changes, where both frames give one picture,
        // count for nothing either way.
        for (uint16_t frame = 300; frame < 302; frame++) {
            Side still = test_side();
            still.row = each.changes;
            well_pictures::Picture picture = well_pictures::side_picture(still);
            picture.boxes.resize(1);
            Screenshot shot = blank_shot();
            paint_rects(shot, picture.rects, textures);
            checks.judge("moment", shot, {{frame, {picture}}, {uint16_t(frame - 1), {picture}}}, textures);
        }
        testing::internal::CaptureStdout();
        if (each.fails) {
            EXPECT_NONFATAL_FAILURE(checks.expect_checked("moment"),
                                    "the moment: the right well showed only an older frame's picture in 6 of the 6 "
                                    "shots of a change: it is drawn behind the frame handed last to the window");
        } else {
            checks.expect_checked("moment");
        }
        const std::string line = testing::internal::GetCapturedStdout();
        EXPECT_NE(line.find(std::to_string(each.changes) + " shots of a change, " + std::to_string(each.late) +
                            " of them explained only by an older frame"),
                  std::string::npos)
            << line;
        EXPECT_EQ(line.find("too few changes to tell") != std::string::npos, each.changes < 4) << line;
    }
}

// A failure names what lies at the pixel it describes in the picture
// nearest the shot, inside what moved: a settled cell one pixel right where
// the frame handed last has the piece a row lower, a shadow a row up.
TEST(WholeGameFixture, APiecesFailureNamesThePartThatDiffers) {
    const well_pictures::Textures textures = test_textures();
    const well_pictures::Picture judged = well_pictures::side_picture(test_side());
    Side fallen = test_side();
    fallen.row = 4;
    const well_pictures::Picture later = well_pictures::side_picture(fallen);
    const auto moved = [&](Rect::Part part, int index, int right, int down) {
        well_pictures::Picture picture = judged;
        int found = 0;
        for (Rect& rect : picture.rects) {
            if (rect.part == part && (index < 0 || found++ == index)) {
                rect.left = int16_t(rect.left + right);
                rect.right = int16_t(rect.right + right);
                rect.top = int16_t(rect.top + down);
                rect.bottom = int16_t(rect.bottom + down);
            }
        }
        return picture;
    };
    struct Case {
        const char* name;
        well_pictures::Picture drawn;
        const char* named;
        const char* part;
    };
    for (const Case& each : {
             Case{"a settled cell a pixel right", moved(Rect::Part::stack, 1, 1, 0),
                  "where the stack's cell in column 1 of row 17 (picture 5", "the stack's cell in column 1 of row 17 ("},
             Case{"the shadow a row up", moved(Rect::Part::shadow, -1, 0, -8),
                  "where the landing shadow's cell in row 3, column 2 of its shape",
                  "the landing shadow's cell in row 3, column 2 of its shape ("},
         }) {
        SCOPED_TRACE(each.name);
        Screenshot shot = blank_shot();
        paint_rects(shot, each.drawn.rects, textures);
        well_pictures::ShotChecks checks;
        EXPECT_NONFATAL_FAILURE(checks.judge("moment", shot, {{300, {later}}, {299, {judged}}}, textures),
                                each.named);
        // What moved is named before the well's picture beside it.
        const well_pictures::BoxCheck check = well_pictures::check_box(shot, judged, judged.boxes[0], textures);
        EXPECT_EQ(check.parts.rfind(each.part, 0), 0u) << check.parts;
    }
}

// The textures the pictures are drawn with are those of the cartridge the
// build generates: one texel, one TLUT colour or one flash row spoiled in
// the memory is named.
TEST(WholeGameFixture, TexturesSpoiledInTheMemoryDifferFromTheCartridges) {
    const cartridge::Cartridge rom = cartridge::build_cartridge();
    const well_pictures::Textures own = well_pictures::cartridge_textures(rom);
    for (const well_pictures::Texture* texture : {&own.cells, &own.piece, &own.marked[2], &own.well}) {
        EXPECT_TRUE(texture->complete());
    }
    // The well's picture is dark with lighter lines at texel columns 4 + 8k.
    EXPECT_NE(own.well.colour(4, 1), own.well.colour(5, 1));
    // Cell picture 5's tile at (8, 8).
    EXPECT_EQ(own.tile_s.at(4), 8);
    EXPECT_EQ(own.tile_t.at(4), 8);
    struct Case {
        const char* name;
        uint32_t vram;
        const char* named;
    };
    for (const Case& each : std::initializer_list<Case>{
             {"as the cartridge holds them", 0, ""},
             {"a texel of the well's picture", cartridge::well_picture_vram + 2 * (32 * 3 + 5),
              "the well's picture: texel (5, 3) is 0x"},
             {"a colour of the piece's TLUT", 0x80080050 + 2 * 4, "the piece's texture: TLUT colour 4 is 0x"},
             {"a texel of the settled cells", 0x8007F568 + 32 * 9 + 10,
              "the settled cells' texture: texel (10, 9) is colour"},
             {"a flash row", 0x800813D0 + 5, "the special pieces' flash rows: those of flash frame 5 differ"},
         }) {
        SCOPED_TRACE(each.name);
        std::vector<uint8_t> image = rom.image();
        if (each.vram != 0) {
            const uint32_t at = each.vram >= cartridge::well_picture_vram
                                    ? cartridge::well_picture_rom + (each.vram - cartridge::well_picture_vram)
                                    : cartridge::Cartridge::rom_of_vram(each.vram);
            image.at(at) ^= 0x5A;
        }
        // The memory as the boot and a new game leave it.
        const well_pictures::Textures memory =
            well_pictures::read_textures([&](uint32_t vram, uint32_t count) -> std::optional<std::string> {
                const uint32_t at = vram >= cartridge::well_picture_vram
                                        ? cartridge::well_picture_rom + (vram - cartridge::well_picture_vram)
                                        : cartridge::Cartridge::rom_of_vram(vram);
                return std::string(image.begin() + at, image.begin() + at + count);
            });
        const std::string differences = well_pictures::texture_differences(memory, own);
        if (*each.named == '\0') {
            EXPECT_EQ(differences, "");
            well_pictures::expect_the_cartridges_textures("moment", memory);
        } else {
            EXPECT_NE(differences.find(each.named), std::string::npos) << differences;
            EXPECT_NONFATAL_FAILURE(well_pictures::expect_the_cartridges_textures("moment", memory), each.named);
        }
    }
}

} // namespace
} // namespace zbc::test::whole_game
