#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "pack_cache_fixture.h"
#include "taken_names.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace {

using Prism::Texture;
using zbc::test::PackCacheTest;
using zbc::test::PackEntry;
using zbc::test::PackFolder;
using zbc::test::packDatabase;
using zbc::test::solidPNG;
using zbc::test::TakenBy;

std::string readText(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class TexturePackTest : public PackCacheTest {
protected:
    // Passes and stream uploads stop in their fence wait from now on.
    void hold() {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.holding = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(log.mutex);
        log.holding = false;
        log.changed.notify_all();
    }
    void waitForHeld(uint32_t count) {
        std::unique_lock<std::mutex> lock(log.mutex);
        log.changed.wait(lock, [&] { return log.heldPasses >= count; });
    }
    void request(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(cache->streamQueueMutex);
            cache->streamQueue.push_back({0, path, false});
        }
        cache->streamQueueChanged.notify_all();
    }
    // Widths of the textures created so far, in order.
    std::vector<uint32_t> createdWidths() {
        std::lock_guard<std::mutex> lock(log.mutex);
        std::vector<uint32_t> widths;
        for (const auto& texture : log.textures) {
            widths.push_back(texture.desc.width);
        }
        return widths;
    }
};

TEST_F(TexturePackTest, RequestsAreServedLastInFirstOut) {
    PackFolder pack("lifo");
    pack.write("x.png", solidPNG(4, 4, 0xFF000000));
    pack.write("a.png", solidPNG(8, 4, 0xFF000000));
    pack.write("b.png", solidPNG(16, 4, 0xFF000000));
    pack.write("c.png", solidPNG(24, 4, 0xFF000000));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));

    // The only stream thread is busy with x while a, b and c are queued.
    hold();
    request("x.png");
    waitForHeld(1);
    request("a.png");
    request("b.png");
    request("c.png");
    release();
    cache->waitForStreamThreads(false);
    EXPECT_EQ(createdWidths(), (std::vector<uint32_t>{4, 24, 16, 8}));
    EXPECT_EQ(cache->streamLoadCount, 4u);
}

TEST_F(TexturePackTest, AMissingFileCountsAsALoadAndGivesNoResult) {
    PackFolder pack("missing");
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    request("missing.png");
    cache->waitForStreamThreads(false);
    EXPECT_EQ(cache->streamLoadCount, 1u);
    EXPECT_TRUE(createdWidths().empty());
    std::lock_guard<std::mutex> lock(cache->uploadQueueMutex);
    EXPECT_TRUE(cache->streamResultQueue.empty());
}

TEST_F(TexturePackTest, DestructionDiscardsQueuedRequestsBeforeStoppingTheThreads) {
    PackFolder pack("destroy");
    pack.write("x.png", solidPNG(4, 4, 0xFF000000));
    for (int i = 0; i < 20; i++) {
        pack.write("q" + std::to_string(i) + ".png", solidPNG(8, 4, 0xFF000000));
    }
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    hold();
    request("x.png");
    waitForHeld(1);
    for (int i = 0; i < 20; i++) {
        request("q" + std::to_string(i) + ".png");
    }
    // The cache lives until its destructor returns.
    Prism::TextureCache* destroyed = cache.release();
    std::thread destroyer([destroyed] { delete destroyed; });
    // The destructor empties the queue while the thread is still busy with x.
    waitUntil([&] {
        std::lock_guard<std::mutex> lock(destroyed->streamQueueMutex);
        return destroyed->streamQueue.empty();
    });
    release();
    destroyer.join();
    EXPECT_EQ(createdWidths(), std::vector<uint32_t>{4});
}

TEST_F(TexturePackTest, AMissingSecondSourceLoadsNothing) {
    PackFolder pack("first");
    pack.write("prism.json", packDatabase({{"a", 0x11, "stall"}}));
    pack.write("a.png", solidPNG(8, 8, 0xFF000000));
    const std::filesystem::path missing = pack.root() / "no-such-pack";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectories({{pack.root(), ""}, {missing, ""}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to identify what type of filesystem the path is.\n");
    EXPECT_FALSE(cache->hasReplacement(0x11));
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_TRUE(replacementMap.fileSystems.empty());
    EXPECT_FALSE(replacementMap.singleDirectoryLoaded);
    EXPECT_EQ(replacementMap.replacementDirectories.size(), 2u);
}

TEST_F(TexturePackTest, ABrokenZipSourceLoadsNothing) {
    PackFolder pack("zips");
    pack.write("broken.ptz", "not a zip archive");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectory({pack.root() / "broken.ptz", ""}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load file system as a pack for replacements.\n");
}

TEST_F(TexturePackTest, ANewerHashVersionReplacesNothingButItsLowMipsLoad) {
    PackFolder pack("v6");
    pack.write("prism.json", packDatabase({{"tex/a", 0x22, "stall"}}, "\"hashVersion\":6"));
    pack.write("tex/a.png", solidPNG(8, 8, 0xFF000000));
    zbc::test::LowMipSpec spec;
    spec.path = "tex/a.png";
    std::string lowMip;
    zbc::test::appendRecord(lowMip, spec);
    pack.write("prism-low-mip-cache.bin", lowMip);
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_FALSE(cache->hasReplacement(0x22));
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_EQ(replacementMap.lowMipCacheTextures.size(), 1u);
    EXPECT_TRUE(replacementMap.hashVersions.empty());
    EXPECT_EQ(replacementMap.usedPoolBytes, 8u);
    // Editable, but from the database defaults.
    EXPECT_TRUE(replacementMap.singleDirectoryLoaded);
    EXPECT_TRUE(replacementMap.db.textures.empty());
}

TEST_F(TexturePackTest, TwoHundredPreloadsAreDecodedBeforeTheLoadReturns) {
    PackFolder pack("preloads");
    std::vector<PackEntry> entries;
    const std::string image = solidPNG(12, 4, 0xFF00FF00);
    for (uint64_t i = 0; i < 200; i++) {
        const std::string name = "p" + std::to_string(i);
        entries.push_back({name, 0x1000 + i, "preload"});
        pack.write(name + ".png", image);
    }
    pack.write("prism.json", packDatabase(entries));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_EQ(createdWidths().size(), 200u);
    EXPECT_EQ(cache->streamLoadCount, 200u);
    {
        std::lock_guard<std::mutex> lock(cache->streamQueueMutex);
        EXPECT_TRUE(cache->streamQueue.empty());
    }
    // Recorded, not pooled, counted as used and cached.
    waitUntil([&] {
        uint64_t used = 0, cached = 0, limit = 0;
        cache->getPoolStatistics(used, cached, limit);
        return used == 200u * 4u * 256u;
    });
    // Applied without reading the file again.
    queue(0x1000 + 7);
    cache->waitForGPUUploads();
    ASSERT_NE(replacementOf(0x1000 + 7), nullptr);
    EXPECT_EQ(replacementOf(0x1000 + 7)->width, 12u);
    const std::vector<uint32_t> widths = createdWidths();
    EXPECT_EQ(std::count(widths.begin(), widths.end(), 12u), 200);
}

TEST_F(TexturePackTest, AnEmptyListLoadsNothing) {
    PackFolder pack("empty");
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_TRUE(cache->loadReplacementDirectories({}));
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_TRUE(replacementMap.fileSystems.empty());
    EXPECT_FALSE(replacementMap.singleDirectoryLoaded);
}

TEST_F(TexturePackTest, AFolderAndAZipAreNotEditableAndTheLaterLowMipWins) {
    zbc::test::LowMipSpec small;
    small.path = "a.png";
    zbc::test::LowMipSpec large = small;
    large.width = 8;
    large.height = 8;
    large.sizes = {32};
    large.pitches = {16};
    std::string earlierCache, laterCache;
    zbc::test::appendRecord(earlierCache, small);
    zbc::test::appendRecord(laterCache, large);

    PackFolder folder("folder");
    folder.write("prism-low-mip-cache.bin", earlierCache);
    zbc::test::ZipWriter zip;
    zip.add("pack/prism.json", packDatabase({{"a", 0x33, "stall"}}));
    zip.add("pack/a.png", solidPNG(20, 4, 0xFF000000));
    zip.add("pack/prism-low-mip-cache.bin", laterCache);
    const std::vector<uint8_t> archive = zip.bytes();
    folder.write("later.ptz", std::string(archive.begin(), archive.end()));

    ASSERT_TRUE(cache->loadReplacementDirectories({{folder.root(), ""}, {folder.root() / "later.ptz", "pack"}}));
    EXPECT_TRUE(cache->hasReplacement(0x33));
    EXPECT_FALSE(cache->addReplacement(0x44, "a.png", Prism::ReplacementShift::Auto));
    EXPECT_FALSE(cache->saveReplacementDatabase());
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    EXPECT_FALSE(replacementMap.singleDirectoryLoaded);
    ASSERT_EQ(replacementMap.lowMipCacheTextures.size(), 1u);
    EXPECT_EQ(replacementMap.lowMipCacheTextures.at("a.png").texture->width, 8u);
    EXPECT_EQ(replacementMap.usedPoolBytes, 32u);
}

TEST_F(TexturePackTest, AnInvalidDatabaseIsReportedAndThePackStillLoads) {
    PackFolder pack("invalid");
    pack.write("prism.json", "{\"textures\":{}}");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "JSON parsing error: [json.exception.type_error.302] type must be array, but is object\n");
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_EQ(cache->textureMap.replacementMap.fileSystems.size(), 1u);
}

// The parser's text quotes the database's byte where it stopped: escaped, so
// that a terminal showing the line does not take it for a control sequence.
TEST_F(TexturePackTest, ADatabasesByteOutsideAsciiIsReportedEscaped) {
    PackFolder pack("unreadable");
    pack.write("prism.json", "{\"textures\": \x9b}");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("JSON parsing error: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(": \\x9b'\n"), std::string::npos) << errors;
}

// A pack file of absurd size (sparse, so it costs no disk) is refused before
// anything is allocated for it, wherever the pack reads it: the pack still
// loads, the file counts as failed and one line names it. A database or
// low-mip cache is refused by its size, an image by its header.
TEST_F(TexturePackTest, AFileOfAbsurdSizeFailsWithOneLine) {
    const std::string imageTooLarge =
        "[WARN] The texture pack file a.dds was skipped: it is neither a DDS nor a PNG image.\n";
    struct Case {
        const char* name;
        const char* hugeFile;
        std::string database;
        std::function<void()> read;
        std::string warning;
    };
    auto nothing = [] {};
    const Case cases[] = {
        {"Database", "prism.json", "", nothing,
         "[WARN] The texture pack file prism.json is larger than 268435456 bytes and was skipped.\n"},
        {"LowMipCache", "prism-low-mip-cache.bin", "", nothing,
         "[WARN] The texture pack file prism-low-mip-cache.bin is larger than 1073741824 bytes and was skipped.\n"},
        {"PreloadedImage", "a.dds", packDatabase({{"a", 0x11, "preload"}}), nothing, imageTooLarge},
        {"StreamedImage", "a.dds", packDatabase({{"a", 0x11, "stream"}}),
         [this] {
             request("a.dds");
             cache->waitForStreamThreads(false);
         },
         imageTooLarge},
        {"StalledImage", "a.dds", packDatabase({{"a", 0x11, "stall"}}),
         [this] {
             queue(0x11);
             cache->waitForGPUUploads();
         },
         imageTooLarge},
        {"AddedReplacement", "a.dds", "",
         [this] { EXPECT_FALSE(cache->addReplacement(0x44, "a.dds", Prism::ReplacementShift::Auto)); },
         imageTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFolder pack("absurd");
        if (!c.database.empty()) {
            pack.write("prism.json", c.database);
        }
        pack.write(c.hugeFile, "");
        std::filesystem::resize_file(pack.root() / c.hugeFile, uint64_t(64) << 30);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
        c.read();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(replacementOf(0x11), nullptr);
        cache->clearReplacementDirectories();
    }
}

// One link loop in a folder pack is named and skipped: the pack still
// replaces from its other files, found by their paths and by the walk.
TEST_F(TexturePackTest, ALinkLoopLeavesTheFolderPacksOtherFilesReplacing) {
    PackFolder pack("loop");
    pack.write("prism.json", packDatabase({{"tex/named", 0x21, "stall"}, {"", 0x22, "stall"}}));
    pack.write("tex/named.png", solidPNG(8, 4, 0xFF0000FF));
    pack.write("auto/0000000000000022.png", solidPNG(16, 4, 0xFF00FF00));
    std::filesystem::create_symlink("loop.png", pack.root() / "auto" / "loop.png");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[WARN] The texture pack entry " +
                                                          (pack.root() / "auto" / "loop.png").string() +
                                                          " was skipped: Too many levels of symbolic links.\n");
    queue(0x21);
    queue(0x22);
    cache->waitForGPUUploads();
    ASSERT_NE(replacementOf(0x21), nullptr);
    EXPECT_EQ(replacementOf(0x21)->width, 8u);
    ASSERT_NE(replacementOf(0x22), nullptr);
    EXPECT_EQ(replacementOf(0x22)->width, 16u);
}

TEST_F(TexturePackTest, AddReplacementNormalisesThePathAndAppliesTheImage) {
    PackFolder pack("edit");
    // On this platform a backslash is part of the file name.
    pack.write("tex\\Grass.PNG", solidPNG(16, 8, 0xFF000000));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    queue(0xABCDEF);
    cache->waitForGPUUploads();

    ASSERT_TRUE(cache->addReplacement(0xABCDEF, "tex\\Grass.PNG", Prism::ReplacementShift::None));
    waitUntil([&] { return replacementOf(0xABCDEF) != nullptr; });
    Texture* replacement = replacementOf(0xABCDEF);
    EXPECT_EQ(replacement->width, 16u);
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    const auto& replacementMap = cache->textureMap.replacementMap;
    ASSERT_EQ(replacementMap.db.textures.size(), 1u);
    EXPECT_EQ(replacementMap.db.textures[0].path, "tex/Grass");
    EXPECT_EQ(replacementMap.db.textures[0].hashes.prism, "0000000000abcdef");
    EXPECT_EQ(replacementMap.db.textures[0].operation, Prism::ReplacementOperation::Auto);
    const Prism::ResolvedPath& resolved = replacementMap.resolvedPathMaps[0].at(0xABCDEF);
    EXPECT_EQ(resolved.relativePath, "tex/Grass.PNG");
    EXPECT_EQ(resolved.resolvedOperation, Prism::ReplacementOperation::Stream);
    EXPECT_EQ(resolved.resolvedShift, Prism::ReplacementShift::None);
    EXPECT_EQ(replacementMap.referenceCount(replacement), 1u);
}

TEST_F(TexturePackTest, AddReplacementRefusesWhatDoesNotDecode) {
    PackFolder pack("refuse");
    pack.write("broken.png", "\x89PNG broken");
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    EXPECT_FALSE(cache->addReplacement(0x1, "broken.png", Prism::ReplacementShift::None));
    EXPECT_FALSE(cache->addReplacement(0x1, "missing.png", Prism::ReplacementShift::None));
    std::lock_guard<std::mutex> lock(cache->textureMapMutex);
    EXPECT_TRUE(cache->textureMap.replacementMap.db.textures.empty());
}

TEST_F(TexturePackTest, SavingTwiceKeepsTheFirstSaveAsOld) {
    PackFolder pack("save");
    pack.write("a.png", solidPNG(4, 4, 0xFF000000));
    pack.write("b.png", solidPNG(4, 4, 0xFF000000));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    ASSERT_TRUE(cache->addReplacement(0x1, "a.png", Prism::ReplacementShift::None));
    ASSERT_TRUE(cache->saveReplacementDatabase());
    const std::filesystem::path target = pack.root() / "prism.json";
    const std::string first = readText(target);
    EXPECT_NE(first.find("\"path\": \"a\""), std::string::npos);
    // A folder without a database gets none as ".old".
    EXPECT_FALSE(std::filesystem::exists(pack.root() / "prism.json.old"));
    EXPECT_FALSE(std::filesystem::exists(pack.root() / "prism.json.new"));

    ASSERT_TRUE(cache->addReplacement(0x2, "b.png", Prism::ReplacementShift::None));
    ASSERT_TRUE(cache->saveReplacementDatabase());
    EXPECT_EQ(readText(pack.root() / "prism.json.old"), first);
    EXPECT_NE(readText(target), first);
    EXPECT_NE(readText(target).find("\"path\": \"b\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pack.root() / "prism.json.new"));
}

// Whatever another program put at the database's new name, or at the name
// through which its old copy is written, is refused at once and left as it
// is, with the file it names; the line names the companion, and the database
// and its old copy stay.
TEST_F(TexturePackTest, ATakenCompanionNameRefusesTheSaveAndIsLeftAlone) {
    const std::string takenBy = "is taken by a folder, a link, a pipe, a device or a file that has another name";
    struct Companion {
        const char* suffix;
        std::string reason;
    };
    const Companion companions[] = {
        {".new", "the name of its new file (its own name + \".new\") " + takenBy},
        {".old.new", "the name of its old file's new copy (its own name + \".old.new\") " + takenBy},
    };
    zbc::test::TempDir elsewhere;
    const std::filesystem::path outside = elsewhere / "outside.txt";
    zbc::test::write_file(outside, zbc::test::outside_text);
    for (const Companion& companion : companions) {
        for (TakenBy kind : {TakenBy::link_outside, TakenBy::hard_link_outside, TakenBy::pipe_with_reader}) {
            SCOPED_TRACE(companion.suffix + (" " + testing::PrintToString(kind)));
            PackFolder pack("taken");
            pack.write("a.png", solidPNG(4, 4, 0xFF000000));
            pack.write("b.png", solidPNG(4, 4, 0xFF000000));
            ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
            ASSERT_TRUE(cache->addReplacement(0x1, "a.png", Prism::ReplacementShift::None));
            ASSERT_TRUE(cache->saveReplacementDatabase());
            ASSERT_TRUE(cache->addReplacement(0x2, "b.png", Prism::ReplacementShift::None));
            ASSERT_TRUE(cache->saveReplacementDatabase());
            const std::filesystem::path target = pack.root() / "prism.json";
            const std::string database = readText(target);
            const std::string old = readText(pack.root() / "prism.json.old");

            const std::filesystem::path taken = target.string() + companion.suffix;
            std::shared_ptr<void> inForce = zbc::test::take_name(kind, taken, outside);
            ASSERT_TRUE(cache->addReplacement(0x3, "a.png", Prism::ReplacementShift::None));
            testing::internal::CaptureStderr();
            bool saved = true;
            ASSERT_TRUE(zbc::test::returns_within_hang_guard([&] { saved = cache->saveReplacementDatabase(); }, taken));
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      "Could not save the texture pack database " + target.string() + ": " + companion.reason + "\n");
            EXPECT_FALSE(saved);
            EXPECT_EQ(readText(target), database);
            EXPECT_EQ(readText(pack.root() / "prism.json.old"), old);
            if (companion.suffix != std::string(".new")) {
                EXPECT_FALSE(std::filesystem::exists(pack.root() / "prism.json.new")) << "the finished file is removed";
            }
            EXPECT_TRUE(zbc::test::still_taken(kind, taken));
            EXPECT_TRUE(zbc::test::outside_untouched(outside, target));
            cache->clearReplacementDirectories();
        }
    }
}

} // namespace
