// Hook and event dispatch: callbacks in mod order, each seeing the registers
// of the hook point or trigger and leaving them as they were, the result
// getters, and the fatal ends of a slot or event past the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "death.h"
#include "recomp/mod_events.h"
#include "recomp/mod_hooks.h"
#include "recomp/sections.h"

namespace {

using recomp::mods::add_event_callback;
using recomp::mods::add_hook_callback;

std::vector<std::string>& dispatch_log() {
    static std::vector<std::string> log;
    return log;
}

// Each callback logs its name with the a0 it saw, then clobbers registers.
template <char Name>
void logging_callback(uint8_t*, recomp_context* ctx) {
    dispatch_log().push_back(std::string(1, Name) + ":" + std::to_string(ctx->r4));
    ctx->r4 = 0xBAD;
    ctx->r2 = 0xBAD;
    ctx->f0.d = -1.0;
    ctx->r29 = 0;
}

class HookDispatch : public testing::Test {
protected:
    HookDispatch() {
        dispatch_log().clear();
        recomp::mods::clear_hook_table();
        recomp::mods::clear_event_table();
    }
    ~HookDispatch() override {
        recomp::mods::clear_hook_table();
        recomp::mods::clear_event_table();
    }
};

// Mod indices 7, 3 and 5 stand at positions 0, 1 and 2 of the mod order.
size_t order_of(size_t mod_index) {
    return mod_index == 7 ? 0 : mod_index == 3 ? 1 : 2;
}

TEST_F(HookDispatch, EntryRunsInModOrderReturnInReverseAndRegistersSurvive) {
    recomp::mods::resize_hook_table(2);
    recomp::mods::set_hook_slot_at_return(1, true);
    for (size_t slot : {0u, 1u}) {
        add_hook_callback(slot, 5, logging_callback<'C'>);
        add_hook_callback(slot, 7, logging_callback<'A'>);
        add_hook_callback(slot, 3, logging_callback<'B'>);
    }
    recomp::mods::sort_hook_callbacks(order_of);
    recomp_context ctx{};
    ctx.r4 = 42;
    ctx.r2 = 9;
    ctx.r29 = 0x801FFF00;
    ctx.f0.d = 2.5;
    const recomp_context before = ctx;
    run_hook(nullptr, &ctx, 0);
    run_hook(nullptr, &ctx, 1);
    EXPECT_EQ(dispatch_log(), (std::vector<std::string>{"A:42", "B:42", "C:42", "C:42", "B:42", "A:42"}));
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
}

TEST_F(HookDispatch, EventsRunInModOrderEachWithTheTriggersRegisters) {
    recomp::mods::resize_event_table(3);
    add_event_callback(2, 5, logging_callback<'C'>);
    add_event_callback(2, 3, logging_callback<'B'>);
    add_event_callback(2, 7, logging_callback<'A'>);
    add_event_callback(0, 3, logging_callback<'X'>);
    recomp::mods::sort_event_callbacks(order_of);
    recomp_context ctx{};
    ctx.r4 = 11;
    const recomp_context before = ctx;
    recomp_trigger_event(nullptr, &ctx, 2);
    recomp_trigger_event(nullptr, &ctx, 1);
    EXPECT_EQ(dispatch_log(), (std::vector<std::string>{"A:11", "B:11", "C:11"}));
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
    recomp::mods::resize_event_table(1);
    EXPECT_EQ(recomp::mods::event_table_size(), 1u);
}

// A return callback that runs another hooked function before it reads the
// result: the getter gives its own function's result, not the inner one's.
void inner_function_return(uint8_t* rdram, recomp_context* ctx) {
    recomp_context inner = *ctx;
    inner.r2 = 0x1111;
    run_hook(rdram, &inner, 1);
}

std::vector<uint64_t>& seen_results() {
    static std::vector<uint64_t> results;
    return results;
}

void read_result_after_nested_hook(uint8_t* rdram, recomp_context* ctx) {
    inner_function_return(rdram, ctx);
    recomphook_get_return_s32(rdram, ctx);
    seen_results().push_back(ctx->r2);
}

void read_inner_result(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_u32(rdram, ctx);
    seen_results().push_back(ctx->r2);
}

TEST_F(HookDispatch, GettersReadTheInnermostHooksResult) {
    recomp::mods::resize_hook_table(2);
    add_hook_callback(0, 0, read_result_after_nested_hook);
    add_hook_callback(1, 0, read_inner_result);
    seen_results().clear();
    recomp_context ctx{};
    ctx.r2 = 0xFFFFFFFF80000001ull;
    run_hook(nullptr, &ctx, 0);
    EXPECT_EQ(seen_results(), (std::vector<uint64_t>{0x1111, 0xFFFFFFFF80000001ull}));
}

struct SavedResult {
    const char* getter;
    void (*function)(uint8_t*, recomp_context*);
    uint64_t v0;
    uint64_t v1;
};

std::vector<SavedResult>& getter_cases() {
    static std::vector<SavedResult> cases{
        {"s32", recomphook_get_return_s32, 0xFFFFFFFF89ABCDEFull, 0},
        {"u32", recomphook_get_return_u32, 0xFFFFFFFF89ABCDEFull, 0},
        {"ptr", recomphook_get_return_ptr, 0xFFFFFFFF89ABCDEFull, 0},
        {"s16", recomphook_get_return_s16, 0xFFFFFFFFFFFFCDEFull, 0},
        {"u16", recomphook_get_return_u16, 0xCDEF, 0},
        {"s8", recomphook_get_return_s8, 0xFFFFFFFFFFFFFFEFull, 0},
        {"u8", recomphook_get_return_u8, 0xEF, 0},
        {"s64", recomphook_get_return_s64, 0xFFFFFFFF89ABCDEFull, 0x0000000076543210ull},
        {"u64", recomphook_get_return_u64, 0xFFFFFFFF89ABCDEFull, 0x0000000076543210ull},
    };
    return cases;
}

std::vector<std::pair<uint64_t, uint64_t>>& getter_results() {
    static std::vector<std::pair<uint64_t, uint64_t>> results;
    return results;
}

void call_every_getter(uint8_t* rdram, recomp_context* ctx) {
    for (const SavedResult& c : getter_cases()) {
        recomp_context own{};
        c.function(rdram, &own);
        getter_results().emplace_back(own.r2, own.r3);
    }
    recomp_context floats{};
    recomphook_get_return_float(rdram, &floats);
    getter_results().emplace_back(floats.f0.u32l, 0);
    recomphook_get_return_double(rdram, &floats);
    getter_results().emplace_back(floats.f0.u64, floats.f1.u64);
    (void)ctx;
}

TEST_F(HookDispatch, EachGetterNarrowsOrWidensTheSavedResult) {
    recomp::mods::resize_hook_table(1);
    recomp::mods::set_hook_slot_at_return(0, true);
    add_hook_callback(0, 0, call_every_getter);
    getter_results().clear();
    recomp_context ctx{};
    ctx.r2 = 0x0123456789ABCDEFull;
    ctx.r3 = 0xFEDCBA9876543210ull;
    ctx.f0.u64 = 0x400921FB54442D18ull;
    ctx.f1.u64 = 0x00000000C0000000ull;
    run_hook(nullptr, &ctx, 0);
    ASSERT_EQ(getter_results().size(), getter_cases().size() + 2);
    for (size_t i = 0; i < getter_cases().size(); ++i) {
        EXPECT_EQ(getter_results()[i].first, getter_cases()[i].v0) << getter_cases()[i].getter;
        EXPECT_EQ(getter_results()[i].second, getter_cases()[i].v1) << getter_cases()[i].getter;
    }
    EXPECT_EQ(getter_results()[getter_cases().size()].first, 0x54442D18u);
    EXPECT_EQ(getter_results()[getter_cases().size() + 1],
              (std::pair<uint64_t, uint64_t>{0x400921FB54442D18ull, 0x00000000C0000000ull}));

    // Outside any hook the getters read the all-zero bottom of the stack.
    getter_results().clear();
    call_every_getter(nullptr, &ctx);
    for (const auto& [v0, v1] : getter_results()) {
        EXPECT_EQ(v0, 0u);
        EXPECT_EQ(v1, 0u);
    }
}

TEST_F(HookDispatch, GettersAreBaseExportsUnderTheirNames) {
    recomp::mods::register_hook_exports();
    EXPECT_EQ(recomp::find_base_export("recomphook_get_return_s16"), &recomphook_get_return_s16);
    EXPECT_EQ(recomp::find_base_export("recomphook_get_return_double"), &recomphook_get_return_double);
}

TEST_F(HookDispatch, ASlotOrEventPastTheTableEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    recomp::mods::resize_hook_table(2);
    recomp::mods::resize_event_table(5);
    recomp_context ctx{};
    EXPECT_EXIT(
        {
            zbc::test::stdout_to_stderr();
            run_hook(nullptr, &ctx, 2);
        },
        testing::ExitedWithCode(1),
        zbc::test::fatal_error_pattern(
            "Hook slot 2 triggered, but only 2 hook slots have been registered!\n"
            "Encountered an error with loaded mods: hook slot out of bounds",
            "run_hook", "mod_hooks.cpp"));
    EXPECT_EXIT(
        {
            zbc::test::stdout_to_stderr();
            recomp_trigger_event(nullptr, &ctx, 5);
        },
        testing::ExitedWithCode(1),
        zbc::test::fatal_error_pattern(
            "Event 5 triggered, but only 5 events have been registered!\n"
            "Encountered an error with loaded mods: event index out of bounds",
            "recomp_trigger_event", "mod_events.cpp"));
}

} // namespace
