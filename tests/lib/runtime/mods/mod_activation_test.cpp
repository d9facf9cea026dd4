// Activation of the enabled mods of a game: which mods are selected, their
// requirements, the one ROM patch, dependencies, and where mod code goes in
// guest memory.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "bps_builder.h"
#include "guest_memory_fixture.h"
#include "mod_package.h"
#include "recomp/mod_activation.h"
#include "recomp/mod_context.h"
#include "recomp/mod_discovery.h"
#include "recomp/rom_image.h"
#include "recomp/version.h"
#include "recompiler/context.h"
#include "recompiler/mod_symbols.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::CodeModLoadError;
using recomp::mods::ModContext;
using recomp::mods::ModLoadErrorRecord;
using zbc::test::mod_manifest_text;
using zbc::test::write_mod_archive;

const std::vector<uint8_t> activation_rom{'Z', 'O', 'R', 'V', 'A', 'N', 'E', '!'};

class ModActivation : public zbc::test::GuestTest {
protected:
    ModActivation() {
        fs::create_directories(mods_);
        recomp::set_project_version({1, 0, 0, "-linux"});
        std::vector<uint8_t> rom = activation_rom;
        recomp::set_rom_contents(std::move(rom));
        context_.register_game("zbc");
        context_.register_game("other");
        game_.mod_game_id = "zbc";
    }

    // Scans the folder and applies the defaults: every mod is enabled.
    void scan() {
        testing::internal::CaptureStdout();
        context_.discover_mod_files(mods_);
        testing::internal::GetCapturedStdout();
        context_.load_mods_state();
    }

    std::vector<ModLoadErrorRecord> activate(const std::string& game_mode = "") {
        testing::internal::CaptureStdout();
        recomp::mods::ModActivationResult result = context_.activate_enabled_mods(game_, game_mode, rdram(), 0x81000000);
        printed_ = testing::internal::GetCapturedStdout();
        ram_used_ = result.ram_used;
        return result.errors;
    }

    static std::string describe(const std::vector<ModLoadErrorRecord>& errors) {
        std::string text;
        for (const ModLoadErrorRecord& e : errors) {
            text += e.mod_id + " " + std::to_string(e.error) + " " + e.error_param + "\n";
        }
        return text;
    }

    zbc::test::TempDir folder_;
    fs::path mods_ = folder_ / "mods";
    ModContext context_;
    recomp::GameRecord game_;
    std::string printed_;
    uint32_t ram_used_ = 1;
};

TEST_F(ModActivation, ModsAreSelectedByGameEnabledStateAndGameMode) {
    write_mod_archive(mods_ / "plain.rmod", {{"mod.json", mod_manifest_text("plain")}});
    write_mod_archive(mods_ / "elsewhere.rmod", {{"mod.json", mod_manifest_text("elsewhere", "other")}});
    write_mod_archive(mods_ / "off.rmod",
                      {{"mod.json", mod_manifest_text("off", "zbc", "1.0.0", ", \"enabled_by_default\": false")}});
    write_mod_archive(mods_ / "needed.rmod",
                      {{"mod.json", mod_manifest_text("needed", "zbc", "1.0.0", ", \"enabled_by_default\": false")}});
    write_mod_archive(mods_ / "user.rmod",
                      {{"mod.json", mod_manifest_text("user", "zbc", "1.0.0", ", \"dependencies\": [\"needed\"]")}});
    write_mod_archive(mods_ / "marathon.rmod",
                      {{"mod.json", mod_manifest_text("marathon", "zbc", "1.0.0", ", \"custom_gamemode\": true")}});
    scan();

    EXPECT_EQ(describe(activate()), "");
    for (const char* id : {"plain", "needed", "user"}) {
        EXPECT_TRUE(context_.loaded_mods_by_id.contains(id)) << id;
        EXPECT_NE(printed_.find(std::string("Loading mod ") + id + "\n"), std::string::npos) << printed_;
    }
    for (const char* id : {"elsewhere", "off", "marathon"}) {
        EXPECT_FALSE(context_.loaded_mods_by_id.contains(id)) << id;
    }
    EXPECT_EQ(ram_used_, 0u);
    EXPECT_EQ(context_.active_game, 0u);
    EXPECT_EQ(context_.num_events, 0u);

    // In its own game mode a custom game mode mod is selected too.
    context_.unload_mods();
    EXPECT_EQ(describe(activate("marathon")), "");
    EXPECT_TRUE(context_.loaded_mods_by_id.contains("marathon"));
}

// A mod's id is the manifest's text: the line quotes it as bytes a terminal
// shows and never acts on.
TEST_F(ModActivation, TheLoadingLineQuotesTheModsIdEscaped) {
    write_mod_archive(mods_ / "escape.rmod", {{"mod.json", mod_manifest_text("esc\\u001b[2J\\r")}});
    scan();
    EXPECT_EQ(describe(activate()), "");
    EXPECT_TRUE(context_.loaded_mods_by_id.contains("esc\x1b[2J\r"));
    EXPECT_EQ(printed_, "Loading mod esc\\x1b[2J\\x0d\n");
}

TEST_F(ModActivation, AnUnknownGameAndANewerProjectAreReported) {
    write_mod_archive(mods_ / "future.rmod",
                      {{"mod.json", "{\"game_id\": \"zbc\", \"id\": \"future\", \"display_name\": \"F\", \"version\": "
                                    "\"1.0.0\", \"authors\": [], \"minimum_recomp_version\": \"2.1.0-beta\"}"}});
    scan();
    game_.mod_game_id = "unknown";
    EXPECT_EQ(describe(activate()), "unknown 1 \n");
    game_.mod_game_id = "zbc";
    EXPECT_EQ(describe(activate()), "future 2 2.1.0-beta\n");
    EXPECT_TRUE(context_.loaded_mods_by_id.empty());
    EXPECT_EQ(context_.active_game, recomp::mods::mod_index_none);
}

TEST_F(ModActivation, MissingAndOldDependenciesAreNamed) {
    write_mod_archive(mods_ / "base.rmod", {{"mod.json", mod_manifest_text("base", "zbc", "1.2.3")}});
    write_mod_archive(
        mods_ / "user.rmod",
        {{"mod.json", mod_manifest_text("user", "zbc", "1.0.0",
                                        ", \"dependencies\": [\"base:1.2.4\", \"absent\"], \"optional_dependencies\": "
                                        "[\"maybe:9.0.0\"]")}});
    write_mod_archive(mods_ / "disabled_dep.rmod", {{"mod.json", mod_manifest_text("disabled_dep")}});
    write_mod_archive(
        mods_ / "second.rmod",
        {{"mod.json", mod_manifest_text("second", "zbc", "1.0.0", ", \"dependencies\": [\"disabled_dep\"]")}});
    scan();
    // Installed but not selected: disabled by the user and no longer required
    // once second is off too.
    context_.enable_mod("second", false, false);
    context_.enable_mod("disabled_dep", false, false);
    context_.enable_mod("second", true, false);
    context_.auto_enabled_mods.clear();
    const std::string errors = describe(activate());
    EXPECT_NE(errors.find("user 4 requires mod \"base\" 1.2.4, got 1.2.3\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("user 3 absent\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("second 3 disabled_dep\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("maybe"), std::string::npos) << errors;
    EXPECT_TRUE(context_.loaded_mods_by_id.empty());
}

TEST_F(ModActivation, OneRomPatchIsAppliedAndASecondOneConflicts) {
    const std::vector<uint8_t> patched{'P', 'A', 'T', 'C', 'H', 'E', 'D', '!'};
    const std::vector<uint8_t> patch = zbc::test::BpsBuilder(8, 8).target_read(patched).bytes(activation_rom, patched);
    zbc::test::ZipWriter first;
    first.add("mod.json", mod_manifest_text("first_patch"));
    first.add("patch.bps", patch);
    zbc::test::write_file(mods_ / "first.rmod", first.bytes());
    scan();
    EXPECT_EQ(describe(activate()), "");
    const std::span<const uint8_t> rom = recomp::get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), patched);

    context_.unload_mods();
    recomp::set_rom_contents(std::vector<uint8_t>(activation_rom));
    zbc::test::ZipWriter second;
    second.add("mod.json", mod_manifest_text("second_patch"));
    second.add("patch.bps", patch);
    zbc::test::write_file(mods_ / "second.rmod", second.bytes());
    scan();
    const size_t first_index = context_.opened_mods_by_id.at("first_patch");
    const std::string later = first_index == 0 ? "second_patch" : "first_patch";
    const std::string earlier_name = first_index == 0 ? "first_patch Mod" : "second_patch Mod";
    EXPECT_EQ(describe(activate()), later + " 6 conflicts with " + earlier_name + "\n");
    const std::span<const uint8_t> unpatched = recomp::get_rom();
    EXPECT_EQ(std::vector<uint8_t>(unpatched.begin(), unpatched.end()), activation_rom);
}

// A patch that cannot be read or applied is refused with its own reason in
// words, and the ROM stays as it was.
TEST_F(ModActivation, AnUnreadableOrRejectedPatchIsRefusedWithItsReasonAndLeavesTheRom) {
    using zbc::test::BpsBuilder;
    struct Case {
        const char* name;
        std::function<void(zbc::test::ZipWriter& package)> add_patch;
        std::string detail;
    };
    const Case cases[] = {
        {"DamagedEntry",
         [](zbc::test::ZipWriter& package) { package.add("patch.bps", "BPS1 but with a wrong checksum").crc32 ^= 1; },
         "patch.bps could not be read from the package: it is damaged or larger than 128 MiB"},
        {"EntryDeclaringMoreThanItHolds",
         [](zbc::test::ZipWriter& package) {
             package.add("patch.bps", std::string(100, 'p')).uncompressed_size = 128u << 20;
         },
         "patch.bps could not be read from the package: it is damaged or larger than 128 MiB"},
        {"ShortOutput",
         [](zbc::test::ZipWriter& package) {
             package.add("patch.bps", BpsBuilder(8, 8).source_read(4).bytes(activation_rom, {}));
         },
         "it produces less than the image size it declares"},
        {"WrongTargetChecksum",
         [](zbc::test::ZipWriter& package) {
             package.add("patch.bps", BpsBuilder(8, 8).source_read(8).bytes(activation_rom, activation_rom, 1));
         },
         "its result does not match its checksum"},
        {"AnotherSourceSize",
         [](zbc::test::ZipWriter& package) {
             package.add("patch.bps", BpsBuilder(9, 8).source_read(8).bytes(activation_rom, activation_rom));
         },
         "it was made for a ROM of another size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::ZipWriter package;
        package.add("mod.json", mod_manifest_text("patch_mod"));
        c.add_patch(package);
        zbc::test::write_file(mods_ / "patch_mod.rmod", package.bytes());
        scan();
        EXPECT_EQ(describe(activate()), "patch_mod 7 " + c.detail + "\n");
        const std::span<const uint8_t> rom = recomp::get_rom();
        EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), activation_rom);
        context_.unload_mods();
    }
}

// A code description with sections of the given sizes at consecutive offsets
// of a binary of binary_size bytes; section 0 carries the relocations and may
// have a zero-filled tail or a fixed (globally loaded) address.
struct FirstSection {
    uint32_t zero_fill = 0;
    bool fixed_address = false;
};

struct CodeMod {
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> binary;
};

CodeMod code_mod(const std::vector<uint32_t>& sizes, size_t binary_size, std::vector<Recompiler::Reloc> relocs = {},
                 FirstSection first = {}) {
    Recompiler::Context code;
    uint32_t offset = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        Recompiler::Section section;
        section.rom_address = offset;
        section.vram = 0x80600000 + 0x10000 * (uint32_t)i;
        section.size = sizes[i];
        section.name = ".text" + std::to_string(i);
        section.relocatable = true;
        if (i == 0) {
            section.relocs = relocs;
            section.zero_fill_size = first.zero_fill;
            section.fixed_address = first.fixed_address;
            section.globally_loaded = first.fixed_address;
        }
        code.sections.push_back(section);
        offset += sizes[i];
    }
    code.functions_by_section.resize(code.sections.size());
    CodeMod mod;
    mod.symbols = Recompiler::write_mod_symbols(code);
    mod.binary.resize(binary_size);
    for (size_t i = 0; i < binary_size; ++i) {
        mod.binary[i] = (uint8_t)(i * 7 + 1);
    }
    return mod;
}

void open_code_mod(ModContext& context, const fs::path& path, const CodeMod& code) {
    zbc::test::ZipWriter package;
    package.add("mod.json", mod_manifest_text(path.stem().string()));
    package.add("mod_syms.bin", code.symbols);
    package.add("mod_binary.bin", code.binary);
    zbc::test::write_file(path, package.bytes());
    std::string error_param;
    ASSERT_EQ(recomp::mods::open_mod_from_path(context, path, error_param, {}, true),
              recomp::mods::ModOpenError::Good);
}

TEST_F(ModActivation, SectionsArePlacedWithAGapAndRelocated) {
    // The word at offset 8 of section 0 points at section 1's start.
    Recompiler::Reloc reloc{0x80600008, 0, 0, 1, 2, false};
    CodeMod code = code_mod({0x10, 0x3F4}, 0x404, {reloc});
    code.binary[8] = 0x80;
    code.binary[9] = 0x61;
    code.binary[10] = 0x00;
    code.binary[11] = 0x00;
    ASSERT_FALSE(code.symbols.empty());
    open_code_mod(context_, mods_ / "placed.rmod", code);
    recomp::mods::ModHandle& mod = context_.opened_mods.back();
    uint32_t used = 0;
    std::string detail;
    ASSERT_EQ(recomp::mods::read_mod_code_files(context_, rdram(), {}, mod, 0x81000000, true, used, detail),
              CodeModLoadError::Good);
    EXPECT_EQ(mod.section_load_addresses, (std::vector<uint32_t>{0x81000000, 0x81000410}));
    EXPECT_EQ(used, 0xC10u);
    EXPECT_EQ(mem.read_be_bytes(0x81000000, 4), (std::vector<uint8_t>{1, 8, 15, 22}));
    EXPECT_EQ(mem.u32(0x81000008), 0x81000410u);
    EXPECT_EQ(mem.u8(0x81000410), code.binary[0x10]);
    EXPECT_EQ(mem.u8(0x81000410 + 0x3F3), code.binary[0x403]);
}

TEST_F(ModActivation, CodeThatLeavesItsBinaryOrGuestMemoryIsRefusedBeforeAnyCopy) {
    struct Case {
        const char* name;
        CodeMod code;
        uint32_t load_address;
    };
    Recompiler::Reloc outside{0x80600010, 0, 0, 0, 2, false};
    Recompiler::Reloc inside{0x80600008, 0, 0, 1, 2, false};
    const Case cases[] = {
        {"SectionPastTheBinary", code_mod({0x10, 0x20}, 0x20), 0x81000000},
        {"PastGuestMemory", code_mod({0x10, 0x20}, 0x30), 0x9FFFFF00},
        {"RelocationPastItsSection", code_mod({0x10}, 0x10, {outside}), 0x81000000},
        // The section's bytes fit below the end of guest memory; its zero-filled tail does not.
        {"ZeroFillPastGuestMemory", code_mod({0x10}, 0x10, {}, {0x100}), 0x9FFFFF00},
        // Nothing of ours stands at a fixed address, so nothing there is ours to relocate.
        {"RelocationInAFixedAddressSection", code_mod({0x10, 0x10}, 0x20, {inside}, {0, true}), 0x81000000},
    };
    for (const Case& c : cases) {
        ModContext context;
        context.register_game("zbc");
        open_code_mod(context, mods_ / (std::string(c.name) + ".rmod"), c.code);
        mem.fill(c.load_address, 0x10, 0xEE);
        uint32_t used = 0;
        std::string detail;
        EXPECT_EQ(recomp::mods::read_mod_code_files(context, rdram(), {}, context.opened_mods.back(), c.load_address,
                                                    true, used, detail),
                  CodeModLoadError::FailedToParseSyms)
            << c.name;
        EXPECT_EQ(mem.u8(c.load_address), 0xEE) << c.name;
    }
}

// A code file the package holds but cannot hand out is named with its size
// and limit, as the manifest is, never taken for a missing file.
TEST_F(ModActivation, ACodeFileOverItsLimitIsNamedWithItsSizeNotTakenForMissing) {
    const CodeMod code = code_mod({0x10}, 0x10);
    const uint32_t over = (64u << 20) + 1;
    const std::string too_large =
        " is too large: " + std::to_string(over) + " bytes, over the limit of " + std::to_string(64u << 20) +
        " bytes for this file";
    struct Case {
        const char* name;
        bool symbols_over;
        bool binary_over;
        std::string detail;
    };
    const Case cases[] = {
        {"Symbols", true, false, "mod_syms.bin" + too_large},
        {"Binary", false, true, "mod_binary.bin" + too_large},
        {"Both", true, true, "mod_syms.bin" + too_large + "; mod_binary.bin" + too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zbc::test::ZipWriter package;
        package.add("mod.json", mod_manifest_text("large_code"));
        // Declared, never stored: the size is refused before a byte is read.
        package.add("mod_syms.bin", code.symbols).uncompressed_size = c.symbols_over ? over : code.symbols.size();
        package.add("mod_binary.bin", code.binary).uncompressed_size = c.binary_over ? over : code.binary.size();
        zbc::test::write_file(mods_ / "large_code.rmod", package.bytes());
        scan();
        EXPECT_EQ(describe(activate()), "large_code 5 Failed to parse mod symbol file:" + c.detail + "\n");
        context_.unload_mods();
    }
}

TEST_F(ModActivation, TwoCodeModsArePlacedOneAfterTheOther) {
    open_code_mod(context_, mods_ / "first_code.rmod", code_mod({0x10}, 0x10));
    open_code_mod(context_, mods_ / "second_code.rmod", code_mod({0x24, 0}, 0x24));
    context_.load_mods_state();
    EXPECT_EQ(describe(activate()), "");
    // 0x410 for the first; 0x430 and then 0x400 for the empty section.
    EXPECT_EQ(ram_used_, 0x410u + 0x430u + 0x400u);
    EXPECT_EQ(context_.opened_mods[1].section_load_addresses, (std::vector<uint32_t>{0x81000410, 0x81000840}));
    EXPECT_EQ(context_.active_game, 0u);
}

TEST_F(ModActivation, ActivationDoesNotRunTwiceOverStandingReplacements) {
    context_.patched_functions.emplace(nullptr, recomp::mods::PatchedFunction{});
    EXPECT_EQ(describe(activate()), "");
    EXPECT_EQ(printed_, "Mods already loaded!\n");
    context_.patched_functions.clear();
}

} // namespace
