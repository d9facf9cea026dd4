// A mod whose MIPS code is translated live, linked and activated: it replaces
// a game function, reaches the host through an import from "*", and calls a
// function of an optional dependency that is not loaded.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "death.h"
#include "guest_memory_fixture.h"
#include "mod_package.h"
#include "recomp/mod_activation.h"
#include "recomp/mod_code_handle.h"
#include "recomp/hooked_base_functions.h"
#include "recomp/mod_context.h"
#include "recomp/mod_discovery.h"
#include "recomp/mod_error_text.h"
#include "recomp/mod_events.h"
#include "recomp/rom_image.h"
#include "recomp/sections.h"
#include "recomp/version.h"
#include "recompiler/context.h"
#include "recompiler/live_generator.h"
#include "recompiler/mod_symbols.h"
#include "temp_dir.h"
#include "zip_writer.h"

RECOMP_FUNC void linked_game_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x1111;
}

// The ahead-of-time translation of addiu v0, a0, 5; jr ra.
RECOMP_FUNC void linked_hooked_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = (gpr)(int64_t)(int32_t)((uint32_t)ctx->r4 + 5);
}

namespace {

namespace fs = std::filesystem;
using recomp::mods::ModContext;

constexpr uint16_t import_section = 0xFFFD;
constexpr uint8_t jump_reloc = 4;

void host_value_export(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0x55 + ctx->r4;
}

// Saves ra, calls the import through a jal the relocation names, returns.
std::vector<uint32_t> calling_function() {
    return {0x27BDFFE8, 0xAFBF0010, 0x0C000000, 0x24040003, 0x8FBF0010, 0x27BD0018, 0x03E00008, 0x00000000};
}

struct LinkedMod {
    std::vector<uint8_t> symbols;
    std::vector<uint8_t> binary;
};

// Appends a function of the given words to the Context and its bytes, big
// endian, to the mod's binary at rom.
void add_function(Recompiler::Context& code, std::vector<uint8_t>& binary, uint16_t section_index, uint32_t vram,
                  const std::vector<uint32_t>& words) {
    const uint32_t index = (uint32_t)code.functions.size();
    Recompiler::Function& function = code.functions.emplace_back();
    function.vram = vram;
    function.rom = (uint32_t)binary.size();
    function.section_index = section_index;
    for (uint32_t word : words) {
        function.code_words.push_back(__builtin_bswap32(word));
        for (int shift = 24; shift >= 0; shift -= 8) {
            binary.push_back((uint8_t)(word >> shift));
        }
    }
    code.function_indices_by_vram[vram].push_back(index);
}

// A ".text" section at 0x80600000 of two functions of four words each.
Recompiler::Context two_function_mod(const std::vector<uint32_t>& words, std::vector<uint8_t>& binary) {
    Recompiler::Context code;
    Recompiler::Section& section = code.sections.emplace_back();
    section.vram = 0x80600000;
    section.size = 0x20;
    section.relocatable = true;
    section.name = ".text";
    for (uint32_t f = 0; f < 2; ++f) {
        add_function(code, binary, 0, 0x80600000 + 0x10 * f, {words.begin() + 4 * f, words.begin() + 4 * f + 4});
    }
    code.functions_by_section = {{0, 1}};
    return code;
}

// Function 0 calls import 0 ("*":host_value) and replaces the game function
// at 0x80000400; function 1 calls import 1 ("absent":missing_function). With
// a fixed address, a second section of one function (jr ra; nop) stays at it.
LinkedMod linked_mod(std::optional<uint32_t> fixed_function = std::nullopt,
                     const std::string& missing_function = "missing_fn") {
    Recompiler::Context code;
    Recompiler::Section& section = code.sections.emplace_back();
    section.vram = 0x80600000;
    section.size = 0x40;
    section.relocatable = true;
    section.name = ".text";
    section.relocs = {{0x80600008, 0, 0, import_section, jump_reloc, true},
                      {0x80600028, 0, 1, import_section, jump_reloc, true}};
    LinkedMod mod;
    for (uint32_t f = 0; f < 2; ++f) {
        add_function(code, mod.binary, 0, 0x80600000 + 0x20 * f, calling_function());
        code.functions[f].name = f == 0 ? "replacement" : "calls_absent";
    }
    code.functions_by_section = {{0, 1}};
    if (fixed_function) {
        Recompiler::Section& fixed = code.sections.emplace_back();
        fixed.rom_address = 0x40;
        fixed.vram = *fixed_function;
        fixed.size = 8;
        fixed.relocatable = true;
        fixed.fixed_address = true;
        fixed.globally_loaded = true;
        fixed.name = ".fixed";
        add_function(code, mod.binary, 1, *fixed_function, {0x03E00008, 0});
        code.functions_by_section.push_back({2});
    }
    code.dependencies = {"*", "absent"};
    code.dependency_indices = {{"*", 0}, {"absent", 1}};
    code.imports = {{{"host_value", import_section, 0, true}, 0}, {{missing_function, import_section, 0, true}, 1}};
    code.dependency_import_indices = {{{"host_value", 0}}, {{missing_function, 1}}};
    code.replacements = {{0, 0x1000, 0x80000400, 0}};
    code.exports = {0};
    mod.symbols = Recompiler::write_mod_symbols(code);
    return mod;
}

// Function 0: jal 0x80600014; nop; jr ra; nop. Function 1 starts at
// 0x80600010: nop; nop; jr ra; nop. No code can be made for the jal.
LinkedMod jal_into_the_middle_mod() {
    LinkedMod mod;
    const Recompiler::Context code =
        two_function_mod({0x0C180005, 0, 0x03E00008, 0, 0, 0, 0x03E00008, 0}, mod.binary);
    mod.symbols = Recompiler::write_mod_symbols(code);
    return mod;
}

class ModLinking : public zbc::test::GuestTest {
protected:
    ModLinking() {
        recomp::register_sections({sections_, 1, 1}, {overlays_, 1});
        recomp::init_overlays();
        recomp::register_base_export("host_value", host_value_export);
        recomp::set_project_version({1, 0, 0, "-linux"});
        recomp::set_rom_contents(std::vector<uint8_t>(16, 0));
        fs::create_directories(folder_ / "mods");
        context_.register_game("zbc");
        game_.mod_game_id = "zbc";

        open_linked_mod(context_, linked_mod());
    }

    void open_linked_mod(ModContext& context, const LinkedMod& mod, const std::string& id = "linker",
                         const std::string& manifest_extra = ", \"optional_dependencies\": [\"absent\"]") {
        EXPECT_FALSE(mod.symbols.empty());
        zbc::test::ZipWriter package;
        package.add("mod.json", zbc::test::mod_manifest_text(id, "zbc", "1.0.0", manifest_extra));
        package.add("mod_syms.bin", mod.symbols);
        package.add("mod_binary.bin", mod.binary);
        const fs::path path = folder_ / "mods" / (id + ".rmod");
        zbc::test::write_file(path, package.bytes());
        std::string error_param;
        EXPECT_EQ(recomp::mods::open_mod_from_path(context, path, error_param, {}, true),
                  recomp::mods::ModOpenError::Good);
        context.load_mods_state();
    }
    ~ModLinking() override {
        context_.unload_mods();
        recomp::mods::replace_mod_context(std::move(previous_));
    }

    // The unmet-dependency handler asks the runtime's context about the mod.
    ModContext& install_context() {
        auto context = std::make_unique<ModContext>();
        ModContext& installed = *context;
        previous_ = recomp::mods::replace_mod_context(std::move(context));
        return installed;
    }

    std::string activate() { return activate(context_); }
    std::string activate(ModContext& context) {
        testing::internal::CaptureStdout();
        recomp::mods::ModActivationResult result = context.activate_enabled_mods(game_, "", rdram(), 0x81000000);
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
        ctx.r29 = (gpr)(int64_t)(int32_t)0x80400000;
        function(rdram(), &ctx);
        return ctx.r2;
    }

    std::vector<recomp::FunctionEntry> functions_ = {{linked_game_function, 0x0, 0x10},
                                                     {linked_hooked_function, 0x10, 0x10}};
    recomp::SectionEntry sections_[1] = {{0x1000, 0x80000400, 0x40, functions_.data(), functions_.size(), nullptr, 0, 0}};
    int32_t overlays_[1] = {-1};
    zbc::test::TempDir folder_;
    std::unique_ptr<recomp::mods::ModContextInterface> previous_;
    ModContext& context_ = install_context();
    recomp::GameRecord game_;
    uint32_t ram_used_ = 0;
};

TEST_F(ModLinking, TheModsCodeReplacesTheGameFunctionAndReachesTheHost) {
    ASSERT_EQ(activate(), "");
    EXPECT_EQ(ram_used_, 0x440u);
    // The game function now runs the mod's MIPS code, which calls the host
    // export with a0 = 3.
    EXPECT_EQ(call(linked_game_function), 0x58u);
    EXPECT_EQ(call(recomp::get_function_by_section_rom(0x1000, (int32_t)0x80000400)), 0x58u);
    // The mod's functions are known by their placed guest addresses.
    EXPECT_EQ(call(find_function_for_vram((int32_t)0x81000000)), 0x58u);
    EXPECT_EQ(context_.active_game, 0u);
    ASSERT_NE(context_.opened_mods[0].code_handle, nullptr);
    EXPECT_EQ(context_.opened_mods[0].code_handle->get_api_version(), 1);
    // One trampoline: the unmet dependency's; "host_value" is a plain export.
    EXPECT_EQ(context_.trampolines.size(), 1u);

    context_.unload_mods();
    EXPECT_EQ(call(linked_game_function), 0x1111u);
}

// A function at a fixed address answers every indirect call there: inside a
// game function only a mod that replaces that function may put one.
TEST_F(ModLinking, AFixedAddressFunctionInsideAGameFunctionNeedsTheModToReplaceIt) {
    struct Case {
        uint32_t fixed_vram;
        const char* errors;
    };
    const Case cases[] = {
        {0x80000410, "linker 5 Code mod loading internal error:fixed-address function 0x80000410 lies inside game "
                     "function 0x80000410, which the mod does not replace\n"},
        {0x80000418, "linker 5 Code mod loading internal error:fixed-address function 0x80000418 lies inside game "
                     "function 0x80000410, which the mod does not replace\n"},
        {0x80000408, ""}, // inside the game function the mod replaces
        {0x80000440, ""}, // past the game's code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fixed_vram);
        ModContext context;
        context.register_game("zbc");
        open_linked_mod(context, linked_mod(c.fixed_vram));
        EXPECT_EQ(activate(context), c.errors);
        if (*c.errors == '\0') {
            EXPECT_NE(find_function_for_vram((int32_t)c.fixed_vram), nullptr);
        }
        context.unload_mods();
    }
}

// No code can be made for a jal into the middle of a function; the mod's
// load fails, and a line says which mod, where and to where.
TEST_F(ModLinking, AJalIntoTheMiddleOfAFunctionIsNamedWithTheModAndBothAddresses) {
    ModContext context;
    context.register_game("zbc");
    open_linked_mod(context, jal_into_the_middle_mod(), "jumper", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(activate(context), "jumper 5 Failed to recompile mod\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Mod jumper: the jal in its function at 0x80600000 calls 0x80600014, inside a function rather than at "
              "its start\n");
}

TEST_F(ModLinking, CallingAnUnmetOptionalDependencyEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(activate(), "");
    recomp_func_t* calls_absent = find_function_for_vram((int32_t)0x81000020);
    EXPECT_EXIT(call(calls_absent), testing::ExitedWithCode(1),
                zbc::test::fatal_error_pattern("Fatal error in mod \"linker Mod\": Called function \"missing_fn\" in "
                                               "unmet optional dependency \"absent\".\n",
                                               "unmet_dependency_handler", "mod_linking.cpp"));
}

TEST_F(ModLinking, AnImportThatNoOneExportsIsNamed) {
    recomp::reset_section_tables();
    recomp::register_sections({sections_, 1, 1}, {overlays_, 1});
    recomp::init_overlays();
    // "host_value" is not registered now.
    EXPECT_EQ(activate(), "linker 5 Imported function not found:*:host_value\n");
    EXPECT_EQ(call(linked_game_function), 0x1111u);
    EXPECT_TRUE(context_.trampolines.empty());
}

// A second mod hooks the entry and the return of a game function that no mod
// replaces: the function is translated again from the ROM's MIPS code, and
// the mod's callbacks leave their marks in guest memory.
TEST_F(ModLinking, AHookedGameFunctionRunsTheModsCallbacksAroundItsOwnCode) {
    std::vector<uint8_t> rom(0x2000, 0);
    const uint32_t game_words[] = {0x24820005, 0x03E00008, 0x00000000, 0x00000000};
    for (size_t i = 0; i < 16; ++i) {
        rom[0x1010 + i] = (uint8_t)(game_words[i / 4] >> (24 - 8 * (i % 4)));
    }
    recomp::set_rom_contents(std::move(rom));

    // lui t0, 0x8030; sw a0, 0(t0); jr ra; nop  and the same storing v0 at 4.
    const std::vector<uint32_t> words{0x3C088030, 0xAD040000, 0x03E00008, 0x00000000,
                                      0x3C088030, 0xAD020004, 0x03E00008, 0x00000000};
    std::vector<uint8_t> binary;
    Recompiler::Context code = two_function_mod(words, binary);
    code.hooks = {{0, 0x1000, 0x80000410, 0}, {1, 0x1000, 0x80000410, 1}};
    zbc::test::ZipWriter package;
    package.add("mod.json", zbc::test::mod_manifest_text("hooker"));
    package.add("mod_syms.bin", Recompiler::write_mod_symbols(code));
    package.add("mod_binary.bin", binary);
    zbc::test::write_file(folder_ / "mods" / "hooker.rmod", package.bytes());
    std::string error_param;
    ASSERT_EQ(recomp::mods::open_mod_from_path(context_, folder_ / "mods" / "hooker.rmod", error_param, {}, true),
              recomp::mods::ModOpenError::Good);
    context_.load_mods_state();

    ASSERT_EQ(activate(), "");
    recomp_context ctx{};
    ctx.r4 = 10;
    ctx.r29 = (gpr)(int64_t)(int32_t)0x80400000;
    linked_hooked_function(rdram(), &ctx);
    EXPECT_EQ(ctx.r2, 15u);
    EXPECT_EQ(mem.u32(0x80300000), 10u);
    EXPECT_EQ(mem.u32(0x80300004), 15u);
    ASSERT_NE(context_.regenerated_game_code, nullptr);
}

// What a mod's package, its folder entry or its guest memory holds reaches
// the log and the error box by way of its name, its id and the details of
// its failures. A terminal shows their control bytes and never acts on them:
// one row per line that quotes such bytes, each row with a control byte.
TEST_F(ModLinking, EveryLineThatQuotesAModsBytesShowsItsControlBytesEscaped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto printed_to = [](bool standard_error, const std::function<void()>& print) {
        standard_error ? testing::internal::CaptureStderr() : testing::internal::CaptureStdout();
        print();
        return standard_error ? testing::internal::GetCapturedStderr() : testing::internal::GetCapturedStdout();
    };
    // Scans a folder that holds one entry of this name.
    const auto scan = [this](const std::string& folder, const std::string& entry, bool mod_folder,
                             const std::string& manifest = "") {
        const fs::path scanned = folder_ / folder;
        fs::create_directories(scanned);
        if (mod_folder) {
            zbc::test::write_mod_folder(scanned / entry, {{"mod.json", manifest}});
        } else {
            zbc::test::write_file(scanned / entry, "not a mod");
        }
        ModContext context;
        context.register_game("zbc");
        return context.discover_mod_files(scanned);
    };
    const std::string scan_folder = (folder_ / "opened").string();
    {
        recomp::mods::ModManifest shown;
        shown.mod_id = "shown";
        shown.display_name = "Shown\x1b[2J";
        context_.add_opened_mod(std::move(shown), {}, {0}, {}, {});
    }

    struct Row {
        const char* line;
        std::function<std::string()> text;
        std::string expected;
        bool ends_the_program = false;
    };
    const Row rows[] = {
        {"a folder entry that is no mod",
         [&] { return printed_to(false, [&] { scan("skipped", "notes\x1b[2J.txt", false); }); },
         "Skipping non-mod notes\\x1b[2J.txt\n"},
        {"a mod's folder as it is opened",
         [&] { return printed_to(false, [&] { scan("listed", "bad\x1b[2Jdir", true); }); },
         "Opening mod bad\\x1b[2Jdir\n"},
        {"a mod that could not be opened, its path and the detail",
         [&] {
             // Made for a game that is not there: the detail is the manifest's game id.
             std::vector<recomp::mods::ModOpenErrorRecord> errors;
             printed_to(false, [&] {
                 errors = scan("opened", "bad\x1b]0;dir", true, zbc::test::mod_manifest_text("m", "g\\u0007"));
             });
             return errors.size() == 1 ? recomp::mod_open_error_line(errors[0])
                                       : std::to_string(errors.size()) + " errors";
         },
         "Error opening mod " + scan_folder + "/bad\\x1b]0;dir: " + context_.mod_open_error_to_string(17) +
             " (g\\x07)\n"},
        {"mods that could not be loaded, by display name or by id, and the details",
         [&] { return recomp::mod_load_errors_message({{"shown", 5, "detail\r"}, {"gone\x1b[H", 7, ""}}); },
         "Error loading mods:\n\nShown\\x1b[2J: " + context_.mod_load_error_to_string(5) +
             " (detail\\x0d)\ngone\\x1b[H: " + context_.mod_load_error_to_string(7) + "\n"},
        {"a jal into the middle of a function, by the mod's id",
         [&] {
             ModContext context;
             context.register_game("zbc");
             open_linked_mod(context, jal_into_the_middle_mod(), "jump\\u001b[2Jer", "");
             return printed_to(true, [&] { activate(context); });
         },
         "Mod jump\\x1b[2Jer: the jal in its function at 0x80600000 calls 0x80600014, inside a function rather than "
         "at its start\n"},
        {"a replaced function whose entry cannot be given back, by the mod's id",
         [&] {
             // A shared mapping of a file opened for reading cannot be made
             // writable. (An unmapped page would not do: another thread may
             // map something of its own there meanwhile, which the restore
             // would then make read-only under it.)
             const long page = sysconf(_SC_PAGESIZE);
             const int file = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
             void* read_only = mmap(nullptr, page, PROT_READ, MAP_SHARED, file, 0);
             close(file);
             EXPECT_NE(read_only, MAP_FAILED);
             ModContext context;
             context.patched_functions.emplace((recomp_func_t*)read_only,
                                               recomp::mods::PatchedFunction{{}, "rep\x1b[2J"});
             std::string printed = printed_to(true, [&] { context.unload_mods(); });
             munmap(read_only, page);
             return printed;
         },
         "[WARN] Could not restore the entry of a replaced function of mod rep\\x1b[2J\n"},
        {"a call of an unmet optional dependency, by the mod's display name and the function's name",
         [&] {
             ModContext& context = install_context();
             context.register_game("zbc");
             open_linked_mod(context, linked_mod(std::nullopt, "miss\afn"), "link\\u001b[2Jer");
             activate(context);
             call(find_function_for_vram((int32_t)0x81000020));
             return std::string{};
         },
         "Fatal error in mod \"link\\x1b[2Jer Mod\": Called function \"miss\\x07fn\" in unmet optional dependency "
         "\"absent\".\n",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        if (row.ends_the_program) {
            EXPECT_EXIT(row.text(), testing::ExitedWithCode(1), testing::HasSubstr(row.expected));
        } else {
            EXPECT_EQ(row.text(), row.expected);
        }
    }
}

} // namespace
