#include "fake_cartridge.h"
#include "oslayer/message_queues.h"
#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

constexpr uint32_t checked_rom = 0x6EC8F0, expected_words = 0x80091320, lines_per_step = 0x80091330;
constexpr uint32_t results = 0x800C4AE8, timer = 0x800C4AEC, buffer = 0x800C4AF0;
constexpr uint32_t result_strings = 0x800910E8, result_positions = 0x80091310;
constexpr uint32_t rom_queue = 0x800E4800, rom_queue_messages = 0x800E7758;
// Result lines shown at each step: none before the check, two while it runs,
// all four afterwards; eight at a step the page never reaches by itself.
constexpr int32_t line_counts[] = {0, -1, 2, 4, 4, 4, 8};

// The page reads the cartridge through the game's ROM loader and the
// runtime's PI replacement, on the OS layer.
class RomCheck : public GameOsTest {
protected:
    GuestBytes g{rdram()};
    DrawLog draw;
    FakeCartridge cartridge{0x700000};
    const std::vector<uint8_t> checked = {0x3C, 0x1A, 0x80, 0x09, 0x27, 0x5A, 0x12, 0xF0,
                                          0x0C, 0x01, 0x8E, 0x44, 0xAF, 0xBF, 0x00, 0x14};

    RomCheck() {
        g.plant_menu_data();
        cartridge.place(checked_rom, checked);
        for (uint32_t i = 0; i < 4; i++) {
            g.set_u32(expected_words + 4 * i, (uint32_t)checked[4 * i] << 24 | (uint32_t)checked[4 * i + 1] << 16 |
                                                  (uint32_t)checked[4 * i + 2] << 8 | checked[4 * i + 3]);
        }
        for (uint32_t step = 0; step < std::size(line_counts); step++) {
            g.set_u32(lines_per_step + 4 * step, (uint32_t)line_counts[step]);
        }
        g.set_u32(results, 0xEEEEEEEE);
        g.set_u8(buffer + 16, 0xEE);
        g.set_u8(sub_screen_id, 9);
        g.set_u8(test_page_step, 0);
    }

    // Frames of the page until it hands back to the menu (at most `limit`),
    // each frame's result lines kept; returns the number of frames.
    int run(int limit, std::vector<std::vector<Drawn>>& lines) {
        cartridge.use_as_runtime_rom();
        int frames = 0;
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), rom_queue, rom_queue_messages, 1);
            while (frames < limit && g.u8(sub_screen_id) == 9) {
                call(test_rom_check_page);
                frames++;
                std::vector<Drawn> drawn = draw.take();
                lines.emplace_back(drawn.begin() + std::min<size_t>(5, drawn.size()), drawn.end());
            }
        });
        return frames;
    }

    static Drawn good_line(uint32_t j) { return placed(result_strings, result_positions + 4 * j); }
};

TEST_F(RomCheck, MatchingBytesPassAndTheMenuReturnsAfter120Frames) {
    std::vector<std::vector<Drawn>> lines;
    int frames = run(200, lines);
    EXPECT_EQ(frames, 124);
    EXPECT_EQ(g.u8(sub_screen_id), 1);
    EXPECT_EQ(g.u8(test_page_step), 0);
    EXPECT_EQ(g.u32(timer), 0u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(g.u8(buffer + i), checked[i]) << i;
    }
    EXPECT_EQ(g.u8(buffer + 16), 0xEE) << "16 bytes read";
    EXPECT_EQ(g.u32(results), 0u);
    EXPECT_EQ(lines[0], (std::vector<Drawn>{good_line(0), good_line(1)})) << "the results cleared on the first frame";
    const std::vector<Drawn> passed = {good_line(0), good_line(1), good_line(2), good_line(3)};
    for (int f = 1; f < frames - 1; f++) {
        EXPECT_EQ(lines[(size_t)f], passed) << f;
    }
    EXPECT_TRUE(lines.back().empty()) << "back at step 0 on the last frame";
}

class RomCheckOneByteChanged : public RomCheck, public testing::WithParamInterface<uint32_t> {};

TEST_P(RomCheckOneByteChanged, FailsTheCheckAndSkipsTheThirdStep) {
    uint32_t changed = GetParam();
    cartridge.place(checked_rom + changed, std::vector<uint8_t>{(uint8_t)(checked[changed] ^ 0x01)});
    std::vector<std::vector<Drawn>> lines;
    int frames = run(200, lines);
    EXPECT_EQ(frames, 123) << "one step fewer";
    EXPECT_EQ(g.u8(sub_screen_id), 1);
    EXPECT_EQ(g.u8(results + 0), 0);
    EXPECT_EQ(g.u8(results + 1), 0);
    EXPECT_EQ(g.u8(results + 2), 1) << "the result of the comparing step";
    EXPECT_EQ(g.u8(results + 3), 0);
    const std::vector<Drawn> failed = {good_line(0), good_line(1),
                                       placed(result_strings + 4, result_positions + 8, 1), good_line(3)};
    for (int f = 1; f < frames - 1; f++) {
        EXPECT_EQ(lines[(size_t)f], failed) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, RomCheckOneByteChanged, testing::Values(0u, 9u, 15u));

TEST_F(RomCheck, TheStepsGoByOneAFrameAfterTheCheck) {
    std::vector<std::vector<Drawn>> lines;
    std::vector<int> steps;
    cartridge.use_as_runtime_rom();
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), rom_queue, rom_queue_messages, 1);
        for (int f = 0; f < 6; f++) {
            call(test_rom_check_page);
            steps.push_back(g.u8(test_page_step));
        }
        g.set_u8(test_page_step, 6);
        call(test_rom_check_page);
        steps.push_back(g.u8(test_page_step));
    });
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 5, 5, 5, 6}));
    EXPECT_EQ(g.u32(timer), 118u);
    ASSERT_EQ(draw.drawn.size(), 7u * 5 + 2 + 5 * 4 + 8) << "labels every frame, lines by the step's count";
    // Lines past the four results take their places from the words after the
    // four positions and read the bytes after the results, the timer's (118,
    // the low byte last): its value picks the line's string.
    std::vector<Drawn> last(draw.drawn.end() - 8, draw.drawn.end());
    auto line = [&](uint32_t j, uint32_t string, uint32_t colour) {
        uint32_t at = result_positions + 4 * j;
        return Drawn{string, (int16_t)g.u16(at), (int16_t)g.u16(at + 2), colour, {}};
    };
    for (uint32_t j = 0; j < 7; j++) {
        EXPECT_EQ(last[j], line(j, string_at(result_strings), 0)) << j;
    }
    EXPECT_EQ(last[7], line(7, g.u32(result_strings + 4 * 118), 1));
}

} // namespace
} // namespace zbc::test
