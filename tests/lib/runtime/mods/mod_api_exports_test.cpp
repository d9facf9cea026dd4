// The host functions mods import from "*", called as mod code calls them:
// arguments in guest registers, strings in guest memory, the calling mod's
// index as the trampoline adds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "guest_memory_fixture.h"
#include "recomp/game.h"
#include "recomp/heap.h"
#include "recomp/mod_api_exports.h"
#include "recomp/mod_context.h"
#include "recomp/save_storage.h"
#include "recomp/sections.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t option_name_vram = 0x80100000;
constexpr uint32_t words_vram = 0x80100100;
constexpr uint64_t caller = 1;

gpr sign_extended(uint32_t value) {
    return (gpr)(int64_t)(int32_t)value;
}

class ModApiExports : public zbc::test::GuestTest {
protected:
    uint32_t guest_of(void* block) const { return (uint32_t)(static_cast<uint8_t*>(block) - rdram()) + 0x80000000u; }

    ModApiExports() {
        recomp::set_config_path(folder_.path());
        recomp::init_recomp_heap(rdram(), 0x81000000);
        auto context = std::make_unique<recomp::mods::ModContext>();
        context->register_game("zbc");
        for (const char* id : {"first", "caller_mod"}) {
            recomp::mods::ModManifest manifest;
            manifest.mod_id = id;
            manifest.version = {3, 14, 15, "-x"};
            manifest.mod_root_path = folder_ / "mods" / (std::string(id) + ".rmod");
            recomp::config::Config config;
            config.add_enum_option("mode", "Mode", "", {{3, "three", "Three"}, {0x80000000u, "high", "High"}}, 3, false);
            config.add_number_option("ratio", "Ratio", "", -1e10, 1e10, 0.1, 1, false, 2.9, false);
            config.add_string_option("name", "Name", "", "", false);
            config.add_bool_option("flag", "Flag", "", true, false);
            context->add_opened_mod(std::move(manifest), std::move(config), {0}, {}, {});
        }
        context_ = context.get();
        previous_ = recomp::mods::replace_mod_context(std::move(context));
    }
    ~ModApiExports() override { recomp::mods::replace_mod_context(std::move(previous_)); }

    recomp_context call_with_option(void (*exported)(uint8_t*, recomp_context*, uint64_t), const std::string& id) {
        mem.write_cstring(option_name_vram, id);
        recomp_context ctx{};
        ctx.r4 = sign_extended(option_name_vram);
        exported(rdram(), &ctx, caller);
        return ctx;
    }

    zbc::test::TempDir folder_;
    recomp::mods::ModContext* context_ = nullptr;
    std::unique_ptr<recomp::mods::ModContextInterface> previous_;
};

TEST_F(ModApiExports, ConfigValuesConvertToTheAskedType) {
    struct Case {
        const char* name;
        const char* option;
        recomp::config::ConfigValue value;
        gpr u32;
        double as_double;
    };
    const Case cases[] = {
        {"EnumThree", "mode", uint32_t{3}, 3, 3.0},
        {"EnumHighBit", "mode", uint32_t{0x80000000u}, 0xFFFFFFFF80000000ull, 2147483648.0},
        {"NumberDown", "ratio", 2.9, 2, 2.9},
        {"NegativeNumberTowardZero", "ratio", -2.9, sign_extended((uint32_t)-2), -2.9},
        {"NumberPastInt32", "ratio", 5e9, 0xFFFFFFFF80000000ull, 5e9},
        {"BoolTrue", "flag", true, 1, 1.0},
        {"String", "name", std::string("abc"), 0, 0.0},
        {"UnknownOption", "nothing", {}, 0, 0.0},
    };
    for (const Case& c : cases) {
        if (c.value.index() != 0) {
            context_->set_mod_config_value(caller, c.option, c.value);
        }
        EXPECT_EQ(call_with_option(recomp_get_config_u32, c.option).r2, c.u32) << c.name;
        EXPECT_EQ(call_with_option(recomp_get_config_double, c.option).f0.d, c.as_double) << c.name;
    }
}

TEST_F(ModApiExports, HostMadeStringsAreSizedPerSixteenAndFreed) {
    struct Case {
        std::string text;
        uint32_t block_size;
    };
    const Case cases[] = {{"", 16}, {std::string(15, 'a'), 16}, {std::string(16, 'b'), 32}};
    for (const Case& c : cases) {
        context_->set_mod_config_value(caller, "name", c.text);
        recomp_context ctx = call_with_option(recomp_get_config_string, "name");
        ASSERT_NE(ctx.r2, 0u) << c.text.size();
        // Guest addresses sit in the upper half: v0 carries them sign-extended.
        EXPECT_EQ(ctx.r2 >> 32, 0xFFFFFFFFu);
        const uint32_t block = (uint32_t)ctx.r2;
        EXPECT_EQ(mem.read_cstring(block), c.text);
        // The sizes come in ascending order, so the largest request the heap
        // has seen is this block's.
        EXPECT_EQ(recomp::recomp_heap_instance(rdram())->diagnostics.peak_request_size, c.block_size)
            << c.text.size();
    }
    // A freed block is the heap's again: the next string of its size takes it.
    context_->set_mod_config_value(caller, "name", std::string("again"));
    recomp_context first = call_with_option(recomp_get_config_string, "name");
    recomp_context freeing{};
    freeing.r4 = first.r2;
    recomp_free_config_string(rdram(), &freeing);
    EXPECT_EQ(call_with_option(recomp_get_config_string, "name").r2, first.r2);
    // A value of another type allocates nothing; freeing 0 does nothing.
    EXPECT_EQ(call_with_option(recomp_get_config_string, "flag").r2, 0u);
    recomp_context zero{};
    recomp_free_config_string(rdram(), &zero);
}

TEST_F(ModApiExports, AnExhaustedHeapGivesZeroAndWritesNothing) {
    // Take every block the heap has.
    while (recomp::recomp_heap_alloc(rdram(), 0x100000) != nullptr) {
    }
    while (recomp::recomp_heap_alloc(rdram(), 16) != nullptr) {
    }
    context_->set_mod_config_value(caller, "name", std::string("text"));
    EXPECT_EQ(call_with_option(recomp_get_config_string, "name").r2, 0u);
    recomp_context ctx{};
    recomp_get_mod_folder_path(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 0u);
}

TEST_F(ModApiExports, VersionWordsAndTheLastOneWinsWhenTheyShareAnAddress) {
    recomp_context ctx{};
    ctx.r4 = sign_extended(words_vram);
    ctx.r5 = sign_extended(words_vram + 4);
    ctx.r6 = sign_extended(words_vram + 8);
    recomp_get_mod_version(rdram(), &ctx, caller);
    EXPECT_EQ(mem.u32(words_vram), 3u);
    EXPECT_EQ(mem.u32(words_vram + 4), 14u);
    EXPECT_EQ(mem.u32(words_vram + 8), 15u);
    ctx.r5 = ctx.r4;
    ctx.r6 = ctx.r4;
    recomp_get_mod_version(rdram(), &ctx, caller);
    EXPECT_EQ(mem.u32(words_vram), 15u);
    // An address outside guest memory is not written.
    ctx.r4 = 0x40000000;
    recomp_get_mod_version(rdram(), &ctx, caller);
}

TEST_F(ModApiExports, TheSaveFileMovesIntoTheModsFolderAndPathsComeBack) {
    mem.write_cstring(option_name_vram, "slot_two");
    recomp_context ctx{};
    ctx.r4 = sign_extended(option_name_vram);
    recomp_change_save_file(rdram(), &ctx, caller);
    const fs::path expected = folder_ / "saves" / "caller_mod" / "slot_two.bin";
    EXPECT_EQ(recomp::get_save_file_path(), expected);
    recomp_get_save_file_path(rdram(), &ctx);
    EXPECT_EQ(mem.read_cstring((uint32_t)ctx.r2), fs::absolute(expected).string());
    recomp_get_mod_file_path(rdram(), &ctx, caller);
    EXPECT_EQ(mem.read_cstring((uint32_t)ctx.r2), (folder_ / "mods" / "caller_mod.rmod").string());
    recomp_get_mod_folder_path(rdram(), &ctx);
    EXPECT_EQ(mem.read_cstring((uint32_t)ctx.r2), fs::absolute(recomp::get_mods_directory()).string());

    // A name that would leave the mod's save folder is refused.
    for (const char* escape : {"../x", "/x", ".."}) {
        mem.write_cstring(option_name_vram, escape);
        recomp_change_save_file(rdram(), &ctx, caller);
        EXPECT_EQ(recomp::get_save_file_path(), expected) << escape;
    }
}

TEST_F(ModApiExports, DependencyStatusOfTheCaller) {
    mem.write_cstring(option_name_vram, "caller_mod");
    recomp_context ctx{};
    ctx.r4 = sign_extended(option_name_vram);
    recomp_is_dependency_met(rdram(), &ctx, caller);
    EXPECT_EQ(ctx.r2, 1u);
}

TEST_F(ModApiExports, AGuestStringEndsAtTheEndOfGuestMemory) {
    const uint32_t last = 0x9FFFFFFC;
    mem.set_u32(last, 0x41424344);
    EXPECT_EQ(recomp::mods::read_guest_string(rdram(), last), "ABCD");
    EXPECT_EQ(recomp::mods::read_guest_string(rdram(), 0x40000000), "");
    EXPECT_EQ(recomp::mods::read_guest_string(rdram(), option_name_vram + 0x10000), "");
}

TEST_F(ModApiExports, EveryExportIsRegisteredUnderItsName) {
    recomp::mods::register_mod_api_exports();
    EXPECT_EQ(recomp::find_mod_aware_base_export("recomp_get_config_u32"), &recomp_get_config_u32);
    EXPECT_EQ(recomp::find_mod_aware_base_export("recomp_change_save_file"), &recomp_change_save_file);
    EXPECT_EQ(recomp::find_base_export("recomp_free_config_string"), &recomp_free_config_string);
    EXPECT_EQ(recomp::find_base_export("recomp_get_mod_folder_path"), &recomp_get_mod_folder_path);
    EXPECT_EQ(recomp::find_mod_aware_base_export("recomp_is_dependency_met"), &recomp_is_dependency_met);
    EXPECT_EQ(recomp::find_base_export("recomp_get_config_u32"), nullptr);
}

} // namespace
