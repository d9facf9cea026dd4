// A mod whose code comes pre-translated in a library beside its package,
// activated with a mod whose code is translated live: placement, the
// library's connection symbols, imports of every kind, and the undoing of
// replacements when a later mod fails to link.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "guest_memory_fixture.h"
#include "mod_package.h"
#include "recomp/mod_activation.h"
#include "recomp/mod_context.h"
#include "recomp/mod_discovery.h"
#include "recomp/rom_image.h"
#include "recomp/sections.h"
#include "recomp/version.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"
#include "recompiler/mod_symbols.h"
#include "temp_dir.h"
#include "zip_writer.h"

RECOMP_FUNC void offline_target_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x1111;
}

namespace {

namespace fs = std::filesystem;
using recomp::mods::ModContext;

constexpr uint16_t offline_import_section = 0xFFFD;

void offline_host_value(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x55;
}

void offline_mod_index_value(uint8_t*, recomp_context* ctx, uint64_t mod_index) {
    ctx->r2 = mod_index + 7;
}

Recompiler::Function& add_function(Recompiler::Context& code, const std::string& name, uint16_t section,
                                   uint32_t vram, uint32_t rom, const std::vector<uint32_t>& words) {
    const size_t index = code.functions.size();
    Recompiler::Function& function = code.functions.emplace_back();
    function.name = name;
    function.section_index = section;
    function.vram = vram;
    function.rom = rom;
    for (uint32_t word : words) {
        function.code_words.push_back(__builtin_bswap32(word));
    }
    code.function_indices_by_vram[vram].push_back(index);
    code.functions_by_section[section].push_back(index);
    return function;
}

Recompiler::Section& add_section(Recompiler::Context& code, uint32_t rom, uint32_t vram, uint32_t size) {
    Recompiler::Section& section = code.sections.emplace_back();
    section.rom_address = rom;
    section.vram = vram;
    section.size = size;
    section.relocatable = true;
    section.name = ".text" + std::to_string(code.sections.size());
    code.functions_by_section.emplace_back();
    return section;
}

void add_import(Recompiler::Context& code, const std::string& dependency, const std::string& name) {
    if (!code.dependency_indices.contains(dependency)) {
        code.dependency_indices[dependency] = code.dependencies.size();
        code.dependencies.push_back(dependency);
        code.dependency_import_indices.emplace_back();
    }
    const size_t dependency_index = code.dependency_indices[dependency];
    code.dependency_import_indices[dependency_index][name] = code.imports.size();
    code.imports.push_back({{name, offline_import_section, 0, true}, dependency_index});
}

std::vector<uint8_t> big_endian_words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back((uint8_t)(word >> shift));
        }
    }
    return bytes;
}

void write_package(const fs::path& path, const std::string& manifest, const Recompiler::Context& code,
                   const std::vector<uint8_t>& binary) {
    zbc::test::ZipWriter package;
    package.add("mod.json", manifest);
    package.add("mod_syms.bin", Recompiler::write_mod_symbols(code));
    package.add("mod_binary.bin", binary);
    zbc::test::write_file(path, package.bytes());
}

class OfflineMods : public zbc::test::GuestTest {
protected:
    OfflineMods() {
        recomp::register_sections({sections_, 1, 1}, {overlays_, 1});
        recomp::init_overlays();
        recomp::register_base_export("host_value", offline_host_value);
        recomp::register_mod_aware_base_export("mod_index_value", offline_mod_index_value);
        recomp::set_project_version({1, 0, 0, "-linux"});
        recomp::set_rom_contents(std::vector<uint8_t>(16, 0));
        fs::create_directories(mods_);
        context_.register_game("zbc");
        game_.mod_game_id = "zbc";
    }
    ~OfflineMods() override { context_.unload_mods(); }

    // Sections of 0x10 and 0x3F4 bytes; a word of the first points at the
    // second; the four functions are the library's.
    void write_offline_mod() {
        Recompiler::Context code;
        Recompiler::Section& first = add_section(code, 0x0, 0x80600000, 0x10);
        first.relocs = {{0x8060000C, 0, 0, 1, 2, false}};
        add_section(code, 0x10, 0x80700000, 0x3F4);
        add_function(code, "offline_replacement", 0, 0x80600000, 0x0, {0, 0});
        add_function(code, "offline_own_export", 0, 0x80600008, 0x8, {0, 0x80700000});
        add_function(code, "offline_calls_itself", 1, 0x80700000, 0x10, {0, 0});
        add_function(code, "offline_calls_provider", 1, 0x80700008, 0x18, {0, 0});
        add_import(code, "*", "host_value");
        add_import(code, "*", "mod_index_value");
        add_import(code, ".", "offline_own_export");
        add_import(code, "provider", "provided_fn");
        code.exports = {1};
        code.replacements = {{0, 0x1000, 0x80000400, 0}};
        std::vector<uint8_t> binary = big_endian_words({0, 0, 0, 0x80700000});
        binary.resize(0x10 + 0x3F4, 0);
        write_package(mods_ / "offline_mod.offline.rmod",
                      zbc::test::mod_manifest_text("offline_mod", "zbc", "1.0.0", ", \"dependencies\": [\"provider\"]"),
                      code, binary);
        fs::copy_file(ZBC_TEST_OFFLINE_MOD, mods_ / "offline_mod.offline.so", fs::copy_options::overwrite_existing);
    }

    // One live function, addiu v0, zero, 0x321; jr ra; nop, and optionally
    // an import from "*" that nothing exports.
    void write_provider(bool with_unknown_import) {
        Recompiler::Context code;
        Recompiler::Section& section = add_section(code, 0x0, 0x80600000, 0xC);
        add_function(code, "provided_fn", 0, 0x80600000, 0x0, {0x24020321, 0x03E00008, 0x00000000});
        if (with_unknown_import) {
            add_import(code, "*", "nothing_exports_this");
            section.relocs = {{0x80600004, 0, 0, offline_import_section, 4, true}};
        }
        code.exports = {0};
        write_package(mods_ / "provider.rmod", zbc::test::mod_manifest_text("provider"), code,
                      big_endian_words({0x24020321, 0x03E00008, 0x00000000}));
    }

    void open_in_order(const std::vector<std::string>& files) {
        for (const std::string& file : files) {
            std::string error_param;
            ASSERT_EQ(recomp::mods::open_mod_from_path(context_, mods_ / file, error_param, {}, true),
                      recomp::mods::ModOpenError::Good)
                << file;
        }
        context_.load_mods_state();
    }

    std::string activate() {
        testing::internal::CaptureStdout();
        recomp::mods::ModActivationResult result = context_.activate_enabled_mods(game_, "", rdram(), 0x81000000);
        testing::internal::GetCapturedStdout();
        ram_used_ = result.ram_used;
        std::string text;
        for (const auto& e : result.errors) {
            text += e.mod_id + " " + std::to_string(e.error) + " " + e.error_param + "\n";
        }
        return text;
    }

    uint64_t call(recomp_func_t* function) {
        recomp_context ctx{};
        function(rdram(), &ctx);
        return ctx.r2;
    }

    std::vector<recomp::FunctionEntry> functions_ = {{offline_target_function, 0x0, 0x10}};
    recomp::SectionEntry sections_[1] = {{0x1000, 0x80000400, 0x40, functions_.data(), functions_.size(), nullptr, 0, 0}};
    int32_t overlays_[1] = {-1};
    zbc::test::TempDir folder_;
    fs::path mods_ = folder_ / "mods";
    ModContext context_;
    recomp::GameRecord game_;
    uint32_t ram_used_ = 0;
};

TEST_F(OfflineMods, TheLibraryIsPlacedRelocatedRegisteredAndLinked) {
    write_offline_mod();
    write_provider(false);
    open_in_order({"offline_mod.offline.rmod", "provider.rmod"});
    ASSERT_EQ(activate(), "");
    EXPECT_EQ(ram_used_, 0xC10u + 0x410u);

    void* library = dlopen((mods_ / "offline_mod.offline.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto* section_addresses = static_cast<const int32_t*>(dlsym(library, "section_addresses"));
    EXPECT_EQ(section_addresses[0], (int32_t)0x81000000);
    EXPECT_EQ(section_addresses[1], (int32_t)0x81000410);
    EXPECT_EQ(*static_cast<const uint32_t*>(dlsym(library, "base_event_index")), 0u);
    EXPECT_NE(*static_cast<void* const*>(dlsym(library, "get_function")), nullptr);
    EXPECT_EQ(mem.u32(0x8100000C), 0x81000410u);
    EXPECT_EQ((void*)find_function_for_vram((int32_t)0x81000000), dlsym(library, "mod_func_0"));
    EXPECT_EQ((void*)find_function_for_vram((int32_t)0x81000418), dlsym(library, "mod_func_3"));

    // host_value from "*", the mod-aware export through a trampoline that
    // adds the mod's index (0), the mod's own export and the provider's.
    EXPECT_EQ(call(offline_target_function), 0x55u + 7u * 0x100u);
    EXPECT_EQ(call(find_function_for_vram((int32_t)0x81000410)), 0xFFu);
    EXPECT_EQ(call(find_function_for_vram((int32_t)0x81000418)), 0x321u);
    EXPECT_EQ(context_.trampolines.size(), 1u);
    dlclose(library);
}

TEST_F(OfflineMods, AModThatFailsToLinkLeavesNoReplacementBehind) {
    write_offline_mod();
    write_provider(true);
    open_in_order({"offline_mod.offline.rmod", "provider.rmod"});
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(offline_target_function),
                                      reinterpret_cast<const uint8_t*>(offline_target_function) + 16);
    EXPECT_EQ(activate(), "provider 5 Imported function not found:*:nothing_exports_this\n");
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(offline_target_function),
                                     reinterpret_cast<const uint8_t*>(offline_target_function) + 16);
    EXPECT_EQ(after, before);
    EXPECT_EQ(call(offline_target_function), 0x1111u);
    EXPECT_TRUE(context_.trampolines.empty());
    EXPECT_EQ(context_.active_game, recomp::mods::mod_index_none);
}

TEST_F(OfflineMods, AMissingLibraryIsNamed) {
    write_offline_mod();
    write_provider(false);
    fs::remove(mods_ / "offline_mod.offline.so");
    open_in_order({"offline_mod.offline.rmod", "provider.rmod"});
    EXPECT_EQ(activate(), "offline_mod 5 Failed to load offline mod library:" +
                              (mods_ / "offline_mod.offline.so").string() + "\n");
}

} // namespace
