// The dialog layer: filters become file-name patterns, outcomes and paths
// come back from the back end, failures keep their text, and GTK refuses to
// start without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "filedialog/file_dialog.h"
#include "program/x_window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

struct PatternRow {
    const char* spec;
    std::vector<std::string> patterns;
};

TEST(FileDialogFilters, AnExtensionListBecomesOnePatternPerExtension) {
    const PatternRow rows[] = {
        {"dds,png", {"*.dds", "*.png"}},
        {"ptz", {"*.ptz"}},
        {"bin,", {"*.bin"}},
        {",,json", {"*.json"}},
        {"", {}},
    };
    for (const PatternRow& row : rows) {
        EXPECT_EQ(filedialog::patternsOf(row.spec), row.patterns) << row.spec;
    }
    EXPECT_TRUE(filedialog::patternsOf(nullptr).empty());
}

// Answers every dialog with what the test set and keeps what it was asked.
class ScriptedBackend final : public filedialog::Backend {
public:
    bool init(std::string& error) override {
        error = initError;
        return initError.empty();
    }
    void quit() override { quits++; }
    filedialog::Result pickFolder(std::string& path, std::string& error) override {
        calls.push_back("pickFolder");
        return answer(path, error);
    }
    filedialog::Result openFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string& error) override {
        calls.push_back("openFile");
        seenFilters = filters;
        return answer(path, error);
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string& error) override {
        calls.push_back("saveFile");
        seenFilters = filters;
        return answer(path, error);
    }

    filedialog::Result answer(std::string& path, std::string& error) {
        if (result == filedialog::Result::Okay) {
            path = chosen;
        }
        if (result == filedialog::Result::Error) {
            error = "broken";
        }
        return result;
    }

    std::string initError;
    filedialog::Result result = filedialog::Result::Okay;
    std::string chosen;
    std::vector<std::string> calls;
    std::vector<filedialog::Filter> seenFilters;
    int quits = 0;
};

class FileDialogLayer : public ::testing::Test {
protected:
    void SetUp() override {
        filedialog::setBackend(&backend);
        filedialog::clearError();
    }
    void TearDown() override { filedialog::setBackend(nullptr); }

    ScriptedBackend backend;
};

TEST_F(FileDialogLayer, TheBackEndGetsTheFiltersInOrderAsPatterns) {
    const filedialog::FilterItem items[] = {{"Image Files", "dds,png"}, {"PTZ Files", "ptz"}};
    backend.chosen = "/packs/t\xC3\xA9xture.png";
    char* path = nullptr;
    ASSERT_EQ(filedialog::openDialog(&path, items, 2), filedialog::Result::Okay);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "/packs/t\xC3\xA9xture.png");
    filedialog::freePath(path);
    ASSERT_EQ(backend.seenFilters.size(), 2u);
    EXPECT_EQ(backend.seenFilters[0].name, "Image Files");
    EXPECT_EQ(backend.seenFilters[0].patterns, (std::vector<std::string>{"*.dds", "*.png"}));
    EXPECT_EQ(backend.seenFilters[1].name, "PTZ Files");
    EXPECT_EQ(backend.seenFilters[1].patterns, (std::vector<std::string>{"*.ptz"}));
}

TEST_F(FileDialogLayer, ACancelGivesNoPathAndAnErrorKeepsItsText) {
    char* path = reinterpret_cast<char*>(1);
    backend.result = filedialog::Result::Cancel;
    EXPECT_EQ(filedialog::saveDialog(&path, nullptr, 0), filedialog::Result::Cancel);
    EXPECT_EQ(path, nullptr);
    EXPECT_STREQ(filedialog::lastError(), "");
    backend.result = filedialog::Result::Error;
    EXPECT_EQ(filedialog::pickFolder(&path), filedialog::Result::Error);
    EXPECT_EQ(path, nullptr);
    EXPECT_STREQ(filedialog::lastError(), "broken");
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"saveFile", "pickFolder"}));
}

TEST_F(FileDialogLayer, AFailedStartIsAnErrorWithTheBackEndsText) {
    backend.initError = "no toolkit";
    EXPECT_EQ(filedialog::init(), filedialog::Result::Error);
    EXPECT_STREQ(filedialog::lastError(), "no toolkit");
    filedialog::quit();
    EXPECT_EQ(backend.quits, 1);
}

// Without a display GTK cannot start: the failure is recorded under its own
// text, and a dialog asked for afterwards tries again and fails the same way
// instead of showing.
TEST(FileDialogGtk, WithoutADisplayTheStartFailsWithGtksText) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    filedialog::setBackend(nullptr);
    filedialog::clearError();
    EXPECT_EQ(filedialog::init(), filedialog::Result::Error);
    EXPECT_STREQ(filedialog::lastError(), "Failed to initialize GTK+ with gtk_init_check.");
    char* path = nullptr;
    filedialog::clearError();
    EXPECT_EQ(filedialog::openDialog(&path, nullptr, 0), filedialog::Result::Error);
    EXPECT_EQ(path, nullptr);
    EXPECT_STREQ(filedialog::lastError(), "Failed to initialize GTK+ with gtk_init_check.");
}

// With a display the first dialog opens GTK and starts it, nothing having
// started it before; the dialog shows as a window of this process, and
// closing it as a window manager asks is a cancel without a path.
TEST(FileDialogGtk, WithADisplayADialogShowsAndClosingItIsACancel) {
    // The chooser keeps its settings in memory, not in the user's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
#if defined(__SANITIZE_ADDRESS__)
    // What GLib allocates as it loads, and GTK keeps of a dialog, stays
    // with them until the process ends: not this layer's to free.
    __lsan_disable();
#endif
    filedialog::setBackend(nullptr);
    filedialog::clearError();
    std::atomic<bool> closed{false};
    std::thread closer([&closed] {
        zbc::test::XSession x;
        const zbc::test::XWindowId window =
            x.connected() ? x.wait_for_window("Open File", getpid(), std::chrono::seconds(60)) : 0;
        if (window == 0) {
            // The dialog would wait for an answer for ever.
            std::fprintf(stderr, "The dialog's window did not appear within 60 s.\n");
            std::_Exit(1);
        }
        x.request_close(window);
        closed = true;
    });
    const filedialog::FilterItem filters[] = {{"Images", "png,dds"}};
    char* path = nullptr;
    const filedialog::Result result = filedialog::openDialog(&path, filters, 1);
    closer.join();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    EXPECT_TRUE(closed);
    EXPECT_EQ(result, filedialog::Result::Cancel) << filedialog::lastError();
    EXPECT_EQ(path, nullptr);
}

} // namespace
