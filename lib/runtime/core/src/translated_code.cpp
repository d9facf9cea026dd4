// The host routines that translated code calls when it meets something it
// cannot do itself, and the entry of a guest thread's first function.
#include <cstdio>
#include <cstdlib>

#include "recomp.h"
#include "recomp/game.h"
#include "recomp/thread_entry.h"

namespace {

constexpr uint32_t status_fr_bit = 1u << 26;

// Fault handlers end the process at once: nothing is saved or unwound.
[[noreturn]] void fault_exit() {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

extern "C" void cop0_status_write(recomp_context* ctx, gpr value) {
    uint32_t new_status = (uint32_t)value;
    uint32_t changed = new_status ^ ctx->status_word;
    if (changed & status_fr_bit) {
        // FR set: 32 independent 64-bit registers, so odd register n is the low
        // half of its own cell; FR clear: odd registers are the upper halves of
        // the even cells.
        ctx->float_fr_mode = (new_status & status_fr_bit) != 0;
        ctx->f_odd = ctx->float_fr_mode ? &ctx->f1.u32l : &ctx->f0.u32h;
        changed &= ~status_fr_bit;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        fault_exit();
    }
    ctx->status_word = new_status;
}

extern "C" gpr cop0_status_read(recomp_context* ctx) {
    return (gpr)(int64_t)(int32_t)ctx->status_word;
}

extern "C" void switch_error(const char* func, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", func, vram, jtbl);
    fault_exit();
}

extern "C" void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    fault_exit();
}

namespace recomp {

void run_thread_entry(uint8_t* rdram, int32_t entry_vram, int32_t stack_pointer, int32_t argument) {
    GameRecord game = selected_game_record();
    recomp_context ctx;
    init_context(&ctx);
    ctx.r4 = (gpr)(int64_t)argument;
    ctx.r29 = (gpr)(int64_t)stack_pointer;
    if (game.thread_start_callback != nullptr) {
        game.thread_start_callback(rdram, &ctx);
    }
    recomp_func_t* entry = find_function_for_vram(entry_vram);
    entry(rdram, &ctx);
}

} // namespace recomp
