#include <cfenv>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"
#include "guest_table.h"
#include "oslayer/message_queues.h"
#include "oslayer/time.h"

namespace {

using namespace zbc::test;

constexpr uint32_t game_vi_next_framebuffer_vram = 0x80066130;
constexpr uint32_t func_80067ED0_vram = 0x80067ED0;
constexpr uint32_t controllers_served = 0x800DBBD4;
constexpr uint32_t command_buffer = 0x800CD4D0;

class ViSi : public GameTest {};

TEST_F(ViSi, NextFramebufferIsTheWordOfTheNextContextRecord) {
    mem.set_u32(0x800A80F4, 0x80123400);
    mem.set_u32(0x80123404, 0x803DA800);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v0(call(game_vi_next_framebuffer_vram)), 0x803DA800u);
    }
}

TEST_F(ViSi, Func80067ED0KeepsV0AndV1) {
    recomp_context ctx = patterned_context();
    recomp_context before = ctx;
    find_function_for_vram((int32_t)func_80067ED0_vram)(rdram(), &ctx);
    EXPECT_EQ(ctx.r4, 0u);
    EXPECT_EQ(ctx.r2, before.r2);
    EXPECT_EQ(ctx.r3, before.r3);
    EXPECT_EQ(ctx.r29, before.r29);
}

class ViManager : public GameOsTest {
protected:
    static constexpr uint32_t vi_manager_vram = 0x80067A20;
    static constexpr uint32_t context_message = 0x77;
    static constexpr uint64_t time_before = 0xFFFFFFF0;

    uint32_t event_queue = 0;
    uint32_t vi_thread = 0;
    // Count-register readings around the run, and the last count planted.
    uint32_t count_before = 0;
    uint32_t count_after = 0;
    uint32_t last_count_before = 0;

    // Plants the retrace, retrace, counter, retrace, retrace messages in a
    // real event queue, then starts the VI manager above the test's thread:
    // it handles all five and waits on the empty queue, which hands the
    // processor back.
    void run_vi_manager(uint32_t context_queue) {
        uint32_t argument = os.alloc(16);
        event_queue = os.create_queue(8);
        recomp::guest_write_u32(rdram(), argument + 12, event_queue);
        uint32_t context = os.alloc(24);
        GuestTable(rdram(), context).u16(0).u16(2).u32(0x803DA800).skip(8).u32(context_queue).u32(context_message);
        recomp::guest_write_u32(rdram(), 0x800A80F0, context);
        uint32_t retrace = os.alloc(4);
        uint32_t counter = os.alloc(4);
        recomp::guest_write_u16(rdram(), retrace, 13);
        recomp::guest_write_u16(rdram(), counter, 14);
        uint32_t timer_head = os.alloc(0x20);
        recomp::guest_write_u32(rdram(), 0x800A6B80, timer_head);
        GuestTable(rdram(), timer_head).u32(timer_head).u32(timer_head);
        for (uint32_t message : {retrace, retrace, counter, retrace, retrace}) {
            oslayer::osSendMesg(rdram(), event_queue, message, oslayer::OS_MESG_BLOCK);
        }
        recomp::guest_write_u64(rdram(), 0x800DBCD8, time_before);
        count_before = oslayer::osGetCount();
        // Far enough back that the elapsed counts carry into the high word.
        last_count_before = count_before - 1000;
        recomp::guest_write_u32(rdram(), 0x800CCC2C, last_count_before);
        vi_thread = start_game_thread(vi_manager_vram, argument, 20);
        count_after = oslayer::osGetCount();
    }

    uint32_t retraces_counted() { return recomp::guest_read_u32(rdram(), 0x800D2A88); }
};

TEST_F(ViManager, CountsRetracesAndSendsTheContextMessage) {
    std::vector<uint32_t> sent;
    uint32_t last_count = 0;
    uint64_t time = 0;
    os.run_guest_program([&] {
        uint32_t context_queue = os.create_queue(4);
        run_vi_manager(context_queue);
        for (auto message = os.receive(context_queue, 0); message; message = os.receive(context_queue, 0)) {
            sent.push_back(*message);
        }
        last_count = recomp::guest_read_u32(rdram(), 0x800CCC2C);
        time = recomp::guest_read_u64(rdram(), 0x800DBCD8);
    });
    EXPECT_EQ(sent, (std::vector<uint32_t>{context_message, context_message})) << "every second retrace";
    EXPECT_EQ(retraces_counted(), 4u);
    EXPECT_EQ(queue(event_queue)->validCount, 0) << "every planted message handled";
    EXPECT_EQ(queue(event_queue)->recv_waiters, vi_thread) << "then it blocks on its event queue";
    // The last retrace's reading of the count register is kept, and every
    // retrace adds the counts since the one before to the 64-bit time.
    EXPECT_LE(last_count - count_before, count_after - count_before);
    EXPECT_EQ(time, time_before + (uint32_t)(last_count - last_count_before));
    EXPECT_EQ(time >> 32, 1u) << "carried into the high word";
}

TEST_F(ViManager, DoesNotWaitForRoomInTheContextQueue) {
    uint32_t context_queue = 0;
    os.run_guest_program([&] {
        context_queue = os.create_queue(1);
        oslayer::osSendMesg(rdram(), context_queue, 0x55, oslayer::OS_MESG_BLOCK);
        run_vi_manager(context_queue);
    });
    EXPECT_EQ(retraces_counted(), 4u) << "both sends found the queue full and went on";
    EXPECT_EQ(queue(context_queue)->send_waiters, 0u);
    EXPECT_EQ(queue(context_queue)->validCount, 1);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), queue(context_queue)->msg), 0x55u);
}

TEST_F(ViSi, CurrentContextAndPiQueue) {
    mem.set_u32(0x800A80F0, 0x80111110);
    EXPECT_EQ(v0(call(0x80069260)), 0x80111110u);
    mem.set_u32(0x800A6E78, 0x80222220);
    EXPECT_EQ(v0(call(0x800695D0)), 0u);
    mem.set_u32(0x800A6E70, 1);
    EXPECT_EQ(v0(call(0x800695D0)), 0x80222220u);
}

TEST_F(ViSi, ControllerCommandsArePackedPerServedController) {
    mem.set_u8(controllers_served, 2);
    mem.fill(command_buffer, 64, 0xEE);
    call(0x800666E0, {0x1FF});
    std::vector<uint8_t> expected = {0xFF, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
    expected.resize(60, 0);
    EXPECT_EQ(mem.read_be_bytes(command_buffer, 60), expected);
    EXPECT_EQ(mem.u32(0x800CD50C), 1u);
    call(0x800670B4);
    EXPECT_EQ(mem.read_be_bytes(command_buffer, 9), (std::vector<uint8_t>{0xFF, 1, 4, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(ViSi, StatusRepliesAreUnpacked) {
    mem.set_u8(controllers_served, 3);
    mem.write_be_bytes(command_buffer, {0xFF, 1, 3, 0, 0x05, 0x00, 0x01, 0xFF,   // answered
                                        0xFF, 1, 0x83, 0, 0x05, 0x00, 0x02, 0xFF, // error bits
                                        0xFF, 1, 3, 0, 0x34, 0x12, 0x07, 0xFF});
    mem.fill(0x80300000, 12, 0xEE);
    call(0x8006662C, {0x80300100, 0x80300000});
    EXPECT_EQ(mem.u8(0x80300100), 0b101);
    EXPECT_EQ(mem.u16(0x80300000), 0x0005);
    EXPECT_EQ(mem.u8(0x80300002), 1);
    EXPECT_EQ(mem.u8(0x80300003), 0);
    EXPECT_EQ(mem.u8(0x80300007), 8) << "(0x83 & 0xC0) >> 4";
    EXPECT_EQ(mem.u16(0x80300004), 0xEEEE) << "not filled on error";
    EXPECT_EQ(mem.u16(0x80300008), 0x1234);
    EXPECT_EQ(mem.u8(0x8030000A), 7);
}

// The count of served controllers is a byte: from channel 32 on, the bit of a
// channel is the console's, 1 shifted by the channel modulo 32, cut to the
// pattern byte. Of channels 10 and 33, only 33 shows (as bit 1).
TEST_F(ViSi, ChannelsFrom32OnTakeTheirBitModulo32) {
    constexpr uint32_t channels = 41;
    mem.set_u8(controllers_served, channels);
    for (uint32_t channel = 0; channel < channels; channel++) {
        uint8_t receive = channel == 10 || channel == 33 ? 3 : 0x83;
        mem.write_be_bytes(command_buffer + 8 * channel, {0xFF, 1, receive, 0, 0x05, 0x00, 0x01, 0xFF});
    }
    call(0x8006662C, {0x80300400, 0x80300000});
    EXPECT_EQ(mem.u8(0x80300400), 0b10);
    EXPECT_EQ(mem.u16(0x80300000 + 4 * 33), 0x0005);
}

class AccessLocks : public GameOsTest {};

// A second taker waits on the lock's queue until the holder releases it; a
// second creation would have refilled the queue and let it through at once.
TEST_F(AccessLocks, AreOneMessageQueues) {
    const struct {
        uint32_t create, acquire, release, flag, queue, buffer;
    } locks[] = {
        {0x80069370, 0x800693C4, 0x80069430, 0x800A8100, 0x800E7CC8, 0x800CCB10},
        {0x80069B80, 0x80069BD4, 0x80069C40, 0x800A8200, 0x800DBD48, 0x800CCB20},
    };
    os.run_guest_program([&] {
        for (const auto& lock : locks) {
            SCOPED_TRACE(lock.acquire);
            std::vector<std::string> events;
            call(lock.acquire);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), lock.flag), 1u);
            oslayer::OSMesgQueue* record = queue(lock.queue);
            EXPECT_EQ(record->msg, lock.buffer);
            EXPECT_EQ(record->msgCount, 1);
            EXPECT_EQ(record->validCount, 0) << "its one message taken by the holder";

            uint32_t taker = os.create_thread(20, [&](uint32_t) {
                events.push_back("second taker asks");
                call_on_own_stack(lock.acquire);
                events.push_back("second taker holds");
                call_on_own_stack(lock.release);
            });
            oslayer::osStartThread(rdram(), taker);
            EXPECT_EQ(record->recv_waiters, taker) << "blocking";
            events.push_back("holder releases");
            call(lock.release);
            EXPECT_EQ(events, (std::vector<std::string>{"second taker asks", "holder releases", "second taker holds"}));

            // Releasing a free lock finds the queue full and goes on.
            call(lock.release);
            EXPECT_EQ(record->validCount, 1);
            EXPECT_EQ(record->send_waiters, 0u);
        }
    });
}

// The report routine is empty: the line of the last report stays in a2.
TEST_F(ViSi, RawRegisterAccessReportsAMisalignedAddress) {
    const recomp_context read = call(0x80069270, {0x04400002, 0});
    EXPECT_EQ((int32_t)v0(read), -1);
    EXPECT_EQ(read.r6, 52u);
    const recomp_context write = call(0x80069300, {0x04400001, 5});
    EXPECT_EQ((int32_t)v0(write), -1);
    EXPECT_EQ(write.r6, 52u);
}

// An aligned address reaches the device registers, which guest memory does not
// hold: the call ends the program with a report naming the routine.
TEST_F(ViSi, RawRegisterAccessAtAnAlignedAddressReportsAnUnexpectedCall) {
    const struct {
        const char* name;
        uint32_t vram;
    } routines[] = {{"func_80069270", 0x80069270}, {"func_80069300", 0x80069300}};
    for (const auto& r : routines) {
        std::string text =
            std::string("Unexpected call of `") + r.name + "`: the device registers are not part of guest memory.";
        EXPECT_EXIT(call(r.vram, {0x04400010, 0x80300000}), ::testing::ExitedWithCode(1),
                    fatal_error_pattern(text, r.name, "vi_si.cpp"))
            << r.name;
    }
}

TEST_F(ViSi, ThreadQueueInsertsByPriorityBehindItsEquals) {
    constexpr uint32_t queue = 0x80300000;
    constexpr uint32_t sentinel = 0x80300100; // priority -1 ends every queue
    auto thread = [&](uint32_t at, int32_t priority) { GuestTable(rdram(), at).u32(0).u32((uint32_t)priority).u32(0); };
    thread(sentinel, -1);
    mem.set_u32(queue, sentinel);
    thread(0x80300200, 10);
    thread(0x80300300, 20);
    thread(0x80300400, 10);
    for (uint32_t t : {0x80300200u, 0x80300300u, 0x80300400u}) {
        call(0x80068674, {queue, t});
        EXPECT_EQ(mem.u32(t + 8), queue);
    }
    std::vector<uint32_t> order;
    for (int i = 0; i < 3; i++) {
        order.push_back(v0(call(0x800686BC, {queue})));
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0x80300300, 0x80300200, 0x80300400}));
    EXPECT_EQ(mem.u32(queue), sentinel);
}

TEST_F(ViSi, FloatingPointRoundingControl) {
    int saved = std::fegetround();
    EXPECT_EQ(v0(call(0x80068BF0, {1})), 0u);
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
    EXPECT_EQ(v0(call(0x80068BF0, {6})), 1u);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(v0(call(0x80068BF0, {3})), 2u);
    EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
    EXPECT_EQ(v0(call(0x80068BF0, {0})), 3u);
    std::fesetround(saved);
}

TEST_F(ViSi, StatusWriteGoesToTheStatusRegister) {
    recomp_context ctx = make_call_context(rdram(), {0x04000000});
    find_function_for_vram((int32_t)0x80068C00)(rdram(), &ctx);
    EXPECT_TRUE(ctx.float_fr_mode);
    EXPECT_EQ(ctx.status_word, 0x04000000u);
}

TEST_F(ViSi, GlobalInterruptMaskUpdates) {
    mem.set_u32(0x800A8080, 0xFFFFFFFF);
    call(0x8006ADC0, {0x00000F0F});
    EXPECT_EQ(mem.u32(0x800A8080), 0xFFFFF4F1u) << "bits 0x401 always stay";
    call(0x8006AE10, {0x00000300});
    EXPECT_EQ(mem.u32(0x800A8080), 0xFFFFF7F1u);
}

} // namespace
