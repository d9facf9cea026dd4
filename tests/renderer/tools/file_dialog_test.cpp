// The developer tools' dialogs: filters reach the dialog layer as patterns,
// the dialog-open flag is up exactly while a dialog runs, and every outcome
// but a chosen path gives the empty path.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filedialog/file_dialog.h"
#include "tools/file_dialog.h"

namespace {

// Blocks in each dialog until the test lets it go, like a user looking at it.
class HeldBackend final : public filedialog::Backend {
public:
    bool init(std::string&) override { return true; }
    void quit() override {}
    filedialog::Result pickFolder(std::string& path, std::string& error) override { return hold(path, error); }
    filedialog::Result openFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string& error) override {
        seenFilters = filters;
        return hold(path, error);
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string& error) override {
        seenFilters = filters;
        return hold(path, error);
    }

    filedialog::Result hold(std::string& path, std::string& error) {
        openDuringCall = Prism::FileDialog::dialogOpen.load();
        running = true;
        while (!released) {
            std::this_thread::yield();
        }
        running = false;
        if (result == filedialog::Result::Okay) {
            path = chosen;
        } else if (result == filedialog::Result::Error) {
            error = "broken";
        }
        return result;
    }

    std::atomic<bool> running{false};
    std::atomic<bool> released{true};
    bool openDuringCall = false;
    filedialog::Result result = filedialog::Result::Okay;
    std::string chosen;
    std::vector<filedialog::Filter> seenFilters;
};

class ToolsFileDialog : public ::testing::Test {
protected:
    void SetUp() override { filedialog::setBackend(&backend); }
    void TearDown() override { filedialog::setBackend(nullptr); }
    HeldBackend backend;
};

TEST_F(ToolsFileDialog, AnImageFilterOffersBothExtensionsAndTheChosenPathComesBack) {
    backend.chosen = "/packs/main/t\xC3\xA9xture.dds";
    const std::filesystem::path chosen = Prism::FileDialog::openFile({{"Image Files", "dds,png"}});
    EXPECT_EQ(chosen, std::filesystem::path(u8"/packs/main/t\u00E9xture.dds"));
    ASSERT_EQ(backend.seenFilters.size(), 1u);
    EXPECT_EQ(backend.seenFilters[0].name, "Image Files");
    EXPECT_EQ(backend.seenFilters[0].patterns, (std::vector<std::string>{"*.dds", "*.png"}));
    EXPECT_TRUE(backend.openDuringCall);
    EXPECT_FALSE(Prism::FileDialog::dialogOpen.load());
}

struct OutcomeRow {
    const char* name;
    filedialog::Result result;
    bool givesPath;
};

// Another thread reads the flag up while the dialog runs, and down after it,
// whatever the user did.
TEST_F(ToolsFileDialog, TheOpenFlagIsUpExactlyWhileADialogRuns) {
    const OutcomeRow rows[] = {
        {"Chosen", filedialog::Result::Okay, true},
        {"Cancelled", filedialog::Result::Cancel, false},
        {"Failed", filedialog::Result::Error, false},
    };
    using Dialog = std::filesystem::path (*)();
    const Dialog dialogs[] = {
        [] { return Prism::FileDialog::pickFolder(); },
        [] { return Prism::FileDialog::openFile({{"PTZ Files", "ptz"}}); },
        [] { return Prism::FileDialog::saveFile({{"BIN File", "bin"}}); },
    };
    for (const OutcomeRow& row : rows) {
        for (size_t d = 0; d < std::size(dialogs); d++) {
            SCOPED_TRACE(std::string(row.name) + " dialog " + std::to_string(d));
            backend.result = row.result;
            backend.chosen = "/chosen";
            backend.released = false;
            std::filesystem::path chosen;
            std::thread user([&] { chosen = dialogs[d](); });
            while (!backend.running) {
                std::this_thread::yield();
            }
            EXPECT_TRUE(Prism::FileDialog::dialogOpen.load());
            backend.released = true;
            user.join();
            EXPECT_FALSE(Prism::FileDialog::dialogOpen.load());
            EXPECT_EQ(chosen, row.givesPath ? std::filesystem::path("/chosen") : std::filesystem::path());
        }
    }
}

} // namespace
