// Replacing translated game functions by overwriting their entry with a jump,
// the rules that refuse a replacement, and the undoing of every jump.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "guest_memory_fixture.h"
#include "recomp/function_replacement.h"
#include "recomp/mod_context.h"
#include "recomp/mod_events.h"
#include "recomp/mod_hooks.h"
#include "recompiler/context.h"

RECOMP_FUNC void replaceable_game_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x1111;
}

RECOMP_FUNC void second_game_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x2222;
}

RECOMP_FUNC void mod_replacement_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x9999;
}

namespace {

using recomp::mods::CodeModLoadError;
using recomp::mods::ModContext;

std::array<uint8_t, 16> entry_bytes(recomp_func_t* function) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), (const void*)function, bytes.size());
    return bytes;
}

uint64_t v0_of(recomp_func_t* function) {
    recomp_context ctx{};
    function(nullptr, &ctx);
    return ctx.r2;
}

TEST(FunctionReplacement, TheJumpRedirectsAndTheSavedBytesComeBack) {
    ASSERT_EQ((uintptr_t)replaceable_game_function % 16, 0u);
    const std::array<uint8_t, 16> original = entry_bytes(replaceable_game_function);
    ASSERT_TRUE(recomp::mods::write_patched_jump((void*)replaceable_game_function, (const void*)mod_replacement_function));
    const std::array<uint8_t, 16> patched = entry_bytes(replaceable_game_function);
    EXPECT_EQ(patched[0], 0x48);
    EXPECT_EQ(patched[1], 0xB8);
    uint64_t destination = 0;
    std::memcpy(&destination, patched.data() + 2, 8);
    EXPECT_EQ(destination, (uint64_t)(uintptr_t)mod_replacement_function);
    EXPECT_EQ(patched[10], 0xFF);
    EXPECT_EQ(patched[11], 0xE0);
    EXPECT_EQ(std::memcmp(patched.data() + 12, original.data() + 12, 4), 0);
    EXPECT_EQ(v0_of(replaceable_game_function), 0x9999u);

    ASSERT_TRUE(recomp::mods::restore_function_entry((void*)replaceable_game_function, original));
    EXPECT_EQ(entry_bytes(replaceable_game_function), original);
    EXPECT_EQ(v0_of(replaceable_game_function), 0x1111u);
}

class ModReplacements : public zbc::test::GuestTest {
protected:
    ModReplacements() {
        recomp::register_sections({sections_, 1, 1}, {overlays_, 1});
        recomp::init_overlays();
        context_.register_game("zbc");
        for (const char* id : {"first", "second"}) {
            recomp::mods::ModManifest manifest;
            manifest.mod_id = id;
            context_.add_opened_mod(std::move(manifest), {}, {0}, {}, {});
        }
    }

    CodeModLoadError replace(size_t mod_index, uint32_t vram, uint8_t flags,
                             const std::unordered_map<recomp_func_t*, recomp::PatchedFunctionRef>& base_patched = {}) {
        Recompiler::Context code;
        code.replacements.push_back({0, 0x1000, vram, flags});
        error_param_.clear();
        return recomp::mods::apply_function_replacements(
            context_, mod_index, code, [](size_t) { return mod_replacement_function; }, base_patched, error_param_);
    }

    std::vector<recomp::FunctionEntry> functions_ = {{replaceable_game_function, 0x0, 0x10},
                                                     {second_game_function, 0x10, 0x10}};
    recomp::SectionEntry sections_[1] = {{0x1000, 0x80000400, 0x40, functions_.data(), functions_.size(), nullptr, 0, 0}};
    int32_t overlays_[1] = {-1};
    ModContext context_;
    std::string error_param_;
};

TEST_F(ModReplacements, ConflictsAndMissingFunctionsAreRefusedAndUnloadRestoresEveryEntry) {
    const std::array<uint8_t, 16> first_original = entry_bytes(replaceable_game_function);
    const std::array<uint8_t, 16> second_original = entry_bytes(second_game_function);

    EXPECT_EQ(replace(0, 0x80000420, 0), CodeModLoadError::InvalidFunctionReplacement);
    EXPECT_EQ(error_param_, "section: 0x1000 func: 0x80000420");
    EXPECT_EQ(replace(0, 0x80000400, 0, {{replaceable_game_function, {0, 0}}}), CodeModLoadError::BaseRecompConflict);
    EXPECT_EQ(error_param_, "section: 0x1000 func: 0x80000400");
    EXPECT_EQ(entry_bytes(replaceable_game_function), first_original);

    EXPECT_EQ(replace(0, 0x80000400, 1, {{replaceable_game_function, {0, 0}}}), CodeModLoadError::Good);
    EXPECT_EQ(replace(1, 0x80000400, 0), CodeModLoadError::ModConflict);
    EXPECT_EQ(error_param_, "first");
    EXPECT_EQ(replace(1, 0x80000410, 0), CodeModLoadError::Good);
    EXPECT_EQ(v0_of(replaceable_game_function), 0x9999u);
    EXPECT_EQ(v0_of(second_game_function), 0x9999u);
    // Reached by guest address too, as every indirect call of the game is.
    EXPECT_EQ(v0_of(recomp::get_function_by_section_rom(0x1000, (int32_t)0x80000410)), 0x9999u);
    ASSERT_EQ(context_.patched_functions.size(), 2u);
    EXPECT_EQ(context_.patched_functions.at(second_game_function).mod_id, "second");

    context_.active_game = 0;
    context_.num_events = 7;
    context_.loaded_mods_by_id = {{"first", 0}};
    context_.hook_slots = {{{0x1000, 0x80000400, false}, 0}};
    context_.processed_hook_slots = {true};
    recomp::mods::resize_event_table(3);
    recomp::mods::resize_hook_table(1);
    context_.unload_mods();
    EXPECT_EQ(entry_bytes(replaceable_game_function), first_original);
    EXPECT_EQ(entry_bytes(second_game_function), second_original);
    EXPECT_EQ(v0_of(replaceable_game_function), 0x1111u);
    EXPECT_TRUE(context_.patched_functions.empty());
    EXPECT_TRUE(context_.loaded_mods_by_id.empty());
    EXPECT_TRUE(context_.hook_slots.empty());
    EXPECT_TRUE(context_.processed_hook_slots.empty());
    EXPECT_EQ(recomp::mods::event_table_size(), 0u);
    EXPECT_EQ(recomp::mods::hook_table_size(), 0u);
    EXPECT_EQ(context_.num_events, 0u);
    EXPECT_EQ(context_.active_game, recomp::mods::mod_index_none);
}

// A context that goes while replacements stand gives the entries back first,
// so no jump is left leading into released mod code.
TEST_F(ModReplacements, DestroyingTheContextRestoresReplacedFunctions) {
    const std::array<uint8_t, 16> original = entry_bytes(replaceable_game_function);
    {
        ModContext context;
        recomp::mods::ModManifest manifest;
        manifest.mod_id = "short_lived";
        context.add_opened_mod(std::move(manifest), {}, {0}, {}, {});
        Recompiler::Context code;
        code.replacements.push_back({0, 0x1000, 0x80000400, 0});
        ASSERT_EQ(recomp::mods::apply_function_replacements(
                      context, 0, code, [](size_t) { return mod_replacement_function; }, {}, error_param_),
                  CodeModLoadError::Good);
        EXPECT_EQ(v0_of(replaceable_game_function), 0x9999u);
    }
    EXPECT_EQ(entry_bytes(replaceable_game_function), original);
}

} // namespace
