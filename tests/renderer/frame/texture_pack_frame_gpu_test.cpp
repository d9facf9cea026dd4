// A texture pack end to end on the machine's Vulkan driver: a pack the test
// writes, as a folder and as a zip archive, loaded by the texture cache or
// chosen in the game editor's Textures tab, replaces the texture of a
// synthetic 2D frame, and the target the framebuffer renderer drew shows the
// replacement where the game's texture was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/render_values.h"
#include "filedialog/file_dialog.h"
#include "hang_guard.h"
#include "pack_fixture.h"
#include "replacement_images.h"
#include "s2dex_builder.h"
#include "textures/replacement_database.h"
#include "tools/game_editor_tabs.h"
#include "workload_rig_fixture.h"
#include "zip_writer.h"

namespace texture_pack_frame_gpu {

using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x1000;
constexpr uint32_t TextureAt = 0x20000;
constexpr uint32_t ImageAt = 0x100000;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t TextureSize = 16;
constexpr uint32_t Left = 40;
constexpr uint32_t Top = 24;
constexpr uint16_t Background = 0x3A4F;
// The game's texture: one colour, far from the replacements'.
constexpr uint16_t GameTexel = 0x07C1;

// Who loads the pack.
enum class Loader {
    // The texture cache, called directly.
    Cache,
    // The Textures tab's "Load packs", its dialogs answered with the pack,
    // then cancelled.
    LoadPacks,
    // The Textures tab's "Load directories", likewise.
    LoadDirectories,
};

struct PackCase {
    const char* name;
    bool zip;
    Loader loader;
    // The replacement's colour, red to alpha.
    uint8_t color[4];
};

// Tests are listed by the case's name, not its bytes.
void PrintTo(const PackCase& c, std::ostream* out) { *out << c.name; }

// Answers the first dialog with one path and cancels every later one, so the
// tab's loops end after one choice.
class OneChoiceDialogs final : public filedialog::Backend {
public:
    explicit OneChoiceDialogs(std::string path) : path(std::move(path)) {}
    bool init(std::string&) override { return true; }
    void quit() override {}
    filedialog::Result pickFolder(std::string& out, std::string&) override {
        asked.push_back("pickFolder");
        return answer(out);
    }
    filedialog::Result openFile(const std::vector<filedialog::Filter>&, std::string& out, std::string&) override {
        asked.push_back("openFile");
        return answer(out);
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>&, std::string&, std::string&) override {
        asked.push_back("saveFile");
        return filedialog::Result::Cancel;
    }
    std::vector<std::string> asked;

private:
    filedialog::Result answer(std::string& out) {
        if (path.empty()) {
            return filedialog::Result::Cancel;
        }
        out = path;
        path.clear();
        return filedialog::Result::Okay;
    }
    std::string path;
};

class TexturePackFrame : public frame_test::WorkloadRigTest, public ::testing::WithParamInterface<PackCase> {
protected:
    // A fill, then the texture drawn as a rectangle, texel for pixel.
    void writeFrame() {
        for (uint32_t i = 0; i < TextureSize * TextureSize; i++) {
            memcpy(rig->rdram.data() + ((TextureAt + i * 2) ^ 2), &GameTexel, 2);
        }
        S2DEXListBuilder list(rig->rdram, ListAt);
        list.setColorImage(0, 2, Width, ImageAt);
        list.setScissor(0, 0, Width << 2, Height << 2);
        list.setOtherMode(3u << 20, 0);
        list.setFillColor((uint32_t(Background) << 16) | Background);
        list.fillRectangle(0, 0, (Width - 1) << 2, (Height - 1) << 2);
        list.pipeSync();
        // (0 - 0) x 0 + texel 0, for colour and for alpha.
        list.setOtherMode(0, 0);
        list.setCombine(0xFFFFFF, 0xFFFCF279);
        frame_test::loadTexture16(list, TextureAt, TextureSize);
        list.textureRectangle(Left << 2, Top << 2, (Left + TextureSize) << 2, (Top + TextureSize) << 2, 0, 0, 0,
                              1 << 10, 1 << 10);
        list.fullSync();
        list.end();
    }

    std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y) {
        const size_t at = (size_t(y) * Width + x) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
};

TEST_P(TexturePackFrame, TheRenderedTargetShowsTheReplacement) {
    const PackCase& c = GetParam();
    writeFrame();
    rig->run(ListAt);
    rig->waitForFrames();
    // The hash by which the texture cache knows the game's texture.
    uint64_t hash = 0;
    for (const Prism::DrawCallTile& tile : rig->queue->workloads[0].drawData.callTiles) {
        if (tile.valid != 0 && tile.fromFramebuffer == 0 && tile.textureHash != 0) {
            hash = tile.textureHash;
        }
    }
    ASSERT_NE(hash, 0u);
    const std::vector<uint8_t> before = rig->readColorTarget(ImageAt, Width, 2, Height);
    ASSERT_EQ(before.size(), size_t(Width) * Height * 4);
    const Prism::Color4 game = Prism::rgba5551ToFloat4(GameTexel);
    EXPECT_NEAR(before[((Top + 3) * Width + Left + 3) * 4 + 1] / 255.0f, game.g, 1.5f / 255.0f);

    // The pack: its database names the texture by that hash.
    const std::string database = "{\"textures\":[{\"path\":\"tex/block\",\"hashes\":{\"prism\":\"" +
                                 Prism::ReplacementDatabase::hashToString(hash) + "\"},\"operation\":\"stall\"}]}";
    const uint32_t abgr =
        uint32_t(c.color[0]) | (uint32_t(c.color[1]) << 8) | (uint32_t(c.color[2]) << 16) | (uint32_t(c.color[3]) << 24);
    zbc::test::PackFolder folder("frame-pack");
    Prism::ReplacementDirectory directory{folder.root(), ""};
    if (c.zip) {
        const std::string png = zbc::test::solidPNG(32, 32, abgr);
        zbc::test::ZipWriter zip;
        zip.add("prism.json", database, zbc::test::zip_deflate);
        zip.add("tex/block.png", png, zbc::test::zip_deflate);
        const std::vector<uint8_t> archive = zip.bytes();
        folder.write("pack.ptz", std::string(archive.begin(), archive.end()));
        directory.dirOrZipPath = folder.root() / "pack.ptz";
    } else {
        folder.write("prism.json", database);
        folder.write("tex/block.png", zbc::test::solidPNG(32, 32, abgr));
    }
    Prism::TextureCache& cache = *rig->textureCache;
    if (c.loader == Loader::Cache) {
        ASSERT_TRUE(cache.loadReplacementDirectory(directory));
    } else {
        OneChoiceDialogs dialogs(directory.dirOrZipPath.string());
        filedialog::setBackend(&dialogs);
        Prism::TexturesTabButtons buttons;
        buttons.loadPacks = c.loader == Loader::LoadPacks;
        buttons.loadDirectories = c.loader == Loader::LoadDirectories;
        Prism::runTexturesTabActions(*rig->state, buttons);
        filedialog::setBackend(nullptr);
        const char* dialog = c.loader == Loader::LoadPacks ? "openFile" : "pickFolder";
        EXPECT_EQ(dialogs.asked, (std::vector<std::string>{dialog, dialog}));
        std::lock_guard<std::mutex> lock(cache.textureMapMutex);
        const auto& loaded = cache.textureMap.replacementMap.replacementDirectories;
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_EQ(loaded[0].dirOrZipPath, directory.dirOrZipPath);
    }
    // The load queued a check of the cached texture, which a pass of the
    // cache's thread applies.
    ASSERT_TRUE(zbc::test::eventually([&] {
        std::lock_guard<std::mutex> lock(cache.textureMapMutex);
        auto found = cache.textureMap.hashMap.find(hash);
        return found != cache.textureMap.hashMap.end() && cache.textureMap.replacements[found->second] != nullptr;
    }));

    // The same frame again.
    rig->run(ListAt);
    rig->waitForFrames();
    const std::vector<uint8_t> after = rig->readColorTarget(ImageAt, Width, 2, Height);
    ASSERT_EQ(after.size(), size_t(Width) * Height * 4);
    uint32_t mismatches = 0;
    for (uint32_t y = Top; y < Top + TextureSize; y++) {
        for (uint32_t x = Left; x < Left + TextureSize; x++) {
            const std::array<uint8_t, 4> got = pixel(after, x, y);
            for (uint32_t k = 0; k < 3; k++) {
                if (std::abs(int(got[k]) - int(c.color[k])) > 1 && ++mismatches <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << int(got[k]) << " for "
                                  << int(c.color[k]);
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Around the rectangle the frame is as the game drew it.
    EXPECT_EQ(pixel(after, Left - 1, Top), pixel(before, Left - 1, Top));
    EXPECT_EQ(pixel(after, Left + TextureSize, Top + TextureSize), pixel(before, Left + TextureSize, Top + TextureSize));
}

INSTANTIATE_TEST_SUITE_P(Packs, TexturePackFrame,
                         ::testing::Values(PackCase{"Folder", false, Loader::Cache, {0x99, 0x66, 0x33, 0xFF}},
                                           PackCase{"Zip", true, Loader::Cache, {0x10, 0x80, 0xF0, 0xFF}},
                                           PackCase{"ZipThroughLoadPacks", true, Loader::LoadPacks, {0xE0, 0x20, 0x70, 0xFF}},
                                           PackCase{"FolderThroughLoadDirectories", false, Loader::LoadDirectories,
                                                    {0x40, 0xD0, 0x90, 0xFF}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace texture_pack_frame_gpu
