// The game's real entry booted by the runtime from a synthetic ROM: the boot
// starts the sound on the ROM's minimal audio data, initialises the game
// state, reaches the main loop, the start-up notice
// hands over to the draw task, and the frames go to the renderer. The OS layer's
// threads start once per process: CTest runs this in a process of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_synth.h"
#include "fake_mod_context.h"
#include "oslayer/errors.h"
#include "guest_call.h"
#include "os_harness.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/sections.h"
#include "recomp/start.h"
#include "rsp/rsp.h"
#include "rom_builder.h"
#include "temp_dir.h"
#include "zbc/game/functions.h"
#include "zbc/game/section_table.h"

namespace zbc::test {
namespace {

constexpr const char* boot_game_id = "zbc.boot.test";
constexpr uint32_t vi_context = 0x80079700;

// The mode routine is the start-up notice, which hands over to the game flow
// and draw tasks; the first other screens of the draw task start the demo
// match, whose match-family screen is a stand-in.
constexpr uint32_t transition_control = 0x80000D14;
constexpr uint32_t game_flow_task = 0x800035E0;
constexpr uint32_t demo_screen_start = 0x8002CA50, demo_match_screen = 0x8002C958;
constexpr uint32_t demo_screen_routine = 0x80123470;
constexpr uint32_t options_apply = 0x8004D958;
constexpr uint32_t transition_fade_step = 0x80056EFC;
constexpr uint32_t synth_record_in_use = 0x800A60B4, synth_driver = 0x800DC778;
constexpr uint32_t current_sound_bank = 0x800DC7D8, default_sound_bank = 0x800E5150;
constexpr uint32_t audio_frame_counter = 0x8007DF40;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;

std::atomic<int> players_linked_at_options{0};
std::atomic<int> demo_screen_frames{0};

// Routines of the areas still to come, in the function table once the boot
// has loaded the game's code and before the entry runs.
uint8_t* booted_rdram = nullptr;

void install_stand_ins(uint8_t* rdram, recomp_context*) {
    booted_rdram = rdram;
    for (uint32_t vram : {0x80051A08u, 0x80051C30u,
                          // the notice page's fades
                          0x80056E94u, 0x80056EB0u, 0x80056ED8u, 0x80056F7Cu,
                          // the other screens' text overlay and sounds
                          0x80003AA8u, 0x80006708u}) {
        install_entry_fake(vram);
    }
    install_entry_fake(transition_fade_step).returns(1);
    install_entry_fake(options_apply).behaves([](uint8_t* rdram, recomp_context*) {
        if (recomp::guest_read_u32(rdram, player_1 + 0xD0) == player_2 &&
            recomp::guest_read_u32(rdram, player_2 + 0xD0) == player_1 &&
            recomp::guest_read_u8(rdram, player_2 + 5) == 1) {
            players_linked_at_options++;
        }
    });
    install_fake(game_flow_task).behaves([](uint8_t* rdram, recomp_context* ctx) {
        for (;;) {
            ctx->r4 = 1;
            find_function_for_vram((int32_t)0x80004644)(rdram, ctx);
        }
    });
    install_fake(demo_screen_routine).behaves([](uint8_t*, recomp_context*) { demo_screen_frames++; });
}

// Runs on every step of the main-thread loop (about 1 ms apart); gives up
// after a minute so that a boot that stalls ends and reports.
int patience = 60000;
void end_after_three_demo_frames(oslayer::GfxData) {
    if (demo_screen_frames >= 3 || --patience == 0) {
        recomp::request_exit();
    }
}

// The audio tasks of the sound start-up's manager thread run on the
// translated audio microcode, as in the program.
recomp::RspUcodeFunc* audio_microcode_of(const oslayer::OSTask* task) {
    return task->type == oslayer::task_type_audio ? aspMain : nullptr;
}

int gfx_token = 0;
oslayer::GfxData create_gfx() { return &gfx_token; }
oslayer::WindowHandle create_window(oslayer::GfxData) { return nullptr; }

// Boots until the draw task has drawn three frames of the demo match, ends
// the program and reports.
[[noreturn]] void boot_and_report() {
    TempDir data;
    install_fake_mod_context();
    recomp::set_config_path(data.path());
    zbc::game::register_section_table();

    // The data the boot reads from the game's code area.
    RomBuilder rom{0x134000, 3};
    rom.header_name("ZBC BOOT TEST");
    rom.code_word(0x80079560, transition_control).code_word(0x80079564, transition_control);
    rom.code_word(0x80086108, demo_screen_start).code_word(0x8008610C, demo_match_screen);
    rom.code_word(0x8007F0F4, demo_screen_routine);
    rom.code_word(0x800795F0 + 8 * 7, 0x80123450).code_word(0x800795F4 + 8 * 7, 0x80123460);
    rom.code_word(0x800A80F4, vi_context);
    // The notice page: its 24 lines and both short strings empty, so that
    // the frames hold only their own commands.
    for (uint32_t i = 0; i < 24; i++) {
        rom.code_word(0x8007956C + 4 * i, 0x800795CC);
    }
    rom.code_word(0x800795CC, 0).code_word(0x800795D4, 0);
    for (uint32_t i = 0; i < 24; i += 4) {
        rom.code_word(vi_context + i, 0);
    }
    plant_sound_start_up_data(rom);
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
    config.gfx_callbacks = {create_gfx, create_window, end_after_three_demo_frames};
    config.renderer_callbacks = {FakeRenderer::create, nullptr};
    config.rsp_callbacks = {audio_microcode_of};
    config.message_requeue_flags = {true, true, true, false, false, false, true};
    recomp::start(config);

    std::vector<oslayer::OSTask> tasks = fake_renderer().log().display_lists;
    bool frames_ok = tasks.size() >= 3;
    for (size_t i = 0; i < tasks.size() && i < 3; i++) {
        frames_ok = frames_ok && tasks[i].type == 1 && tasks[i].data_ptr == 0x801BCDA0 + 0x8000 * (i % 2) &&
                    tasks[i].data_size == 64 && tasks[i].ucode == 0x80123450;
    }
    // The sound start-up built the synthesizer and loaded the (empty) bank,
    // and the audio manager's tasks ran on the microcode.
    uint8_t* rdram = booted_rdram;
    const uint32_t bank = recomp::guest_read_u32(rdram, current_sound_bank);
    const bool sound_started = recomp::guest_read_u32(rdram, synth_record_in_use) == synth_driver && bank != 0 &&
                               recomp::guest_read_u32(rdram, default_sound_bank) == bank &&
                               recomp::guest_read_u32(rdram, audio_frame_counter) > 0;
    std::fprintf(stderr, "sound %s, frames %s, game state %s, demo match drawn %s, renderer shut down %d\n",
                 sound_started ? "started" : "not started", frames_ok ? "submitted" : "missing",
                 players_linked_at_options == 2 ? "initialised" : "not initialised",
                 demo_screen_frames >= 3 ? "by the draw task" : "too rarely", fake_renderer().log().shutdowns);
    // As the program ends: guest threads still run, and static destructors
    // would free the function table under them.
    oslayer::end_program(0);
}

TEST(WholeBoot, GameEntryRunsThroughTheGameStateAndTheNoticeIntoTheDrawTasksDemo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(boot_and_report(), ::testing::ExitedWithCode(0),
                "sound started, frames submitted, game state initialised, demo match drawn by the draw task, renderer shut "
                "down 1\n$");
}

} // namespace
} // namespace zbc::test
