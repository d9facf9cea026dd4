// The game's real entry booted by the runtime from a synthetic ROM: the boot
// reaches the main loop and the frames go to the renderer. The OS layer's
// threads start once per process: CTest runs this in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_mod_context.h"
#include "guest_call.h"
#include "os_harness.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/sections.h"
#include "recomp/start.h"
#include "rom_builder.h"
#include "temp_dir.h"
#include "zbc/game/functions.h"
#include "zbc/game/section_table.h"

namespace zbc::test {
namespace {

constexpr const char* boot_game_id = "zbc.boot.test";
constexpr uint32_t mode_routine = 0x8000C758;
constexpr uint32_t vi_context = 0x80079700;

std::atomic<int> mode_routine_calls{0};

// Routines of the areas still to come, in the function table once the boot
// has loaded the game's code and before the entry runs.
void install_stand_ins(uint8_t*, recomp_context*) {
    for (uint32_t vram : {0x8000B87Cu, 0x80051A08u, 0x8004D958u, 0x80005E54u, 0x80051C30u, 0x80053390u,
                          0x80005F7Cu}) {
        install_fake(vram);
    }
    install_fake(mode_routine).behaves([](uint8_t*, recomp_context*) { mode_routine_calls++; });
}

// Runs on every step of the main-thread loop (about 1 ms apart); gives up
// after a minute so that a boot that stalls ends and reports.
int patience = 60000;
void end_after_three_frames(oslayer::GfxData) {
    if (fake_renderer().log().display_lists.size() >= 3 || --patience == 0) {
        recomp::request_exit();
    }
}

int gfx_token = 0;
oslayer::GfxData create_gfx() { return &gfx_token; }
oslayer::WindowHandle create_window(oslayer::GfxData) { return nullptr; }

// Boots, lets three frames go to the renderer, ends the program and reports.
[[noreturn]] void boot_and_report() {
    TempDir data;
    install_fake_mod_context();
    recomp::set_config_path(data.path());
    zbc::game::register_section_table();

    // The data the boot reads from the game's code area.
    RomBuilder rom{0x134000, 3};
    rom.header_name("ZBC BOOT TEST");
    rom.code_word(0x80079560, mode_routine).code_word(0x80079564, mode_routine);
    rom.code_word(0x800795F0 + 8 * 7, 0x80123450).code_word(0x800795F4 + 8 * 7, 0x80123460);
    rom.code_word(0x800A80F4, vi_context);
    for (uint32_t i = 0; i < 24; i += 4) {
        rom.code_word(vi_context + i, 0);
    }
    write_file(data / (std::string{boot_game_id} + ".z64"), rom.normalised());

    recomp::GameRecord game;
    game.expected_rom_hash = rom.expected_hash();
    game.rom_header_name = "ZBC BOOT TEST";
    game.display_name = "Boot test";
    game.game_id = boot_game_id;
    game.mod_game_id = "zbc";
    game.save_type = 5;
    game.entry_vram = (int32_t)0x80000400;
    game.entry_function = game_entry;
    game.on_init_callback = install_stand_ins;
    recomp::register_game(game);

    std::string program = "zbc", option = "--game", id = "zbc";
    char* argv[] = {program.data(), option.data(), id.data()};
    recomp::Configuration config;
    config.argc = 3;
    config.argv = argv;
    config.project_version = {1, 0, 0, "-linux"};
    config.gfx_callbacks = {create_gfx, create_window, end_after_three_frames};
    config.renderer_callbacks = {FakeRenderer::create, nullptr};
    config.message_requeue_flags = {true, true, true, false, false, false, true};
    recomp::start(config);

    std::vector<oslayer::OSTask> tasks = fake_renderer().log().display_lists;
    bool frames_ok = tasks.size() >= 3;
    for (size_t i = 0; i < tasks.size() && i < 3; i++) {
        frames_ok = frames_ok && tasks[i].type == 1 && tasks[i].data_ptr == 0x801BCDA0 + 0x8000 * (i % 2) &&
                    tasks[i].data_size == 64 && tasks[i].ucode == 0x80123450;
    }
    std::fprintf(stderr, "frames %s, mode routine ran %s, renderer shut down %d\n",
                 frames_ok ? "submitted" : "missing", mode_routine_calls >= 3 ? "every frame" : "too rarely",
                 fake_renderer().log().shutdowns);
    std::exit(0);
}

TEST(WholeBoot, GameEntryReachesTheMainLoopAndSubmitsFramesThenTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(boot_and_report(), ::testing::ExitedWithCode(0),
                "frames submitted, mode routine ran every frame, renderer shut down 1\n$");
}

} // namespace
} // namespace zbc::test
