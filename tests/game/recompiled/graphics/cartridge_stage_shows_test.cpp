// Every stage's opening show on the synthetic cartridge, through the game's
// own layer handlers: each show takes the intro signal to 1 and then leaves
// it at 0, so that the match goes on to play; every layer that plays a
// part of the show leaves, only the scenery stays; and each show changes
// its layers' pictures and places as it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cartridge_boot.h"
#include "game_fixture.h"
#include "graphics_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t show_stage_id = 0x801D7B86, show_intro = 0x801D7B87, show_cue = 0x801D5585;
constexpr uint32_t show_rand_state = 0x800CCB30;
constexpr uint32_t show_layers_create = 0x8001CD50, show_actors_run = 0x800185A8;
constexpr uint32_t show_kind = 0x29, show_rect = 0x6C, show_frame_x = 0x04, show_frame_y = 0x0C;
// The handlers of the layers that stay as scenery once placed: the still,
// growing, following, popping and fading-in sheet pictures.
const std::set<uint32_t> scenery_handlers = {0x80018F94, 0x80018E60, 0x80018D58, 0x800192F8, 0x80019CA0, 0x80018BC0};

class CartridgeStageShow : public GameTest, public testing::WithParamInterface<uint8_t> {
protected:
    CartridgeStageShow() {
        load_cartridge(rdram(), cartridge::build_cartridge());
        mem.set_u8(show_stage_id, GetParam());
        mem.set_u32(show_rand_state, 0x2468ACE1);
        // As the match start leaves them.
        mem.set_u8(show_intro, 2);
        mem.set_u8(show_cue, 0);
    }

    std::vector<uint32_t> layers() const {
        std::vector<uint32_t> records;
        for (uint32_t i = 7; i < 35; i++) {
            records.push_back(gfx::actor_p1(i));
            records.push_back(gfx::actor_p2(i));
        }
        return records;
    }
    uint32_t handler_of(uint32_t actor) const { return mem.u32(gfx::actor_handlers + 4 * mem.u8(actor + show_kind)); }
    bool show_running() const {
        for (uint32_t actor : layers()) {
            if (mem.u8(actor + 0x28) && !scenery_handlers.count(handler_of(actor))) {
                return true;
            }
        }
        return false;
    }
};

TEST_P(CartridgeStageShow, TheShowEndsTheIntroAndLeavesOnlyItsScenery) {
    call(show_layers_create, {gfx::actor_p1(7), 0});
    call(show_layers_create, {gfx::actor_p2(7), 1});
    std::set<uint32_t> handlers_run, rects_shown;
    std::set<uint32_t> places;
    std::vector<uint8_t> intro;
    int frames = 0;
    for (; frames < 2000 && (show_running() || mem.u8(show_intro) != 0); frames++) {
        for (uint32_t actor : layers()) {
            if (mem.u8(actor + 0x28)) {
                handlers_run.insert(handler_of(actor));
                rects_shown.insert(mem.u16(actor + show_rect));
                places.insert((uint32_t)mem.u16(actor + show_frame_x) << 16 | mem.u16(actor + show_frame_y));
            }
        }
        call(show_actors_run);
        if (intro.empty() || intro.back() != mem.u8(show_intro)) {
            intro.push_back(mem.u8(show_intro));
        }
    }
    ASSERT_LT(frames, 2000) << "the show never ended";
    ASSERT_GE(intro.size(), 2u);
    EXPECT_EQ(intro.front(), 2);
    EXPECT_NE(std::find(intro.begin(), intro.end(), 1), intro.end()) << "the main part never ended";
    EXPECT_EQ(intro.back(), 0);
    // A show plays several handlers and pictures, and moves them.
    EXPECT_GE(handlers_run.size(), 4u);
    EXPECT_GE(rects_shown.size(), 4u);
    EXPECT_GE(places.size(), 8u);
    // The layers it leaves stay put: another hundred frames end nothing
    // and start nothing.
    for (int f = 0; f < 100; f++) {
        call(show_actors_run);
    }
    EXPECT_FALSE(show_running());
    EXPECT_EQ(mem.u8(show_intro), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, CartridgeStageShow, testing::Range<uint8_t>(0, 7),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                             return "Stage" + std::to_string(info.param);
                         });

} // namespace
} // namespace zbc::test
