#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "display_list.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

// Audio tasks run on the SP Task Thread; while held they do not finish.
std::mutex audio_mutex;
std::condition_variable audio_released;
bool hold_audio = false;

bool run_task_unless_audio_held(uint8_t*, const oslayer::OSTask*) {
    std::unique_lock lock{audio_mutex};
    audio_released.wait(lock, [] { return !hold_audio; });
    return true;
}

void set_audio_held(bool held) {
    {
        std::lock_guard lock{audio_mutex};
        hold_audio = held;
    }
    audio_released.notify_all();
}

constexpr uint32_t next_vi_context = 0x800A80F4;

// The scheduler alone on the real OS layer, fed with tasks by the test, which
// is also the idle thread. Graphics tasks finish when the test releases them.
class Scheduler : public SystemTest {
protected:
    uint32_t done_queue = 0;
    uint32_t vi_context = 0;

    Scheduler() {
        os.callbacks.rsp.run_task = run_task_unless_audio_held;
        fake_renderer().script.hold_display_lists = true;
    }

    void run(std::function<void()> body) {
        os.run_guest_program(
            [&] {
                vi_context = os.alloc(24);
                recomp::guest_write_u32(rdram(), next_vi_context, vi_context);
                done_queue = os.create_queue(8);
                call(0x80000450, {scheduler_record, 2, 1});
                body();
            },
            {.priority = 1, .idle_thread = false});
    }

    uint32_t task(uint32_t type, uint32_t flags, uint32_t framebuffer, uint32_t done_message) {
        uint32_t record = os.alloc(88);
        GuestTable(rdram(), record).u32(0).u32(0).u32(flags).u32(framebuffer).u32(type);
        GuestTable(rdram(), record + 0x50).u32(done_queue).u32(done_message);
        return record;
    }

    void submit(uint32_t queue_offset, uint32_t sched_task) {
        oslayer::osSendMesg(rdram(), scheduler_record + queue_offset, sched_task, 0);
    }

    uint32_t word(uint32_t offset) { return recomp::guest_read_u32(rdram(), scheduler_record + offset); }

    std::vector<uint32_t> done_messages() {
        std::vector<uint32_t> messages;
        while (auto message = os.receive(done_queue, 0)) {
            messages.push_back(*message);
        }
        return messages;
    }
};

TEST_F(Scheduler, AudioTaskDuringAGraphicsTaskHandsTheSpDoneBack) {
    run([&] {
        // The graphics task's SP done comes only when the test lets the Gfx
        // Thread go on.
        fake_renderer().hold_screen_updates();
        ASSERT_TRUE(fake_renderer().wait_until([](const FakeRenderer::Log& log) { return log.screen_update_held; }));
        uint32_t graphics = task(1, 0x40, 0x80400000, 0x1111);
        uint32_t audio = task(2, 0, 0, 0x2222);
        submit(0x3C, graphics);
        EXPECT_EQ(word(0x66C), graphics) << "on the RSP";
        submit(0x04, audio);
        EXPECT_EQ(word(0x670), 0u) << "the audio thread first waits for the graphics task's SP done";
        fake_renderer().resume_screen_updates();
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 2; });
        EXPECT_EQ(done_messages(), (std::vector<uint32_t>{0x2222, 0x1111}));
        EXPECT_EQ(queue(scheduler_record + 0xAC)->validCount, 0) << "each SP done taken exactly once";
        EXPECT_EQ(queue(scheduler_record + 0xE4)->validCount, 0);
        EXPECT_EQ(word(0x66C), 0u);
        EXPECT_EQ(word(0x670), 0u);
        EXPECT_EQ(word(0x674), 0u);
    });
}

TEST_F(Scheduler, GraphicsTaskSubmittedDuringAnAudioTaskStartsAfterItsSpDone) {
    run([&] {
        set_audio_held(true);
        uint32_t audio = task(2, 0, 0, 0x2222);
        uint32_t graphics = task(1, 0x40, 0x80400000, 0x1111);
        submit(0x04, audio);
        EXPECT_EQ(word(0x670), audio);
        submit(0x3C, graphics);
        EXPECT_EQ(word(0x674), graphics) << "waits for the hand-over";
        EXPECT_EQ(word(0x66C), 0u);
        EXPECT_TRUE(fake_renderer().log().display_lists.empty());
        set_audio_held(false);
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 2; });
        EXPECT_EQ(done_messages(), (std::vector<uint32_t>{0x2222, 0x1111}));
        EXPECT_EQ(word(0x674), 0u);
        EXPECT_EQ(fake_renderer().log().display_lists.size(), 1u);
    });
}

// Word 0x66C is cleared at the graphics task's SP done, so an audio task that
// comes while the graphics task waits only for its DP done starts at once.
TEST_F(Scheduler, AudioTaskBetweenAGraphicsTasksSpDoneAndDpDoneStartsAtOnce) {
    run([&] {
        set_audio_held(true);
        uint32_t graphics = task(1, 0x40, 0x80400000, 0x1111);
        uint32_t audio = task(2, 0, 0, 0x2222);
        submit(0x3C, graphics);
        settle_until([&] { return word(0x66C) == 0; });
        submit(0x04, audio);
        ASSERT_EQ(word(0x670), audio) << "on the RSP without waiting for an SP done";
        set_audio_held(false);
        settle_until([&] { return queue(done_queue)->validCount == 1; });
        EXPECT_EQ(done_messages(), std::vector<uint32_t>{0x2222}) << "done while the graphics task still draws";
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 1; });
        EXPECT_EQ(done_messages(), std::vector<uint32_t>{0x1111});
        EXPECT_EQ(queue(scheduler_record + 0xAC)->validCount, 0);
    });
    set_audio_held(false);
}

TEST_F(Scheduler, GraphicsTaskWaitsWholeRetracesWhileItsFramebufferIsNextToBeShown) {
    run([&] {
        uint32_t graphics = task(1, 0, 0x80400000, 0x1111);
        recomp::guest_write_u32(rdram(), vi_context + 4, 0x80400000);
        auto waiting = [&] {
            // Waiting means a client node of the hand-over queue in the list.
            uint32_t node = word(0x668);
            return node != 0 && recomp::guest_read_u32(rdram(), node + 4) == scheduler_record + 0x11C;
        };
        submit(0x3C, graphics);
        EXPECT_TRUE(waiting());
        retrace();
        EXPECT_TRUE(waiting()) << "still next to be shown";
        recomp::guest_write_u32(rdram(), vi_context + 4, 0x80500000);
        EXPECT_TRUE(waiting()) << "only a retrace looks again";
        EXPECT_TRUE(fake_renderer().log().display_lists.empty());
        retrace();
        EXPECT_EQ(word(0x668), 0u) << "its client node unlinked";
        EXPECT_TRUE(fake_renderer().wait_until([](const FakeRenderer::Log& log) { return log.display_lists.size() == 1; }));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 1; });
        EXPECT_EQ(done_messages(), std::vector<uint32_t>{0x1111});
    });
}

// No game counts as started here, so the VI Thread puts its dummy frames in
// the next state at every retrace, over a swap the scheduler has just made:
// the swaps are read from the VI calls' log.
TEST_F(Scheduler, OnlyTheFirstFinishedGraphicsTaskUnblanksAndOnlyFlaggedTasksSwap) {
    start_vi_call_log();
    const auto swapped_to = [](uint32_t framebuffer) {
        const std::vector<oslayer::ViState> calls = vi_call_log();
        return std::any_of(calls.begin(), calls.end(),
                           [&](const oslayer::ViState& call) { return call.framebuffer == framebuffer; });
    };
    run([&] {
        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u);
        EXPECT_EQ(word(0x678), 1u);
        submit(0x3C, task(1, 0, 0x80400000, 0x1111));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 1; });
        EXPECT_EQ(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u);
        EXPECT_EQ(word(0x678), 0u);
        EXPECT_FALSE(swapped_to(0x80400000)) << "no swap without flag 0x40";

        oslayer::osViBlack(1);
        submit(0x3C, task(1, 0x40, 0x80410000, 0x2222));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 2; });
        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u) << "unblanked only once";
        EXPECT_TRUE(swapped_to(0x80410000));
    });
}

// Both calls only queue the next VI state, so the screen shows them together;
// the order is the one the calls were made in, which the VI call log keeps.
TEST_F(Scheduler, TheFirstFinishedGraphicsTaskUnblanksBeforeItsSwap) {
    start_vi_call_log();
    run([&] {
        std::vector<oslayer::ViState> calls = vi_call_log();
        ASSERT_FALSE(calls.empty());
        for (const oslayer::ViState& call : calls) {
            EXPECT_NE(call.flags & oslayer::vi_flag_black, 0u) << "blanked from the first call of the creation on";
        }
        const size_t before = calls.size();
        submit(0x3C, task(1, 0x40, 0x80400000, 0x1111));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 1; });

        calls = vi_call_log();
        ASSERT_EQ(calls.size(), before + 2) << "an unblank and a swap";
        EXPECT_EQ(calls[before].flags & oslayer::vi_flag_black, 0u) << "the unblank comes first";
        EXPECT_NE(calls[before].framebuffer, 0x80400000u);
        EXPECT_EQ(calls[before + 1].framebuffer, 0x80400000u) << "then the swap";
        EXPECT_EQ(calls[before + 1].flags & oslayer::vi_flag_black, 0u) << "the new frame is never queued blanked";
    });
}

TEST_F(Scheduler, InterruptValuesOtherThanRetraceAndPreNmiAreIgnored) {
    run([&] {
        uint32_t client_queue = os.create_queue(8);
        uint32_t node = os.alloc(8);
        call(0x80000708, {scheduler_record, node, client_queue});
        for (uint32_t value : {667u, 1u, 666u, 668u, 669u}) {
            oslayer::osSendMesg(rdram(), scheduler_record + 0x74, value, 0);
        }
        std::vector<uint32_t> messages;
        while (auto message = os.receive(client_queue, 0)) {
            messages.push_back(*message);
        }
        EXPECT_EQ(messages, (std::vector<uint32_t>{scheduler_record, scheduler_record + 2}))
            << "retrace, pre-NMI";
        EXPECT_EQ(queue(scheduler_record + 0x74)->validCount, 0);
    });
}

TEST_F(GameTest, RemoveClientUnlinksTheNodeWhereverItIs) {
    const uint32_t record = 0x800CCE30, nodes[] = {0x80300000, 0x80300010, 0x80300020};
    auto list = [&] {
        std::vector<uint32_t> found;
        for (uint32_t node = recomp::guest_read_u32(rdram(), record + 0x668); node != 0;
             node = recomp::guest_read_u32(rdram(), node)) {
            found.push_back(node);
        }
        return found;
    };
    recomp::guest_write_u32(rdram(), record + 0x668, 0);
    for (uint32_t node : nodes) {
        call(0x80000708, {record, node, node + 0x100});
    }
    EXPECT_EQ(list(), (std::vector<uint32_t>{nodes[2], nodes[1], nodes[0]}));
    EXPECT_EQ(recomp::guest_read_u32(rdram(), nodes[1] + 4), nodes[1] + 0x100);
    call(0x80000760, {record, nodes[1]});
    EXPECT_EQ(list(), (std::vector<uint32_t>{nodes[2], nodes[0]}));
    call(0x80000760, {record, nodes[2]});
    EXPECT_EQ(list(), std::vector<uint32_t>{nodes[0]});
    call(0x80000760, {record, 0x80300050});
    EXPECT_EQ(list(), std::vector<uint32_t>{nodes[0]}) << "an unknown node changes nothing";
}

TEST_F(GameTest, ProjectionSetupAppendsTheFramesMatricesAndNormalisation) {
    recomp::guest_write_u32(rdram(), 0x800CCB40, 1);
    recomp::guest_write_u32(rdram(), 0x800D2FE4, 0x80300000);
    call(0x80001AF0);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x800D2FE4), 0x80300018u);
    std::vector<DisplayCommand> list = read_display_list(rdram(), 0x80300000, 0x80300018, CommandSet::frame);
    ASSERT_EQ(command_names(list), (std::vector<std::string>{"matrix", "matrix", "move_word"}));
    EXPECT_EQ(list[0]["address"], 0x800CCBA8 + 64 - 0x80000000);
    EXPECT_EQ(list[0]["projection"], 1);
    EXPECT_EQ(list[0]["load"], 1);
    EXPECT_EQ(list[1]["address"], 0x800DBC58 + 64 - 0x80000000);
    EXPECT_EQ(list[1]["projection"], 1);
    EXPECT_EQ(list[1]["load"], 0);
    EXPECT_EQ(list[2]["index"], 0x0E);
    EXPECT_NE(list[2]["value"], 0) << "the perspective's normalisation";
    EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x800CCBA8), 0u) << "frame 0's matrix untouched";

    // The same matrices made directly: 33 degrees, 4:3, planes 1 and 1000,
    // scale 1; eye (0, 0, 400) on the origin with y up.
    constexpr uint32_t projection = 0x80310000, normalisation = 0x80310040, view = 0x80310080;
    call(0x800610C0, {projection, normalisation, float_bits(33.0f), float_bits(4.0f / 3.0f), float_bits(1.0f),
                      float_bits(1000.0f), float_bits(1.0f)});
    call(0x80060900, {view, 0, 0, float_bits(400.0f), 0, 0, 0, 0, float_bits(1.0f), 0});
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x800CCBA8 + 64 + 4 * i),
                  recomp::guest_read_u32(rdram(), projection + 4 * i)) << "projection word " << i;
        EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x800DBC58 + 64 + 4 * i), recomp::guest_read_u32(rdram(), view + 4 * i))
            << "look-at word " << i;
    }
    EXPECT_EQ(list[2]["value"], recomp::guest_read_u16(rdram(), normalisation));
}

} // namespace
} // namespace zbc::test
