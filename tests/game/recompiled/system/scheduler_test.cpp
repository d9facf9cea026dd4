#include <vector>

#include "system_fixture.h"

namespace zbc::test {
namespace {

bool run_any_task(uint8_t*, const oslayer::OSTask*) {
    return true;
}

constexpr uint32_t next_vi_context = 0x800A80F4;

// The scheduler alone on the real OS layer, fed with tasks by the test, which
// is also the idle thread. Graphics tasks finish when the test releases them.
class Scheduler : public SystemTest {
protected:
    uint32_t done_queue = 0;
    uint32_t vi_context = 0;

    Scheduler() {
        os.callbacks.rsp.run_task = run_any_task;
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

TEST_F(Scheduler, OnlyTheFirstFinishedGraphicsTaskUnblanksAndOnlyFlaggedTasksSwap) {
    run([&] {
        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u);
        EXPECT_EQ(word(0x678), 1u);
        submit(0x3C, task(1, 0, 0x80400000, 0x1111));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 1; });
        EXPECT_EQ(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u);
        EXPECT_EQ(word(0x678), 0u);
        EXPECT_NE(oslayer::next_vi_state().framebuffer, 0x80400000u) << "no swap without flag 0x40";

        oslayer::osViBlack(1);
        submit(0x3C, task(1, 0x40, 0x80410000, 0x2222));
        fake_renderer().release_display_lists(1);
        settle_until([&] { return queue(done_queue)->validCount == 2; });
        EXPECT_NE(oslayer::next_vi_state().flags & oslayer::vi_flag_black, 0u) << "unblanked only once";
        EXPECT_EQ(oslayer::next_vi_state().framebuffer, 0x80410000u);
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

} // namespace
} // namespace zbc::test
