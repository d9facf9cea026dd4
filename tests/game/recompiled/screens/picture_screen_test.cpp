#include "screens_fixture.h"

namespace zbc::test {
namespace {

using namespace match;
using namespace screens;

constexpr uint32_t picture_screen_step = 0x8002C7BC, picture_screen_close = 0x8002C8C8;
constexpr uint32_t spiral_start = 0x8005702C, spiral_run = 0x80057098, spiral_step = 0x80057130;
constexpr uint32_t picture_bg3_queue = 0x80056FF0, picture_wipe_draw = 0x8002D634;
constexpr uint32_t game_cosf = 0x80060400, game_sinf = 0x80061290;
constexpr uint32_t spiral_radius = 0x800CA210, spiral_angle = 0x800CA228, spiral_delay = 0x800CA240;
constexpr uint32_t picture_hold_option = 0x801D2080, picture_status_off = 0x801D2070, picture_left_for_records = 0x801D7B4D;

class PictureScreen : public ScreensTest {
protected:
    PictureScreen() {
        spy_common();
        log.spy(picture_bg3_queue, "bg3");
        log.spy(picture_wipe_draw, "wipe_draw");
        mem.set_u32(0x800DC7DC, 0x80123400);
    }
};

TEST_F(PictureScreen, SubScreenChoosesThePictureRoutine) {
    log.spy(spiral_start, "spiral_start");
    log.spy(spiral_run, "spiral_run");
    const struct {
        uint8_t sub;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"dl BC001806 00123400", "spiral_start", "spiral_run"}},
        {1, {"dl BC001806 00123400", "spiral_run"}},
        {2, {"dl BC001806 00123400", "bg3"}},
        {3, {"dl BC001806 00123400"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sub);
        mem.set_u8(sub_screen_id, c.sub);
        mem.set_u16(other_screen_timer, 50);
        log.start_display_list(display_list);
        call(picture_screen_step);
        EXPECT_EQ(log.take(), c.calls);
        EXPECT_EQ(mem.u16(other_screen_timer), 49);
    }
}

TEST_F(PictureScreen, ShowsThreeThousandFramesUnlessTheOptionHoldsIt) {
    const struct {
        uint8_t hold, off;
        bool moves_on;
    } cases[] = {{0, 0, true}, {1, 0, false}, {1, 1, true}, {0, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold * 10 + c.off);
        mem.set_u8(picture_hold_option, c.hold);
        mem.set_u8(picture_status_off, c.off);
        mem.set_u8(sub_screen_id, 2);
        mem.set_u8(other_screen_id, 8);
        mem.set_u8(picture_left_for_records, 0);
        mem.set_u16(other_screen_timer, 3000);
        int frames = 0;
        for (; frames < 3000 && mem.u8(other_screen_id) == 8; frames++) {
            call(picture_screen_step);
            if (frames < 2999) {
                log.take();
            }
        }
        std::vector<std::string> last = log.take();
        if (c.moves_on) {
            EXPECT_EQ(frames, 3000);
            EXPECT_EQ(last.back(), "wipe(3)");
            EXPECT_EQ(mem.u8(other_screen_id), 10);
            EXPECT_EQ(mem.u8(picture_left_for_records), 1);
        } else {
            EXPECT_EQ(last.back(), "bg3");
            EXPECT_EQ(mem.u8(other_screen_id), 8);
            EXPECT_EQ(mem.u8(picture_left_for_records), 0);
        }
        EXPECT_EQ(mem.u16(other_screen_timer), 3000);
    }
}

TEST_F(PictureScreen, CloseWipesOverTheLayersThenGoesToScreen9) {
    mem.set_u8(other_screen_id, 10);
    mem.set_u8(screen_phase, 4);
    for (uint32_t closed : {0u, 1u}) {
        wipe_result = closed;
        log.start_display_list(display_list);
        call(picture_screen_close);
        EXPECT_EQ(log.take(), (std::vector<std::string>{"dl BC001806 00123400", "bg3", "wipe_draw", "wipe(0)"}));
        EXPECT_EQ(mem.u8(other_screen_id), closed ? 9 : 10);
        EXPECT_EQ(mem.u8(screen_phase), closed ? 0 : 4);
    }
}

class Spiral : public ScreensTest {
protected:
    Spiral() {
        log.spy(bg_object_queue, "q", 1);
        // R 64, A 0.5, S 2, V 3.
        mem.set_u64(0x800AECF0, double_bits(64.0));
        mem.set_u64(0x800AECF8, double_bits(0.5));
        mem.set_u64(0x800AED00, double_bits(2.0));
        mem.set_u64(0x800AED08, double_bits(3.0));
        install_entry_fake(game_cosf).behaves([this](uint8_t*, recomp_context* ctx) {
            cos_arguments.push_back(ctx->f12.fl);
            ctx->f0.fl = 0.5f;
        });
        install_entry_fake(game_sinf).behaves([](uint8_t*, recomp_context* ctx) { ctx->f0.fl = -0.125f; });
    }
    // The items drawn in a frame, by layer.
    std::vector<uint32_t> drawn_items() {
        std::vector<uint32_t> items;
        for (const std::string& call : log.take()) {
            uint32_t record = (uint32_t)std::stoul(call.substr(2, 8), nullptr, 16);
            if (record >= layer(2)) {
                items.push_back((record - layer(2)) / 112);
            }
        }
        return items;
    }
    std::vector<float> cos_arguments;
};

TEST_F(Spiral, StartStaggersTheItemsFiveFramesApart) {
    mem.set_u8(sub_screen_id, 0);
    call(spiral_start);
    EXPECT_EQ(mem.u8(sub_screen_id), 1);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(mem.f32(spiral_radius + 4 * i), 256.0f);
        EXPECT_EQ(mem.f32(spiral_angle + 4 * i), 0.0f);
        EXPECT_EQ(mem.u32(spiral_delay + 4 * i), 5 * i);
    }
}

TEST_F(Spiral, ItemsFlyInTurnAndTheLastEndsTheSubScreen) {
    mem.set_u8(sub_screen_id, 0);
    call(spiral_start);
    std::vector<std::vector<uint32_t>> frames;
    // The picture screen runs the spiral while the sub-screen is 1.
    for (int frame = 0; frame < 40 && mem.u8(sub_screen_id) == 1; frame++) {
        call(spiral_run);
        frames.push_back(drawn_items());
    }
    EXPECT_EQ(mem.u8(sub_screen_id), 2);
    ASSERT_EQ(frames.size(), 23u);
    // Drawn from the last item down, each from its first moving frame on.
    EXPECT_EQ(frames[0], (std::vector<uint32_t>{0}));
    EXPECT_EQ(frames[3], (std::vector<uint32_t>{0}));
    EXPECT_EQ(frames[4], (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(frames[18], (std::vector<uint32_t>{3, 2, 1, 0}));
    EXPECT_EQ(frames[19], (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    // Item 4 steps 192, 128, 64, then 0 in frame 22.
    EXPECT_EQ(mem.f32(spiral_radius + 16), 0.0f);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(mem.u16(layer(2 + i) + 4), 0) << i;
        EXPECT_EQ(mem.u16(layer(2 + i) + 12), 0) << i;
    }
}

// The picture is placed from the radius and angle the step has just made.
TEST_F(Spiral, StepPlacesThePictureFromTheNewRadiusAndAngle) {
    mem.set_f32(spiral_radius, 256.0f);
    mem.set_f32(spiral_angle, 0.0f);
    mem.set_u32(spiral_delay, 0);
    mem.set_u8(sub_screen_id, 1);
    call(spiral_step, {0});
    EXPECT_EQ(mem.f32(spiral_radius), 192.0f);
    EXPECT_EQ(mem.f32(spiral_angle), 0.5f);
    EXPECT_EQ(cos_arguments, std::vector<float>{1.0f});
    // x = trunc(192 * 0.5) * 4, y = trunc(-0.375 * 192) * 4.
    EXPECT_EQ((int16_t)mem.u16(layer(2) + 4), 96 * 4);
    EXPECT_EQ((int16_t)mem.u16(layer(2) + 12), -72 * 4);
    EXPECT_EQ(mem.u32(spiral_delay), 0u);
}

TEST_F(Spiral, OnlyItemFourMovesTheScreenOn) {
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        mem.set_f32(spiral_radius + 4 * i, 10.0f);
        mem.set_u32(spiral_delay + 4 * i, 0);
        mem.set_u16(layer(2 + i) + 4, 0x1234);
        mem.set_u8(sub_screen_id, 1);
        call(spiral_step, {i});
        EXPECT_EQ(mem.f32(spiral_radius + 4 * i), 0.0f);
        EXPECT_EQ(mem.u16(layer(2 + i) + 4), 0);
        EXPECT_EQ(mem.u8(sub_screen_id), i == 4 ? 2 : 1);
    }
}

TEST_F(Spiral, AWaitingItemOnlyCountsDown) {
    mem.set_f32(spiral_radius + 8, 256.0f);
    mem.set_u32(spiral_delay + 8, 2);
    call(spiral_step, {2});
    EXPECT_EQ(mem.u32(spiral_delay + 8), 1u);
    EXPECT_EQ(mem.f32(spiral_radius + 8), 256.0f);
    EXPECT_TRUE(cos_arguments.empty());
}

} // namespace
} // namespace zbc::test
