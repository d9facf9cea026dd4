#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace tilemap_tests {

using namespace zbc::test;

// The routines.
constexpr uint32_t tilemap_clear_rows = 0x8004F6F0, tilemap_clear = 0x8004F738, tilemap_render = 0x8004F760,
                   tilemap_print = 0x8004FC28, tilemap_notice_task = 0x8004FCA0, tilemap_print_list = 0x8004FDD8;
constexpr uint32_t task_system_init = 0x80004450, task_run_all = 0x800044EC, task_create = 0x800045A0,
                   task_exit = 0x80004688;

// The map, its state and the game's data.
constexpr uint32_t map = 0x800C8B50, map_end = 0x800C94B0, tlut_loaded = 0x800C94B4, bank_counts = 0x800C94B8;
constexpr uint32_t tile_palettes = 0x80094B18, bank_images = 0x80094D18;
constexpr uint32_t page1 = 0x80094D20, page2 = 0x80094D60;
constexpr uint32_t notice_state = 0x800C9540, notice_timer = 0x800C9548;
constexpr uint32_t pad0_pressed = 0x800CCC38;

constexpr uint32_t strings = 0x80360000, lists = 0x80361000;
constexpr uint32_t notice_wrapper = 0x80190000;

constexpr uint32_t cell_at(uint32_t column, uint32_t row) {
    return map + 2 * (40 * row + column);
}

constexpr uint16_t drawn(uint32_t palette, uint32_t code) {
    return (uint16_t)(0x8000 | palette << 11 | code);
}

uint32_t plant_string(uint8_t* rdram, uint32_t n, const std::string& s) {
    uint32_t address = strings + 0x40 * n;
    for (uint32_t i = 0; i < s.size(); i++) {
        recomp::guest_write_u8(rdram, address + i, (uint8_t)s[i]);
    }
    recomp::guest_write_u8(rdram, address + (uint32_t)s.size(), 0);
    return address;
}

struct PrintRecord {
    int32_t column, row, palette;
    uint32_t string;
};

void plant_print_list(uint8_t* rdram, uint32_t address, const std::vector<PrintRecord>& records) {
    GuestTable table(rdram, address);
    for (const PrintRecord& r : records) {
        table.u32((uint32_t)r.column).u32((uint32_t)r.row).u32((uint32_t)r.palette).u32(r.string);
    }
    table.u32(0xFFFFFFFF).u32(0).u32(0).u32(0);
}

class TileMap : public GameTest {
protected:
    TileMap() { mem.set_u32(gfx::dl_head, gfx::display_list); }

    uint16_t cell(uint32_t column, uint32_t row) const { return mem.u16(cell_at(column, row)); }

    std::vector<DisplayCommand> commands() const {
        return read_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    }
};

TEST_F(TileMap, APrintPastTheRowsEndGoesOnInTheNextRow) {
    mem.set_u16(cell_at(0, 1), 0x1234);
    call(tilemap_print, {plant_string(rdram(), 0, "AB C"), 38, 0, 2});
    EXPECT_EQ(cell(38, 0), drawn(2, 65));
    EXPECT_EQ(cell(39, 0), drawn(2, 66));
    EXPECT_EQ(cell(0, 1), 0) << "a space empties its cell";
    EXPECT_EQ(cell(1, 1), drawn(2, 67));
    EXPECT_EQ(cell(2, 1), 0);
}

TEST_F(TileMap, CharactersComeFromTheBankOfTheirCode) {
    call(tilemap_print, {plant_string(rdram(), 0, "\x01\x3F\x40\xBF\xC0\xFF"), 0, 3, 15});
    const uint16_t codes[] = {0x01, 0x3F, 0x40, 0xBF, 0xC0, 0xFF};
    for (uint32_t i = 0; i < 6; i++) {
        EXPECT_EQ(cell(i, 3), drawn(15, codes[i])) << i;
    }
}

// Only the map's cells are written; a string that runs off either end is
// read to its end and the call returns.
TEST_F(TileMap, PrintingWritesOnlyTheMapsCells) {
    const struct {
        const char* name;
        int32_t column, row;
        std::vector<std::pair<uint32_t, uint16_t>> written;
    } cases[] = {
        {"past the last cell", 38, 29, {{1198, drawn(1, 'A')}, {1199, drawn(1, 'B')}}},
        {"from before the first cell", -2, 0, {{0, drawn(1, 'C')}, {1, drawn(1, 'D')}}},
        {"from a row above the map", 39, -1, {{0, drawn(1, 'B')}, {1, drawn(1, 'C')}, {2, drawn(1, 'D')}}},
        {"far beyond the map", 0, 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.fill(map - 0x100, 0x100, 0x5A);
        mem.fill(map, 2400, 0);
        mem.fill(map_end, 0x100, 0x5A);
        call(tilemap_print, {plant_string(rdram(), 0, "ABCD"), (uint32_t)c.column, (uint32_t)c.row, 1});
        std::vector<uint16_t> expected(1200, 0);
        for (auto [position, value] : c.written) {
            expected[position] = value;
        }
        for (uint32_t p = 0; p < 1200; p++) {
            ASSERT_EQ(mem.u16(map + 2 * p), expected[p]) << p;
        }
        for (uint32_t i = 0; i < 0x100; i++) {
            ASSERT_EQ(mem.u8(map - 0x100 + i), 0x5A) << "before the map " << i;
            ASSERT_EQ(mem.u8(map_end + i), 0x5A) << "after the map " << i;
        }
    }
}

TEST_F(TileMap, BothClearsEmptyEveryCellAndNothingElse) {
    for (uint32_t routine : {tilemap_clear_rows, tilemap_clear}) {
        SCOPED_TRACE(routine);
        mem.fill(map - 4, 2400 + 8, 0x77);
        call(routine);
        for (uint32_t p = 0; p < 1200; p++) {
            ASSERT_EQ(mem.u16(map + 2 * p), 0) << p;
        }
        EXPECT_EQ(mem.u32(map - 4), 0x77777777u);
        EXPECT_EQ(mem.u32(map_end), 0x77777777u);
    }
}

TEST_F(TileMap, APrintListPrintsEachRecordUpToTheEndMark) {
    plant_print_list(rdram(), lists,
                     {{3, 4, 5, plant_string(rdram(), 0, "XY")}, {10, 20, 7, plant_string(rdram(), 1, "Z")}});
    // A record after the end mark is never printed.
    GuestTable(rdram(), lists + 48).u32(0).u32(0).u32(1).u32(plant_string(rdram(), 2, "Q"));
    call(tilemap_print_list, {lists});
    EXPECT_EQ(cell(3, 4), drawn(5, 'X'));
    EXPECT_EQ(cell(4, 4), drawn(5, 'Y'));
    EXPECT_EQ(cell(10, 20), drawn(7, 'Z'));
    EXPECT_EQ(cell(0, 0), 0);
}

// Cells of banks 1 and 3 spread over the map: each bank's image is loaded
// once, in bank order, and its cells follow in row-major order with a TLUT
// load at each change of palette; each bank starts without a loaded TLUT.
TEST_F(TileMap, TheMapIsDrawnOneBankImageAtATime) {
    for (uint32_t k = 0; k < 32; k++) {
        mem.set_u32(bank_images + 4 * k, 0x80500000 + 0x1000 * k);
        mem.set_u32(bank_counts + 4 * k, 99);
    }
    mem.set_u16(cell_at(3, 0), drawn(2, 0xC5));  // bank 3, tile 5
    mem.set_u16(cell_at(5, 0), drawn(2, 0x4B));  // bank 1, tile 11
    mem.set_u16(cell_at(6, 0), drawn(2, 0x40));
    mem.set_u16(cell_at(1, 1), drawn(4, 0x41));
    mem.set_u16(cell_at(39, 29), drawn(2, 0x7F)); // bank 1, tile 63
    mem.set_u16(cell_at(7, 7), 0x0041);           // not drawn
    call(tilemap_render);

    auto list = commands();
    std::vector<uint32_t> images, tluts;
    for (const auto& command : list) {
        if (command.w0 == 0xFD500000) {
            images.push_back(command.w1);
        } else if (command.w0 == 0xFD100000) {
            tluts.push_back(command.w1);
        }
    }
    EXPECT_EQ(images, (std::vector<uint32_t>{0x80501000, 0x80503000}));
    EXPECT_EQ(tluts, (std::vector<uint32_t>{tile_palettes + 32 * 2, tile_palettes + 32 * 4, tile_palettes + 32 * 2,
                                            tile_palettes + 32 * 2}));
    for (uint32_t k = 0; k < 32; k++) {
        EXPECT_EQ(mem.u32(bank_counts + 4 * k), k == 1 ? 4u : k == 3 ? 1u : 0u) << k;
    }
    EXPECT_EQ(mem.s32(tlut_loaded), 2);
    EXPECT_EQ(mem.s32(map_end), -1);

    auto rectangles = texture_rectangles(list);
    ASSERT_EQ(rectangles.size(), 5u);
    const struct {
        int64_t x, y, s, t;
    } expected[] = {{40, 0, 24, 8}, {48, 0, 0, 0}, {8, 8, 8, 0}, {312, 232, 56, 56}, {24, 0, 40, 0}};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rectangles[i].x, expected[i].x * 4);
        EXPECT_EQ(rectangles[i].y, expected[i].y * 4);
        EXPECT_EQ(rectangles[i].x_end, (expected[i].x + 8) * 4);
        EXPECT_EQ(rectangles[i].y_end, (expected[i].y + 8) * 4);
        EXPECT_EQ(rectangles[i].s, expected[i].s * 32);
        EXPECT_EQ(rectangles[i].t, expected[i].t * 32);
    }
    // The group's setup, then bank 1's image as one 64 x 64 block.
    const std::pair<uint32_t, uint32_t> start[] = {
        {0xE7000000, 0},          {0xBA001402, 0},          {0xFCFFFFFF, 0xFFFCF279}, {0xBA001301, 0},
        {0xB900031D, 0x0F0A7008}, {0xBA000E02, 0x00008000}, {0xFD500000, 0x80501000}, {0xF5500000, 0x07000000},
        {0xE6000000, 0},          {0xF3000000, 0x073FF200}, {0xE7000000, 0},          {0xF5400800, 0},
        {0xF2000000, 0x000FC0FC},
    };
    ASSERT_GE(list.size(), std::size(start));
    for (size_t i = 0; i < std::size(start); i++) {
        EXPECT_EQ(list[i].w0, start[i].first) << i;
        EXPECT_EQ(list[i].w1, start[i].second) << i;
    }
}

TEST_F(TileMap, AnEmptyMapDrawsOnlyTheSetup) {
    call(tilemap_render);
    EXPECT_EQ(commands().size(), 6u);
}

// The notice task in slot 0 of the real task system, run frame by frame; a
// wrapper entry notes the frame in which the body returns and ends the task.
class NoticeTask : public GameOsTest {
protected:
    int frame = 0, returned_in = -1;
    // Per frame: which page's text the map holds (0 none) and whether the
    // map was drawn.
    std::vector<int> pages;
    std::vector<bool> rendered;

    NoticeTask() {
        plant_print_list(rdram(), page1, {{1, 2, 3, plant_string(rdram(), 0, "ONE")}});
        plant_print_list(rdram(), page2, {{5, 6, 7, plant_string(rdram(), 1, "TWO")}});
        install_fake(notice_wrapper).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            find_function_for_vram((int32_t)tilemap_notice_task)(rdram, ctx);
            returned_in = frame;
            find_function_for_vram((int32_t)task_exit)(rdram, ctx);
        });
    }

    void run(int frames, const std::function<void(int)>& before_frame = {}) {
        os.run_guest_program(
            [&] {
                call(task_system_init);
                call(task_create, {0, notice_wrapper});
                for (; frame < frames; frame++) {
                    if (before_frame) {
                        before_frame(frame);
                    }
                    recomp::guest_write_u32(rdram(), gfx::dl_head, gfx::display_list);
                    call(task_run_all);
                    rendered.push_back(recomp::guest_read_u32(rdram(), gfx::dl_head) != gfx::display_list);
                    bool one = recomp::guest_read_u16(rdram(), cell_at(1, 2)) == drawn(3, 'O');
                    bool two = recomp::guest_read_u16(rdram(), cell_at(5, 6)) == drawn(7, 'T');
                    pages.push_back(one && two ? 3 : one ? 1 : two ? 2 : 0);
                }
            },
            {.priority = 5});
    }
};

TEST_F(NoticeTask, EachPageShowsFor181FramesAndThenTheTaskEnds) {
    run(365);
    std::vector<int> expected(365, 0);
    std::fill(expected.begin(), expected.begin() + 181, 1);
    std::fill(expected.begin() + 181, expected.begin() + 362, 2);
    EXPECT_EQ(pages, expected);
    std::vector<bool> expected_rendered(365, false);
    std::fill(expected_rendered.begin(), expected_rendered.begin() + 362, true);
    EXPECT_EQ(rendered, expected_rendered);
    EXPECT_EQ(returned_in, 362);
}

TEST_F(NoticeTask, BEndsEachPageFromItsSecondFrameOn) {
    // B held from the start: the first frame of each page does not test it,
    // and the frame that sees it still shows the page.
    run(6, [this](int) { recomp::guest_write_u16(rdram(), pad0_pressed, 0x4000); });
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 2, 0, 0}));
    EXPECT_EQ(returned_in, 4);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), notice_state), 4u);
}

TEST_F(NoticeTask, OtherButtonsDoNotEndAPage) {
    run(4, [this](int) { recomp::guest_write_u16(rdram(), pad0_pressed, 0xBFFF); });
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(recomp::guest_read_u32(rdram(), notice_timer), 177u);
}

} // namespace tilemap_tests
