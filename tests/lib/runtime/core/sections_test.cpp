#include <gtest/gtest.h>

#include "death.h"
#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "recomp/sections.h"

RECOMP_FUNC void test_section_a(uint8_t*, recomp_context* ctx) { ctx->r2 = 0xA; }
RECOMP_FUNC void test_section_b(uint8_t*, recomp_context* ctx) { ctx->r2 = 0xB; }
RECOMP_FUNC void test_section_c(uint8_t*, recomp_context* ctx) { ctx->r2 = 0xC; }
RECOMP_FUNC void test_sdk_replacement(uint8_t*, recomp_context* ctx) { ctx->r2 = 0x5D; }

namespace {

using zbc::test::exact_message;
using zbc::test::GuestTest;
using zbc::test::v0;

class SectionTables : public GuestTest {
protected:
    // Deliberately registered out of ROM order: init_overlays sorts them.
    std::vector<recomp::FunctionEntry> game_funcs = {
        {test_section_a, 0x0, 0x10}, {test_section_b, 0x10, 0x20}, {test_sdk_replacement, 0x30, 0}};
    std::vector<recomp::FunctionEntry> second_funcs = {{test_section_c, 0x0, 0x8}};
    std::vector<recomp::RelocationEntry> relocs = {{4, 0x10, 0, 5}};
    recomp::SectionEntry sections[2] = {
        {0x5000, 0x80200000, 0x100, second_funcs.data(), second_funcs.size(), nullptr, 0, 1},
        {0x1000, 0x80000400, 0x40, game_funcs.data(), game_funcs.size(), relocs.data(), relocs.size(), 0},
    };
    int32_t overlays[1] = {-1};

    void register_and_init() {
        recomp::register_sections({sections, 2, 2}, {overlays, 1});
        recomp::init_overlays();
    }
};

TEST_F(SectionTables, InitOverlaysSortsByRomAddressAndRecordsAddresses) {
    register_and_init();
    EXPECT_EQ(sections[0].rom_addr, 0x1000u);
    EXPECT_EQ(recomp::get_section_rom_map().at(0x1000), 0);
    EXPECT_EQ(recomp::get_section_rom_map().at(0x5000), 1);
    EXPECT_EQ(section_addresses[0], (int32_t)0x80000400);
    EXPECT_EQ(section_addresses[1], (int32_t)0x80200000);
    EXPECT_EQ(recomp::get_section_vram(1), 0x80200000u);
}

TEST_F(SectionTables, MappedSectionsResolveIncludingSdkReplacements) {
    register_and_init();
    recomp::map_rom_sections(0x1000, 0x80000400, 0x100000);
    EXPECT_EQ(find_function_for_vram((int32_t)0x80000400), test_section_a);
    EXPECT_EQ(find_function_for_vram((int32_t)0x80000410), test_section_b);
    EXPECT_EQ(find_function_for_vram((int32_t)0x80000430), test_sdk_replacement);
    EXPECT_EQ(v0(zbc::test::call_guest(rdram(), 0x80000430)), 0x5Du);
    // The second section's ROM range starts inside the mapped range and ends
    // inside it too, so it loads at its offset from the range's start.
    EXPECT_EQ(find_function_for_vram((int32_t)0x80004400), test_section_c);
    ASSERT_EQ(recomp::get_loaded_sections().size(), 2u);
    EXPECT_EQ(recomp::get_loaded_sections()[1].loaded_ram_addr, (int32_t)0x80004400);
}

TEST_F(SectionTables, PartlyCoveredSectionsAreNotLoaded) {
    register_and_init();
    struct Case {
        uint32_t rom, size;
    };
    // Starts inside the first section (and ends before the second); ends before the first section's end.
    for (Case c : {Case{0x1004, 0x1000}, Case{0x1000, 0x3F}}) {
        recomp::map_rom_sections(c.rom, 0x80000400, c.size);
        EXPECT_TRUE(recomp::get_loaded_sections().empty()) << std::hex << c.rom << " " << c.size;
    }
}

TEST_F(SectionTables, LoadingAtAnotherAddressMovesTheFunctions) {
    register_and_init();
    recomp::load_section(0, 0x80300000);
    EXPECT_EQ(find_function_for_vram((int32_t)0x80300010), test_section_b);
    EXPECT_EQ(section_addresses[0], (int32_t)0x80300000);
}

TEST_F(SectionTables, FunctionInSectionBoundaries) {
    register_and_init();
    EXPECT_EQ(recomp::get_function_in_section(0, 0x10), test_section_b);
    EXPECT_EQ(recomp::get_function_in_section(0, 0x40), nullptr) << "offset equal to the size";
    EXPECT_EQ(recomp::get_function_in_section(0, 0x14), nullptr) << "not a function start";
    EXPECT_EQ(recomp::get_function_in_section(2, 0), nullptr) << "no such section";
    for (uint32_t address : {0x8F000000u, 0x8F123450u, 0x8FFFFFFFu}) {
        EXPECT_EQ(recomp::get_function_in_section(recomp::section_absolute, address), nullptr);
    }
    EXPECT_EQ(recomp::get_function_by_section_rom(0x5000, (int32_t)0x80200000), test_section_c);
    EXPECT_EQ(recomp::get_function_by_section_rom(0x9000, (int32_t)0x80200000), nullptr);
}

TEST_F(SectionTables, FunctionEntriesAndRelocations) {
    register_and_init();
    recomp::FunctionEntry entry{};
    ASSERT_TRUE(recomp::get_section_function_entry(0, 0x30, entry));
    EXPECT_EQ(entry.function, test_sdk_replacement);
    EXPECT_EQ(entry.rom_size, 0u);
    EXPECT_FALSE(recomp::get_section_function_entry(0, 0x40, entry));
    EXPECT_FALSE(recomp::get_section_function_entry(0, 0x20, entry));
    EXPECT_FALSE(recomp::get_section_function_entry(2, 0, entry));
    EXPECT_EQ(recomp::get_section_relocs(0).size(), 1u);
    EXPECT_TRUE(recomp::get_section_relocs(7).empty());
}

TEST_F(SectionTables, EmptyPatchTablesFindNothing) {
    register_and_init();
    EXPECT_EQ(recomp::get_patch_section_ram(0), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::get_patch_section_rom(0), 0xFFFFFFFFu);
    EXPECT_EQ(recomp::get_patch_function_entry(0, 0), nullptr);
    recomp::FunctionEntry entry{};
    EXPECT_FALSE(recomp::find_patch_function(0, 0, entry));
    EXPECT_TRUE(recomp::get_patch_section_relocs(0).empty());
    EXPECT_TRUE(recomp::get_base_patched_functions().empty());
    EXPECT_TRUE(recomp::get_patch_data().empty());
}

TEST_F(SectionTables, PatchFunctionsReplaceGameFunctionsAtTheirAddress) {
    std::vector<recomp::FunctionEntry> patch_funcs = {{test_section_c, 0x10, 4}};
    recomp::SectionEntry patch{0x0, 0x80000400, 0x20, patch_funcs.data(), 1, nullptr, 0, 0};
    const uint8_t data[3] = {1, 2, 3};
    recomp::register_patches(data, 3, &patch, 1);
    register_and_init();
    recomp::map_rom_sections(0x1000, 0x80000400, 0x100000);
    // map_rom_sections loads the game's section over it again, as the boot does.
    EXPECT_EQ(find_function_for_vram((int32_t)0x80000410), test_section_b);

    recomp::copy_patch_data_to_rdram(rdram(), 0x80801000);
    EXPECT_EQ(mem.read_be_bytes(0x80801000, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(recomp::get_patch_section_ram(0), 0x80000400u);
}

TEST_F(SectionTables, BasePatchedFunctionsListGameEntriesPointingAtPatches) {
    std::vector<recomp::FunctionEntry> patch_funcs = {{test_section_c, 0x0, 4}, {test_section_b, 0x10, 4}};
    recomp::SectionEntry patch{0x0, 0x80000400, 0x20, patch_funcs.data(), 2, nullptr, 0, 0};
    recomp::register_patches(nullptr, 0, &patch, 1);
    register_and_init();
    auto patched = recomp::get_base_patched_functions();
    ASSERT_EQ(patched.size(), 2u);
    EXPECT_EQ(patched.at(test_section_b).function_index, 1u);
    EXPECT_EQ(patched.at(test_section_c).function_index, 0u);
}

TEST_F(SectionTables, BaseExportsKeepTheFirstRegistration) {
    recomp::register_base_export("export", test_section_a);
    recomp::register_base_export("export", test_section_b);
    EXPECT_EQ(recomp::find_base_export("export"), test_section_a);
    EXPECT_EQ(recomp::find_base_export("unknown"), nullptr);
    EXPECT_EQ(recomp::find_mod_aware_base_export("export"), nullptr);
}

TEST_F(SectionTables, PatchExportsNameFunctionsByAddress) {
    std::vector<recomp::FunctionEntry> patch_funcs = {{test_section_c, 0x8, 4}};
    recomp::SectionEntry patch{0x0, 0x80000400, 0x20, patch_funcs.data(), 1, nullptr, 0, 0};
    recomp::register_patches(nullptr, 0, &patch, 1);
    const recomp::PatchExport exports[] = {{"good", 0x80000408}, {"stray", 0x80000500}, {nullptr, 0}};
    recomp::register_patch_exports(exports);
    EXPECT_EQ(recomp::find_base_export("good"), test_section_c);
    EXPECT_EQ(recomp::find_base_export("stray"), nullptr);
}

TEST_F(SectionTables, BaseEventsAreNumberedAndDuplicatesStayBelowTheCount) {
    const char* names[] = {"first", "second", "first", "third", nullptr};
    recomp::register_base_events(names);
    EXPECT_EQ(recomp::find_base_event("first"), 0u);
    EXPECT_EQ(recomp::find_base_event("second"), 1u);
    EXPECT_EQ(recomp::num_base_events(), 3u);
    EXPECT_LT(recomp::find_base_event("third"), recomp::num_base_events());
    EXPECT_EQ(recomp::find_base_event("missing"), (size_t)-1);
}

TEST_F(SectionTables, ManualPatchSymbolsResolveAsAbsoluteAddresses) {
    const recomp::ManualPatchSymbol symbols[] = {{0x8F000010, test_section_a}, {0, nullptr}};
    recomp::register_manual_patch_symbols(symbols);
    EXPECT_EQ(recomp::get_function_in_section(recomp::section_absolute, 0x8F000010), test_section_a);
    EXPECT_FALSE(recomp::is_manual_patch_address(0x8EFFFFFF));
    EXPECT_TRUE(recomp::is_manual_patch_address(0x8FFFFFFF));
}

using SectionTablesDeathTest = SectionTables;

TEST_F(SectionTablesDeathTest, MissingFunctionIsFatal) {
    register_and_init();
    recomp::map_rom_sections(0x1000, 0x80000400, 0x100000);
    // 0x80000404 lies inside the first function.
    EXPECT_EXIT(find_function_for_vram((int32_t)0x80000404), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x80000404\n"));
}

TEST_F(SectionTablesDeathTest, DuplicateManualPatchSymbolIsFatal) {
    const recomp::ManualPatchSymbol symbols[] = {
        {0x8F000010, test_section_a}, {0x8F000010, test_section_b}, {0, nullptr}};
    EXPECT_EXIT((zbc::test::stdout_to_stderr(), recomp::register_manual_patch_symbols(symbols)),
                ::testing::ExitedWithCode(1),
                "^Duplicate manual patch symbol address: 8F000010\nDuplicate manual patch symbol address \\(syms\\.ld\\)!\n"
                "Exiting with exit status '1'\\. Function register_manual_patch_symbols, at file .*sections\\.cpp:[0-9]+\n$");
}

TEST_F(SectionTables, FakesCanBeInstalledAtAnyAddress) {
    zbc::test::FakeFunction& fake = zbc::test::install_fake(0x80123450);
    fake.returns(0xFFFFFFFF);
    recomp_context after = zbc::test::call_guest(rdram(), 0x80123450, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(after.r2, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_EQ(fake.call_count(), 1u);
    EXPECT_EQ(fake.calls()[0].a3, 4u);
    EXPECT_EQ(fake.calls()[0].stack_arg(rdram(), 1), 6u);
}

} // namespace
