// Screen wipes and fades: their steps, their ends, and what they draw.
#include <gtest/gtest.h>

#include <limits>

#include "display_list.h"
#include "gameplay_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;

constexpr uint32_t wipe_step = 0x8002CCB0, wipe_step_fast = 0x8002CFB8, fade_black_step = 0x8002D0D4;
constexpr uint32_t fade_white_step = 0x8002D378, fade_black_draw = 0x8002D53C, fade_white_draw = 0x8002D5AC;
constexpr uint32_t wipe_draw = 0x8002D634;
constexpr uint32_t edge_a = 0x80086D58, edge_b = 0x80086D5C, edge_c = 0x80086D60, edge_d = 0x80086D64;
constexpr uint32_t black_level = 0x80086D68, white_level = 0x80086D69;
constexpr uint32_t transition_state = 0x801D7B8D;
constexpr uint32_t fade_render_state = 0x80086D70, wipe_render_state = 0x80086DB0;
constexpr uint32_t wipe_palette = 0x80086B58, wipe_image = 0x80086148;

class ScreenTransitions : public GameplayTest {
protected:
    ScreenTransitions() {
        // Horizontal steps that bring the side edges to the centre in as
        // many steps as the vertical ones.
        for (uint32_t step : {0x800AD740u, 0x800AD748u, 0x800AD750u, 0x800AD758u}) {
            mem.set_u64(step, double_bits(416.0 / 39.0));
        }
    }

    void set_edges(float a, float b, float c, float d) {
        mem.set_u32(edge_a, float_bits(a));
        mem.set_u32(edge_b, float_bits(b));
        mem.set_u32(edge_c, float_bits(c));
        mem.set_u32(edge_d, float_bits(d));
    }

    float edge(uint32_t address) const {
        float value;
        uint32_t bits = mem.u32(address);
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    std::vector<DisplayCommand> drawn() const {
        return read_display_list(rdram(), display_list, mem.u32(display_list_pointer));
    }

    static void expect_rectangle(const DisplayCommand& c, int64_t xl, int64_t yl, int64_t xh, int64_t yh) {
        EXPECT_EQ(c["xl"], xl * 4);
        EXPECT_EQ(c["yl"], yl * 4);
        EXPECT_EQ(c["xh"], xh * 4);
        EXPECT_EQ(c["yh"], yh * 4);
    }
};

TEST_F(ScreenTransitions, ClosingFromOpenTakesThirtyNineStepsAndReportsOnTheFortieth) {
    EXPECT_EQ(v0(call(wipe_step, {3})), 1u);
    EXPECT_EQ(mem.u8(transition_state), 0);
    for (int i = 1; i <= 39; i++) {
        ASSERT_EQ(v0(call(wipe_step, {0})), 0u) << "call " << i;
    }
    EXPECT_EQ(edge(edge_c), 120.0f);
    EXPECT_EQ(edge(edge_d), 120.0f);
    EXPECT_EQ(mem.u8(transition_state), 3);
    EXPECT_EQ(v0(call(wipe_step, {0})), 1u);
    EXPECT_EQ(edge(edge_c), 120.0f);
}

TEST_F(ScreenTransitions, EachSideEdgeStepsByItsOwnConstant) {
    // Close from the left 10.5, close from the right 11.25, open to the
    // left 12.75, open to the right 13.5.
    GuestTable(rdram(), 0x800AD740)
        .u64(double_bits(10.5))
        .u64(double_bits(11.25))
        .u64(double_bits(12.75))
        .u64(double_bits(13.5));
    const struct {
        const char* name;
        int32_t mode;
        float a, b, c, d;
        float to_a, to_b, to_c, to_d;
    } cases[] = {
        {"CloseFromOpen", 0, -256.0f, 576.0f, -192.0f, 432.0f, -245.5f, 564.75f, -184.0f, 424.0f},
        {"OpenFromClosed", 1, 160.0f, 160.0f, 120.0f, 120.0f, 147.25f, 173.5f, 112.0f, 128.0f},
        // An edge already at its end stays there while the others move.
        {"CloseWithTheSidesIn", 0, 160.0f, 160.0f, 100.0f, 140.0f, 160.0f, 160.0f, 108.0f, 132.0f},
        {"OpenWithTheSidesOut", 1, -256.0f, 576.0f, 100.0f, 140.0f, -256.0f, 576.0f, 92.0f, 148.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_edges(c.a, c.b, c.c, c.d);
        EXPECT_EQ(v0(call(wipe_step, {(uint32_t)c.mode})), 0u);
        EXPECT_EQ(edge(edge_a), c.to_a);
        EXPECT_EQ(edge(edge_b), c.to_b);
        EXPECT_EQ(edge(edge_c), c.to_c);
        EXPECT_EQ(edge(edge_d), c.to_d);
    }
}

TEST_F(ScreenTransitions, OpeningEndsAtTheOpenTopEdgeAndClearsTheState) {
    call(wipe_step, {2});
    EXPECT_EQ(mem.u8(transition_state), 3);
    int calls = 0;
    while (v0(call(wipe_step_fast, {1})) == 0 && calls < 100) {
        calls++;
    }
    // Two steps a call: the 20th call makes the 39th step and reports from its
    // second one.
    EXPECT_EQ(calls, 19);
    EXPECT_EQ(edge(edge_c), -192.0f);
    EXPECT_EQ(edge(edge_d), 432.0f);
    EXPECT_EQ(mem.u8(transition_state), 0);
}

TEST_F(ScreenTransitions, UnknownModesDoNothing) {
    set_edges(1.0f, 2.0f, 3.0f, 4.0f);
    mem.set_u8(black_level, 100);
    for (uint32_t mode : {4u, 0xFFu, 0x80u}) {
        EXPECT_EQ(v0(call(wipe_step, {mode})), 0u);
        EXPECT_EQ(v0(call(fade_black_step, {mode})), 0u);
    }
    EXPECT_EQ(edge(edge_c), 3.0f);
    EXPECT_EQ(mem.u8(black_level), 100);
}

TEST_F(ScreenTransitions, FadingOutFromTenReachesZeroThenReports) {
    mem.set_u8(black_level, 10);
    EXPECT_EQ(v0(call(fade_black_step, {1})), 0u);
    EXPECT_EQ(mem.u8(black_level), 0);
    EXPECT_EQ(mem.u8(transition_state), 3);
    EXPECT_EQ(v0(call(fade_black_step, {1})), 1u);
    EXPECT_EQ(mem.u8(transition_state), 0);
}

TEST_F(ScreenTransitions, AFullFadeInTakesTwentySixCalls) {
    int calls = 1;
    while (v0(call(fade_white_step, {0})) == 0 && calls < 100) {
        calls++;
    }
    EXPECT_EQ(calls, 26);
    EXPECT_EQ(mem.u8(white_level), 255);
}

TEST_F(ScreenTransitions, SettingAFadeClearKeepsTheTransitionState) {
    mem.set_u8(black_level, 200);
    mem.set_u8(transition_state, 7);
    EXPECT_EQ(v0(call(fade_black_step, {3})), 1u);
    EXPECT_EQ(mem.u8(black_level), 0);
    EXPECT_EQ(mem.u8(transition_state), 7);
    EXPECT_EQ(v0(call(fade_black_step, {2})), 1u);
    EXPECT_EQ(mem.u8(black_level), 255);
    EXPECT_EQ(mem.u8(transition_state), 3);
}

TEST_F(ScreenTransitions, FadesDrawAFullScreenRectangleInTheirColour) {
    const struct {
        uint32_t routine, level_address;
        int64_t r, g, b;
    } cases[] = {{fade_black_draw, black_level, 0, 0, 0}, {fade_white_draw, white_level, 0x80, 0x80, 0x80}};
    for (const auto& c : cases) {
        mem.set_u32(display_list_pointer, display_list);
        mem.set_u8(c.level_address, 0);
        call(c.routine);
        EXPECT_TRUE(drawn().empty());
        mem.set_u8(c.level_address, 0x80);
        call(c.routine);
        std::vector<DisplayCommand> commands = drawn();
        ASSERT_EQ(command_names(commands),
                  (std::vector<std::string>{"display_list", "primitive_colour", "fill_rectangle"}));
        EXPECT_EQ(commands[0]["address"], fade_render_state);
        EXPECT_EQ(commands[1]["r"], c.r);
        EXPECT_EQ(commands[1]["g"], c.g);
        EXPECT_EQ(commands[1]["b"], c.b);
        EXPECT_EQ(commands[1]["a"], 0x80);
        expect_rectangle(commands[2], 0, 0, 320, 240);
    }
}

TEST_F(ScreenTransitions, AnOpenWipeDrawsNothing) {
    call(wipe_step, {3});
    call(wipe_draw);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ScreenTransitions, AClosingWipeFramesTheStretchedImage) {
    set_edges(100.0f, 220.0f, 80.0f, 160.0f);
    call(wipe_draw);
    std::vector<DisplayCommand> commands = drawn();
    std::vector<std::string> names = {"display_list", "primitive_colour", "fill_rectangle", "fill_rectangle",
                                      "fill_rectangle", "fill_rectangle", "pipe_sync", "set_other_mode_h",
                                      "combine", "set_other_mode_l", "texture_image", "tile_sync", "set_tile",
                                      "load_sync", "load_palette", "pipe_sync", "texture_image", "set_tile",
                                      "load_sync", "load_block", "pipe_sync", "set_tile", "tile_size",
                                      "texture_rectangle", "texture_coordinates", "texture_steps"};
    ASSERT_EQ(command_names(commands), names);
    EXPECT_EQ(commands[0]["address"], wipe_render_state);
    EXPECT_EQ(commands[1]["a"], 255);
    expect_rectangle(commands[2], 0, 0, 320, 80);
    expect_rectangle(commands[3], 0, 80, 100, 160);
    expect_rectangle(commands[4], 220, 80, 320, 160);
    expect_rectangle(commands[5], 0, 160, 320, 240);
    EXPECT_EQ(commands[10]["address"], wipe_palette);
    EXPECT_EQ(commands[16]["address"], wipe_image);
    EXPECT_EQ(commands[22]["sh"], 63 * 4);
    EXPECT_EQ(commands[22]["th"], 63 * 4);
    expect_rectangle(commands[23], 100, 80, 220, 160);
    EXPECT_EQ(commands[23]["tile"], 0);
    EXPECT_EQ(commands[24]["s"], 0);
    EXPECT_EQ(commands[24]["t"], 0);
    EXPECT_EQ(commands[25]["dsdx"], 546); // 1024 / (120 / 64)
    EXPECT_EQ(commands[25]["dtdy"], 819); // 1024 / (80 / 64)
}

TEST_F(ScreenTransitions, AnAreaBeyondTheScreenEdgeStartsAtZeroAndSkipsTheCutTexels) {
    set_edges(-50.5f, 370.0f, -20.0f, 260.0f);
    call(wipe_draw);
    std::vector<DisplayCommand> commands = drawn();
    ASSERT_EQ(commands.size(), 22u); // no rectangles around the area
    const DisplayCommand& rectangle = commands[19];
    ASSERT_EQ(rectangle.name, "texture_rectangle");
    expect_rectangle(rectangle, 0, 0, 370, 260);
    // dsdx = 1024 / (420.5 / 64) = 155, s = -((155 x -200) >> 7);
    // dtdy = 1024 / (280 / 64) = 234, t = -((234 x -80) >> 7).
    EXPECT_EQ(commands[21]["dsdx"], 155);
    EXPECT_EQ(commands[21]["dtdy"], 234);
    EXPECT_EQ(commands[20]["s"], 243);
    EXPECT_EQ(commands[20]["t"], 147);
}

TEST_F(ScreenTransitions, ATopEdgeAtZeroDrawsNoRectangles) {
    set_edges(100.0f, 220.0f, 0.0f, 160.0f);
    call(wipe_draw);
    std::vector<DisplayCommand> commands = drawn();
    ASSERT_EQ(commands.size(), 22u);
    EXPECT_EQ(commands[2].name, "pipe_sync");
    expect_rectangle(commands[19], 100, 0, 220, 160);
}

// An edge far beyond 32 bits or not a number converts to the lowest
// integer; its quarter pixels and cut texels wrap as the console's registers
// do, to 0.
TEST_F(ScreenTransitions, AnEdgeBeyondThirtyTwoBitsWrapsItsCoordinates) {
    for (float left : {-3e9f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(left);
        mem.set_u32(display_list_pointer, display_list);
        set_edges(left, 200.0f, -20.0f, 260.0f);
        call(wipe_draw);
        std::vector<DisplayCommand> commands = drawn();
        ASSERT_EQ(commands.size(), 22u);
        expect_rectangle(commands[19], 0, 0, 200, 260);
        EXPECT_EQ(commands[20]["s"], 0);
    }
}

TEST_F(ScreenTransitions, AClosedWipeHasAZeroDivisorReplaced) {
    call(wipe_step, {2});
    call(wipe_draw);
    std::vector<DisplayCommand> commands = drawn();
    ASSERT_EQ(commands.size(), 26u);
    expect_rectangle(commands[23], 160, 120, 160, 120);
    // 1024 / 0.000001 is far beyond 32 bits: the conversion gives the
    // integer indefinite, whose low half is 0.
    EXPECT_EQ(commands[25].w1, 0u);
}

} // namespace
} // namespace zbc::test
