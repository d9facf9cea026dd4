#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;
using namespace zbc::test::layers;
namespace st = zbc::test::stage;
using ::testing::ElementsAre;

constexpr uint32_t show_countdown_rects = 0x8008177C;
constexpr uint32_t show_faller_sequences = 0x80081784, show_faller_slots = 0x800817A4;
constexpr uint8_t persistent_kind = 32;

// Consecutive values with repeats dropped.
template <typename T>
std::vector<T> changes(const std::vector<T>& trace) {
    std::vector<T> values;
    for (T v : trace) {
        if (values.empty() || values.back() != v) {
            values.push_back(v);
        }
    }
    return values;
}

class StageShow : public StageLayerTest {
protected:
    StageShow() {
        const std::pair<uint8_t, uint32_t> handlers[] = {
            {29, timer}, {31, timer}, {17, descend}, {6, bounce}, {5, drop},
            {22, countdown_layer}, {24, faller}, {persistent_kind, fade_in},
        };
        for (auto [k, vram] : handlers) {
            mem.set_u32(gfx::actor_handlers + 4 * k, vram);
        }
        // The show: two timers, a descending figure, a bouncer, a dropping
        // picture, the countdown that releases the fallers and a picture that
        // fades in on the cue.
        mem.set_u32(layer_lists + 4 * st::stage_number, layer_list);
        GuestTable(rdram(), layer_list)
            .u8(29).u8(1).u8(31).u8(2).u8(17).u8(3).u8(6).u8(4).u8(5).u8(5).u8(22).u8(6).u8(persistent_kind).u8(7)
            .u8(3).u8(0);
        GuestTable(rdram(), backgrounds + 6 * st::stage_number).u8(30).u8(0).u16(320).u16(200);
        GuestTable(rdram(), show_countdown_rects).u8(0).u8(8).u8(0).u8(9).u8(0).u8(0);
        GuestTable(rdram(), show_faller_sequences).u8(10).u8(11).u8(12).u8(13).u8(14).u8(15);
        for (uint32_t slot = 0; slot < 15; slot++) {
            GuestTable(rdram(), show_faller_slots + 2 * slot).u8((uint8_t)(slot % 2)).u8((uint8_t)(-40 - (int)slot));
        }
        mem.set_u32(rand_state, 0x2468ACE1);
        // As the match start leaves them.
        mem.set_u8(stage_intro, 2);
        mem.set_u8(stage_cue, 0);
    }

    bool show_running() const {
        for (uint32_t i = 7; i < 35; i++) {
            for (uint32_t actor : {gfx::actor_p1(i), gfx::actor_p2(i)}) {
                if (active_of(actor) && mem.u8(actor + st::kind) != persistent_kind) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST_F(StageShow, TheWholeShowTakesTheIntroFromTwoToOneToZeroAndCuesOnce) {
    call(0x8001CD50, {gfx::actor_p1(7), 0});
    call(0x8001CD50, {gfx::actor_p2(7), 1});
    std::vector<uint8_t> intro, cue;
    std::vector<int16_t> signals;
    uint32_t frames = 0;
    while (show_running() && frames < 3000) {
        call(actors_run);
        frames++;
        intro.push_back(mem.u8(stage_intro));
        cue.push_back(mem.u8(stage_cue));
        signals.push_back(signal());
    }
    ASSERT_LT(frames, 3000u) << "the show never ended";
    EXPECT_THAT(changes(intro), ElementsAre(2, 1, 0));
    EXPECT_THAT(changes(cue), ElementsAre(0, 1));
    // The countdowns end the main part, and cue the next frame as they leave.
    size_t main_part_end = std::find(intro.begin(), intro.end(), 1) - intro.begin();
    size_t cued = std::find(cue.begin(), cue.end(), 1) - cue.begin();
    EXPECT_EQ(cued, main_part_end + 1);
    EXPECT_EQ(main_part_end, 1 + 95 + 16 - 1u) << "set-up, 95 frames, two rects of 8";
    // The signal: the timers' 1, the descent's 2, then the fallers' count to
    // 30, which ends the show on the frame it is reached.
    EXPECT_THAT(changes(std::vector<int16_t>(signals.begin(), signals.begin() + (long)main_part_end)),
                ElementsAre(0, 1, 2));
    EXPECT_EQ(signals.back(), 30);
    size_t show_end = std::find(intro.begin(), intro.end(), 0) - intro.begin();
    EXPECT_EQ(signals[show_end], 30);
    EXPECT_EQ(signals[show_end - 1], 29);
    EXPECT_EQ(show_end, frames - 1);

    std::vector<uint32_t> numbers;
    for (const SoundRequest& request : sound.requests()) {
        numbers.push_back(request.number);
    }
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 37u), 2) << "the drops land";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 21u), 2) << "the descents start";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 28u), 2) << "the descents arrive";
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 31u), 2) << "the fallers are released";
    EXPECT_EQ(numbers.size(), 8u);

    // What stays: the pictures that faded in on the cue.
    for (uint32_t actor : {gfx::actor_p1(13), gfx::actor_p2(13)}) {
        EXPECT_TRUE(active_of(actor));
        EXPECT_EQ(mem.u8(actor + st::kind), persistent_kind);
        EXPECT_EQ(state_of(actor), 3);
        EXPECT_EQ(alpha_of(actor), 185);
    }
}

} // namespace
