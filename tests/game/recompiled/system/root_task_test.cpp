#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "display_list.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t transition_control_vram = 0x80000D14;
constexpr uint32_t text_page_print_vram = 0x80000E94;
constexpr uint32_t framebuffers_clear_vram = 0x80001C20;
constexpr uint32_t mode_table = 0x80079560;
constexpr uint32_t mode_record = 0x800CCC70;
constexpr uint32_t text_overlay_off = 0x801D7BA3;
constexpr uint32_t notice_done = 0x800E5158;
// The text page's strings go as glyphs into the page store and as commands
// into the display list: one texture rectangle per string of one character.
constexpr uint32_t dl_head = 0x800D2FE4, page_display_list = 0x80600000;
constexpr uint32_t font8 = 0x800918D8, page_store = 0x80173A40, page_glyph_count = 0x800C8B0C;
constexpr uint32_t notice_lines = 0x8007956C, notice_short_a = 0x800795CC, notice_short_b = 0x800795D4;
constexpr uint32_t notice_strings = 0x80400000;

// The notice: line i the character 'A' + i, the short strings 'a' and 'b';
// each glyph's first row in the font names its character.
void plant_notice(uint8_t* rdram) {
    GuestTable table(rdram, notice_lines);
    for (uint32_t i = 0; i < 24; i++) {
        table.u32(notice_strings + 0x10 * i);
        recomp::guest_write_u8(rdram, notice_strings + 0x10 * i, (uint8_t)('A' + i));
    }
    recomp::guest_write_u8(rdram, notice_short_a, 'a');
    recomp::guest_write_u8(rdram, notice_short_b, 'b');
    for (uint32_t code : {(uint32_t)'a', (uint32_t)'b'}) {
        recomp::guest_write_u32(rdram, font8 + 512 * (code >> 4) + 4 * (code & 15), 0xF0000000 | code);
    }
    for (uint32_t i = 0; i < 24; i++) {
        uint32_t code = 'A' + i;
        recomp::guest_write_u32(rdram, font8 + 512 * (code >> 4) + 4 * (code & 15), 0xF0000000 | code);
    }
    recomp::guest_write_u32(rdram, dl_head, page_display_list);
}

struct PageString {
    char text;
    uint32_t x, y, palette;
    bool operator==(const PageString&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PageString& s) {
    return out << s.text << " at " << s.x << "," << s.y << " palette " << s.palette;
}

// The page's strings drawn since the display list's start, each with the
// character of its glyph slot and its rectangle's upper left corner.
std::vector<PageString> page_strings(uint8_t* rdram) {
    std::vector<PageString> strings;
    uint32_t palette = 0;
    uint32_t end = recomp::guest_read_u32(rdram, dl_head);
    for (const DisplayCommand& c : read_display_list(rdram, page_display_list, end)) {
        if (c.w0 == 0xF5400800) {
            palette = c.w1 >> 20 & 0xF;
        } else if (c.w0 >> 24 == 0xE4) {
            uint32_t slot = (uint32_t)strings.size();
            uint32_t glyph = recomp::guest_read_u32(rdram, page_store + 256 * (slot >> 3) + 4 * (slot & 7));
            strings.push_back({(char)(glyph & 0xFF), (c.w1 >> 14) & 0x3FF, (c.w1 >> 2) & 0x3FF, palette});
        }
    }
    return strings;
}

// The root task in slot 1 of the real task system, run frame by frame as the
// main loop runs it.
class RootTask : public SystemTest {
protected:
    int frame = 0;
    std::vector<std::string> events;

    void note(const std::string& what) { events.push_back(std::to_string(frame) + " " + what); }

    void run(int frames, std::function<void()> before = {}) {
        os.run_guest_program(
            [&] {
                if (before) {
                    before();
                }
                call(0x80004450);
                call(0x800045A0, {1, root_task_vram});
                for (; frame < frames; frame++) {
                    call(0x800044EC);
                }
            },
            {.priority = 5});
    }

    // A task entry that notes each frame it runs in.
    void task_entry(uint32_t vram, const std::string& name) {
        install_fake(vram).behaves([this, name](uint8_t* rdram, recomp_context* ctx) {
            for (;;) {
                note(name);
                call_from_guest(task_yield, rdram, ctx, 1);
            }
        });
    }
};

TEST_F(RootTask, WithoutControllerTheModeTablesNextEntryRuns) {
    GuestTable(rdram(), mode_table).u32(test_entry(0)).u32(test_entry(1)).u32(test_entry(2));
    for (uint32_t i = 0; i < 3; i++) {
        install_fake(test_entry(i)).behaves([this, i](uint8_t* rdram, recomp_context* ctx) {
            note("entry " + std::to_string(i) + " a0 " + std::to_string((uint32_t)ctx->r4 == mode_record));
            if (frame == 1) {
                // A mode routine changes the mode through its a0.
                recomp::guest_write_u8(rdram, mode_record, 1);
            }
        });
    }
    run(4, [&] {
        recomp::guest_write_u8(rdram(), connected_mask, 0);
        recomp::guest_write_u32(rdram(), mode_record, 0xFFFFFFFF);
    });
    EXPECT_EQ(events, (std::vector<std::string>{"0 entry 1 a0 1", "1 entry 1 a0 1", "2 entry 2 a0 1",
                                                "3 entry 2 a0 1"}));
    EXPECT_EQ(recomp::guest_read_u8(rdram(), text_overlay_off), 1);
}

TEST_F(RootTask, WithAControllerTheModesOwnEntryRuns) {
    GuestTable(rdram(), mode_table).u32(test_entry(0)).u32(test_entry(1));
    install_fake(test_entry(0)).behaves([this](uint8_t*, recomp_context*) { note("entry 0"); });
    install_fake(test_entry(1)).behaves([this](uint8_t*, recomp_context*) { note("entry 1"); });
    run(2, [&] { recomp::guest_write_u8(rdram(), connected_mask, 0x04); });
    EXPECT_EQ(events, (std::vector<std::string>{"0 entry 0", "1 entry 0"}));
}

// The start-up notice: fades that end on the third step, the page held 120
// frames between them, then the game flow and draw tasks take over.
TEST_F(RootTask, NoticePageFadesInStays120FramesFadesOutAndHandsOver) {
    GuestTable(rdram(), mode_table).u32(transition_control_vram);
    int steps = 0;
    std::map<int, int> page_lines_per_frame;
    install_entry_fake(0x80056E94).behaves([&](uint8_t*, recomp_context*) { note("fade reset"); });
    install_entry_fake(0x80056EB0).behaves([&](uint8_t*, recomp_context*) { note("fade in"); steps = 0; });
    install_entry_fake(0x80056ED8).behaves([&](uint8_t*, recomp_context*) { note("fade out"); steps = 0; });
    install_entry_fake(0x80056EFC).behaves([&](uint8_t*, recomp_context* ctx) {
        ctx->r2 = ++steps == 3 ? 1 : 0;
        if (ctx->r2 == 1) {
            note("fade ended");
        }
    });
    // The fade's drawing closes each page frame: the page's strings of the
    // frame are counted, and the display list and text store start anew as
    // the next frame's text reset makes them.
    install_entry_fake(0x80056F7C).behaves([&](uint8_t* rdram, recomp_context*) {
        size_t strings = page_strings(rdram).size();
        if (strings != 0) {
            page_lines_per_frame[frame] = (int)strings;
        }
        recomp::guest_write_u32(rdram, dl_head, page_display_list);
        recomp::guest_write_u32(rdram, page_glyph_count, 0);
    });
    task_entry(0x800035E0, "game flow");
    task_entry(0x80006FB0, "draw task");
    run(128, [&] {
        recomp::guest_write_u8(rdram(), connected_mask, 1);
        plant_notice(rdram());
    });

    EXPECT_EQ(events, (std::vector<std::string>{"0 fade reset", "0 fade in", "2 fade ended", "122 fade out",
                                                "125 fade ended", "126 game flow", "126 draw task", "127 game flow",
                                                "127 draw task"}))
        << "the fade-out starts with the last held frame and steps from the next";
    EXPECT_EQ(page_lines_per_frame.size(), 126u) << "the page is printed on frames 0 to 125";
    for (auto [f, lines] : page_lines_per_frame) {
        EXPECT_EQ(lines, 32) << f;
    }
    EXPECT_EQ(recomp::guest_read_u32(rdram(), notice_done), 1u);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), task_slot_record(1) + 0x30), 0x80006FB0u);
}

TEST_F(GameTest, TextPagePrintDrawsTheNoticeLinesAndBothShortStrings) {
    plant_notice(rdram());
    call(text_page_print_vram);
    std::vector<PageString> expected;
    for (uint32_t i = 0; i < 24; i++) {
        expected.push_back({(char)('A' + i), 24, 24 + 8 * i, 0});
    }
    for (auto [x, y] : {std::pair{80u, 24u}, {224u, 32u}, {224u, 64u}, {72u, 144u}}) {
        expected.push_back({'a', x, y, 0});
    }
    for (auto [x, y] : {std::pair{216u, 80u}, {216u, 96u}, {200u, 168u}, {168u, 192u}}) {
        expected.push_back({'b', x, y, 0});
    }
    EXPECT_EQ(page_strings(rdram()), expected);
}

TEST_F(GameTest, FramebuffersClearLeavesBothBlackWithAlphaZero) {
    const uint32_t first = 0x8036A000, end = 0x8036A000 + 2 * 0x25800;
    for (uint32_t at = first - 4; at < end + 4; at += 2) {
        recomp::guest_write_u16(rdram(), at, 0xFFFF);
    }
    call(framebuffers_clear_vram);
    for (uint32_t at = first - 4; at < end + 4; at += 2) {
        ASSERT_EQ(recomp::guest_read_u16(rdram(), at), (at >= first && at < end) ? 0 : 0xFFFF) << std::hex << at;
    }
}

TEST_F(GameTest, ModeAdvanceMovesToTheNextModeAndResetsTheScreen) {
    recomp::guest_write_u8(rdram(), mode_record, 4);
    recomp::guest_write_u8(rdram(), 0x801D5580, 3);
    recomp::guest_write_u8(rdram(), 0x801D7B71, 9);
    call(0x80000E4C, {0});
    EXPECT_EQ(recomp::guest_read_u8(rdram(), mode_record), 5);
    EXPECT_EQ(recomp::guest_read_u8(rdram(), 0x801D5580), 7);
    EXPECT_EQ(recomp::guest_read_u8(rdram(), 0x801D7B71), 0);
}

TEST_F(GameTest, ModeRunSceneHandsItsRecordToTheSceneRunner) {
    FakeFunction& runner = install_entry_fake(0x8002F8AC);
    // Any record, not only the one the root task passes.
    call(0x80000E78, {0x80345670});
    ASSERT_EQ(runner.call_count(), 1u);
    EXPECT_EQ(runner.calls()[0].a0, 0x80345670u);
}

} // namespace
} // namespace zbc::test
