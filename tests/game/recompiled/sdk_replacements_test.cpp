// The console SDK replacements in the game's function table: every replaced
// routine's address reaches its replacement, and the replacements move
// arguments and results between the guest registers and the OS layer.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"
#include "oslayer/audio_input.h"
#include "oslayer/callbacks.h"
#include "oslayer/guest_records.h"
#include "oslayer/message_queues.h"
#include "oslayer/time.h"
#include "oslayer/video_interface.h"
#include "zbc/game/functions.h"

namespace {

using namespace zbc::test;
using zbc::game::code_section_ram;

struct Replacement {
    uint32_t vram;
    recomp_func_t* function;
};

const Replacement replacements[] = {
    {0x80061490, osInvalDCache_recomp},       {0x80061620, osSetIntMask_recomp},
    {0x80061740, osCreateMesgQueue_recomp},   {0x80061770, osCreateThread_recomp},
    {0x80061840, osDestroyThread_recomp},     {0x80061910, osGetTime_recomp},
    {0x800619A0, osRecvMesg_recomp},          {0x80061AD0, osSendMesg_recomp},
    {0x80061C00, osSetEventMesg_recomp},      {0x80061C60, osStartThread_recomp},
    {0x80061D80, osStopThread_recomp},        {0x80062180, osVirtualToPhysical_recomp},
    {0x80065D80, osAiGetLength_recomp},       {0x80065D90, osAiGetStatus_recomp},
    {0x80065DA0, osAiSetNextBuffer_recomp},   {0x80065E40, osSpTaskLoad_recomp},
    {0x8006604C, osSpTaskStartGo_recomp},     {0x80066080, osSpTaskYield_recomp},
    {0x800660A0, osSpTaskYielded_recomp},     {0x800660F0, osViGetCurrentFramebuffer_recomp},
    {0x80066170, osViSetEvent_recomp},        {0x800661D0, osViSetMode_recomp},
    {0x80066220, osViSetSpecialFeatures_recomp}, {0x80066390, osViSetYScale_recomp},
    {0x800663E0, osViSwapBuffer_recomp},      {0x80066430, osViBlack_recomp},
    {0x80066490, osContInit_recomp},          {0x800667A0, osPiStartDma_recomp},
    {0x80066E70, osAiSetFrequency_recomp},    {0x80066F90, osContStartReadData_recomp},
    {0x80067018, osContGetReadData_recomp},   {0x80067170, __osMotorAccess_recomp},
    {0x800672B4, osMotorInit_recomp},         {0x80067570, osCreatePiManager_recomp},
    {0x80067880, osCreateViManager_recomp},   {0x80068860, osInitialize_recomp},
    {0x80068AC0, osGetCount_recomp},          {0x80068AE0, func_80068AE0_recomp},
    {0x80068B00, func_80068B00_recomp},       {0x80068C10, func_80068C10_recomp},
    {0x80068CF0, osGetThreadPri_recomp},      {0x80068D10, osJamMesg_recomp},
    {0x80068E50, osSetThreadPri_recomp},      {0x80068F20, osSetTimer_recomp},
    {0x80069020, func_80069020_recomp},       {0x800695F0, osEPiRawStartDma_recomp},
};
static_assert(std::size(replacements) == 46);

// The replacements that change nothing, not even v0.
const uint32_t no_effect_addresses[] = {0x80061490, 0x80061620, 0x80065E40, 0x80066080, 0x80067570, 0x80067880,
                                        0x80068860, 0x80068AE0, 0x80068B00, 0x80068C10, 0x80069020, 0x80066390};

class SdkReplacements : public GameTest {
protected:
    // The callbacks and the audio rate are process-wide: a test that sets the
    // rate would otherwise change the length the next test reads.
    SdkReplacements() {
        oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
        oslayer::init_audio();
    }

    // Calls the replacement at vram with a context a caller might leave.
    recomp_context call_patterned(uint32_t vram, std::initializer_list<std::pair<int, uint32_t>> args = {}) {
        recomp_context ctx = patterned_context();
        for (auto [reg, value] : args) {
            (&ctx.r0)[reg] = (gpr)(int64_t)(int32_t)value;
        }
        LOOKUP_FUNC(vram)(rdram(), &ctx);
        return ctx;
    }
};

TEST_F(SdkReplacements, EveryReplacedRoutineAddressReachesItsReplacementWithRomSizeZero) {
    for (const Replacement& r : replacements) {
        EXPECT_EQ(find_function_for_vram((int32_t)r.vram), r.function) << std::hex << r.vram;
        recomp::FunctionEntry entry{};
        ASSERT_TRUE(recomp::get_section_function_entry(0, r.vram - code_section_ram, entry)) << std::hex << r.vram;
        EXPECT_EQ(entry.rom_size, 0u) << std::hex << r.vram;
    }
}

TEST_F(SdkReplacements, RoutinesWithoutEffectLeaveEveryRegisterAsItWas) {
    for (uint32_t vram : no_effect_addresses) {
        recomp_context before = patterned_context();
        recomp_context after = call_patterned(vram);
        EXPECT_EQ(std::memcmp(&before, &after, offsetof(recomp_context, f_odd)), 0) << std::hex << vram;
    }
}

TEST_F(SdkReplacements, YieldedAndAudioStatusAreAlwaysZero) {
    for (uint32_t vram : {0x800660A0u, 0x80065D90u}) {
        EXPECT_EQ(call_patterned(vram).r2, 0u) << std::hex << vram;
    }
}

TEST_F(SdkReplacements, TheTimeIsSplitIntoASignExtendedHighAndLowWord) {
    oslayer::osSetTime(0x0000000180000000ull);
    recomp_context ctx = call(0x80061910);
    EXPECT_EQ(ctx.r2, 1u);
    // A few counts pass between setting and reading the time.
    EXPECT_EQ(ctx.r3 >> 32, 0xFFFFFFFFu);
    EXPECT_GE((uint32_t)ctx.r3, 0x80000000u);
    EXPECT_LT((uint32_t)ctx.r3, 0x80000000u + 46875u * 1000);
}

TEST_F(SdkReplacements, SignedResultsAreSignExtendedAndTheNamedOnesZeroExtended) {
    constexpr uint32_t thread = 0x80300000;
    oslayer::guest_record<oslayer::OSThread>(rdram(), thread)->priority = -5;
    EXPECT_EQ(call(0x80068CF0, {thread}).r2, (gpr)-5);

    constexpr uint32_t queue = 0x80300200;
    oslayer::osCreateMesgQueue(rdram(), queue, 0x80300300, 1);
    EXPECT_EQ(call(0x800619A0, {queue, 0, 0}).r2, (gpr)-1);

    EXPECT_EQ(call(0x80062180, {0xC0000000}).r2, 0xC0000000u);
    EXPECT_EQ(call(0x80062180, {0x80123456}).r2, 0x00123456u);
    EXPECT_EQ(call(0x80066E70, {0x80000000}).r2, 0x80000000u);
    EXPECT_EQ(oslayer::audio_sample_rate(), 0x80000000u);

    oslayer::osViSetMode(rdram(), 0x80300400);
    oslayer::osViSwapBuffer(0x80100000);
    oslayer::ViThreadState state;
    oslayer::vi_tick(state, true);
    EXPECT_EQ(call(0x800660F0).r2, 0xFFFFFFFF80100000u);
}

size_t many_frames() { return 0x30000000; }

TEST_F(SdkReplacements, AudioLengthIsZeroExtended) {
    oslayer::set_callbacks({}, {}, {nullptr, many_frames, nullptr}, {}, {}, {}, {}, {});
    EXPECT_EQ(call(0x80065D80).r2, 0xC0000000u - 800u);
}

TEST_F(SdkReplacements, QueueAndTimerArgumentsComeFromRegistersAndStackWords) {
    constexpr uint32_t queue = 0x80300000;
    call(0x80061740, {queue, 0x80300100, 3});
    const auto* record = oslayer::guest_record<oslayer::OSMesgQueue>(rdram(), queue);
    EXPECT_EQ(record->msg, 0x80300100u);
    EXPECT_EQ(record->msgCount, 3);

    constexpr uint32_t timer = 0x80300200;
    uint64_t before = oslayer::counts_since_start();
    recomp_context ctx = call(0x80068F20, {timer, 0, 0x00000001, 0x00000002, 0x00000003, 0x00000004, queue, 0x99});
    const auto* armed = oslayer::guest_record<oslayer::OSTimer>(rdram(), timer);
    EXPECT_EQ(armed->interval, 0x0000000300000004ull);
    EXPECT_GE(armed->value, 0x0000000100000002ull + before);
    EXPECT_EQ(armed->mq, queue);
    EXPECT_EQ(armed->msg, 0x99u);
    EXPECT_EQ(ctx.r2, 0u);
}

uint64_t only_port_0(int port) { return port == 0 ? 1 : 0; }
bool port_0_input(int port, uint16_t* buttons, float* x, float* y) {
    if (port != 0) {
        return false;
    }
    *buttons = 0x1234;
    *x = 1.0f;
    *y = -1.0f;
    return true;
}

TEST_F(SdkReplacements, ControllerCallsFillOnlyConnectedPortsInGuestMemory) {
    oslayer::set_callbacks({}, {}, {}, {nullptr, port_0_input, nullptr, only_port_0}, {}, {}, {}, {});
    constexpr uint32_t pattern = 0x80300000;
    constexpr uint32_t status = 0x80300010;
    constexpr uint32_t pads = 0x80300100;
    EXPECT_EQ(call(0x80066490, {0, pattern, status}).r2, 0u);
    EXPECT_EQ(mem.u8(pattern), 1);
    EXPECT_EQ(mem.u16(status), 5);

    mem.fill(pads, 24, 0xAA);
    call(0x80067018, {pads});
    EXPECT_EQ(mem.u16(pads), 0x1234);
    EXPECT_EQ(mem.s8(pads + 2), 69);
    EXPECT_EQ(mem.s8(pads + 3), -69);
    EXPECT_EQ(mem.u8(pads + 4), 0);
    EXPECT_EQ(mem.u8(pads + 5), 0xAA);
    EXPECT_EQ(mem.read_be_bytes(pads + 6, 18), std::vector<uint8_t>(18, 0xAA));
}

TEST_F(SdkReplacements, ReachingAFatalStubReportsItsTextAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string text =
        "Stub `osEPiRawStartDma_recomp` function called!\n"
        "Most games do not call this function directly, which means the SDK function\n"
        "that uses this function was not properly named.\n\n"
        "If you triggered this message, please make sure you have properly identified\n"
        "every SDK function on your recompiled game. If you are sure every SDK\n"
        "function has been identified and you still get this problem then open an issue on\n"
        "the runtime's issue tracker mentioning the game you are trying to\n"
        "recompile and steps to reproduce the issue.\n\n"
        "The application will close now, bye and good luck!\n";
    std::string pattern = exact_message(text);
    pattern.pop_back();
    EXPECT_EXIT(call(0x800695F0), ::testing::ExitedWithCode(1),
                pattern + "Exiting with exit status '1'\\. Function osEPiRawStartDma_recomp, at file "
                          ".*sdk_replacements\\.cpp:[0-9]+\n$");
}

} // namespace
