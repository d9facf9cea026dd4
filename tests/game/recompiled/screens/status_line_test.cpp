#include "game_print.h"
#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t strip_image_draw = 0x8002C150, status_line_draw = 0x8002C358;
constexpr uint32_t caption_pair_draw = 0x8002C4E0, screen_empty = 0x8002C524, blink_text_draw = 0x8002C52C;
constexpr uint32_t status_off = 0x801D2070, status_layout = 0x801D7B40;
constexpr uint32_t second_line_shown = 0x801D7B4A, second_label_chosen = 0x801D7B4B;

class StatusLine : public ScreensTest {
protected:
    // The print tables spell the digits 0 to 9 as A to J.
    StatusLine() {
        plant_print_tables(mem);
        log.spy(text_draw_string, "text", 4, [this](uint8_t*, recomp_context* ctx) {
            texts.push_back(mem.read_cstring((uint32_t)ctx->r4));
        });
        mem.write_cstring(0x8007C22C, "LAB");
        mem.write_cstring(0x8007C234, "ALT");
        mem.write_cstring(0x800AD708, "%s%c%d");
        mem.write_cstring(0x800AD710, "%s%c%d %d/%d");
        mem.set_u8(0x801D7B38, 7);
        mem.set_u8(0x801D7B3A, 8);
        mem.set_u8(0x801D7B3C, 1);
        mem.set_u8(0x801D7B3E, 9);
    }

    // The drawn lines as "text x y".
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::vector<std::string> calls = log.take();
        for (size_t i = 0; i < calls.size(); i++) {
            unsigned x = 0, y = 0;
            std::sscanf(calls[i].c_str(), "text(%*[^,], %u, %u", &x, &y);
            out.push_back(texts[i] + " " + std::to_string(x) + " " + std::to_string(y));
        }
        texts.clear();
        return out;
    }
    std::vector<std::string> texts;
};

TEST_F(StatusLine, LayoutsPlaceTheirLines) {
    const struct {
        uint8_t layout, second_shown, alt_label;
        std::vector<std::string> expected;
    } cases[] = {
        {1, 0, 0, {"LABSH 22 216"}},
        {1, 1, 0, {"LABSH 22 216", "LAB B 226 216"}},
        {3, 1, 0, {"LABSH I/D 22 216", "LAB B J/D 194 216"}},
        {0, 1, 1, {"ALTSH I/A 22 216", "ALT B J/A 194 216"}},
        // Only 1 shows the second line.
        {1, 2, 0, {"LABSH 22 216"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout * 100 + c.second_shown * 10 + c.alt_label);
        mem.set_u8(status_layout, c.layout);
        mem.set_u8(second_line_shown, c.second_shown);
        mem.set_u8(second_label_chosen, c.alt_label);
        call(status_line_draw);
        EXPECT_EQ(lines(), c.expected);
    }
}

TEST_F(StatusLine, PluralMarkFollowsTheCount) {
    mem.set_u8(status_layout, 1);
    for (auto [count, text] : {std::pair{0, "LAB A 22 216"}, {1, "LAB B 22 216"}, {2, "LABSC 22 216"}}) {
        mem.set_u8(0x801D7B38, (uint8_t)count);
        call(status_line_draw);
        EXPECT_EQ(lines(), std::vector<std::string>{text});
    }
}

TEST_F(StatusLine, OptionByteSuppressesEverything) {
    log.spy(game_sprintf, "sprintf");
    mem.set_u8(status_off, 1);
    mem.set_u8(second_line_shown, 1);
    call(status_line_draw);
    EXPECT_TRUE(log.take().empty());
}

// The game's formats fit the 24-byte buffer; debug builds stop a line that
// would run past it.
TEST_F(StatusLine, ALineLongerThanItsBufferStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out";
#else
    mem.write_cstring(0x800AD708, "%s%c%d and a lot more text");
    mem.set_u8(status_layout, 1);
    EXPECT_DEATH(call(status_line_draw), "24-byte buffer");
#endif
}

TEST_F(StatusLine, BlinkingTextShows48OfEvery64Frames) {
    for (uint16_t frame : {0, 15, 16, 47, 63, 64, 79, 80}) {
        SCOPED_TRACE(frame);
        mem.set_u16(frame_count, frame);
        call(blink_text_draw);
        std::vector<std::string> calls = log.take();
        texts.clear();
        bool shown = frame % 64 >= 16;
        EXPECT_EQ(calls, shown ? std::vector<std::string>{"text(800AD728, 124, 152, 0)"} : std::vector<std::string>{});
    }
}

TEST_F(StatusLine, CaptionPairAndEmptyRoutine) {
    mem.set_u32(0x80082C30, 0x80391230);
    mem.write_cstring(0x80391230, "x");
    mem.write_cstring(0x800AD720, "y");
    call(caption_pair_draw);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"text(800AD720, 134, 150, 0)", "text(80391230, 76, 170, 0)"}));
    recomp_context ctx = call(screen_empty, {1, 2});
    EXPECT_EQ(ctx.r4, 1);
}

TEST_F(StatusLine, StripDrawsFourPiecesSideBySide) {
    // The low byte of a2 picks picture -2: the table word before the base.
    mem.set_u32(0x80085D28, 0x80391000);
    for (uint32_t i = 0; i < 4; i++) {
        mem.set_u32(0x80391000 + 4 * i, 0x80392000 + 0x200 * i);
    }
    log.start_display_list(display_list);
    call(strip_image_draw, {100, 30, 0x123FE});
    std::vector<std::string> calls = log.take();
    ASSERT_EQ(calls.size(), 41u);
    EXPECT_EQ(mem.u32(dl_head), display_list + 328);
    EXPECT_EQ(calls[0], "dl 06000000 80079830");
    const char* rectangles[] = {"dl E41D00B8 00190078", "dl E42100B8 001D0078", "dl E42500B8 00210078",
                                "dl E42900B8 00250078"};
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        char image[32];
        std::snprintf(image, sizeof(image), "dl FD100000 %08X", 0x80392000 + 0x200 * i);
        EXPECT_EQ(calls[1 + 10 * i], image);
        EXPECT_EQ(calls[1 + 10 * i + 7], rectangles[i]);
        EXPECT_EQ(calls[1 + 10 * i + 9], "dl B3000000 04000400");
    }
}

} // namespace
} // namespace zbc::test
