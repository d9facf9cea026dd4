#include <map>
#include <vector>

#include "system_fixture.h"

namespace zbc::test {
namespace {

// The task system driven frame by frame as the main loop drives it, with
// task entries whose runs are recorded per frame.
class TaskSystem : public SystemTest {
protected:
    int frame = 0;
    // Frames in which each entry ran, by entry number.
    std::map<uint32_t, std::vector<int>> runs;
    std::map<uint32_t, std::vector<uint32_t>> entry_stack_pointers;

    // An entry that records each run and then does what `step` says.
    void entry(uint32_t n, std::function<void(uint8_t*, recomp_context*, int run)> step) {
        install_fake(test_entry(n)).behaves([this, n, step](uint8_t* rdram, recomp_context* ctx) {
            entry_stack_pointers[n].push_back((uint32_t)ctx->r29);
            for (int run = 0;; run++) {
                runs[n].push_back(frame);
                step(rdram, ctx, run);
            }
        });
    }

    void yielding_entry(uint32_t n, uint32_t frames) {
        entry(n, [frames](uint8_t* rdram, recomp_context* ctx, int) {
            call_from_guest(task_yield, rdram, ctx, frames);
        });
    }

    void run_frames(int count) {
        for (; count > 0; count--, frame++) {
            call(0x800044EC);
        }
    }

    // A guest program at the main loop's priority, below the tasks.
    void run(std::function<void()> body) {
        os.run_guest_program(
            [&] {
                call(0x80004450);
                body();
            },
            {.priority = 5});
    }
};

TEST_F(TaskSystem, YieldSleepsTheGivenNumberOfFrames) {
    const struct {
        uint32_t frames;
        std::vector<int> runs;
    } cases[] = {{1, {0, 1, 2, 3, 4, 5}}, {2, {0, 2, 4}}, {5, {0, 5}}};
    for (uint32_t i = 0; i < std::size(cases); i++) {
        yielding_entry(i, cases[i].frames);
    }
    run([&] {
        for (uint32_t i = 0; i < std::size(cases); i++) {
            call(0x800045A0, {i, test_entry(i)});
        }
        run_frames(6);
    });
    for (uint32_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(runs[i], cases[i].runs) << "yield " << cases[i].frames;
    }
}

TEST_F(TaskSystem, YieldKeepsTheLow16BitsOfTheFrames) {
    const struct {
        uint32_t frames;
        uint32_t sleeps;
    } cases[] = {{300, 300}, {0x10001, 1}};
    for (uint32_t i = 0; i < std::size(cases); i++) {
        yielding_entry(i, cases[i].frames);
    }
    run([&] {
        for (uint32_t i = 0; i < std::size(cases); i++) {
            call(0x800045A0, {i, test_entry(i)});
        }
        run_frames(302);
    });
    for (uint32_t i = 0; i < std::size(cases); i++) {
        std::vector<int> expected;
        for (int f = 0; f < 302; f += (int)cases[i].sleeps) {
            expected.push_back(f);
        }
        EXPECT_EQ(runs[i], expected) << "yield " << cases[i].frames;
    }
}

TEST_F(TaskSystem, YieldOfZeroSleeps65536Frames) {
    yielding_entry(0, 0);
    run([&] {
        call(0x800045A0, {1, test_entry(0)});
        run_frames(65537);
    });
    EXPECT_EQ(runs[0], (std::vector<int>{0, 65536}));
}

TEST_F(TaskSystem, TaskCreatedByALowerSlotRunsInTheSamePass) {
    // Slot 0 creates slot 2 (later in the pass); slot 2 creates slot 1
    // (later still); slot 1 creates slot 0, which the pass has passed.
    entry(0, [](uint8_t* rdram, recomp_context* ctx, int run) {
        if (run == 0) {
            call_from_guest(task_create, rdram, ctx, 2, test_entry(2));
        }
        call_from_guest(task_yield, rdram, ctx, 100);
    });
    entry(2, [](uint8_t* rdram, recomp_context* ctx, int) {
        call_from_guest(task_create, rdram, ctx, 1, test_entry(1));
        call_from_guest(task_yield, rdram, ctx, 100);
    });
    entry(1, [](uint8_t* rdram, recomp_context* ctx, int) {
        call_from_guest(task_exit, rdram, ctx);
    });
    run([&] {
        call(0x800045A0, {0, test_entry(0)});
        run_frames(2);
    });
    EXPECT_EQ(runs[0], std::vector<int>{0});
    EXPECT_EQ(runs[2], std::vector<int>{0});
    EXPECT_EQ(runs[1], std::vector<int>{1}) << "created for a slot the pass had already passed";
}

TEST_F(TaskSystem, ChainedTaskRunsFromTheNextPassOnAFreshThread) {
    entry(0, [](uint8_t* rdram, recomp_context* ctx, int) {
        // Whatever the slot's stack top holds, the chained thread starts at
        // the slot's initial one.
        recomp::guest_write_u32(rdram, task_slot_record(1) + 0x04, 0x800D8000);
        call_from_guest(task_chain, rdram, ctx, test_entry(1));
    });
    yielding_entry(1, 1);
    run([&] {
        call(0x800045A0, {1, test_entry(0)});
        run_frames(1);
        EXPECT_EQ(slot_state(1), 3) << "re-create pending";
        EXPECT_EQ(recomp::guest_read_u32(rdram(), task_slot_record(1) + 0x30), test_entry(1));
        run_frames(2);
    });
    EXPECT_EQ(runs[0], std::vector<int>{0});
    EXPECT_EQ(runs[1], (std::vector<int>{1, 2}));
    // The thread starts 16 bytes below the slot's initial stack top.
    EXPECT_EQ(entry_stack_pointers[1], std::vector<uint32_t>{0x800D9050 - 16});
    EXPECT_EQ(recomp::guest_read_u32(rdram(), task_slot_record(1) + 0x04), 0x800D9050u);
}

TEST_F(TaskSystem, ExitAndKillFreeTheSlot) {
    entry(0, [](uint8_t* rdram, recomp_context* ctx, int) { call_from_guest(task_exit, rdram, ctx); });
    yielding_entry(1, 1);
    entry(2, [](uint8_t* rdram, recomp_context* ctx, int run) {
        if (run == 1) {
            // The killed slot's stack top goes back to its start.
            recomp::guest_write_u32(rdram, task_slot_record(1) + 0x04, 0x800D8100);
            call_from_guest(task_kill, rdram, ctx, 1);
        }
        call_from_guest(task_yield, rdram, ctx, 1);
    });
    run([&] {
        // The sixteen words that exit and kill clear.
        for (uint32_t slot = 0; slot < 3; slot++) {
            for (uint32_t i = 0; i < 16; i++) {
                recomp::guest_write_u16(rdram(), task_slot_record(slot) + 0x0C + 2 * i, 0xBEEF);
            }
        }
        for (uint32_t slot = 0; slot < 3; slot++) {
            call(0x800045A0, {slot, test_entry(slot)});
        }
        run_frames(4);
    });
    EXPECT_EQ(runs[0], std::vector<int>{0}) << "exit";
    EXPECT_EQ(runs[1], (std::vector<int>{0, 1})) << "killed by slot 2 in frame 1";
    EXPECT_EQ(runs[2], (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(recomp::guest_read_u32(rdram(), task_slot_record(1) + 0x04), 0x800D9050u);
    for (uint32_t slot : {0u, 1u}) {
        EXPECT_EQ(slot_state(slot), 0) << slot;
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(recomp::guest_read_u16(rdram(), task_slot_record(slot) + 0x0C + 2 * i), 0) << slot;
        }
    }
}

TEST_F(TaskSystem, KillLeavesAFreeSlotAlone) {
    run([&] {
        recomp::guest_write_u32(rdram(), task_slot_record(2) + 0x04, 0x12345678);
        call(0x80004700, {2});
    });
    EXPECT_EQ(slot_state(2), 0);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), task_slot_record(2) + 0x04), 0x12345678u);
}

TEST_F(TaskSystem, InitSetsUpTheSlotsAndBetweenPassesNoSlotRuns) {
    run([&] { run_frames(1); });
    const uint32_t records[] = {0x800D2A90, 0x800D2C40, 0x800D2DF0};
    for (uint32_t slot = 0; slot < 3; slot++) {
        uint32_t record = task_slot_record(slot);
        EXPECT_EQ(recomp::guest_read_u32(rdram(), record + 0x04), 0x800D7050 + 0x2000 * slot);
        EXPECT_EQ(recomp::guest_read_u32(rdram(), record + 0x08), records[slot]);
        EXPECT_EQ(recomp::guest_read_u32(rdram(), record + 0x2C), 1000 + slot);
    }
    EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x800CCC78), 0x800E4914u);
}

} // namespace
} // namespace zbc::test
