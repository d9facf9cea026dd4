// The video interface: the registers built from a VI state, the console
// calls on the next state, the VI Thread's tick and its timing grid.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "oslayer/callbacks.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/renderer_context.h"
#include "oslayer/video_interface.h"

namespace {

using namespace zbc::test;
using namespace std::chrono_literals;

constexpr uint32_t mode_address = 0x80300000;
constexpr uint32_t framebuffer = 0x80100000;

// A mode whose every word differs from the others.
void plant_mode(GuestMemory& mem, uint32_t address) {
    for (uint32_t i = 0; i < 20; i++) {
        mem.set_u32(address + 4 * i, 0x1000 + 0x11 * i);
    }
}

class VideoInterface : public GuestTest {
protected:
    VideoInterface() {
        plant_mode(mem, mode_address);
        oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
        oslayer::osViSetMode(rdram(), mode_address);
        oslayer::osViSwapBuffer(framebuffer);
    }

    const oslayer::OSViMode& mode() { return *oslayer::guest_record<oslayer::OSViMode>(rdram(), mode_address); }
};

TEST_F(VideoInterface, RegistersComeFromTheModeAndTheFirstField) {
    oslayer::ViRegisters regs = oslayer::build_vi_registers(oslayer::next_vi_state());
    const oslayer::OSViMode& m = mode();
    EXPECT_EQ(regs.status, m.control);
    EXPECT_EQ(regs.origin, 0x00100000u + m.fields[0].origin);
    EXPECT_EQ(regs.width, m.width);
    EXPECT_EQ(regs.intr, m.fields[0].v_intr);
    EXPECT_EQ(regs.current, 0u);
    EXPECT_EQ(regs.burst, m.burst);
    EXPECT_EQ(regs.v_sync, m.v_sync);
    EXPECT_EQ(regs.h_sync, m.h_sync);
    EXPECT_EQ(regs.leap, m.leap);
    EXPECT_EQ(regs.h_start, m.h_start);
    EXPECT_EQ(regs.v_start, m.fields[0].v_start);
    EXPECT_EQ(regs.v_burst, m.fields[0].v_burst);
    EXPECT_EQ(regs.x_scale, m.x_scale);
    EXPECT_EQ(regs.y_scale, m.fields[0].y_scale);
}

TEST_F(VideoInterface, RepeatLineDropsTheFieldOriginAndTheYScale) {
    oslayer::ViRegisters plain = oslayer::build_vi_registers(oslayer::next_vi_state());
    oslayer::osViRepeatLine(1);
    oslayer::ViRegisters regs = oslayer::build_vi_registers(oslayer::next_vi_state());
    EXPECT_EQ(regs.origin, 0x00100000u);
    EXPECT_EQ(regs.y_scale, 0u);
    regs.origin = plain.origin;
    regs.y_scale = plain.y_scale;
    EXPECT_EQ(std::memcmp(&regs, &plain, sizeof(regs)), 0);
}

TEST_F(VideoInterface, BlackClearsOnlyTheHorizontalStart) {
    oslayer::ViRegisters plain = oslayer::build_vi_registers(oslayer::next_vi_state());
    oslayer::osViBlack(1);
    oslayer::ViRegisters regs = oslayer::build_vi_registers(oslayer::next_vi_state());
    EXPECT_EQ(regs.h_start, 0u);
    regs.h_start = plain.h_start;
    EXPECT_EQ(std::memcmp(&regs, &plain, sizeof(regs)), 0);
    oslayer::osViBlack(0);
    EXPECT_EQ(oslayer::build_vi_registers(oslayer::next_vi_state()).h_start, plain.h_start);
}

struct FeatureCase {
    uint32_t control_before;
    uint32_t features;
    uint32_t control_after;
};

class SpecialFeatures : public VideoInterface, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(SpecialFeatures, ChangeTheNextControlWord) {
    // A mode whose control word has both anti-alias bits set.
    mem.set_u32(mode_address + 4, 0x300);
    oslayer::osViSetMode(rdram(), mode_address);
    if (GetParam().control_before == 0x10000) {
        oslayer::osViSetSpecialFeatures(0x40);
    }
    ASSERT_EQ(oslayer::next_vi_state().control, GetParam().control_before);
    oslayer::osViSetSpecialFeatures(GetParam().features);
    EXPECT_EQ(oslayer::next_vi_state().control, GetParam().control_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialFeatures,
    ::testing::Values(FeatureCase{0x300, 0x41, 0x10008},     // gamma on, dither filter on
                      FeatureCase{0x300, 0x01 | 0x02, 0x300}, // the later step wins
                      FeatureCase{0x300, 0x04 | 0x10, 0x314}, // gamma dither and divot on
                      FeatureCase{0x10000, 0x80, 0x300}));    // dither filter off restores anti-alias bits

TEST_F(VideoInterface, VirtualToPhysicalMasksOnlyTheDirectMappedSegments) {
    struct Case {
        uint32_t address, physical;
    };
    for (Case c : {Case{0x80000000, 0}, Case{0x80123456, 0x00123456}, Case{0x9FFFFFFF, 0x1FFFFFFF},
                   Case{0xA4001000, 0x04001000}, Case{0xBFFFFFFF, 0x1FFFFFFF}, Case{0x7FFFFFFF, 0x7FFFFFFF},
                   Case{0x00001000, 0x00001000}, Case{0xC0000000, 0xC0000000}, Case{0xFFFFFFFF, 0xFFFFFFFF}}) {
        EXPECT_EQ(oslayer::osVirtualToPhysical(c.address), c.physical) << std::hex << c.address;
    }
}

// The queue the retrace and AI messages reach, and what arrived in it.
class ViTicks : public VideoInterface {
protected:
    static constexpr uint32_t retrace_queue = 0x80310000;
    static constexpr uint32_t ai_queue = 0x80310100;

    ViTicks() {
        oslayer::drain_external_messages(rdram());
        oslayer::osCreateMesgQueue(rdram(), retrace_queue, 0x80310200, 64);
        oslayer::osCreateMesgQueue(rdram(), ai_queue, 0x80310400, 64);
    }

    int32_t messages_in(uint32_t mq) {
        oslayer::drain_external_messages(rdram());
        return oslayer::mesg_queue_count(oslayer::guest_record<oslayer::OSMesgQueue>(rdram(), mq));
    }
};

TEST_F(ViTicks, RetraceCountTwoPostsOnTheFirstTickAfterStartThenEverySecond) {
    oslayer::osViSetEvent(retrace_queue, 0x66, 2);
    oslayer::osSetEventMesg(rdram(), 6, ai_queue, 0x77);
    oslayer::ViThreadState state;
    std::vector<int32_t> retraces;
    for (int tick = 0; tick < 5; tick++) {
        oslayer::vi_tick(state, true);
        retraces.push_back(messages_in(retrace_queue));
    }
    EXPECT_EQ(retraces, (std::vector<int32_t>{1, 1, 2, 2, 3}));
    EXPECT_EQ(messages_in(ai_queue), 5);
}

TEST_F(ViTicks, BeforeAGameStartsNoRetraceOrAudioMessageIsPostedAndDummyFramesAlternate) {
    oslayer::osViSetEvent(retrace_queue, 0x66, 1);
    oslayer::osSetEventMesg(rdram(), 6, ai_queue, 0x77);
    oslayer::ViThreadState state;
    std::vector<uint32_t> shown;
    for (int tick = 0; tick < 3; tick++) {
        oslayer::vi_tick(state, false);
        shown.push_back(oslayer::current_vi_state().framebuffer);
    }
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x80700000, 0x80725800, 0x80700000}));
    EXPECT_EQ(oslayer::current_vi_state().mode, &oslayer::dummy_vi_mode());
    EXPECT_EQ(messages_in(retrace_queue), 0);
    EXPECT_EQ(messages_in(ai_queue), 0);
}

TEST_F(ViTicks, AChangeIsLatchedAtTheNextTickAndRegistersFollowTheTickAfter) {
    oslayer::ViThreadState state;
    oslayer::vi_tick(state, true);
    EXPECT_EQ(oslayer::current_vi_state().framebuffer, framebuffer);
    EXPECT_EQ(state.registers.origin, 0x00100000u + mode().fields[0].origin);
    oslayer::osViSwapBuffer(0x80200000);
    EXPECT_EQ(oslayer::osViGetCurrentFramebuffer(), framebuffer);
    EXPECT_EQ(oslayer::osViGetNextFramebuffer(), 0x80200000u);
    oslayer::vi_tick(state, true);
    EXPECT_EQ(oslayer::osViGetCurrentFramebuffer(), 0x80200000u);
    // The next state starts as a copy of what is shown.
    EXPECT_EQ(oslayer::next_vi_state().framebuffer, 0x80200000u);
}

TEST_F(ViTicks, ARetraceCountOfZeroStopsRetraceMessages) {
    oslayer::osViSetEvent(retrace_queue, 0x66, 0);
    oslayer::ViThreadState state;
    for (int tick = 0; tick < 4; tick++) {
        oslayer::vi_tick(state, true);
    }
    // The first tick still fires on the initial countdown of 1.
    EXPECT_EQ(messages_in(retrace_queue), 1);
}

TEST_F(ViTicks, AnEventSetAfterTicksWithoutOneStillGetsItsRetraces) {
    // The game boots for a few ticks before it asks for its retrace event.
    oslayer::ViThreadState state;
    for (int tick = 0; tick < 3; tick++) {
        oslayer::vi_tick(state, true);
    }
    oslayer::osViSetEvent(retrace_queue, 0x66, 2);
    std::vector<int32_t> retraces;
    for (int tick = 0; tick < 4; tick++) {
        oslayer::vi_tick(state, true);
        retraces.push_back(messages_in(retrace_queue));
    }
    EXPECT_EQ(retraces, (std::vector<int32_t>{1, 1, 2, 2}));
}

TEST(ViTiming, TicksFallOnASixtyHertzGridFromTheStartTime) {
    oslayer::Clock::time_point start = oslayer::start_time();
    auto now = start + 1s + 5ms;
    EXPECT_EQ(oslayer::vi_counter_after(now), 61u);
    EXPECT_EQ(oslayer::vi_tick_deadline(61, now), start + std::chrono::microseconds(61 * 1000000 / 60));
}

TEST(ViTiming, AfterAStallTheThreadContinuesFromNowWithoutCatchUpTicks) {
    oslayer::Clock::time_point start = oslayer::start_time();
    // The thread slept through five seconds: its deadline for tick 61 is long
    // past, so it runs at once, and the counter jumps past the missed ticks.
    auto now = start + 6s + 1ms;
    EXPECT_EQ(oslayer::vi_tick_deadline(61, now), now);
    uint64_t counter = oslayer::vi_counter_after(now);
    EXPECT_EQ(counter, 361u);
    auto next = oslayer::vi_tick_deadline(counter, now);
    EXPECT_GT(next, now);
    EXPECT_LE(next - now, std::chrono::microseconds(1000000 / 60));
}

TEST(ViTiming, ADeadlineTwoSecondsOrMoreAheadBecomesNow) {
    oslayer::Clock::time_point start = oslayer::start_time();
    EXPECT_EQ(oslayer::vi_tick_deadline(180, start + 1s), start + 1s);
    EXPECT_EQ(oslayer::vi_tick_deadline(119, start + 1s), start + std::chrono::microseconds(119 * 1000000 / 60));
}

TEST(TargetFrameRate, FollowsTheRefreshRateMode) {
    oslayer::renderer::GraphicsConfig config;
    config.refresh_rate_target = 144;
    struct Case {
        int32_t mode;
        uint32_t rate;
    };
    // The display rate is 60 until the renderer reports another.
    for (Case c : {Case{0, 30}, Case{1, 60}, Case{2, 144}}) {
        config.refresh_rate_mode = c.mode;
        oslayer::renderer::set_graphics_config(config);
        EXPECT_EQ(oslayer::renderer::target_frame_rate(30), c.rate) << c.mode;
    }
}

} // namespace
