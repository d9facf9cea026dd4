#include <cfenv>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game_fixture.h"
#include "guest_table.h"
#include "oslayer/guest_records.h"

namespace {

using namespace zbc::test;

constexpr uint32_t game_vi_next_framebuffer_vram = 0x80066130;
constexpr uint32_t func_80067ED0_vram = 0x80067ED0;
constexpr uint32_t osRecvMesg_vram = 0x800619A0;
constexpr uint32_t osSendMesg_vram = 0x80061AD0;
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

// The VI manager thread never returns: the test ends it by throwing from
// its message wait once the planted messages are used up.
struct EndOfMessages {};

TEST_F(ViSi, ViManagerCountsRetracesAndSendsTheContextMessage) {
    constexpr uint32_t argument = 0x80300000;
    constexpr uint32_t event_queue = 0x80300100;
    constexpr uint32_t context = 0x80300200;
    constexpr uint32_t retrace = 0x80300300;
    constexpr uint32_t counter = 0x80300310;
    mem.set_u32(argument + 12, event_queue);
    mem.set_u32(0x800A80F0, context);
    GuestTable(rdram(), context).u16(0).u16(2).u32(0x803DA800).skip(8).u32(0x80400000).u32(0x77);
    mem.set_u16(retrace, 13);
    mem.set_u16(counter, 14);
    mem.set_u32(0x800CCC2C, 100);
    mem.set_u64(0x800DBCD8, 0xFFFFFFF0);
    mem.set_u32(0x800A6B80, 0x80300400);
    GuestTable(rdram(), 0x80300400).u32(0x80300400).u32(0x80300400);

    const std::vector<uint32_t> messages = {retrace, retrace, counter, retrace, retrace};
    FakeFunction& receive = install_fake(osRecvMesg_vram);
    receive.behaves([&](uint8_t*, recomp_context* ctx) {
        size_t n = receive.call_count() - 1;
        if (n == messages.size()) {
            throw EndOfMessages{};
        }
        EXPECT_EQ((uint32_t)ctx->r4, event_queue);
        EXPECT_EQ((uint32_t)ctx->r6, 1u);
        mem.set_u32((uint32_t)ctx->r5, messages[n]);
    });
    FakeFunction& send = install_fake(osSendMesg_vram);
    FakeFunction& count = install_fake(0x80068AC0);
    count.behaves([&](uint8_t*, recomp_context* ctx) { ctx->r2 = 100 + 50 * count.call_count(); });

    EXPECT_THROW(call(0x80067A20, {argument}), EndOfMessages);
    // Every second retrace sends the context's message.
    ASSERT_EQ(send.call_count(), 2u);
    EXPECT_EQ(send.calls()[0].a0, 0x80400000u);
    EXPECT_EQ(send.calls()[0].a1, 0x77u);
    EXPECT_EQ(send.calls()[0].a2, 0u);
    EXPECT_EQ(mem.u32(0x800D2A88), 4u) << "retraces counted";
    EXPECT_EQ(mem.u32(0x800CCC2C), 300u);
    // Four readings 50 counts apart, carried into the high word.
    EXPECT_EQ(mem.u64(0x800DBCD8), 0xFFFFFFF0ull + 200);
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

TEST_F(ViSi, AccessLocksAreOneMessageQueues) {
    const struct {
        uint32_t create, acquire, release, flag, queue, buffer;
    } locks[] = {
        {0x80069370, 0x800693C4, 0x80069430, 0x800A8100, 0x800E7CC8, 0x800CCB10},
        {0x80069B80, 0x80069BD4, 0x80069C40, 0x800A8200, 0x800DBD48, 0x800CCB20},
    };
    for (const auto& lock : locks) {
        remove_all_fakes();
        FakeFunction& send = install_fake(osSendMesg_vram);
        FakeFunction& receive = install_fake(osRecvMesg_vram);
        call(lock.acquire);
        EXPECT_EQ(mem.u32(lock.flag), 1u);
        auto* queue = oslayer::guest_record<oslayer::OSMesgQueue>(rdram(), lock.queue);
        EXPECT_EQ(queue->msg, lock.buffer);
        EXPECT_EQ(queue->msgCount, 1);
        ASSERT_EQ(send.call_count(), 1u);
        EXPECT_EQ(send.calls()[0].a0, lock.queue);
        EXPECT_EQ(send.calls()[0].a2, 0u) << "without blocking";
        ASSERT_EQ(receive.call_count(), 1u);
        EXPECT_EQ(receive.calls()[0].a0, lock.queue);
        EXPECT_EQ(receive.calls()[0].a2, 1u) << "blocking";
        // A second creation would reset the record.
        queue->validCount = 7;
        call(lock.acquire);
        EXPECT_EQ(queue->validCount, 7) << "created once";
        call(lock.release);
        EXPECT_EQ(send.call_count(), 2u);
        EXPECT_EQ(send.calls()[1].a0, lock.queue);
    }
}

TEST_F(ViSi, RawRegisterAccessReportsAMisalignedAddress) {
    FakeFunction& report = install_fake(0x800621E0);
    EXPECT_EQ((int32_t)v0(call(0x80069270, {0x04400002, 0})), -1);
    ASSERT_EQ(report.call_count(), 2u);
    EXPECT_EQ(report.calls()[0].a2, 51u);
    EXPECT_EQ(report.calls()[1].a2, 52u);
    EXPECT_EQ((int32_t)v0(call(0x80069300, {0x04400001, 5})), -1);
    ASSERT_EQ(report.call_count(), 3u);
    EXPECT_EQ(report.calls()[2].a2, 52u);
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
