// Game functions hooked without a replacement: the plan of what to translate
// again, the code description it becomes, and the live translation from the
// game's own MIPS code running hook callbacks around an unchanged result.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "guest_memory_fixture.h"
#include "recomp/hooked_base_functions.h"
#include "recomp/mod_code_handle.h"
#include "recomp/mod_context.h"
#include "recomp/mod_hooks.h"
#include "recomp/sections.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"

// What the ahead-of-time translation of the MIPS routines below would be.
RECOMP_FUNC void hookable_add_five(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(int64_t)(int32_t)((uint32_t)ctx->r4 + 5);
}

RECOMP_FUNC void hookable_sum(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(int64_t)(int32_t)((uint32_t)ctx->r4 + (uint32_t)ctx->r5);
}

RECOMP_FUNC void hookable_sdk_stand_in(uint8_t*, recomp_context*) {}

RECOMP_FUNC void hookable_other_section(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0;
}

namespace {

using recomp::mods::HookPlan;
using recomp::mods::UnservedHook;

// addiu v0, a0, 5; jr ra; nop; nop  and  addu v0, a0, a1; jr ra; nop; nop
const std::vector<uint32_t> add_five_words{0x24820005, 0x03E00008, 0x00000000, 0x00000000};
const std::vector<uint32_t> sum_words{0x00851021, 0x03E00008, 0x00000000, 0x00000000};

void put_words(std::vector<uint8_t>& image, uint32_t rom, const std::vector<uint32_t>& words) {
    for (uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            image[rom++] = (uint8_t)(word >> shift);
        }
    }
}

class HookedBaseFunctions : public zbc::test::GuestTest {
protected:
    HookedBaseFunctions() {
        recomp::register_sections({sections_, 2, 2}, {overlays_, 2});
        recomp::init_overlays();
        image_.resize(0x3000);
        put_words(image_, 0x1000, add_five_words);
        put_words(image_, 0x1020, sum_words);
        put_words(image_, 0x2000, {0x00001025, 0x03E00008});
    }

    std::vector<recomp::FunctionEntry> first_functions_ = {
        {hookable_add_five, 0x0, 0x10}, {hookable_sdk_stand_in, 0x10, 0}, {hookable_sum, 0x20, 0x10}};
    std::vector<recomp::RelocationEntry> first_relocs_ = {{0x4, 0x8, 1, 4}, {0x24, 0x0, 1, 4}, {0x30, 0x0, 1, 4}};
    std::vector<recomp::FunctionEntry> second_functions_ = {{hookable_other_section, 0x0, 0x8}};
    recomp::SectionEntry sections_[2] = {
        {0x1000, 0x80000400, 0x40, first_functions_.data(), first_functions_.size(), first_relocs_.data(),
         first_relocs_.size(), 0},
        {0x2000, 0x80100000, 0x8, second_functions_.data(), second_functions_.size(), nullptr, 0, 1}};
    int32_t overlays_[2] = {-1, -1};
    std::vector<uint8_t> image_;
};

TEST_F(HookedBaseFunctions, ThePlanSharesOneFunctionPerAddressAndNamesCountAcrossSections) {
    const std::vector<UnservedHook> hooks{{0x1000, 0x80000400, false, 0},
                                          {0x1000, 0x80000400, true, 1},
                                          {0x1000, 0x80000420, false, 2},
                                          {0x2000, 0x80100000, false, 3}};
    HookPlan plan;
    ASSERT_TRUE(recomp::mods::resolve_mod_hooks(hooks, recomp::get_section_rom_map(), {}, plan).empty());
    ASSERT_EQ(plan.sections.size(), 2u);
    ASSERT_EQ(plan.functions.size(), 3u);
    EXPECT_EQ(plan.sections[1].first_function, 2u);
    EXPECT_TRUE(plan.sections[0].has_relocs);
    EXPECT_FALSE(plan.sections[1].has_relocs);
    EXPECT_EQ(plan.entry_hooks, (std::unordered_map<size_t, size_t>{{0, 0}, {1, 2}, {2, 3}}));
    EXPECT_EQ(plan.return_hooks, (std::unordered_map<size_t, size_t>{{0, 1}}));
    // Only the relocations inside the two hooked functions, in order.
    ASSERT_EQ(plan.relocs.size(), 2u);
    EXPECT_EQ(plan.relocs[0].offset, 0x4u);
    EXPECT_EQ(plan.relocs[1].offset, 0x24u);

    const Recompiler::Context code = recomp::mods::build_hooked_base_context(plan, image_);
    ASSERT_EQ(code.sections.size(), 2u);
    EXPECT_EQ(code.sections[0].name, "patch_section_0");
    EXPECT_EQ(code.sections[1].name, "patch_section_1");
    ASSERT_EQ(code.functions.size(), 3u);
    EXPECT_EQ(code.functions[2].name, "patch_function_2");
    EXPECT_EQ(code.functions[2].section_index, 1u);
    EXPECT_EQ(code.functions[1].vram, 0x80000420u);
    EXPECT_EQ(code.functions[1].rom, 0x1020u);
    EXPECT_EQ(code.functions[1].code_words.size(), 4u);
    EXPECT_EQ(__builtin_bswap32(code.functions[1].code_words[0]), 0x00851021u);
    EXPECT_EQ(code.sections[0].relocs[1].address, 0x80000424u);
    EXPECT_TRUE(code.sections[0].relocs[1].is_reference);
    EXPECT_EQ(code.names_to_indices.at("patch_function_0"), 0u);
}

TEST_F(HookedBaseFunctions, HooksOnNoFunctionOrAnUnhookableOneAreNamed) {
    struct Case {
        const char* name;
        UnservedHook hook;
        std::string text;
    };
    const Case cases[] = {
        {"NoSection", {0x3000, 0x80000400, false, 0},
         "Function to be hooked does not exist:section: 0x3000 func: 0x80000400"},
        {"InsideAFunction", {0x1000, 0x80000404, false, 0},
         "Function to be hooked does not exist:section: 0x1000 func: 0x80000404"},
        {"SizeZero", {0x1000, 0x80000410, true, 0}, "Function is not hookable:section: 0x1000 func: 0x80000410"},
    };
    for (const Case& c : cases) {
        HookPlan plan;
        const auto errors = recomp::mods::resolve_mod_hooks({c.hook}, recomp::get_section_rom_map(), {}, plan);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].mod_id, "") << c.name;
        EXPECT_EQ(errors[0].error, 5u) << c.name;
        EXPECT_EQ(errors[0].error_param, c.text) << c.name;
    }
}

std::vector<uint64_t>& hook_observations() {
    static std::vector<uint64_t> seen;
    return seen;
}

void entry_callback(uint8_t*, recomp_context* ctx) {
    hook_observations().push_back(ctx->r4);
    ctx->r4 = 1000;
}

void return_callback(uint8_t* rdram, recomp_context* ctx) {
    recomphook_get_return_s32(rdram, ctx);
    hook_observations().push_back(ctx->r2);
    ctx->r2 = 0xBAD;
}

TEST_F(HookedBaseFunctions, TheGamesOwnCodeRunsWithItsHooksAndKeepsItsResult) {
    recomp::mods::resize_hook_table(2);
    recomp::mods::set_hook_slot_at_return(1, true);
    recomp::mods::add_hook_callback(0, 0, entry_callback);
    recomp::mods::add_hook_callback(1, 0, return_callback);
    hook_observations().clear();
    recomp::mods::ModContext context;
    const auto errors = recomp::mods::hook_base_functions(
        context, {{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000400, true, 1}}, recomp::get_section_rom_map(), {},
        image_);
    ASSERT_TRUE(errors.empty());
    ASSERT_NE(context.regenerated_game_code, nullptr);

    recomp_context ctx{};
    ctx.r4 = 10;
    hookable_add_five(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 15u);
    EXPECT_EQ(hook_observations(), (std::vector<uint64_t>{10, 15}));
    // The other function of the section is untouched.
    ctx.r4 = 2;
    ctx.r5 = 3;
    hookable_sum(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 5u);
    EXPECT_EQ(hook_observations().size(), 2u);
    recomp::mods::clear_hook_table();
}

std::array<uint8_t, recomp::mods::saved_entry_size> entry_bytes(recomp_func_t* function) {
    std::array<uint8_t, recomp::mods::saved_entry_size> bytes;
    std::memcpy(bytes.data(), (const void*)function, bytes.size());
    return bytes;
}

// Wherever the code translated for hooks goes (a failed activation, one that
// translates the functions again, the end of the context), the game functions
// first get their own entries back: no jump is ever left leading into
// released code.
TEST_F(HookedBaseFunctions, TheGameFunctionsGetTheirOwnEntriesBackBeforeTheCodeGoes) {
    const auto own_entry = entry_bytes(hookable_add_five);
    const std::vector<UnservedHook> hook_add_five{{0x1000, 0x80000400, false, 0}};
    struct Case {
        const char* name;
        // Hooks the function in the context, perhaps more than once, and
        // says whether it stays hooked.
        std::function<bool(recomp::mods::ModContext&)> hook;
    };
    const Case cases[] = {
        {"TheContextEnds",
         [&](recomp::mods::ModContext& context) {
             return recomp::mods::hook_base_functions(context, hook_add_five, recomp::get_section_rom_map(), {},
                                                      image_)
                 .empty();
         }},
        {"ALaterActivationTranslatesItAgain",
         [&](recomp::mods::ModContext& context) {
             for (int activation = 0; activation < 2; ++activation) {
                 if (!recomp::mods::hook_base_functions(context, hook_add_five, recomp::get_section_rom_map(), {},
                                                        image_)
                          .empty()) {
                     return false;
                 }
             }
             return true;
         }},
        // A hook on a function a built-in patch replaces fails the activation
        // after the other hooked functions already jump into their new code.
        {"TheActivationFailsOnAPatchedFunction",
         [&](recomp::mods::ModContext& context) {
             const auto errors = recomp::mods::hook_base_functions(
                 context, {{0x1000, 0x80000400, false, 0}, {0x1000, 0x80000420, false, 0}},
                 recomp::get_section_rom_map(), {{hookable_sum, {0, 0}}}, image_);
             EXPECT_EQ(errors.size(), 1u);
             return false;
         }},
    };
    recomp::mods::resize_hook_table(1);
    recomp::mods::add_hook_callback(0, 0, entry_callback);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hook_observations().clear();
        recomp_context ctx{};
        {
            recomp::mods::ModContext context;
            const bool hooked = c.hook(context);
            ctx.r4 = 10;
            hookable_add_five(rdram(), &ctx);
            EXPECT_EQ(ctx.r2, 15u);
            EXPECT_EQ(hook_observations().size(), hooked ? 1u : 0u);
            EXPECT_EQ(context.regenerated_game_code != nullptr, hooked);
        }
        EXPECT_EQ(entry_bytes(hookable_add_five), own_entry);
        hook_observations().clear();
        ctx.r4 = 10;
        hookable_add_five(rdram(), &ctx);
        EXPECT_EQ(ctx.r2, 15u);
        EXPECT_TRUE(hook_observations().empty());
    }
    recomp::mods::clear_hook_table();
}

} // namespace
