// The console SDK routines that the runtime replaces: each moves its
// arguments from the guest registers and stack to the OS layer's function of
// the same name and its result back into v0 (and v1). Cartridge DMA lives with
// the DMA core.
#include <string>

#include "oslayer/audio_input.h"
#include "oslayer/callbacks.h"
#include "oslayer/errors.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"
#include "oslayer/video_interface.h"

namespace {

uint32_t arg(const recomp_context* ctx, int n) {
    const gpr* argument_registers = &ctx->r4;
    return (uint32_t)argument_registers[n];
}

void return_s32(recomp_context* ctx, int32_t value) { ctx->r2 = (gpr)(int64_t)value; }
void return_u32(recomp_context* ctx, uint32_t value) { ctx->r2 = (gpr)value; }

[[noreturn]] void stub_reached(const char* name, int line) {
    std::string text = std::string("Stub `") + name +
                       "` function called!\n"
                       "Most games do not call this function directly, which means the SDK function\n"
                       "that uses this function was not properly named.\n\n"
                       "If you triggered this message, please make sure you have properly identified\n"
                       "every SDK function on your recompiled game. If you are sure every SDK\n"
                       "function has been identified and you still get this problem then open an issue on\n"
                       "the runtime's issue tracker mentioning the game you are trying to\n"
                       "recompile and steps to reproduce the issue.\n\n"
                       "The application will close now, bye and good luck!";
    oslayer::fatal_error(text, __FILE__, line, name);
}

} // namespace

// Cache maintenance, interrupt masks and the console's PI and VI managers have
// nothing to do here; they leave every register as it was.
RECOMP_FUNC void osInvalDCache_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void osSetIntMask_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void osSpTaskLoad_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void osSpTaskYield_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void osCreatePiManager_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void osCreateViManager_recomp(uint8_t*, recomp_context*) {}
// The start and end of the SDK's critical sections, and two more that the
// game's timer and serial code reach.
RECOMP_FUNC void func_80068AE0_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void func_80068B00_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void func_80068C10_recomp(uint8_t*, recomp_context*) {}
RECOMP_FUNC void func_80069020_recomp(uint8_t*, recomp_context*) {}

RECOMP_FUNC void osInitialize_recomp(uint8_t*, recomp_context*) {
    oslayer::os_noop();
}

// Threads.
RECOMP_FUNC void osCreateThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osCreateThread(rdram, arg(ctx, 0), (int32_t)arg(ctx, 1), arg(ctx, 2), arg(ctx, 3),
                            recomp::guest_stack_word(rdram, ctx, 16), (int32_t)recomp::guest_stack_word(rdram, ctx, 20));
}
RECOMP_FUNC void osDestroyThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osDestroyThread(rdram, arg(ctx, 0));
}
RECOMP_FUNC void osStartThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osStartThread(rdram, arg(ctx, 0));
}
RECOMP_FUNC void osStopThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osStopThread(rdram, arg(ctx, 0));
}
RECOMP_FUNC void osGetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::osGetThreadPri(rdram, arg(ctx, 0)));
}
RECOMP_FUNC void osSetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osSetThreadPri(rdram, arg(ctx, 0), (int32_t)arg(ctx, 1));
}

// Message queues.
RECOMP_FUNC void osCreateMesgQueue_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osCreateMesgQueue(rdram, arg(ctx, 0), arg(ctx, 1), (int32_t)arg(ctx, 2));
}
RECOMP_FUNC void osRecvMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::osRecvMesg(rdram, arg(ctx, 0), arg(ctx, 1), (int32_t)arg(ctx, 2)));
}
RECOMP_FUNC void osSendMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::osSendMesg(rdram, arg(ctx, 0), arg(ctx, 1), (int32_t)arg(ctx, 2)));
}
RECOMP_FUNC void osJamMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::osJamMesg(rdram, arg(ctx, 0), arg(ctx, 1), (int32_t)arg(ctx, 2)));
}
RECOMP_FUNC void osSetEventMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osSetEventMesg(rdram, (int32_t)arg(ctx, 0), arg(ctx, 1), arg(ctx, 2));
}

// Time and timers.
RECOMP_FUNC void osGetTime_recomp(uint8_t*, recomp_context* ctx) {
    uint64_t time = oslayer::osGetTime();
    ctx->r2 = (gpr)((int64_t)time >> 32);
    ctx->r3 = (gpr)(int64_t)(int32_t)time;
}
RECOMP_FUNC void osGetCount_recomp(uint8_t*, recomp_context* ctx) {
    return_u32(ctx, oslayer::osGetCount());
}
RECOMP_FUNC void osSetTimer_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint64_t countdown = ((uint64_t)arg(ctx, 2) << 32) | arg(ctx, 3);
    uint64_t interval = ((uint64_t)recomp::guest_stack_word(rdram, ctx, 16) << 32) | recomp::guest_stack_word(rdram, ctx, 20);
    return_s32(ctx, oslayer::osSetTimer(rdram, arg(ctx, 0), countdown, interval, recomp::guest_stack_word(rdram, ctx, 24),
                                        recomp::guest_stack_word(rdram, ctx, 28)));
}

// Video interface.
RECOMP_FUNC void osVirtualToPhysical_recomp(uint8_t*, recomp_context* ctx) {
    return_u32(ctx, oslayer::osVirtualToPhysical(arg(ctx, 0)));
}
RECOMP_FUNC void osViGetCurrentFramebuffer_recomp(uint8_t*, recomp_context* ctx) {
    return_s32(ctx, (int32_t)oslayer::osViGetCurrentFramebuffer());
}
RECOMP_FUNC void osViSetEvent_recomp(uint8_t*, recomp_context* ctx) {
    oslayer::osViSetEvent(arg(ctx, 0), arg(ctx, 1), arg(ctx, 2));
}
RECOMP_FUNC void osViSetMode_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osViSetMode(rdram, arg(ctx, 0));
}
RECOMP_FUNC void osViSetSpecialFeatures_recomp(uint8_t*, recomp_context* ctx) {
    oslayer::osViSetSpecialFeatures(arg(ctx, 0));
}
RECOMP_FUNC void osViSetYScale_recomp(uint8_t*, recomp_context* ctx) {
    oslayer::osViSetYScale(ctx->f12.fl);
}
RECOMP_FUNC void osViSwapBuffer_recomp(uint8_t*, recomp_context* ctx) {
    oslayer::osViSwapBuffer(arg(ctx, 0));
}
RECOMP_FUNC void osViBlack_recomp(uint8_t*, recomp_context* ctx) {
    oslayer::osViBlack((uint8_t)arg(ctx, 0));
}

// RSP tasks.
RECOMP_FUNC void osSpTaskStartGo_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osSpTaskStartGo(rdram, arg(ctx, 0));
}
RECOMP_FUNC void osSpTaskYielded_recomp(uint8_t*, recomp_context* ctx) {
    return_s32(ctx, 0);
}

// Audio.
RECOMP_FUNC void osAiGetLength_recomp(uint8_t*, recomp_context* ctx) {
    return_u32(ctx, oslayer::osAiGetLength());
}
RECOMP_FUNC void osAiGetStatus_recomp(uint8_t*, recomp_context* ctx) {
    // Never busy, never full.
    return_s32(ctx, 0);
}
RECOMP_FUNC void osAiSetNextBuffer_recomp(uint8_t* rdram, recomp_context* ctx) {
    oslayer::osAiSetNextBuffer(rdram, arg(ctx, 0), arg(ctx, 1));
    return_s32(ctx, 0);
}
RECOMP_FUNC void osAiSetFrequency_recomp(uint8_t*, recomp_context* ctx) {
    uint32_t rate = arg(ctx, 0);
    oslayer::osAiSetFrequency(rate);
    // The game is given the rate it asked for.
    return_u32(ctx, rate);
}

// Controllers and rumble.
RECOMP_FUNC void osContInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint8_t bit_pattern = 0;
    int32_t result = oslayer::osContInit(rdram, arg(ctx, 0), &bit_pattern, arg(ctx, 2));
    recomp::guest_write_u8(rdram, arg(ctx, 1), bit_pattern);
    return_s32(ctx, result);
}
RECOMP_FUNC void osContStartReadData_recomp(uint8_t*, recomp_context* ctx) {
    return_s32(ctx, oslayer::osContStartReadData(arg(ctx, 0)));
}
RECOMP_FUNC void osContGetReadData_recomp(uint8_t* rdram, recomp_context* ctx) {
    // Ports past the controller count are not filled in: they start out as
    // ports without a controller, so their guest records stay as they are.
    oslayer::OSContPad pads[4];
    for (oslayer::OSContPad& pad : pads) {
        pad = {0, 0, 0, oslayer::cont_no_response_error, 0};
    }
    oslayer::osContGetReadData(pads);
    uint32_t array = arg(ctx, 0);
    for (uint32_t port = 0; port < 4; port++) {
        // A port without a controller keeps its old record, error field included.
        if (pads[port].errno_ != 0) {
            continue;
        }
        uint32_t record = array + 6 * port;
        recomp::guest_write_u16(rdram, record, pads[port].button);
        recomp::guest_write_u8(rdram, record + 2, (uint8_t)pads[port].stick_x);
        recomp::guest_write_u8(rdram, record + 3, (uint8_t)pads[port].stick_y);
        recomp::guest_write_u8(rdram, record + 4, 0);
    }
}
RECOMP_FUNC void __osMotorAccess_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::__osMotorAccess(rdram, arg(ctx, 0), arg(ctx, 1)));
}
RECOMP_FUNC void osMotorInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    return_s32(ctx, oslayer::osMotorInit(rdram, arg(ctx, 0), arg(ctx, 1), (int32_t)arg(ctx, 2)));
}

// Reached only when an SDK routine of the game was not identified.
RECOMP_FUNC void osEPiRawStartDma_recomp(uint8_t*, recomp_context*) {
    stub_reached("osEPiRawStartDma_recomp", __LINE__);
}
RECOMP_FUNC void osPiRawStartDma_recomp(uint8_t*, recomp_context*) {
    stub_reached("osPiRawStartDma_recomp", __LINE__);
}
