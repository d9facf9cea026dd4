#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "guest_call.h"
#include "death.h"
#include "guest_memory_fixture.h"
#include "recomp/fixed_routines.h"
#include "recomp/game.h"
#include "recomp/thread_entry.h"

RECOMP_FUNC void test_patch_target(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 1;
}

RECOMP_FUNC void test_patch_replacement(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = 2;
}

RECOMP_FUNC void test_patch_caller(uint8_t* rdram, recomp_context* ctx) {
    test_patch_target(rdram, ctx);
    ctx->r2 += 10;
}

RECOMP_FUNC void test_thread_entry(uint8_t* rdram, recomp_context* ctx) {
    (void)rdram;
    ctx->r2 = ctx->r4 + ctx->r29 + ctx->r8;
    MEM_W(0, (gpr)(int64_t)(int32_t)0x80100000) = (int32_t)ctx->r2;
}

namespace {

using zbc::test::GuestTest;

class StatusRegister : public GuestTest {
protected:
    recomp_context ctx{};
    void SetUp() override { recomp::init_context(&ctx); }
};

TEST_F(StatusRegister, ReadsZeroAfterBoot) {
    EXPECT_EQ(cop0_status_read(&ctx), 0u);
}

TEST_F(StatusRegister, WritingOnlyFrSwitchesTheOddFloatView) {
    ctx.f1.u32l = 0x11111111;
    ctx.f0.u32h = 0x22222222;
    EXPECT_EQ(ctx.f_odd[0], 0x22222222u);

    cop0_status_write(&ctx, 0x04000000);
    EXPECT_TRUE(ctx.float_fr_mode);
    EXPECT_EQ(ctx.f_odd, &ctx.f1.u32l);
    // Odd register 3 is the low half of its own cell with FR set.
    ctx.f3.u32l = 0x33333333;
    EXPECT_EQ(ctx.f_odd[(3 - 1) * 2], 0x33333333u);
    EXPECT_EQ(cop0_status_read(&ctx), 0x04000000u);

    cop0_status_write(&ctx, 0);
    EXPECT_FALSE(ctx.float_fr_mode);
    EXPECT_EQ(ctx.f_odd, &ctx.f0.u32h);
    // With FR clear, odd register 3 is the upper half of f2's cell.
    ctx.f2.u32h = 0x44444444;
    EXPECT_EQ(ctx.f_odd[(3 - 1) * 2], 0x44444444u);
}

TEST_F(StatusRegister, SameValueIsANoOp) {
    cop0_status_write(&ctx, 0x04000000);
    recomp_context before = ctx;
    cop0_status_write(&ctx, 0x04000000);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof(ctx)), 0);
}

TEST_F(StatusRegister, ReadIsSignExtended) {
    ctx.status_word = 0x80000000;
    EXPECT_EQ(cop0_status_read(&ctx), 0xFFFFFFFF80000000ull);
}

using StatusRegisterDeathTest = StatusRegister;
using zbc::test::exact_message;
using zbc::test::stdout_to_stderr;

TEST_F(StatusRegisterDeathTest, OtherChangedBitsAreFatalAndNamedExactly) {
    EXPECT_EXIT((stdout_to_stderr(), cop0_status_write(&ctx, 0x00000001)), ::testing::ExitedWithCode(1),
                exact_message("Unhandled status register bits changed: 0x00000001\n"));
    // Together with FR, only the other bits are named.
    EXPECT_EXIT((stdout_to_stderr(), cop0_status_write(&ctx, 0x04000101)), ::testing::ExitedWithCode(1),
                exact_message("Unhandled status register bits changed: 0x00000101\n"));
}

TEST(FaultHandlersDeathTest, SwitchErrorAndBreakPrintTheirLineAndExit1) {
    EXPECT_EXIT((stdout_to_stderr(), switch_error("func_80001234", 0x80001240, 0x80060000)),
                ::testing::ExitedWithCode(1),
                exact_message("Switch-case out of bounds in func_80001234 at 0x80001240 for jump table at 0x80060000\n"));
    EXPECT_EXIT((stdout_to_stderr(), do_break(0x80002000)), ::testing::ExitedWithCode(1),
                exact_message("Encountered break at original vram 0x80002000\n"));
}

class RecompFunc : public GuestTest {};

// A mod redirects a translated function by overwriting its first 12 bytes
// with mov rax, imm64; jmp rax. Direct callers and lookups must both follow it.
TEST_F(RecompFunc, OverwrittenEntryRedirectsDirectAndLookedUpCalls) {
    zbc::test::load_test_section(0x1000, 0x80000400, 0x100,
                                 {{0x80000400, test_patch_target}, {0x80000410, test_patch_caller}});
    EXPECT_EQ(zbc::test::v0(zbc::test::call_guest(rdram(), 0x80000410)), 11u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&test_patch_target) % 16, 0u);

    uint8_t patch[12] = {0x48, 0xB8};
    uint64_t target = reinterpret_cast<uint64_t>(&test_patch_replacement);
    std::memcpy(patch + 2, &target, 8);
    patch[10] = 0xFF;
    patch[11] = 0xE0;

    long page = sysconf(_SC_PAGESIZE);
    auto* code = reinterpret_cast<uint8_t*>(&test_patch_target);
    auto* first_page = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(code) & ~(uintptr_t)(page - 1));
    size_t length = (size_t)(code + sizeof(patch) - first_page);
    ASSERT_EQ(mprotect(first_page, length, PROT_READ | PROT_WRITE | PROT_EXEC), 0);
    std::memcpy(code, patch, sizeof(patch));
    ASSERT_EQ(mprotect(first_page, length, PROT_READ | PROT_EXEC), 0);

    EXPECT_EQ(zbc::test::v0(zbc::test::call_guest(rdram(), 0x80000400)), 2u);
    EXPECT_EQ(zbc::test::v0(zbc::test::call_guest(rdram(), 0x80000410)), 12u);
}

class ThreadEntry : public GuestTest {};

TEST_F(ThreadEntry, EntersTheFunctionWithAFreshContext) {
    zbc::test::load_test_section(0x1000, 0x80000400, 0x100, {{0x80000420, test_thread_entry}});
    static int callback_calls;
    callback_calls = 0;
    recomp::GameRecord game;
    game.game_id = "test.game";
    game.display_name = "Test Game";
    game.thread_start_callback = [](uint8_t*, recomp_context* ctx) {
        callback_calls++;
        ctx->r8 = 5;
        EXPECT_EQ(ctx->f_odd, &ctx->f0.u32h);
    };
    recomp::register_game(game);
    recomp::select_game("test.game", "");

    recomp::run_thread_entry(rdram(), (int32_t)0x80000420, (int32_t)0x80200000, 7);
    EXPECT_EQ(callback_calls, 1);
    EXPECT_EQ(mem.u32(0x80100000), (uint32_t)(7 + 0x80200000 + 5));
}

TEST_F(ThreadEntry, WithoutASelectedGameThrowsBadOptionalAccess) {
    EXPECT_THROW(recomp::run_thread_entry(rdram(), (int32_t)0x80000420, 0, 0), std::bad_optional_access);
}

struct FixedRoutineCase {
    const char* name;
    recomp_func_t* routine;
    bool sets_v0;
    uint64_t v0;
};

const FixedRoutineCase fixed_routine_cases[] = {
    {"do nothing 0", recomp::fixed_do_nothing_0, false, 0},
    {"do nothing 1", recomp::fixed_do_nothing_1, false, 0},
    {"return 0 (0)", recomp::fixed_return_0_0, true, 0},
    {"return 0 (1)", recomp::fixed_return_0_1, true, 0},
    {"return 0 (2)", recomp::fixed_return_0_2, true, 0},
    {"return 0 (3)", recomp::fixed_return_0_3, true, 0},
    {"return 0 (4)", recomp::fixed_return_0_4, true, 0},
    {"return 1 (0)", recomp::fixed_return_1_0, true, 1},
    {"return 1 (1)", recomp::fixed_return_1_1, true, 1},
    {"memory size", recomp::fixed_return_memory_size, true, 0x800000},
};

// Each routine sets v0 as listed and touches nothing else of the context
// or of guest memory.
TEST(FixedRoutines, SetOnlyV0AsListed) {
    zbc::test::GuestMemory memory;
    for (const FixedRoutineCase& c : fixed_routine_cases) {
        recomp_context ctx{};
        std::memset(&ctx, 0x5A, sizeof(ctx));
        recomp_context expected;
        std::memcpy(&expected, &ctx, sizeof(ctx));
        if (c.sets_v0) {
            expected.r2 = c.v0;
        }
        memory.set_u32(0x80000400, 0x12345678);
        c.routine(memory.rdram(), &ctx);
        EXPECT_EQ(std::memcmp(&ctx, &expected, sizeof(ctx)), 0) << c.name << ": v0 " << ctx.r2;
        EXPECT_EQ(memory.u32(0x80000400), 0x12345678u) << c.name;
    }
}

} // namespace

