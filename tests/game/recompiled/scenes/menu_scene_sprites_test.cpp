// The menu pages' scene sprite objects: set-ups, the cursor hand, the
// two-choice page and the versus choice page.
#include "match/match_fixture.h"
#include "scenes/scene_framework.h"

namespace zbc::test {
namespace {

using PageLog = std::vector<std::string>;

constexpr uint32_t page_object(uint32_t k) { return 0x801D8590 + 52 * k; }
constexpr uint32_t page_entry(uint32_t k) { return page_object(k) + 0x0C; }
constexpr uint32_t choice_halfword = 0x801D7B76, phase_byte = 0x801D7B71, frame_counter = 0x801D7BC0;

constexpr uint32_t menu_sprites_init_at = 0x80041668, item_page_run_at = 0x80041778;
constexpr uint32_t cursor_draw_at = 0x800417E8, cursor_page_init_at = 0x80041910, cursor_page_run_at = 0x80041BE8;
constexpr uint32_t pair_draw_at = 0x80041C24, pair_page_init_at = 0x80041E74, pair_page_run_at = 0x80042040;
constexpr uint32_t portrait_init_5_at = 0x800420B0, portrait_run_at = 0x80042164;
constexpr uint32_t portrait_init_6_at = 0x80042184, portrait_run_alt_at = 0x80042238;
constexpr uint32_t vs_draw_at = 0x80042258, vs_page_init_at = 0x80042954, vs_page_run_at = 0x80042BA8;

std::string page_hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", v);
    return text;
}

class MenuPages : public GameTest {
protected:
    CallLog log{rdram()};

    MenuPages() {
        // Image word k: only its low byte, 50 + k, is the image number.
        for (uint32_t k = 0; k < 16; k++) {
            mem.set_u32(0x800870F4 + 4 * k, 0x11223300u + 50 + k);
        }
        for (uint32_t b = 0; b < 4; b++) {
            mem.set_u8(0x800870F0 + b, (uint8_t)(30 + b));
        }
        // Versus page: home (100 + 10n, 20 + n); entries n + 1, or n + 4 on the special page.
        for (uint32_t n = 0; n < 8; n++) {
            mem.set_u32(0x800892B8 + 8 * n, 100 + 10 * n);
            mem.set_u32(0x800892BC + 8 * n, 20 + n);
            mem.set_u32(0x80089298 + 4 * n, n + 1);
            mem.set_u32(0x80089278 + 4 * n, n + 4);
        }
        mem.set_u16(frame_counter, 7); // a bob of 3
    }
    int32_t x(uint32_t k) { return mem.s32(page_entry(k) + 0x08); }
    int32_t y(uint32_t k) { return mem.s32(page_entry(k) + 0x0C); }
    float sx(uint32_t k) { return mem.f32(page_entry(k) + 0x10); }
    float sy(uint32_t k) { return mem.f32(page_entry(k) + 0x14); }
    void set_double(uint32_t at, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mem.set_u64(at, bits);
    }
    void spy_queueing() {
        log.spy(0x80053234, "sprite_set_image", 3);
        log.spy(0x80051C7C, "drawlist_push", 1);
    }
};

TEST_F(MenuPages, TheVersusPageSlidesInFromTheRightAndStopsAtTheFirstPlaceNotRightOfHome) {
    spy_queueing();
    call(vs_page_init_at);
    for (uint32_t n = 0; n < 8; n++) {
        EXPECT_EQ(mem.u8(page_object(n)), 1);
        EXPECT_EQ(mem.u8(page_object(n) + 3), 51 + n);
        EXPECT_EQ(mem.u8(page_object(n) + 5), n);
        EXPECT_EQ(mem.u8(page_object(n) + 6), n);
        EXPECT_EQ(x(n), (int32_t)(100 + 10 * n + 320));
        float scale = (n == 2 || n == 4 || n == 5 || n == 7) ? 0.55f : 1.0f;
        EXPECT_EQ(sx(n), scale);
        EXPECT_EQ(sy(n), scale);
    }
    mem.set_u8(phase_byte, 6);
    for (int frame = 1; frame <= 55; frame++) {
        call(vs_page_run_at);
        if (frame == 53) {
            EXPECT_EQ(x(3), 130 + 2);
        }
        if (frame >= 54) {
            EXPECT_EQ(x(3), 130 - 4);
        }
        EXPECT_EQ(y(3), 23);
    }
    // The special page takes its images from the other entry table.
    mem.set_u8(0x801D25FA, 1);
    call(vs_page_init_at);
    EXPECT_EQ(mem.u8(page_object(0) + 3), 54);
    mem.set_u8(0x801D25FA, 0);
    mem.set_u8(0x801D7B98, 1);
    call(vs_page_init_at);
    EXPECT_EQ(mem.u8(page_object(7) + 3), 61);
}

class VersusChoice : public MenuPages {
protected:
    VersusChoice() {
        call(vs_page_init_at);
        // Choosing: first row grows to 2 by 0.5, second to 3 by 0.25; shrinks
        // to 0.5 by 0.125 and to 0.25 by 0.0625. Moving apart: 4 by 1 and 5 by 2,
        // shrinking to 0.75 by 0.25 and to 0.125 by 0.5.
        const double constants[][2] = {{2.0, 0.5},  {0.5, 0.125}, {3.0, 0.25},  {0.25, 0.0625},
                                       {4.0, 1.0},  {0.75, 0.25}, {5.0, 2.0},   {0.125, 0.5}};
        for (uint32_t i = 0; i < 8; i++) {
            set_double(0x800ADB88 + 16 * i, constants[i][0]);
            set_double(0x800ADB90 + 16 * i, constants[i][1]);
        }
        for (uint32_t n = 0; n < 8; n++) {
            mem.set_f32(page_entry(n) + 0x10, 1.0f);
            mem.set_f32(page_entry(n) + 0x14, 1.0f);
        }
        GuestTable(rdram(), 0x800892F8).u32(200).u32(90).u32(40).u32(10);
        spy_queueing();
    }
};

TEST_F(VersusChoice, ChoosingGrowsAndBobsTheChosenOfEachRow) {
    mem.set_u8(phase_byte, 7);
    mem.set_u16(choice_halfword, 1);
    call(vs_page_run_at);
    const struct {
        uint32_t n;
        float scale;
        int32_t bob;
    } cases[] = {{0, 1.0f, 0}, {1, 1.0f, 0}, {2, 0.875f, 0}, {3, 1.5f, 3},
                 {4, 0.875f, 0}, {5, 0.9375f, 0}, {6, 1.25f, 3}, {7, 0.9375f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(sx(c.n), c.scale);
        EXPECT_EQ(sy(c.n), c.scale);
        EXPECT_EQ(x(c.n), (int32_t)(100 + 10 * c.n));
        EXPECT_EQ(y(c.n), (int32_t)(20 + c.n) + c.bob);
    }
}

TEST_F(VersusChoice, MovingApartStepsAQuarterOfTheWayAndLandsWithinAQuarterPixel) {
    mem.set_u8(phase_byte, 8);
    mem.set_u16(choice_halfword, 0);
    const struct {
        int32_t from;
        std::vector<int32_t> path;
    } cases[] = {{203, {200}}, {207, {206, 205, 204, 203, 200}}, {193, {194, 195, 196, 197, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        mem.set_u32(page_entry(2) + 0x08, (uint32_t)c.from);
        mem.set_u32(page_entry(2) + 0x0C, 90);
        std::vector<int32_t> path;
        for (size_t i = 0; i < c.path.size(); i++) {
            call(vs_draw_at, {page_object(2)});
            path.push_back(x(2));
        }
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(y(2), 90);
    }
    // The others head for the other point and shrink; the first row grows by its own step.
    mem.set_f32(page_entry(2) + 0x10, 1.0f);
    mem.set_u32(page_entry(6) + 0x08, 48);
    mem.set_u32(page_entry(6) + 0x0C, 30);
    call(vs_draw_at, {page_object(2)});
    call(vs_draw_at, {page_object(6)});
    EXPECT_EQ(sx(2), 2.0f);
    EXPECT_EQ(x(6), 46);
    EXPECT_EQ(y(6), 25);
    EXPECT_EQ(sx(6), 0.5f);
    // Kinds 0 and 1 stay home at natural size; the hold flag keeps every place.
    mem.set_f32(page_entry(0) + 0x10, 0.5f);
    call(vs_draw_at, {page_object(0)});
    EXPECT_EQ(x(0), 100);
    EXPECT_EQ(sx(0), 1.0f);
    mem.set_u8(0x800DB050, 1);
    mem.set_u8(phase_byte, 9);
    call(vs_draw_at, {page_object(6)});
    EXPECT_EQ(x(6), 160);
    EXPECT_EQ(y(6), 26);
    EXPECT_EQ(sx(6), 0.5f);
}

TEST_F(VersusChoice, OtherPhasesPutEveryObjectHomeAndInactiveObjectsAreLeftAlone) {
    log.take();
    mem.set_u8(phase_byte, 4);
    mem.set_f32(page_entry(4) + 0x10, 0.5f);
    call(vs_draw_at, {page_object(4)});
    EXPECT_EQ(x(4), 140);
    EXPECT_EQ(y(4), 24);
    EXPECT_EQ(sx(4), 1.0f);
    EXPECT_EQ(log.take(), (PageLog{"sprite_set_image(" + page_hex(page_entry(4)) + ", 30, 55)",
                                   "drawlist_push(" + page_hex(page_entry(4)) + ")"}));
    mem.set_u8(page_object(4), 0);
    mem.set_u32(page_entry(4) + 0x08, 7);
    call(vs_draw_at, {page_object(4)});
    EXPECT_EQ(x(4), 7);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MenuPages, TheCursorHandBobsBesideTheChosenRow) {
    spy_queueing();
    GuestTable(rdram(), 0x80089214).u32(2).u32(3).u32(4).u32(5);
    GuestTable(rdram(), 0x80089224).u32(11).u32(12).u32(13).u32(14);
    GuestTable(rdram(), 0x80089234).u32(60).u32(70).u32(80).u32(90).u32(100).u32(110);
    for (uint8_t joined : {1, 0}) {
        SCOPED_TRACE((int)joined);
        mem.set_u8(0x801D25A0, joined);
        call(cursor_page_init_at);
        EXPECT_EQ(mem.u8(page_object(0) + 3), 52);
        EXPECT_EQ(x(0), 11);
        EXPECT_EQ(mem.u8(page_object(1) + 5), 1);
        EXPECT_EQ(mem.u8(page_object(2) + 3), joined ? 54 : 55);
        EXPECT_EQ(mem.u8(page_object(2) + 5), joined ? 0 : 1);
        EXPECT_EQ(mem.u8(page_object(2) + 6), 2);
        mem.set_u16(choice_halfword, 2);
        log.take();
        call(cursor_page_run_at);
        EXPECT_EQ(x(2), 100 - 48);
        EXPECT_EQ(y(2), 110 + 3 + (joined ? -16 : 32));
        EXPECT_EQ(x(0), 11);
        EXPECT_EQ(y(0), 12);
        EXPECT_EQ(log.take(), (PageLog{"sprite_set_image(" + page_hex(page_entry(2)) + ", 30, " + (joined ? "54" : "55") + ")",
                                       "drawlist_push(" + page_hex(page_entry(2)) + ")",
                                       "sprite_set_image(" + page_hex(page_entry(0)) + ", 30, 52)",
                                       "drawlist_push(" + page_hex(page_entry(0)) + ")",
                                       "sprite_set_image(" + page_hex(page_entry(1)) + ", 30, 53)",
                                       "drawlist_push(" + page_hex(page_entry(1)) + ")"}));
    }
}

TEST_F(MenuPages, TheTwoChoicePageGrowsTheChosenItemAndKeepsItsBobAtTheLimit) {
    GuestTable(rdram(), 0x80089254).u32(6).u32(7).u32(8);
    GuestTable(rdram(), 0x80089260).u32(10).u32(15).u32(20).u32(25).u32(30).u32(35);
    set_double(0x800ADB68, 1.5);
    set_double(0x800ADB70, 0.5);
    set_double(0x800ADB78, 0.5);
    set_double(0x800ADB80, 0.25);
    call(pair_page_init_at);
    EXPECT_EQ(sx(1), 1.0f);
    EXPECT_EQ(sx(2), 0.6f);
    EXPECT_EQ(mem.u8(page_object(2) + 3), 58);
    EXPECT_EQ(mem.u8(page_object(3) + 1), 2);
    EXPECT_EQ(mem.u8(page_object(3) + 2), 2);
    EXPECT_EQ(mem.u8(page_object(3) + 6), 7);
    log.spy(pair_draw_at, "menu_pair_sprite_draw", 1);
    log.spy(0x8003F804, "portrait_update", 1);
    call(pair_page_run_at);
    EXPECT_EQ(log.take(), (PageLog{"menu_pair_sprite_draw(" + page_hex(page_object(0)) + ")",
                                   "menu_pair_sprite_draw(" + page_hex(page_object(1)) + ")",
                                   "menu_pair_sprite_draw(" + page_hex(page_object(2)) + ")",
                                   "portrait_update(" + page_hex(page_object(3)) + ")"}));
}

TEST_F(MenuPages, PairItemsFollowTheChoice) {
    spy_queueing();
    GuestTable(rdram(), 0x80089260).u32(10).u32(15).u32(20).u32(25).u32(30).u32(35);
    set_double(0x800ADB68, 1.5);
    set_double(0x800ADB70, 0.5);
    set_double(0x800ADB78, 0.5);
    set_double(0x800ADB80, 0.25);
    const struct {
        uint8_t kind;
        int16_t choice;
        float from, to;
        int32_t y;
    } cases[] = {
        {1, 0, 1.0f, 1.5f, 25 + 3}, {1, 0, 1.5f, 1.5f, 25 + 3}, {1, 0, 1.75f, 1.75f, 25 + 3},
        {2, 1, 1.25f, 1.75f, 35 + 3}, {2, 0, 1.0f, 0.75f, 35},  {1, 1, 0.5f, 0.5f, 25},
        {0, 1, 0.25f, 1.0f, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.kind << " " << c.choice << " " << c.from);
        mem.set_u8(page_object(1), 1);
        mem.set_u8(page_object(1) + 6, c.kind);
        mem.set_f32(page_entry(1) + 0x10, c.from);
        mem.set_f32(page_entry(1) + 0x14, c.from);
        mem.set_u16(choice_halfword, (uint16_t)c.choice);
        call(pair_draw_at, {page_object(1)});
        EXPECT_EQ(sx(1), c.to);
        EXPECT_EQ(sy(1), c.to);
        EXPECT_EQ(y(1), c.y);
        EXPECT_EQ(x(1), (int32_t)(10 + 10 * c.kind));
    }
    log.take();
    mem.set_u8(page_object(1), 0);
    call(pair_draw_at, {page_object(1)});
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MenuPages, ItemAndPortraitPagesSetUpAndRunTheirObjects) {
    GuestTable(rdram(), 0x800891E4).u32(9).u32(10).u32(11).u32(12);
    GuestTable(rdram(), 0x800891F4).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7).u32(8);
    call(menu_sprites_init_at);
    for (uint32_t n = 0; n < 4; n++) {
        EXPECT_EQ(mem.u8(page_object(n) + 3), 59 + n);
        EXPECT_EQ(mem.u8(page_object(n) + 5), n);
        EXPECT_EQ(mem.u8(page_object(n) + 6), n);
        EXPECT_EQ(x(n), (int32_t)(1 + 2 * n));
        EXPECT_EQ(y(n), (int32_t)(2 + 2 * n));
    }
    EXPECT_EQ(sx(3), 0.6f);
    EXPECT_EQ(sy(3), 0.6f);
    log.spy(0x800414C0, "menu_item_sprite_update", 1);
    log.spy(0x8003F804, "portrait_update", 1);
    call(item_page_run_at);
    call(portrait_run_at);
    call(portrait_run_alt_at);
    PageLog expected;
    for (uint32_t n = 0; n < 4; n++) {
        expected.push_back("menu_item_sprite_update(" + page_hex(page_object(n)) + ")");
    }
    expected.push_back("portrait_update(" + page_hex(page_object(0)) + ")");
    expected.push_back("portrait_update(" + page_hex(page_object(0)) + ")");
    EXPECT_EQ(log.take(), expected);
    for (const auto& [at, state] : {std::pair{portrait_init_5_at, 5}, std::pair{portrait_init_6_at, 6}}) {
        mem.set_u32(page_entry(0) + 0x08, 77);
        call(at);
        EXPECT_EQ(mem.u8(page_object(0) + 1), state);
        EXPECT_EQ(mem.u8(page_object(0) + 2), 2);
        EXPECT_EQ(mem.u8(page_object(0) + 6), 7);
        EXPECT_EQ(mem.u8(page_object(0) + 3), 0);
        EXPECT_EQ(x(0), 0);
    }
}

} // namespace
} // namespace zbc::test
