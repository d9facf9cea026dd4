// The frames around the playfields: the side walls and the strips on top.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "playfield_fixture.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using field::player1;
using field::player2;

enum class Piece { straight, second, corner };

// One wall piece as drawn: its rows in whole pixels and which piece of the
// wall texture it shows.
struct WallPiece {
    int64_t top, bottom;
    Piece piece;
    bool operator==(const WallPiece&) const = default;
};

void PrintTo(const WallPiece& p, std::ostream* out) {
    const char* names[] = {"straight", "second", "corner"};
    *out << names[(int)p.piece] << " " << p.top << ".." << p.bottom;
}

// Texture start words of the three pieces for the left and the right side.
constexpr uint32_t left_starts[] = {0x01E00020, 0x01E00120, 0x03E00020};
constexpr uint32_t right_starts[] = {0x00000020, 0x00000120, 0x02000020};

struct Side {
    int64_t left, right;
    const uint32_t* starts;
    uint32_t steps;
};
constexpr Side left_side{18, 34, left_starts, 0xFC000400};
constexpr Side right_side{286, 302, right_starts, 0x04000400};

// The wall pieces of the list, each checked to lie in the side's columns with
// the side's texture steps.
std::vector<WallPiece> wall_pieces(const std::vector<DisplayCommand>& commands, const Side& side) {
    std::vector<WallPiece> pieces;
    for (size_t i = 0; i < commands.size(); i++) {
        if (commands[i].name != "texture_rectangle") {
            continue;
        }
        EXPECT_EQ(commands[i]["xl"], 4 * side.left);
        EXPECT_EQ(commands[i]["xh"], 4 * side.right);
        EXPECT_EQ(commands[i]["tile"], 0);
        EXPECT_EQ(commands[i + 2].w1, side.steps);
        uint32_t start = commands[i + 1].w1;
        Piece piece = start == side.starts[0] ? Piece::straight
                      : start == side.starts[1] ? Piece::second
                                                : Piece::corner;
        EXPECT_EQ(start, side.starts[(int)piece]);
        pieces.push_back({commands[i]["yl"] / 4, commands[i]["yh"] / 4, piece});
    }
    return pieces;
}

std::vector<WallPiece> run(Piece piece, int64_t first_top, int64_t last_top) {
    std::vector<WallPiece> pieces;
    for (int64_t top = first_top; top <= last_top; top += 8) {
        pieces.push_back({top, top + 8, piece});
    }
    return pieces;
}

std::vector<WallPiece> end_pieces(int64_t d, int64_t last_bottom) {
    return {{d + 200, d + 208, Piece::straight}, {d + 208, d + 216, Piece::corner}, {d + 216, last_bottom, Piece::second}};
}

std::vector<WallPiece> joined(std::initializer_list<std::vector<WallPiece>> parts) {
    std::vector<WallPiece> all;
    for (const std::vector<WallPiece>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The 8 commands of the set-up list and the stage palette.
const std::vector<uint64_t> frame_setup = {
    0x06000000'80079830, 0xBA000E02'00008000, 0xFD100000'801CDAC8, 0xE8000000'00000000,
    0xF5000100'07000000, 0xE6000000'00000000, 0xF0000000'073FC000, 0xE7000000'00000000,
};

class FieldFrames : public PlayfieldTest {};

TEST_F(FieldFrames, WallsWithoutOffsetStackEighteenUpperPiecesAndTheEndPieces) {
    std::vector<DisplayCommand> commands = draw(field::players_draw_field_walls, player1);
    ASSERT_EQ(commands.size(), 15u + 2 * 21 * 3 + 1);
    std::vector<uint64_t> words = command_words(commands);
    std::vector<uint64_t> expected_setup = frame_setup;
    expected_setup.insert(expected_setup.end(),
                          {0xFD500000'8014E240, 0xF5500000'07000000, 0xE6000000'00000000, 0xF3000000'071FF200,
                           0xE7000000'00000000, 0xF5480800'00000000, 0xF2000000'0007C07C});
    EXPECT_THAT(std::vector<uint64_t>(words.begin(), words.begin() + 15), ElementsAreArray(expected_setup));
    EXPECT_EQ(words.back(), 0xBA000E02'00000000u);

    // 18 straight pieces from 64 to 208, then 200-208, 208-216 and an empty
    // last piece clamped to 216.
    std::vector<WallPiece> expected = joined({run(Piece::straight, 64, 200), end_pieces(0, 216)});
    ASSERT_EQ(run(Piece::straight, 64, 200).size(), 18u);
    std::vector<DisplayCommand> player1_wall(commands.begin() + 15, commands.begin() + 15 + 63);
    std::vector<DisplayCommand> player2_wall(commands.begin() + 15 + 63, commands.end() - 1);
    EXPECT_THAT(wall_pieces(player1_wall, left_side), ElementsAreArray(expected));
    EXPECT_THAT(wall_pieces(player2_wall, right_side), ElementsAreArray(expected));
}

struct WallCase {
    const char* name;
    int8_t offset;
    uint8_t shortening;
    std::vector<WallPiece> pieces;
};

void PrintTo(const WallCase& c, std::ostream* out) {
    *out << c.name;
}

class Wall : public FieldFrames, public ::testing::WithParamInterface<WallCase> {};

TEST_P(Wall, RunsFollowTheOffsetAndTheShortening) {
    const WallCase& c = GetParam();
    mem.set_u8(player2 + field::field_offset_y, (uint8_t)c.offset);
    mem.set_u8(player2 + field::wall_shortening, c.shortening);
    EXPECT_THAT(wall_pieces(draw(field::player_draw_field_wall, player2), right_side), ElementsAreArray(c.pieces));
}

INSTANTIATE_TEST_SUITE_P(
    FieldFrames, Wall,
    ::testing::Values(
        WallCase{"NoOffset", 0, 0, joined({run(Piece::straight, 64, 200), end_pieces(0, 216)})},
        // 200 - 150 lies above 64: only the lower run, from 80.
        WallCase{"ShortenedPastTheTop", 0, 150, joined({run(Piece::second, 80, 208), end_pieces(-150, 74)})},
        // The upper run ends at 160-168, the lower one starts 16 pixels on.
        WallCase{"ShortenedLeavesAGap", 0, 40,
                 joined({run(Piece::straight, 64, 160), run(Piece::second, 184, 208), end_pieces(-40, 184)})},
        // At c - u = -8 the last piece ends exactly at 216.
        WallCase{"LastPieceEndsAtTheBottom", 0, 8, joined({run(Piece::straight, 64, 192), end_pieces(-8, 216)})},
        // Shortened by 9 to 16 the upper run ends at 184-192 and the lower
        // run is the one piece at exactly 208.
        WallCase{"LowerRunOfOnePieceAfterNine", 0, 9,
                 joined({run(Piece::straight, 64, 184), run(Piece::second, 208, 208), end_pieces(-9, 215)})},
        WallCase{"LowerRunOfOnePieceAfterSixteen", 0, 16,
                 joined({run(Piece::straight, 64, 184), run(Piece::second, 208, 208), end_pieces(-16, 208)})},
        WallCase{"RaisedField", -20, 0, joined({run(Piece::straight, 44, 196), end_pieces(-20, 204)})},
        // The last piece's bottom stays at 216 even above its top.
        WallCase{"LoweredField", 100, 0, joined({run(Piece::straight, 164, 196), end_pieces(100, 216)})},
        WallCase{"LoweredAndShortened", 127, 100, joined({run(Piece::second, 207, 207), end_pieces(27, 216)})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FieldFrames, WallRowsAboveTheScreenKeepTheirTwelveBits) {
    mem.set_u8(player1 + field::field_offset_y, (uint8_t)-100);
    std::vector<DisplayCommand> commands = draw(field::player_draw_field_wall, player1);
    // The first piece from -36 to -28.
    EXPECT_EQ(commands[0].w0, 0xE4000000u | (34 * 4) << 12 | ((uint32_t)(-28 * 4) & 0xFFF));
    EXPECT_EQ(commands[0].w1, (uint32_t)(18 * 4) << 12 | ((uint32_t)(-36 * 4) & 0xFFF));

    mem.set_u8(player1 + field::field_offset_y, (uint8_t)-128);
    mem.set_u8(player1 + field::wall_shortening, 255);
    commands = draw(field::player_draw_field_wall, player1);
    // The lower run from -48 to 208 in 33 pieces; d = -383: the end pieces
    // start at -183.
    ASSERT_EQ(commands.size(), 3u * (33 + 3));
    EXPECT_EQ(commands[99].w0, 0xE4000000u | (34 * 4) << 12 | ((uint32_t)(-175 * 4) & 0xFFC));
    EXPECT_EQ(commands[99].w1, (uint32_t)(18 * 4) << 12 | ((uint32_t)(-183 * 4) & 0xFFC));
}

TEST_F(FieldFrames, EdgesTakeExactly176Bytes) {
    mem.set_u8(player1 + field::field_offset_y, 5);
    mem.set_u8(player2 + field::field_offset_y, (uint8_t)-3);
    mem.set_u32(gfx::dl_head, gfx::display_list);
    call(field::players_draw_field_edges);
    EXPECT_EQ(mem.u32(gfx::dl_head) - gfx::display_list, 176u);
    std::vector<uint64_t> expected = frame_setup;
    expected.insert(expected.end(),
                    {0xFD500000'8014E640, 0xF5500000'07000000, 0xE6000000'00000000, 0xF3000000'072CF0CD,
                     0xE7000000'00000000, 0xF5481400'00000000, 0xF2000000'0013C044,
                     // player 1: (34, 59) to (114, 77), mirrored from s = 80
                     command(0xE4000000 | (114 * 4) << 12 | 77 * 4, (34 * 4) << 12 | 59 * 4),
                     0xB4000000'0A000000, 0xB3000000'FC000400,
                     // player 2: (206, 51) to (286, 69)
                     command(0xE4000000 | (286 * 4) << 12 | 69 * 4, (206 * 4) << 12 | 51 * 4),
                     0xB4000000'00000000, 0xB3000000'04000400, 0xBA000E02'00000000});
    EXPECT_THAT(command_words(drawn(rdram())), ElementsAreArray(expected));
}

TEST_F(FieldFrames, AnEdgeAboveTheScreenKeepsItsCornerInTwelveBits) {
    mem.set_u8(player2 + field::field_offset_y, (uint8_t)-80);
    std::vector<DisplayCommand> commands = draw(field::players_draw_field_edges, player1);
    ASSERT_EQ(commands.size(), 22u);
    // From -26 to -8.
    EXPECT_EQ(commands[18].w0, 0xE4000000u | (286 * 4) << 12 | ((uint32_t)(-8 * 4) & 0xFFF));
    EXPECT_EQ(commands[18].w1, (uint32_t)(206 * 4) << 12 | ((uint32_t)(-26 * 4) & 0xFFF));
}

} // namespace
