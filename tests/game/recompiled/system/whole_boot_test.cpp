// The game's real entry booted by the runtime from the synthetic cartridge,
// with every routine the game's own: the boot starts the sound on the
// cartridge's audio data, initialises the game state, reaches the main loop
// and the start-up notice, which hands over to the game flow and draw tasks;
// the picture pages follow and then the attract demo, whose match the draw
// task draws. The OS layer's threads start once per process: CTest runs this
// in a process of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cartridge.h"
#include "fake_mod_context.h"
#include "hang_guard.h"
#include "oslayer/errors.h"
#include "os_harness.h"
#include "recomp/configuration.h"
#include "recomp/game.h"
#include "recomp/sections.h"
#include "recomp/start.h"
#include "rsp/rsp.h"
#include "temp_dir.h"
#include "zbc/game/functions.h"
#include "zbc/game/section_table.h"

namespace zbc::test {
namespace {

constexpr const char* boot_game_id = "zbc.boot.test";

constexpr uint32_t microcode_table = 0x800795F0, frame_microcode = 7;
constexpr uint32_t synth_record_in_use = 0x800A60B4, synth_driver = 0x800DC778;
constexpr uint32_t current_sound_bank = 0x800DC7D8, default_sound_bank = 0x800E5150;
constexpr uint32_t audio_frame_counter = 0x8007DF40;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0;
constexpr uint32_t mode_record = 0x800CCC70;
constexpr uint32_t draw_path = 0x801D5580, other_screen_id = 0x801D5581;
constexpr uint32_t screen_id = 0x801D7B70, screen_phase = 0x801D7B71, match_stage = 0x801D7B85;
// The other screens of the attract cycle: the picture pages, the demo match.
constexpr uint8_t page_sequence = 0, demo_match = 1;
constexpr uint8_t match_screen = 2, demo_play_phase = 4, demo_stage = 7;

uint8_t* booted_rdram = nullptr;
void keep_rdram(uint8_t* rdram, recomp_context*) { booted_rdram = rdram; }

// The limits of the run count the game's frames (one display list each): the
// notice, the picture pages and the demo take the same frames on any machine,
// a slow one only draws them more slowly. A boot that has drawn this many
// without reaching the demo's play has gone wrong.
constexpr size_t frame_limit = 5000;
// Ends a run that has stopped drawing altogether: no new frame for the hang
// guard's time, however long the run has drawn before.
StallGuard drawing;

// What the update callback saw, on the main thread about every millisecond.
bool notice_shown = false, pages_shown = false;
size_t lists_at_demo_play = 0;
bool demo_drawn = false;
size_t frames_drawn = 0;
std::chrono::steady_clock::time_point started;

bool in_demo_play(const uint8_t* rdram) {
    return recomp::guest_read_u8(rdram, draw_path) == 0 && recomp::guest_read_u8(rdram, other_screen_id) == demo_match &&
           recomp::guest_read_u8(rdram, screen_id) == match_screen &&
           recomp::guest_read_u8(rdram, screen_phase) == demo_play_phase &&
           recomp::guest_read_u8(rdram, match_stage) == demo_stage;
}

// Follows the attract cycle and ends the program three frames into the
// demo's play, or at a limit, so that a boot that stalls ends and reports.
void follow_attract_cycle(oslayer::GfxData) {
    const uint8_t* rdram = booted_rdram;
    frames_drawn = fake_renderer().display_list_count();
    if (rdram != nullptr) {
        // The notice runs as mode routine sub-states 1 to 3 of the root task.
        notice_shown = notice_shown || recomp::guest_read_u8(rdram, mode_record + 1) == 3;
        pages_shown = pages_shown || (notice_shown && recomp::guest_read_u8(rdram, draw_path) == 0 &&
                                      recomp::guest_read_u8(rdram, other_screen_id) == page_sequence);
        if (lists_at_demo_play == 0 && in_demo_play(rdram)) {
            lists_at_demo_play = frames_drawn;
        }
        if (lists_at_demo_play != 0 && in_demo_play(rdram) && frames_drawn >= lists_at_demo_play + 3) {
            demo_drawn = true;
        }
    }
    if (demo_drawn || frames_drawn >= frame_limit || drawing.stalled(frames_drawn)) {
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

// Boots until the draw task has drawn three frames of the demo's play, ends
// the program and reports.
[[noreturn]] void boot_and_report() {
    TempDir data;
    install_fake_mod_context();
    recomp::set_config_path(data.path());
    zbc::game::register_section_table();

    const cartridge::Cartridge rom = cartridge::build_cartridge();
    write_file(data / (std::string{boot_game_id} + ".z64"), rom.image());
    const uint32_t frame_microcode_text =
        rom.read_u32(cartridge::Cartridge::rom_of_vram(microcode_table + 8 * frame_microcode));

    recomp::GameRecord game;
    game.expected_rom_hash = cartridge::cartridge_hash(rom);
    game.rom_header_name = "ZORVANE BLOKKO";
    game.display_name = "Boot test";
    game.game_id = boot_game_id;
    game.mod_game_id = "zbc";
    game.save_type = 5;
    game.entry_vram = (int32_t)0x80000400;
    game.entry_function = game_entry;
    game.on_init_callback = keep_rdram;
    recomp::register_game(game);

    std::string program = "zbc", option = "--game", id = "zbc";
    char* argv[] = {program.data(), option.data(), id.data()};
    recomp::Configuration config;
    config.argc = 3;
    config.argv = argv;
    config.project_version = {1, 0, 0, "-linux"};
    config.gfx_callbacks = {create_gfx, create_window, follow_attract_cycle};
    config.renderer_callbacks = {FakeRenderer::create, nullptr};
    config.rsp_callbacks = {audio_microcode_of};
    config.message_requeue_flags = {true, true, true, false, false, false, true};
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recomp::start(config));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::fprintf(stderr, "the game's frames: %zu in %lld ms\n", frames_drawn, (long long)took.count());

    // Every frame's task: a graphics task from the display-list buffer of
    // its frame, on the frame microcode of the cartridge's table.
    std::vector<oslayer::OSTask> tasks = fake_renderer().log().display_lists;
    bool frames_ok = tasks.size() >= 3;
    for (size_t i = 0; i < tasks.size(); i++) {
        frames_ok = frames_ok && tasks[i].type == 1 && tasks[i].data_ptr == 0x801BCDA0 + 0x8000 * (i % 2) &&
                    tasks[i].data_size > 0 && tasks[i].data_size <= 0x8000 && tasks[i].ucode == frame_microcode_text;
    }
    // The sound start-up built the synthesizer and loaded the bank, and the
    // audio manager's tasks ran on the microcode.
    uint8_t* rdram = booted_rdram;
    const uint32_t bank = recomp::guest_read_u32(rdram, current_sound_bank);
    const bool sound_started = recomp::guest_read_u32(rdram, synth_record_in_use) == synth_driver && bank != 0 &&
                               recomp::guest_read_u32(rdram, default_sound_bank) == bank &&
                               recomp::guest_read_u32(rdram, audio_frame_counter) > 0;
    // The game state: the players know each other.
    const bool players_linked = recomp::guest_read_u32(rdram, player_1 + 0xD0) == player_2 &&
                                recomp::guest_read_u32(rdram, player_2 + 0xD0) == player_1;
    std::fprintf(stderr,
                 "sound %s, frames %s, game state %s, notice %s, picture pages %s, demo match %s, renderer shut "
                 "down %d\n",
                 sound_started ? "started" : "not started", frames_ok ? "submitted" : "wrong",
                 players_linked ? "initialised" : "not initialised", notice_shown ? "shown" : "not shown",
                 pages_shown ? "shown" : "not shown", demo_drawn ? "drawn by the draw task" : "not drawn",
                 fake_renderer().log().shutdowns);
    // As the program ends: guest threads still run, and static destructors
    // would free the function table under them.
    oslayer::end_program(0);
}

TEST(WholeBoot, GameEntryRunsFromTheNoticeThroughThePicturePagesIntoTheDemoMatch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing on the way may warn.
    EXPECT_EXIT(boot_and_report(), ::testing::ExitedWithCode(0),
                ::testing::AllOf(::testing::ContainsRegex("sound started, frames submitted, game state initialised, "
                                                          "notice shown, picture pages shown, demo match drawn by the "
                                                          "draw task, renderer shut down 1\n$"),
                                 ::testing::Not(::testing::HasSubstr("[WARN]"))));
}

} // namespace
} // namespace zbc::test
