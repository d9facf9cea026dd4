// The game booted by the runtime from the synthetic cartridge, its sound as
// the program plays it: the audio manager's tasks go through the game's
// frame scheduler to the OS layer's SP Task Thread and the translated audio
// microcode, and the finished buffers through the front end's audio callbacks
// into its SDL queue (dummy driver). Once the attract demo runs, a player's
// Start brings up the title, whose music must reach SDL, not silent, with
// nothing on standard error but the report (no warning, no error). The OS
// layer's threads start once per process: CTest runs this in a process of its
// own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "audio_data.h"
#include "cartridge.h"
#include "fake_mod_context.h"
#include "frontend/audio_output.h"
#include "frontend/platform_callbacks.h"
#include "game_start.h"
#include "hang_guard.h"
#include "os_harness.h"
#include "oslayer/errors.h"
#include "recomp/start.h"
#include "temp_dir.h"
#include "zbc/game/functions.h"
#include "zbc/game/section_table.h"

namespace zbc::test {
namespace {

constexpr const char* attract_game_id = "zbc.attract.audio.test";
constexpr uint32_t draw_path = 0x801D5580, other_screen_id = 0x801D5581;
constexpr uint32_t music_state = 0x800E7760;
constexpr uint16_t start_button = 0x1000;
// The other screens of the attract demo and of the title Start brings up (its
// layers and music, then its picture), where a second Start would go on to
// the main menu.
constexpr uint8_t attract_demo_screen = 1, title_screen = 2, title_picture = 3;
// The title's music.
constexpr uint32_t title_music = 11;
// Buffers of the title music to hear: about two seconds.
constexpr int buffers_to_hear = 120;

std::atomic<uint8_t*> booted_rdram{nullptr};
void remember_memory(uint8_t* rdram, recomp_context* ctx) {
    booted_rdram = rdram;
    prepare_game_start(rdram, ctx);
}

// The title music plays: both parts started, part A the music's own.
bool title_music_playing(const uint8_t* rdram) {
    return recomp::guest_read_u32(rdram, music_state) == 3 &&
           recomp::guest_read_u32(rdram, music_state + 0x0C) == cartridge::audio::music_part_a(title_music);
}

// What reached the front end while the title music played.
struct Heard {
    std::mutex mutex;
    int buffers = 0;
    double sum_of_squares = 0;
    uint64_t samples = 0;
    int buffers_queued_on_device = 0;
} heard;

// The program's own callback, wrapped: each buffer is measured before it goes
// the program's way into the SDL queue.
void (*program_queue_samples)(int16_t*, size_t) = nullptr;
void hear_and_queue(int16_t* samples, size_t count) {
    const bool music = booted_rdram != nullptr && title_music_playing(booted_rdram);
    program_queue_samples(samples, count);
    if (!music) return;
    std::lock_guard lock(heard.mutex);
    heard.buffers++;
    for (size_t i = 0; i < count; i++) heard.sum_of_squares += (double)samples[i] * samples[i];
    heard.samples += count;
    if (SDL_GetQueuedAudioSize(audio_device()) > 0) heard.buffers_queued_on_device++;
}

// Start is tapped on the first pad from the moment the attract demo runs until
// the title has come up: down for two of the game's frames, up for two. The
// controller thread reads the pads once a retrace and keeps a new press only
// until the next read, so on a slow machine, where a frame of the game spans
// several retraces, a press can come and go unseen; a button held down would
// then never be pressed anew.
std::atomic<bool> start_held{false};
bool pad_state(int port, uint16_t* buttons, float* x, float* y) {
    if (buttons != nullptr) *buttons = port == 0 && start_held ? start_button : 0;
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
    return port == 0;
}
uint64_t one_controller(int port) { return port == 0 ? 1 : 0; }

// The limits of the run count the game's frames (one display list each): the
// attract cycle up to the demo is counted in frames by the game itself, and
// the music's buffers come with the frames, so a slow machine only takes
// longer. A run that has drawn this many without hearing the music has gone
// wrong.
constexpr size_t frame_limit = 3000;
// Ends a run that has stopped drawing altogether: no new frame for the hang
// guard's time, however long the run has drawn before.
StallGuard drawing;
size_t frames_drawn = 0;
std::chrono::steady_clock::time_point started;

// Runs on every step of the main-thread loop (about 1 ms apart).
bool demo_seen = false, title_shown = false;
void watch(oslayer::GfxData) {
    const uint8_t* rdram = booted_rdram;
    frames_drawn = fake_renderer().display_list_count();
    if (rdram != nullptr) {
        const bool other_screen = recomp::guest_read_u8(rdram, draw_path) == 0;
        const uint8_t screen = recomp::guest_read_u8(rdram, other_screen_id);
        demo_seen = demo_seen || (other_screen && screen == attract_demo_screen);
        title_shown = title_shown || (demo_seen && other_screen && (screen == title_screen || screen == title_picture));
        start_held = demo_seen && !title_shown && frames_drawn / 2 % 2 == 0;
    }
    std::lock_guard lock(heard.mutex);
    if (heard.buffers >= buffers_to_hear || frames_drawn >= frame_limit ||
        drawing.stalled(frames_drawn)) {
        recomp::request_exit();
    }
}

[[noreturn]] void boot_and_report() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The harness draws nowhere: a video driver named by the user is taken
    // as it is, without a look for a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    TempDir data;
    install_fake_mod_context();
    recomp::set_config_path(data.path());
    set_section_table();

    const cartridge::Cartridge rom = cartridge::build_cartridge();
    register_test_game(data.path(), {attract_game_id, "ZORVANE BLOKKO", "Attract audio test", &rom.image(),
                                     cartridge::cartridge_hash(rom), game_entry, remember_memory});

    // The program's audio and input groups; the window is the harness's.
    const FrontendCallbacks frontend = build_frontend_callbacks();
    program_queue_samples = frontend.audio.queue_samples;

    recomp::Configuration config = test_start_configuration(watch);
    config.rsp_callbacks = {get_rsp_microcode};
    config.audio_callbacks = frontend.audio;
    config.audio_callbacks.queue_samples = hear_and_queue;
    config.input_callbacks = {nullptr, pad_state, nullptr, one_controller};
    config.threads_callbacks = {make_thread_name};
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(recomp::start(config));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    std::lock_guard lock(heard.mutex);
    const double level = heard.samples == 0 ? 0 : std::sqrt(heard.sum_of_squares / (double)heard.samples);
    std::fprintf(stderr, "the game's frames: %zu in %lld ms\n", frames_drawn, (long long)took.count());
    std::fprintf(stderr, "attract demo %s, title %s, title music %s, %s, %s\n", demo_seen ? "seen" : "never seen",
                 title_shown ? "shown" : "not shown",
                 heard.buffers >= buffers_to_hear ? "heard" : "missing", level > 500 ? "not silent" : "silent",
                 heard.buffers_queued_on_device == heard.buffers ? "queued in SDL" : "not all queued in SDL");
    // As the program ends: guest threads still run, and static destructors
    // would free the function table under them.
    oslayer::end_program(0);
}

TEST(AttractAudio, TheTitleMusicAfterTheAttractDemoReachesSdlNotSilent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(boot_and_report(), ::testing::ExitedWithCode(0),
                "^the game's frames: [0-9]+ in [0-9]+ ms\n"
                "attract demo seen, title shown, title music heard, not silent, queued in SDL\n$");
}

} // namespace
} // namespace zbc::test
