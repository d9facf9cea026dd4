// The settings survive a restart: one run of the runtime saves them through
// the settings memory, whose contents the save thread writes to the save
// file; a second run, a process of its own, reads them back. Each run is the
// runtime's real start with a synthetic ROM and a game whose entry is the
// settings routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "fake_mod_context.h"
#include "game_start.h"
#include "guest_call.h"
#include "os_harness.h"
#include "oslayer/errors.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/start.h"
#include "rom_builder.h"
#include "sdk/translated.h"
#include "temp_dir.h"
#include "zbc/game/functions.h"
#include "zbc/game/section_table.h"

namespace zbc::test {
namespace {

constexpr const char* persist_game_id = "zbc.settings.persist";
constexpr uint32_t option_block = 0x801D0B60, settings_defaults = 0x800AEAC0;
constexpr uint32_t option_offsets[] = {0x00, 0x01, 0x02, 0x03, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
constexpr uint32_t guest_stack_top = 0x80380000;

void use_guest_stack(recomp_context* ctx) {
    ctx->r29 = zbc::game::reg32(guest_stack_top);
}

// The first run: a fresh memory gets the defaults, then the chosen options
// are saved.
void save_entry(uint8_t* rdram, recomp_context* ctx) {
    use_guest_stack(ctx);
    settings_load(rdram, ctx);
    for (size_t i = 0; i < std::size(option_offsets); i++) {
        recomp::guest_write_u8(rdram, option_block + option_offsets[i], (uint8_t)(0x21 + i));
    }
    settings_save(rdram, ctx);
    std::fprintf(stderr, "settings saved\n");
    recomp::request_exit();
}

// The second run: the options come back from the memory.
void load_entry(uint8_t* rdram, recomp_context* ctx) {
    use_guest_stack(ctx);
    settings_load(rdram, ctx);
    std::string options;
    for (uint32_t offset : option_offsets) {
        char text[4];
        std::snprintf(text, sizeof(text), " %02X", recomp::guest_read_u8(rdram, option_block + offset));
        options += text;
    }
    std::fprintf(stderr, "options%s\n", options.c_str());
    recomp::request_exit();
}

void update_gfx(oslayer::GfxData) {}

// One run of the program's runtime on the data folder, ending the process.
[[noreturn]] void run_once(const std::filesystem::path& data, recomp_func_t* entry) {
    install_fake_mod_context();
    recomp::set_config_path(data);
    zbc::game::register_section_table();

    RomBuilder rom{0x120000, 5};
    rom.header_name("ZBC PERSIST TEST");
    for (uint32_t i = 0; i < 48; i += 4) {
        uint32_t word = 0;
        for (uint32_t b = 0; b < 4; b++) {
            word = word << 8 | (0x60 + i + b);
        }
        rom.code_word(settings_defaults + i, word);
    }
    const std::vector<uint8_t> image = rom.normalised();
    register_test_game(data, {persist_game_id, "ZBC PERSIST TEST", "Settings persistence test", &image,
                              rom.expected_hash(), entry});
    const bool started = recomp::start(test_start_configuration(update_gfx));
    // The save thread has written what it held before start returned;
    // static destructors must not run under the guest threads.
    oslayer::end_program(started ? 0 : 1);
}

TEST(SettingsPersist, TheSettingsSurviveARestartOfTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each run re-executes this test in a process of its own: the first
    // process's folder is handed down to both.
    std::optional<TempDir> own;
    if (getenv("ZBC_PERSIST_TEST_DATA") == nullptr) {
        own.emplace();
        setenv("ZBC_PERSIST_TEST_DATA", own->path().c_str(), 1);
    }
    std::filesystem::path data = getenv("ZBC_PERSIST_TEST_DATA");
    EXPECT_EXIT(run_once(data, save_entry), ::testing::ExitedWithCode(0), "settings saved\n");

    std::filesystem::path save = data / "saves" / (std::string{persist_game_id} + ".bin");
    std::vector<uint8_t> saved = read_file(save);
    ASSERT_EQ(saved.size(), 131072u);
    for (uint32_t i = 0; i < 48; i++) {
        uint8_t expected = (uint8_t)(0x60 + i);
        for (size_t k = 0; k < std::size(option_offsets); k++) {
            uint32_t image_offset = k < 4 ? (uint32_t)k : (uint32_t)(k + 4);
            if (image_offset == i) {
                expected = (uint8_t)(0x21 + k);
            }
        }
        EXPECT_EQ((uint8_t)saved[i], expected) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(save.string() + ".temp")) << "written the crash-safe way";

    EXPECT_EXIT(run_once(data, load_entry), ::testing::ExitedWithCode(0),
                "options 21 22 23 24 25 26 27 28 29 2A\n");
}

} // namespace
} // namespace zbc::test
