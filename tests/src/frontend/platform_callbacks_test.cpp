#include "frontend/platform_callbacks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/window.h"
#include "temp_dir.h"

namespace zbc {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectory, ComesFromTheEnvironmentAsGivenElseZbcDataUnderTheWorkingDirectory) {
    test::TempDir temp;
    const fs::path previous = fs::current_path();
    fs::current_path(temp.path());

    setenv("ZBC_DATA_DIR", "/srv/games/../zbc-saves", 1);
    EXPECT_EQ(resolve_data_directory(), fs::path("/srv/games/../zbc-saves"));
    setenv("ZBC_DATA_DIR", "relative/data", 1);
    EXPECT_EQ(resolve_data_directory(), fs::path("relative/data"));
    setenv("ZBC_DATA_DIR", "", 1);
    EXPECT_EQ(resolve_data_directory(), fs::path(""));
    unsetenv("ZBC_DATA_DIR");
    EXPECT_EQ(resolve_data_directory(), fs::current_path() / "zbc_data");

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

TEST(RspMicrocode, GraphicsTasksGetNone) {
    uint32_t task[16] = {1};
    EXPECT_EQ(get_rsp_microcode(reinterpret_cast<const oslayer::OSTask*>(task)), nullptr);
}

TEST(ErrorMessageBox, PrintsTheTextFirstAndReturnsWhenNoBoxCanBeShown) {
    // No display: the box cannot open, which shows the text still reaches
    // standard error and nothing waits on a box that never appears.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(game_window(), nullptr);
    testing::internal::CaptureStderr();
    show_error_message_box("Error loading mods:\n\nbroken.rmod");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error loading mods:\n\nbroken.rmod\n");
}

} // namespace
} // namespace zbc
