#include "testmenu_fixture.h"

namespace zbc::test {
namespace {

using namespace testmenu;

class MenuDraw : public TestMenuPageTest {
protected:
    MenuDraw() {
        for (uint32_t i = 0; i < 10; i++) {
            g.set_u8(option_reference + i, (uint8_t)(0x40 + i));
            g.set_u8(options[i], (uint8_t)(0x40 + i));
        }
    }

    std::vector<Drawn> menu(int8_t cursor, uint32_t options_line_colour) {
        std::vector<Drawn> lines;
        for (uint32_t i = 0; i < 12; i++) {
            lines.push_back(placed(0x800910A4 + 4 * i, 0x800912B8 + 4 * i, i == 7 ? options_line_colour : 0));
        }
        lines.push_back({cursor_mark, 90, 50 + 15 * cursor, 0, {}});
        return lines;
    }
};

TEST_F(MenuDraw, DrawsTheTwelveLinesAndTheCursor) {
    g.set_u8(test_menu_cursor, 8);
    call(test_menu_draw);
    EXPECT_EQ(draw.take(), menu(8, 0));
}

TEST_F(MenuDraw, TheOptionsLineLightsWhenAnyOptionDiffersFromTheReference) {
    g.set_u8(test_menu_cursor, 3);
    for (uint32_t i = 0; i < 10; i++) {
        g.set_u8(options[i], 0x30);
        call(test_menu_draw);
        EXPECT_EQ(draw.take(), menu(3, 1)) << i;
        g.set_u8(options[i], (uint8_t)(0x40 + i));
    }
    // The bytes between the two groups are no options.
    g.set_u8(0x801D0B64, 0x30);
    g.set_u8(0x801D0B79, 0x30);
    call(test_menu_draw);
    EXPECT_EQ(draw.take(), menu(3, 0));
}

TEST_F(MenuDraw, TheTextPageIsFiveLines) {
    call(test_text_page_draw);
    std::vector<Drawn> lines;
    for (uint32_t i = 0; i < 5; i++) {
        lines.push_back(placed(0x800910F0 + 4 * i, 0x800912E8 + 4 * i));
    }
    EXPECT_EQ(draw.take(), lines);
}

} // namespace
} // namespace zbc::test
