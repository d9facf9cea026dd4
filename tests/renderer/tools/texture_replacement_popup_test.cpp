// The texture replacement controls over a texture cache with packs the
// tests write: which popup "Replace" opens, the replacement added from a
// chosen file, and the properties of an existing replacement.
#include <gtest/gtest.h>

#include "filedialog/file_dialog.h"
#include "imgui_platform/imgui_compat.h"
#include "pack_cache_fixture.h"
#include "tools/texture_replacement_popup.h"

namespace {

using zbc::test::PackFolder;
using zbc::test::packDatabase;

// Answers the open-file dialog with one path.
class ChosenFile final : public filedialog::Backend {
public:
    bool init(std::string&) override { return true; }
    void quit() override {}
    filedialog::Result pickFolder(std::string&, std::string&) override { return filedialog::Result::Cancel; }
    filedialog::Result openFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string&) override {
        seenFilters = filters;
        opened++;
        path = chosen;
        return chosen.empty() ? filedialog::Result::Cancel : filedialog::Result::Okay;
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>&, std::string&, std::string&) override {
        return filedialog::Result::Cancel;
    }
    std::string chosen;
    std::vector<filedialog::Filter> seenFilters;
    int opened = 0;
};

class ReplacementPopup : public zbc::test::PackCacheTest {
protected:
    void SetUp() override {
        PackCacheTest::SetUp();
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
        ImGui::GetIO().IniFilename = nullptr;
        filedialog::setBackend(&dialog);
        popup = {cache.get(), "Replace directory only", "Replace outdated", "Replace error"};
    }
    void TearDown() override {
        filedialog::setBackend(nullptr);
        ImGui::DestroyContext();
        PackCacheTest::TearDown();
    }

    // One UI frame with the controls at the top left of a window; click
    // presses "Replace".
    void frame(uint64_t hash, bool click = false) {
        ImGuiIO& io = ImGui::GetIO();
        const ImGuiStyle& style = ImGui::GetStyle();
        io.MousePos = ImVec2(-1, -1);
        if (click) {
            char digits[40];
            snprintf(digits, sizeof(digits), "Hash: 0x%016lx", (unsigned long)hash);
            const float x = style.WindowPadding.x + ImGui::CalcTextSize(digits).x + style.ItemSpacing.x + 6.0f;
            const float y = ImGui::GetFrameHeight() + style.WindowPadding.y + 6.0f;
            io.MousePos = ImVec2(x, y);
        }
        for (int step = 0; step < (click ? 3 : 1); step++) {
            io.MouseDown[0] = click && step == 1;
            ImGuiCompat::newFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1200, 600));
            ImGui::Begin("Game editor");
            popup.inspect(hash, Prism::ReplacementShift::None);
            ImGui::End();
            ImGui::Render();
        }
    }

    bool popupOpen(const char* name) {
        ImGuiCompat::newFrame();
        ImGui::Begin("Game editor");
        const bool open = ImGui::IsPopupOpen(name);
        ImGui::End();
        ImGui::Render();
        return open;
    }

    ChosenFile dialog;
    Prism::TextureReplacementPopup popup;
};

TEST_F(ReplacementPopup, APackFileIsNotADirectoryToReplaceIn) {
    PackFolder first("first");
    first.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    PackFolder second("second");
    second.write("prism.json", packDatabase({{"b", 0x22, "", ""}}));
    ASSERT_TRUE(cache->loadReplacementDirectories({{first.root(), ""}, {second.root(), ""}}));
    frame(0x11);
    frame(0x11, true);
    EXPECT_TRUE(popupOpen("Replace directory only"));
    EXPECT_EQ(dialog.opened, 0);
}

TEST_F(ReplacementPopup, AnOutdatedDatabaseCannotTakeManualReplacements) {
    PackFolder pack("old");
    pack.write("prism.json", packDatabase({{"a", 0x11, "", ""}}, "\"hashVersion\":4"));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    frame(0x11);
    frame(0x11, true);
    EXPECT_TRUE(popupOpen("Replace outdated"));
    EXPECT_EQ(dialog.opened, 0);
}

TEST_F(ReplacementPopup, AChosenImageInsideThePackBecomesTheReplacement) {
    PackFolder pack("current");
    pack.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    pack.write("new/b.png", zbc::test::solidPNG(8, 8, 0xFF00FF00));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    dialog.chosen = (pack.root() / "new" / "b.png").string();
    frame(0x33);
    frame(0x33, true);
    EXPECT_EQ(dialog.opened, 1);
    ASSERT_EQ(dialog.seenFilters.size(), 1u);
    EXPECT_EQ(dialog.seenFilters[0].name, "Image Files");
    EXPECT_EQ(dialog.seenFilters[0].patterns, (std::vector<std::string>{"*.dds", "*.png"}));
    EXPECT_FALSE(popupOpen("Replace error"));
    EXPECT_TRUE(cache->hasReplacement(0x33));
}

// Only an empty relative path is an error; the pack's own folder gives "."
// and a file outside it a path that climbs out, both left to the cache to
// refuse.
TEST_F(ReplacementPopup, AFileOutsideThePackIsPassedOnNotRefusedHere) {
    PackFolder pack("current");
    pack.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    PackFolder elsewhere("elsewhere");
    elsewhere.write("c.png", zbc::test::solidPNG(8, 8, 0xFF0000FF));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    dialog.chosen = (elsewhere.root() / "c.png").string();
    frame(0x33);
    testing::internal::CaptureStderr();
    frame(0x33, true);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_FALSE(popupOpen("Replace error"));
}

struct RelativeRow {
    const char* file;
    const char* expected;
};

TEST(ReplacementPopupPaths, ThePathIsRelativeToThePackAndMayClimbOutOfIt) {
    const RelativeRow rows[] = {
        {"/packs/main/textures/a.png", "textures/a.png"},
        {"/packs/main/./b.dds", "b.dds"},
        {"/packs/other/c.png", "../other/c.png"},
        {"/packs/main", "."},
        {"/packs/main/", "."},
    };
    for (const RelativeRow& row : rows) {
        EXPECT_EQ(Prism::TextureReplacementPopup::relativeReplacementPath(row.file, "/packs/main"), row.expected) << row.file;
    }
}

} // namespace
