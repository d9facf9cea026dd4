// The playfield drawings: settled cells (textured and flat), the overlay, the
// piece in play and its landing shadow.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "playfield_fixture.h"
#include "zbc/game/functions.h"
#include "hle_replay.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using field::player1;
using field::player2;

// The 13 commands that load an 8-bit colour-indexed picture and its palette.
std::vector<uint64_t> ci8_texture(uint32_t image, uint32_t load_block, uint32_t tile_size, uint32_t tlut) {
    return {0xFD500000'00000000 | image,
            0xF5500000'07000000,
            0xE6000000'00000000,
            0xF3000000'00000000 | load_block,
            0xE7000000'00000000,
            0xF5480800'00000000,
            0xF2000000'00000000 | tile_size,
            0xFD100000'00000000 | tlut,
            0xE8000000'00000000,
            0xF5000100'07000000,
            0xE6000000'00000000,
            0xF0000000'073FC000,
            0xE7000000'00000000};
}

std::vector<uint64_t> normal_cell_texture() {
    return ci8_texture(field::normal_cell_image, 0x073FF200, 0x0007C0FC, field::normal_cell_tlut);
}

std::vector<uint64_t> piece_texture() {
    return ci8_texture(field::piece_image, 0x072FF200, 0x0007C0BC, field::piece_tlut);
}

std::vector<uint64_t> joined(std::initializer_list<std::vector<uint64_t>> parts) {
    std::vector<uint64_t> all;
    for (const std::vector<uint64_t>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The picture addresses of the cell textures loaded, in order.
std::vector<int64_t> loaded_pictures(const std::vector<DisplayCommand>& commands) {
    return tile_textures(commands);
}

std::vector<int64_t> loaded_palettes(const std::vector<DisplayCommand>& commands) {
    std::vector<int64_t> palettes;
    for (const DisplayCommand& command : commands) {
        if (command.name == "texture_image" && command["format"] == 0) {
            palettes.push_back(command["address"]);
        }
    }
    return palettes;
}

class PlayfieldDraw : public PlayfieldTest {};

TEST_F(PlayfieldDraw, EmptyFieldWritesTheSetUpOneLoadAndNoRectangle) {
    std::vector<DisplayCommand> commands = draw(field::player_draw_field, player1);
    EXPECT_THAT(command_words(commands), ElementsAreArray(joined({
                                             {0x06000000'80079830, 0xBA000E02'00008000},
                                             normal_cell_texture(),
                                             {0xBA000E02'00000000},
                                         })));
    EXPECT_EQ(commands.size(), 2u + 13u + 1u);
}

struct RowPlacementCase {
    const char* name;
    float scale;
    int8_t offset;
    int32_t row;
    int64_t top, bottom;
};

void PrintTo(const RowPlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class RowPlacement : public PlayfieldDraw, public ::testing::WithParamInterface<RowPlacementCase> {};

TEST_P(RowPlacement, RowsStackUpFromTheBottomEdgeByTheScale) {
    const RowPlacementCase& c = GetParam();
    mem.set_f32(player2 + field::field_scale, c.scale);
    mem.set_u8(player2 + field::field_offset_y, (uint8_t)c.offset);
    set_cell(player2, c.row, 0, 7);
    set_cell(player2, c.row, 9, 12);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_field, player2)),
                ElementsAre(CellRectangle{206, c.top, 214, c.bottom, field::texel_s(7), field::texel_t(7)},
                            CellRectangle{278, c.top, 286, c.bottom, field::texel_s(12), field::texel_t(12)}));
}

INSTANTIATE_TEST_SUITE_P(Playfield, RowPlacement,
                         ::testing::Values(RowPlacementCase{"BottomRowAtFullScale", 1.0f, 0, 23, 208, 216},
                                           RowPlacementCase{"TopRowAtFullScale", 1.0f, 0, 6, 72, 80},
                                           RowPlacementCase{"BottomRowAtHalfScale", 0.5f, 0, 23, 212, 216},
                                           RowPlacementCase{"TopRowAtHalfScale", 0.5f, 0, 6, 144, 148},
                                           RowPlacementCase{"BottomRowRaised", 1.0f, -10, 23, 198, 206},
                                           RowPlacementCase{"TopRowLowered", 1.0f, 5, 6, 77, 85},
                                           // 216 - 8 x 0.3 = 213.6 and 216 - 16 x 0.3 = 211.2,
                                           // truncated.
                                           RowPlacementCase{"FractionalScaleTruncates", 0.3f, 0, 22, 211, 213},
                                           // 40 x 0.1f is 4.0 in single precision, so the
                                           // bottom is 212 (211.99... in double).
                                           RowPlacementCase{"TenthScaleInSinglePrecision", 0.1f, 0, 18, 211, 212}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayfieldDraw, TheLeftFieldStartsAtColumn34) {
    set_cell(player1, 23, 0, 1);
    set_cell(player1, 23, 9, 2);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_field, player1)),
                ElementsAre(CellRectangle{34, 208, 42, 216, 0, 0}, CellRectangle{106, 208, 114, 216, 8, 0}));
    // Interpreted by the renderer's 2D table: the two cells, after the
    // cell texture and its palette are loaded.
    const HLEReplay replay = replay_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    EXPECT_TRUE(replay.unknown.empty());
    EXPECT_EQ(replay.drawCalls, 2u);
    EXPECT_GE(replay.loads, 2u);
}

struct MarkedGroupCase {
    uint8_t clear_stage;
    uint32_t group;
};

void PrintTo(const MarkedGroupCase& c, std::ostream* out) {
    *out << "clear stage " << (int)c.clear_stage;
}

class MarkedGroup : public PlayfieldDraw, public ::testing::WithParamInterface<MarkedGroupCase> {};

TEST_P(MarkedGroup, ClearStageSelectsTheMarkedPicture) {
    mem.set_u8(player1 + field::clear_stage, GetParam().clear_stage);
    fill_row(player1, 23, 0x85);
    std::vector<DisplayCommand> commands = draw(field::player_draw_field, player1);
    uint32_t group = GetParam().group;
    // The marked bottom row, then the normal rows above it.
    EXPECT_THAT(loaded_pictures(commands), ElementsAre(field::marked_image(group), field::normal_cell_image));
    EXPECT_THAT(loaded_palettes(commands), ElementsAre(field::marked_tlut(group), field::normal_cell_tlut));
    std::vector<uint64_t> words = command_words(commands);
    ASSERT_GE(words.size(), 15u);
    EXPECT_THAT(std::vector<uint64_t>(words.begin() + 2, words.begin() + 15),
                ElementsAreArray(ci8_texture(field::marked_image(group), 0x071FF200, 0x0007C07C,
                                             field::marked_tlut(group))));
    EXPECT_EQ(cell_rectangles(commands).size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Playfield, MarkedGroup,
                         ::testing::Values(MarkedGroupCase{0, 0}, MarkedGroupCase{3, 0}, MarkedGroupCase{4, 1},
                                           MarkedGroupCase{7, 1}, MarkedGroupCase{8, 2}, MarkedGroupCase{11, 2},
                                           MarkedGroupCase{12, 2}, MarkedGroupCase{255, 2}));

TEST_F(PlayfieldDraw, TheFirstPlayableCellDecidesTheRowTextureAndLoadsComeOnlyOnAChange) {
    fill_row(player1, 23, 0x85);         // marked
    fill_row(player1, 22, 0x83);         // other cells carry the mark...
    set_cell(player1, 22, 0, 0x03);      // ...the first does not: normal
    set_cell(player1, 20, 0, 0x80);      // marked, its first cell blank
    set_cell(player1, 20, 5, 0x86);
    set_cell(player1, 19, 2, 0x04);      // normal again
    std::vector<DisplayCommand> commands = draw(field::player_draw_field, player1);
    EXPECT_THAT(loaded_pictures(commands),
                ElementsAre(field::marked_image(0), field::normal_cell_image, field::marked_image(0),
                            field::normal_cell_image));
    std::vector<CellRectangle> cells = cell_rectangles(commands);
    ASSERT_EQ(cells.size(), 10u + 10u + 1u + 1u);
    EXPECT_EQ(cells[20], (CellRectangle{74, 184, 82, 192, field::texel_s(6), field::texel_t(6)}));
    EXPECT_EQ(cells[21], (CellRectangle{50, 176, 58, 184, field::texel_s(4), field::texel_t(4)}));
}

struct CellValueCase {
    uint8_t value;
    int32_t picture; // 0: not drawn
};

void PrintTo(const CellValueCase& c, std::ostream* out) {
    *out << "cell " << (int)c.value;
}

class CellValue : public PlayfieldDraw, public ::testing::WithParamInterface<CellValueCase> {};

TEST_P(CellValue, OnlySettledCellsWithAPictureAreDrawn) {
    set_cell(player1, 23, 3, GetParam().value);
    std::vector<CellRectangle> cells = cell_rectangles(draw(field::player_draw_field, player1));
    int32_t picture = GetParam().picture;
    if (picture == 0) {
        EXPECT_THAT(cells, IsEmpty());
    } else {
        EXPECT_THAT(cells, ElementsAre(CellRectangle{58, 208, 66, 216, field::texel_s(picture),
                                                     field::texel_t(picture)}));
    }
}

INSTANTIATE_TEST_SUITE_P(Playfield, CellValue,
                         ::testing::Values(CellValueCase{0x00, 0}, CellValueCase{0x40, 0}, CellValueCase{0x45, 0},
                                           CellValueCase{0xC5, 0}, CellValueCase{0x80, 0}, CellValueCase{0x05, 5},
                                           CellValueCase{0x85, 5}, CellValueCase{0x25, 5},
                                           CellValueCase{0x1F, 31}, CellValueCase{0x01, 1}));

TEST_F(PlayfieldDraw, CellTexelsAreSignedAndTheirRowKeepsSixteenBits) {
    GuestTable(rdram(), field::cell_texel_table + 2 * 8).u8(0xFC).u8(0xFF); // picture 9: s -4, t -1
    set_cell(player1, 23, 0, 9);
    std::vector<DisplayCommand> commands = draw(field::player_draw_field, player1);
    ASSERT_EQ(commands[16].name, "texture_coordinates");
    EXPECT_EQ(commands[16].w1, 0xFF80FFE0u);
}

// The flat picture.

class FlatField : public PlayfieldTest {
protected:
    std::vector<FillRectangle> fills(uint32_t p) { return fill_rectangles(draw(field::player_draw_field_flat, p)); }
};

FillRectangle fill(int64_t x, int64_t y, int64_t x_end, int64_t y_end) {
    return {4 * x, 4 * y, 4 * x_end, 4 * y_end};
}

TEST_F(FlatField, SetsTheFillCycleInWhiteAndWritesNothingAfterTheCells) {
    set_cell(player1, 23, 0, 1);
    std::vector<DisplayCommand> commands = draw(field::player_draw_field_flat, player1);
    EXPECT_THAT(command_words(commands),
                ElementsAre(0xE7000000'00000000, 0xBA001402'00300000, 0xBA001301'00000000,
                            0xB900031D'0F0A4000, 0xF7000000'FFFFFFFF, 0xB900031D'0F0A4000,
                            0xF60A8360'00088340));
}

TEST_F(FlatField, RowsAreScaledInSinglePrecision) {
    mem.set_f32(player1 + field::field_scale, 0.1f);
    set_cell(player1, 18, 0, 0x03);
    EXPECT_THAT(fills(player1), ElementsAre(fill(34, 211, 42, 212)));
}

TEST_F(FlatField, UnmarkedCellsFollowTheScaleButNotTheOffset) {
    mem.set_f32(player2 + field::field_scale, 0.5f);
    mem.set_u8(player2 + field::field_offset_y, 20);
    mem.set_f32(player2 + field::marked_shift, 30.0f);
    set_cell(player2, 23, 1, 0x81); // a marked cell beside an unmarked row start
    set_cell(player2, 23, 2, 0x80); // blank in a marked row
    set_cell(player2, 23, 3, 0x40); // being removed
    set_cell(player2, 23, 4, 0x02);
    set_cell(player2, 6, 9, 0x1F);
    EXPECT_THAT(fills(player2), ElementsAre(fill(244, 212, 252, 216), fill(238, 212, 246, 216),
                                            fill(278, 144, 286, 148)));
}

struct ShiftCase {
    const char* name;
    float shift;
    std::vector<int32_t> shown_columns;
    int32_t d;
};

void PrintTo(const ShiftCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkedShift : public FlatField, public ::testing::WithParamInterface<ShiftCase> {};

TEST_P(MarkedShift, MarkedCellsMoveAndVanishPastTheFieldEdges) {
    const ShiftCase& c = GetParam();
    mem.set_f32(player1 + field::marked_shift, c.shift);
    fill_row(player1, 23, 0x85);
    std::vector<FillRectangle> expected;
    for (int32_t n : c.shown_columns) {
        expected.push_back(fill(34 + 8 * n + c.d, 208, 42 + 8 * n + c.d, 216));
    }
    EXPECT_THAT(fills(player1), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Playfield, MarkedShift,
    ::testing::Values(ShiftCase{"NoShift", 0.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
                      ShiftCase{"RightThirtyHidesColumnsSevenToNine", 30.0f, {0, 1, 2, 3, 4, 5, 6}, 30},
                      ShiftCase{"FractionsTruncate", 30.9f, {0, 1, 2, 3, 4, 5, 6}, 30},
                      ShiftCase{"RightSevenKeepsTheLastColumn", 7.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 7},
                      ShiftCase{"RightEightHidesTheLastColumn", 8.0f, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 8},
                      ShiftCase{"LeftSeventyTwoHidesColumnEight", -72.0f, {9}, -72},
                      ShiftCase{"LeftSeventyFiveKeepsTheLastColumn", -75.0f, {9}, -75},
                      ShiftCase{"LeftEightyHidesEveryColumn", -80.0f, {}, -80}),
    [](const auto& info) { return std::string(info.param.name); });

// The overlay.

TEST_F(PlayfieldDraw, OverlayRepeatsItsTextureOverTheFieldAtTheOverlayLevel) {
    mem.set_u8(player2 + field::overlay_level, 0x37);
    mem.set_u8(player2 + field::field_offset_y, (uint8_t)-4);
    EXPECT_THAT(command_words(draw(field::player_draw_field_overlay, player2)),
                ElementsAre(0xE7000000'00000000, 0xBA001402'00000000, 0xFC11FE23'FFFFF7FB,
                            0xBA001301'00000000, 0xB900031D'0F0A4000, 0xFA000000'37373737,
                            0xFD100000'80281000, 0xF5100000'07014050, 0xE6000000'00000000,
                            0xF3000000'073FF100, 0xE7000000'00000000, 0xF5101000'00014050,
                            0xF2000000'0007C07C,
                            // (206, 68) to (286, 212)
                            command(0xE4000000 | (286 * 4) << 12 | 212 * 4, (206 * 4) << 12 | 68 * 4),
                            0xB4000000'00800000, 0xB3000000'04000400));
}

TEST_F(PlayfieldDraw, OverlayAboveTheScreenKeepsItsCornerInTwelveBits) {
    mem.set_u8(player1 + field::field_offset_y, (uint8_t)-100);
    std::vector<DisplayCommand> commands = draw(field::player_draw_field_overlay, player1);
    ASSERT_EQ(commands.size(), 16u);
    // Top 72 - 100 = -28 pixels, bottom 116.
    EXPECT_EQ(commands[13].w0, 0xE4000000u | (114 * 4) << 12 | 116 * 4);
    EXPECT_EQ(commands[13].w1, (uint32_t)(34 * 4) << 12 | ((uint32_t)(-28 * 4) & 0xFFF));
}

// The piece in play.

class PieceDraw : public PlayfieldTest {
protected:
    PieceDraw() {
        // The next piece and the piece after it are kind 0, a shape of its
        // own: a piece drawn as another kind shows.
        plant_kind(0, {"....v"
                       "....."
                       "....."
                       "....."
                       "v...."});
        for (uint32_t p : {player1, player2}) {
            mem.set_u8(p + field::next_kind, 0);
        }
        mem.set_u8(field::shared_next_kind, 0);
        plant_kind(2, {"..1.."
                       "..2.."
                       ".345."
                       "....."
                       "....."});
        plant_kind(1, {"....."
                       "....."
                       "....."
                       "....."
                       "....."});
    }

    static CellRectangle at(int64_t x, int64_t y, int32_t picture, int32_t flash = 0) {
        return {x, y, x + 8, y + 8, field::texel_s(picture), field::texel_t(picture) + flash};
    }
};

TEST_F(PieceDraw, WritesTheSetUpAndThePieceTextureAroundItsCells) {
    place_piece(player1, 1, 0, 5, 3);
    EXPECT_THAT(command_words(draw(field::player_draw_piece, player1)),
                ElementsAreArray(joined({{0x06000000'80079830, 0xBA000E02'00008000},
                                         piece_texture(),
                                         {0xBA000E02'00000000}})));
}

TEST_F(PieceDraw, ShapeCellsLandWhereTheFieldRowsAreDrawn) {
    place_piece(player2, 2, 0, 5, 3);
    // Shape row 0 on field row 7 (y 80), shape column 2 on field column 9.
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_piece, player2)),
                ElementsAre(at(246, 80, 1), at(246, 88, 2), at(238, 96, 3), at(246, 96, 4), at(254, 96, 5)));
}

TEST_F(PieceDraw, APieceAtRowMinusOneSkipsShapeRowZero) {
    place_piece(player1, 2, 0, 5, -1);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_piece, player1)),
                ElementsAre(at(74, 56, 2), at(66, 64, 3), at(74, 64, 4), at(82, 64, 5)));
}

TEST_F(PieceDraw, TheRotationPicksTheShape) {
    const std::string empty_rows = "....................";
    plant_kind(3, {"..1.." + empty_rows, "..2.." + empty_rows, "..3.." + empty_rows, "..4.." + empty_rows});
    place_piece(player1, 3, 2, 5, 3);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_piece, player1)), ElementsAre(at(74, 80, 3)));
}

// A frame draws the piece as its record stands at that frame: drawn once,
// changed and drawn again, the second drawing shows the change at once,
// the piece and its shadow, whatever the first drew.
TEST_F(PieceDraw, APieceChangedBetweenTwoDrawingsIsDrawnAsItStandsNow) {
    const std::string empty_rows = "....................";
    plant_kind(3, {"..1.." + empty_rows, "..2.." + empty_rows, "..3.." + empty_rows, "..4.." + empty_rows});
    plant_kind(30, {"....."
                    "..9.."
                    "....."
                    "....."
                    "....."});
    struct Case {
        const char* name;
        std::function<void()> first, change;
        std::vector<CellRectangle> piece, shadow;
    };
    const std::vector<Case> cases = {
        {"moved a column right", [&] { place_piece(player1, 2, 0, 5, 3); }, [&] { place_piece(player1, 2, 0, 6, 3); },
         {at(82, 80, 1), at(82, 88, 2), at(74, 96, 3), at(82, 96, 4), at(90, 96, 5)},
         {at(82, 192, 1), at(82, 200, 2), at(74, 208, 3), at(82, 208, 4), at(90, 208, 5)}},
        {"fallen a row", [&] { place_piece(player1, 2, 0, 5, 3); }, [&] { place_piece(player1, 2, 0, 5, 4); },
         {at(74, 88, 1), at(74, 96, 2), at(66, 104, 3), at(74, 104, 4), at(82, 104, 5)},
         {at(74, 192, 1), at(74, 200, 2), at(66, 208, 3), at(74, 208, 4), at(82, 208, 5)}},
        {"rotated", [&] { place_piece(player1, 3, 0, 5, 3); }, [&] { place_piece(player1, 3, 2, 5, 3); },
         {at(74, 80, 3)}, {at(74, 208, 3)}},
        {"the next piece come into play", [&] { place_piece(player1, 3, 0, 5, 10); },
         [&] { place_piece(player1, 2, 0, 5, -1); },
         {at(74, 56, 2), at(66, 64, 3), at(74, 64, 4), at(82, 64, 5)},
         {at(74, 192, 1), at(74, 200, 2), at(66, 208, 3), at(74, 208, 4), at(82, 208, 5)}},
        {"a special piece's next flash row",
         [&] {
             mem.set_u16(field::draw_frame_counter, 3);
             place_piece(player1, 30, 0, 5, 3);
         },
         [&] { mem.set_u16(field::draw_frame_counter, 4); }, {at(74, 88, 9, 8)}, {at(74, 208, 9, -8)}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.first();
        draw(field::player_draw_ghost, player1);
        draw(field::player_draw_piece, player1);
        each.change();
        EXPECT_THAT(cell_rectangles(draw(field::player_draw_ghost, player1)), ElementsAreArray(each.shadow));
        EXPECT_THAT(cell_rectangles(draw(field::player_draw_piece, player1)), ElementsAreArray(each.piece));
    }
}

struct FlashCase {
    uint8_t kind;
    uint16_t frame_counter;
    int32_t piece_flash, ghost_flash;
};

void PrintTo(const FlashCase& c, std::ostream* out) {
    *out << "kind " << (int)c.kind << ", frame " << c.frame_counter;
}

class SpecialFlash : public PieceDraw, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(SpecialFlash, SpecialPiecesStepThroughTheirFlashRowsEveryFourFrames) {
    const FlashCase& c = GetParam();
    plant_kind(c.kind, {"....."
                        "..9.."
                        "....."
                        "....."
                        "....."});
    mem.set_u16(field::draw_frame_counter, c.frame_counter);
    place_piece(player1, c.kind, 0, 5, 3);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_piece, player1)),
                ElementsAre(at(74, 88, 9, c.piece_flash)));
    // The shadow lands on the floor: its cell on field row 23.
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_ghost, player1)),
                ElementsAre(at(74, 208, 9, c.ghost_flash)));
}

INSTANTIATE_TEST_SUITE_P(Playfield, SpecialFlash,
                         ::testing::Values(FlashCase{29, 31, 0, 0}, FlashCase{30, 0, 0, 0},
                                           FlashCase{30, 7, 8, -8}, FlashCase{31, 0x1D, 56, -56},
                                           FlashCase{33, 0x123, 0, 0}, FlashCase{33, 0x124, 8, -8},
                                           FlashCase{34, 31, 0, 0}));

// The landing shadow.

class GhostDraw : public PieceDraw {};

TEST_F(GhostDraw, DescendsOntoTheStackAndRestoresThePieceRow) {
    set_cell(player1, 20, 4, 7); // under shape column 1 at piece column 5
    place_piece(player1, 2, 0, 5, 0);
    std::vector<DisplayCommand> commands = draw(field::player_draw_ghost, player1);
    EXPECT_EQ(mem.u32(player1 + field::piece_y), 0u);
    // Shape row 2 reaches field row 20 at piece row 14: the shadow lies at 13.
    EXPECT_THAT(cell_rectangles(commands),
                ElementsAre(at(74, 160, 1), at(74, 168, 2), at(66, 176, 3), at(74, 176, 4), at(82, 176, 5)));
}

TEST_F(GhostDraw, IsTranslucentWithThePieceTexture) {
    place_piece(player1, 2, 0, 5, 0);
    std::vector<uint64_t> words = command_words(draw(field::player_draw_ghost, player1));
    ASSERT_EQ(words.size(), 5u + 13u + 5u * 3u + 1u);
    EXPECT_THAT(std::vector<uint64_t>(words.begin(), words.begin() + 18),
                ElementsAreArray(joined({{0x06000000'80079830, 0xBA000E02'00008000, 0xFA000000'FFFFFF40,
                                          0xFC119623'FF2FFFFF, 0xB900031D'00404240},
                                         piece_texture()})));
    EXPECT_EQ(words.back(), 0xBA000E02'00000000u);
}

TEST_F(GhostDraw, DrawsEveryRowEvenAboveThePiecesTopLimit) {
    for (int32_t row = 0; row <= 5; row++) {
        fill_row(player1, row, 8);
    }
    // The piece already collides where it is: the shadow lies a row higher,
    // where the piece itself would not show its upper rows.
    place_piece(player1, 2, 0, 5, -2);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_ghost, player1)),
                ElementsAre(at(74, 32, 1), at(74, 40, 2), at(66, 48, 3), at(74, 48, 4), at(82, 48, 5)));
    EXPECT_EQ((int32_t)mem.u32(player1 + field::piece_y), -2);
}

TEST_F(GhostDraw, RowsAboveTheScreenKeepTheirMaskedBits) {
    plant_kind(1, {"3...."
                   "....."
                   "....."
                   "....."
                   "1...."});
    // A cell under the shape's bottom row stops the piece where it is.
    set_cell(player1, 1, 3, 8);
    place_piece(player1, 1, 0, 5, -7);
    // Shape row 0 of the shadow at piece row -8 lies at y -8..0.
    std::vector<DisplayCommand> commands = draw(field::player_draw_ghost, player1);
    ASSERT_EQ(commands.size(), 25u);
    EXPECT_EQ(commands[18].w0, 0xE4000000u | (66 * 4) << 12 | 0);
    EXPECT_EQ(commands[18].w1, (uint32_t)(58 * 4) << 12 | ((uint32_t)(-8 * 4) & 0xFE0));
}

TEST_F(GhostDraw, AShapeWithoutCellsStopsBelowTheField) {
    // Nothing ever collides with an empty shape: the descent must still end.
    place_piece(player1, 1, 0, 5, 0);
    std::vector<DisplayCommand> commands = draw(field::player_draw_ghost, player1);
    EXPECT_THAT(cell_rectangles(commands), IsEmpty());
    EXPECT_EQ(mem.u32(player1 + field::piece_y), 0u);
}

// The shadow over the gameplay core's own empty field.
TEST_F(GhostDraw, TheShadowLandsWhereTheGameplayCoreStopsThePiece) {
    field_reset.behaves([](uint8_t* rdram, recomp_context* ctx) { ::field_reset(rdram, ctx); });
    mem.fill(field::field1, 504, 0x55);
    call(field::field_reset, {player1});
    set_cell(player1, 20, 4, 7);
    place_piece(player1, 2, 0, 5, 0);
    EXPECT_THAT(cell_rectangles(draw(field::player_draw_ghost, player1)),
                ElementsAre(at(74, 160, 1), at(74, 168, 2), at(66, 176, 3), at(74, 176, 4), at(82, 176, 5)));
    EXPECT_EQ(mem.u32(player1 + field::piece_y), 0u);
}

// One small field drawn as a match frame draws it: the settled cells, the
// shadow and the falling piece, read back as rectangles.
TEST_F(GhostDraw, PictureOfASmallField) {
    set_cell(player1, 23, 0, 1);
    set_cell(player1, 23, 1, 2);
    set_cell(player1, 23, 2, 3);
    set_cell(player1, 23, 3, 4);
    set_cell(player1, 23, 8, 9);
    set_cell(player1, 22, 0, 5);
    plant_kind(4, {"....."
                   "..6.."
                   ".666."
                   "....."
                   "....."});
    place_piece(player1, 4, 0, 4, 2);
    mem.set_u32(gfx::dl_head, gfx::display_list);
    call(field::player_draw_field, {player1});
    call(field::player_draw_ghost, {player1});
    call(field::player_draw_piece, {player1});
    EXPECT_THAT(cell_rectangles(drawn(rdram())),
                ElementsAre(
                    // settled cells, bottom row first
                    CellRectangle{34, 208, 42, 216, 0, 0}, CellRectangle{42, 208, 50, 216, 8, 0},
                    CellRectangle{50, 208, 58, 216, 16, 0}, CellRectangle{58, 208, 66, 216, 24, 0},
                    CellRectangle{98, 208, 106, 216, 0, 16}, CellRectangle{34, 200, 42, 208, 0, 8},
                    // the shadow, resting on the cell at column 3
                    CellRectangle{66, 192, 74, 200, 8, 8}, CellRectangle{58, 200, 66, 208, 8, 8},
                    CellRectangle{66, 200, 74, 208, 8, 8}, CellRectangle{74, 200, 82, 208, 8, 8},
                    // the piece
                    CellRectangle{66, 80, 74, 88, 8, 8}, CellRectangle{58, 88, 66, 96, 8, 8},
                    CellRectangle{66, 88, 74, 96, 8, 8}, CellRectangle{74, 88, 82, 96, 8, 8}));
    EXPECT_EQ(mem.u32(player1 + field::piece_y), 2u);
}

} // namespace
