// Zip packs: the name table built at open, and reads that decode exactly the
// file or fail.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "textures/pack_file_system_zip.h"
#include "zip_writer.h"

namespace {

using Prism::FileSystemZip;
using zbc::test::PackFolder;
using zbc::test::to_bytes;
using zbc::test::anySize;
using zbc::test::walk;
using zbc::test::zip_deflate;
using zbc::test::zip_stored;
using zbc::test::zip_zstd;
using zbc::test::ZipWriter;

std::filesystem::path writeArchive(const PackFolder& folder, const ZipWriter& writer) {
    const std::vector<uint8_t> bytes = writer.bytes();
    folder.write("pack.ptz", std::string(bytes.begin(), bytes.end()));
    return folder.root() / "pack.ptz";
}

std::vector<std::string> sortedWalk(const Prism::PackFileSystem& fileSystem) {
    std::vector<std::string> listed = walk(fileSystem);
    std::sort(listed.begin(), listed.end());
    return listed;
}

TEST(ZipPack, ABasePathStripsItsPrefixAndDropsTheRest) {
    PackFolder folder("zip_base");
    ZipWriter writer;
    writer.add("pack/a/b.dds", "ab");
    writer.add("packs/x.dds", "x");
    writer.add("other/y.dds", "y");
    writer.add("pack\\c.png", "c");
    const std::filesystem::path archive = writeArchive(folder, writer);

    auto fileSystem = FileSystemZip::create(archive, "pack");
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_EQ(sortedWalk(*fileSystem), (std::vector<std::string>{"a/b.dds", "c.png"}));
    // The prefix then ends in two separators and matches nothing.
    EXPECT_TRUE(sortedWalk(*FileSystemZip::create(archive, "pack/")).empty());
}

TEST(ZipPack, NamesTablesAndMethods) {
    PackFolder folder("zip_names");
    ZipWriter writer;
    writer.add_folder("only");
    writer.add("a\\b.dds", "first");
    writer.add("a/b.dds", "second!");
    writer.add("odd12.png", "x").method = 12;
    writer.add("odd14.png", "x").method = 14;
    writer.add("deflated.png", std::string(300, 'd'), zip_deflate);
    writer.add("zstd.dds", std::string(500, 'z'), zip_zstd);
    auto fileSystem = FileSystemZip::create(writeArchive(folder, writer), "");
    ASSERT_NE(fileSystem, nullptr);

    EXPECT_EQ(sortedWalk(*fileSystem), (std::vector<std::string>{"a/b.dds", "deflated.png", "zstd.dds"}));
    EXPECT_EQ(fileSystem->getSize("a/b.dds"), 7u); // the later duplicate
    EXPECT_FALSE(fileSystem->exists("odd12.png"));
    EXPECT_FALSE(fileSystem->exists("odd14.png"));
    EXPECT_EQ(fileSystem->getSize("missing"), 0u);
    EXPECT_EQ(fileSystem->makeCanonical("no/such/../name"), "no/such/../name");

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fileSystem->load("zstd.dds", bytes, anySize));
    EXPECT_EQ(bytes, std::vector<uint8_t>(500, 'z'));
    ASSERT_TRUE(fileSystem->load("deflated.png", bytes, anySize));
    EXPECT_EQ(bytes, std::vector<uint8_t>(300, 'd'));
}

// A smaller buffer gets the file's first bytes, so a header can be judged
// before the file is read whole; a larger one gets exactly the file.
TEST(ZipPack, ASmallerBufferGetsTheFilesFirstBytes) {
    PackFolder folder("zip_room");
    ZipWriter writer;
    std::string content;
    for (int i = 0; i < 40000; i++) {
        content += char('a' + (i * 7) % 26);
    }
    writer.add("stored.png", content);
    writer.add("deflated.png", content, zip_deflate);
    writer.add("zstd.png", content, zip_zstd);
    auto fileSystem = FileSystemZip::create(writeArchive(folder, writer), "");
    for (const char* name : {"stored.png", "deflated.png", "zstd.png"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> buffer(148, 0xEE);
        ASSERT_TRUE(fileSystem->load(name, buffer.data(), 5));
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), content.substr(0, 5) + char(0xEE));
        ASSERT_TRUE(fileSystem->load(name, buffer.data(), buffer.size()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content.substr(0, 148));
        buffer.assign(content.size() + 2, 0xEE);
        ASSERT_TRUE(fileSystem->load(name, buffer.data(), buffer.size()));
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), content + "\xEE\xEE");
    }
}

// Entries that cannot be read as they are declared, or that are larger than
// the pack's cap, are left out when the pack opens: no read ever sets room
// aside for what such an entry declares.
TEST(ZipPack, EntriesJudgedAtOpenAreLeftOut) {
    constexpr uint64_t cap = 100;
    struct Case {
        const char* name;
        std::function<void(ZipWriter&)> add;
        bool kept;
    };
    const Case cases[] = {
        {"StoredSizesDiffer", [](ZipWriter& w) { w.add("bad.png", "stored").central_compressed_size = 3; }, false},
        {"DataOutsideTheArchive",
         [](ZipWriter& w) { w.add("bad.png", "far").central_local_header_offset = 0x7FFFFF00; }, false},
        {"SmallDeflateDeclaringAGibibyte",
         [](ZipWriter& w) { w.add("bad.png", std::string(60, 'x'), zip_deflate).uncompressed_size = 1u << 30; },
         false},
        {"SmallZstdDeclaringAGibibyte",
         [](ZipWriter& w) { w.add("bad.png", std::string(60, 'x'), zip_zstd).uncompressed_size = 1u << 30; }, false},
        {"LargerThanTheCap", [](ZipWriter& w) { w.add("bad.png", std::string(cap + 1, 'x'), zip_deflate); }, false},
        {"AsLargeAsTheCap", [](ZipWriter& w) { w.add("bad.png", std::string(cap, 'x'), zip_deflate); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackFolder folder("zip_judged");
        ZipWriter writer;
        writer.add("good.png", "good");
        c.add(writer);
        testing::internal::CaptureStderr();
        auto fileSystem = FileSystemZip::create(writeArchive(folder, writer), "", cap);
        const std::string errors = testing::internal::GetCapturedStderr();
        ASSERT_NE(fileSystem, nullptr);
        EXPECT_EQ(fileSystem->exists("bad.png"), c.kept);
        EXPECT_EQ(sortedWalk(*fileSystem).size(), c.kept ? 2u : 1u);
        EXPECT_EQ(errors, c.kept ? std::string()
                                 : "[WARN] 1 damaged or oversized files of the texture pack " +
                                       (folder.root() / "pack.ptz").string() + " were skipped.\n");
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(fileSystem->load("good.png", bytes, anySize));
        EXPECT_EQ(fileSystem->load("bad.png", bytes, anySize), c.kept);
    }
}

TEST(ZipPack, FilesThatAreNotArchivesGiveNoPack) {
    PackFolder folder("zip_bad");
    folder.write("empty.ptz", "");
    folder.write("text.ptz", "not a zip archive at all");
    EXPECT_EQ(FileSystemZip::create(folder.root() / "empty.ptz", ""), nullptr);
    EXPECT_EQ(FileSystemZip::create(folder.root() / "text.ptz", ""), nullptr);
    EXPECT_EQ(FileSystemZip::create(folder.root() / "missing.ptz", ""), nullptr);
}

TEST(ZipPack, AnArchiveOfFoldersListsNothing) {
    PackFolder folder("zip_folders");
    ZipWriter writer;
    writer.add_folder("a");
    writer.add_folder("a/b");
    auto fileSystem = FileSystemZip::create(writeArchive(folder, writer), "");
    ASSERT_NE(fileSystem, nullptr);
    EXPECT_TRUE(fileSystem->begin() == fileSystem->end());
}

} // namespace
