#include "frontend/platform_callbacks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/audio_output.h"
#include "frontend/window.h"
#include "guest_memory_fixture.h"
#include "oslayer/errors.h"
#include "oslayer/video_interface.h"
#include "rsp/rsp.h"
#include "temp_dir.h"

namespace zbc {
namespace {

namespace fs = std::filesystem;

// Set but empty counts as unset: ZBC_DATA_DIR=$DIR with $DIR unset must not
// make the working folder itself the data folder.
TEST(DataDirectory, ComesFromTheEnvironmentAsGivenElseZbcDataUnderTheWorkingDirectory) {
    test::TempDir temp;
    const fs::path previous = fs::current_path();
    fs::current_path(temp.path());
    const fs::path default_folder = fs::current_path() / "zbc_data";
    struct Case {
        const char* value; // nullptr: unset
        fs::path folder;
    };
    const Case cases[] = {
        {"/srv/games/../zbc-saves", "/srv/games/../zbc-saves"},
        {"relative/data", "relative/data"},
        {" ", " "},
        {"", default_folder},
        {nullptr, default_folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? std::string("\"") + c.value + "\"" : "unset");
        if (c.value) {
            setenv("ZBC_DATA_DIR", c.value, 1);
        } else {
            unsetenv("ZBC_DATA_DIR");
        }
        EXPECT_EQ(resolve_data_directory(), c.folder);
    }
    unsetenv("ZBC_DATA_DIR");
    fs::current_path(previous);
}

TEST(ThreadName, NamesTheManagerPrioritiesElseIdAndPriority) {
    struct Case {
        int32_t id;
        int32_t priority;
        const char* name;
    };
    const Case cases[] = {
        {3, 10, "[ZBC] id3p10"},
        {-1, 20, "[ZBC] id-1p20"},
        {0, -5, "[ZBC] id0p-5"},
        {7, 150, "[ZBC] PIMGR"},
        {-40, 150, "[ZBC] PIMGR"},
        {8, 254, "[ZBC] VIMGR"},
        {150, 149, "[ZBC] id150p149"},
        {254, 255, "[ZBC] id254p255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        oslayer::OSThread thread{};
        thread.id = c.id;
        thread.priority = c.priority;
        EXPECT_EQ(make_thread_name(&thread), c.name);
    }
}

TEST(RspMicrocode, AudioTasksRunTheAudioMicrocodeAndNothingElseHasOne) {
    struct Case {
        uint32_t type;
        recomp::RspUcodeFunc* expected;
    };
    for (Case c : {Case{1, nullptr}, Case{2, aspMain}, Case{3, nullptr}, Case{0, nullptr}}) {
        uint32_t task[16] = {c.type};
        EXPECT_EQ(get_rsp_microcode(reinterpret_cast<const oslayer::OSTask*>(task)), c.expected) << c.type;
    }
}

TEST(FrontendCallbacks, TheAudioGroupReachesTheAudioOutput) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Shows nothing: a video driver named by the user spares the look for a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("ZBC_AUDIO_HEADROOM");
    testing::internal::CaptureStdout();
    const FrontendCallbacks callbacks = build_frontend_callbacks();
    ASSERT_NE(audio_device(), 0u);
    // Nothing drains the queue while the device is paused.
    SDL_PauseAudioDevice(audio_device(), 1);

    // A quarter second at the game's 44100 Hz: far more than one video frame
    // plus the headroom, so the report is capped at one video frame.
    std::vector<int16_t> samples(44100 / 4 * 2, 1000);
    callbacks.audio.queue_samples(samples.data(), samples.size());
    EXPECT_EQ(callbacks.audio.get_frames_remaining(), 44100u / 60);
    callbacks.audio.set_frequency(32000);
    EXPECT_EQ(callbacks.audio.get_frames_remaining(), 32000u / 60);

    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.ends_with("[audio] game sample rate changed: 44100 Hz -> 32000 Hz\n")) << out;
    reset_audio_output();
    SDL_Quit();
}

TEST(FrontendCallbacks, BuildingThemStoresTheDefaultGraphicsConfiguration) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Shows nothing: a video driver named by the user spares the look for a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    testing::internal::CaptureStdout();
    build_frontend_callbacks();
    testing::internal::GetCapturedStdout();
    oslayer::renderer::GraphicsConfig stored = oslayer::renderer::get_graphics_config();
    EXPECT_FALSE(stored.developer_mode);
    EXPECT_EQ(stored.resolution_mode, 2);
    EXPECT_EQ(stored.graphics_api, 2);
    EXPECT_EQ(stored.antialiasing, 2);
    EXPECT_EQ(stored.refresh_rate_mode, 1);
    EXPECT_EQ(stored.resolution_multiplier, 1);
    EXPECT_TRUE(stored == default_graphics_config());
    reset_audio_output();
    SDL_Quit();
}

TEST(InitialViMode, TheGamesModeRecordBecomesTheNextVideoMode) {
    zbc::test::GuestMemory mem;
    set_initial_vi_mode(mem.rdram(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(oslayer::next_vi_state().mode),
              recomp::guest_host_address(mem.rdram(), 0x800A8110));
}

// Reported through the OS layer with the front end's box as its callback,
// an error reaches standard error once. No display: the box cannot open, and
// nothing waits on a box that never appears.
TEST(ErrorMessageBox, AReportedErrorIsPrintedOnceAndNothingWaitsWithoutADisplay) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(game_window(), nullptr);
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {show_error_message_box}, {});
    testing::internal::CaptureStderr();
    oslayer::report_error("Error loading mods:\n\nbroken.rmod");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error loading mods:\n\nbroken.rmod\n");
    oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
}

} // namespace
} // namespace zbc
