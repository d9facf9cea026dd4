// Folder packs: walking, single-file queries and the confinement of paths
// to the pack folder.
#include <algorithm>
#include <filesystem>
#include <cstddef>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "address_sanitizer.h"
#include "pack_fixture.h"
#include "textures/pack_file_system.h"
#include "textures/pack_file_system_zip.h"
#include "zip_writer.h"

namespace {

using Prism::PackFileSystem;
using Prism::FileSystemDirectory;
using zbc::test::PackFolder;
using zbc::test::anySize;
using zbc::test::sortedLines;
using zbc::test::walk;

TEST(FolderPack, CreateNeedsAnExistingFolder) {
    PackFolder pack("create");
    EXPECT_NE(FileSystemDirectory::create(pack.root()), nullptr);
    EXPECT_EQ(FileSystemDirectory::create(pack.root() / "missing"), nullptr);
}

TEST(FolderPack, AFolderOfFoldersListsNothing) {
    PackFolder pack("empty");
    std::filesystem::create_directories(pack.root() / "a" / "b");
    auto fileSystem = FileSystemDirectory::create(pack.root());
    EXPECT_TRUE(fileSystem->begin() == fileSystem->end());
}

// A linked folder inside the pack would add nothing if it were entered (the
// walk reaches no folder twice): a link to a folder outside the pack is what
// shows that links to folders are not entered.
TEST(FolderPack, ListsNestedFilesAndLinkedFilesButNotLinkedFolders) {
    PackFolder folder("walk");
    const std::filesystem::path pack = folder.root() / "pack";
    folder.write("pack/a/b/c.dds", "cc");
    folder.write("pack/real/d.png", "dd");
    folder.write("beyond/e.png", "ee");
    std::filesystem::create_symlink(pack / "real" / "d.png", pack / "linked.png");
    std::filesystem::create_directory_symlink(pack / "real", pack / "linked_folder");
    std::filesystem::create_directory_symlink(folder.root() / "beyond", pack / "linked_beyond");
    auto fileSystem = FileSystemDirectory::create(pack);

    std::vector<std::string> listed = walk(*fileSystem);
    std::sort(listed.begin(), listed.end());
    // The link is listed by what it resolves to; neither linked folder is entered.
    EXPECT_EQ(listed, (std::vector<std::string>{"a/b/c.dds", "real/d.png", "real/d.png"}));
}

// An entry the walk cannot examine is named and skipped, and the walk goes
// on; links to folders are not entered, so a cycle of them cannot make the
// walk endless.
TEST(FolderPack, LinkLoopsAreNamedAndSkippedAndTheWalkGoesOn) {
    PackFolder pack("loops");
    pack.write("a.dds", "a");
    pack.write("sub/b.png", "b");
    pack.write("sub/deeper/c.png", "c");
    std::filesystem::create_symlink("self.png", pack.root() / "self.png");
    std::filesystem::create_symlink("two.png", pack.root() / "sub" / "one.png");
    std::filesystem::create_symlink("one.png", pack.root() / "sub" / "two.png");
    std::filesystem::create_directory_symlink("..", pack.root() / "sub" / "deeper" / "up");
    std::filesystem::create_directory_symlink("../..", pack.root() / "sub" / "deeper" / "root");
    std::filesystem::create_symlink("missing.png", pack.root() / "dangling.png");
    auto fileSystem = FileSystemDirectory::create(pack.root());

    testing::internal::CaptureStderr();
    std::vector<std::string> listed = walk(*fileSystem);
    const std::string warnings = testing::internal::GetCapturedStderr();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.dds", "sub/b.png", "sub/deeper/c.png"}));
    const std::string loop = " was skipped: Too many levels of symbolic links.";
    EXPECT_EQ(sortedLines(warnings), sortedLines("[WARN] The texture pack entry " + (pack.root() / "self.png").string() +
                                                 loop + "\n[WARN] The texture pack entry " +
                                                 (pack.root() / "sub" / "one.png").string() + loop +
                                                 "\n[WARN] The texture pack entry " +
                                                 (pack.root() / "sub" / "two.png").string() + loop + "\n"));
}

TEST(FolderPack, SingleFileQueries) {
    PackFolder pack("queries");
    pack.write("b.png", "12345");
    pack.write("abc.dds", "x");
    pack.write("sub/empty.png", "");
    auto fileSystem = FileSystemDirectory::create(pack.root());

    EXPECT_FALSE(fileSystem->exists(""));
    EXPECT_TRUE(fileSystem->exists("b.png"));
    EXPECT_FALSE(fileSystem->exists("ABC.DDS"));
    EXPECT_EQ(fileSystem->getSize("b.png"), 5u);
    EXPECT_EQ(fileSystem->getSize("sub"), 0u);
    EXPECT_EQ(fileSystem->getSize("missing.png"), 0u);
    EXPECT_EQ(fileSystem->makeCanonical("sub/../b.png"), "b.png");
    EXPECT_EQ(fileSystem->makeCanonical("missing.png"), "");

    std::vector<uint8_t> untouched{7, 7};
    EXPECT_FALSE(fileSystem->load("sub/empty.png", untouched, anySize));
    EXPECT_EQ(untouched, (std::vector<uint8_t>{7, 7}));

    std::vector<uint8_t> loaded;
    ASSERT_TRUE(fileSystem->load("b.png", loaded, anySize));
    EXPECT_EQ(loaded, (std::vector<uint8_t>{'1', '2', '3', '4', '5'}));
}

TEST(FolderPack, AShortReadIsReportedAsARead) {
    PackFolder pack("short");
    pack.write("b.png", "abc");
    auto fileSystem = FileSystemDirectory::create(pack.root());
    std::vector<uint8_t> buffer(6, 0xEE);
    EXPECT_TRUE(fileSystem->load("b.png", buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, (std::vector<uint8_t>{'a', 'b', 'c', 0xEE, 0xEE, 0xEE}));
    EXPECT_FALSE(fileSystem->load("missing.png", buffer.data(), buffer.size()));
}

// A file system whose one file is as large as it says and reads without
// touching its bytes, so that sizes no disk holds can be asked for.
class DeclaredSizeFileSystem : public PackFileSystem {
public:
    DeclaredSizeFileSystem(size_t size, bool loadRunsOutOfMemory) : size(size), loadRunsOutOfMemory(loadRunsOutOfMemory) {}
    Prism::FileSystemIterator begin() const override { return {}; }
    Prism::FileSystemIterator end() const override { return {}; }
    bool load(const std::string&, uint8_t*, size_t) const override {
        if (loadRunsOutOfMemory) {
            throw std::bad_alloc();
        }
        return true;
    }
    size_t getSize(const std::string&) const override { return size; }
    bool exists(const std::string&) const override { return true; }
    std::string makeCanonical(const std::string& path) const override { return path; }
    using PackFileSystem::load;

private:
    size_t size;
    bool loadRunsOutOfMemory;
};

// A pack file's declared size never decides an allocation alone: over the
// cap it is not read, and a read that runs out of memory is a failed read.
TEST(PackFile, AReadIsCappedAndSurvivesRunningOutOfMemory) {
    struct Case {
        const char* name;
        size_t size;
        uint64_t cap;
        bool loadRunsOutOfMemory;
        bool read;
        std::string warning;
    };
    const std::string noMemory = "[WARN] No memory for the " + std::to_string(PTRDIFF_MAX) +
                                 " bytes of the texture pack file a.dds; it was skipped.\n";
    const Case cases[] = {
        {"AsLargeAsTheCap", 64, 64, false, true, ""},
        {"LargerThanTheCap", 65, 64, false, false,
         "[WARN] The texture pack file a.dds is larger than 64 bytes and was skipped.\n"},
        {"AbsurdSize", size_t(64) << 30, uint64_t(1) << 30, false, false,
         "[WARN] The texture pack file a.dds is larger than 1073741824 bytes and was skipped.\n"},
        {"NoRoomForTheFile", PTRDIFF_MAX, anySize, false, false, noMemory},
        {"NoMemoryWhileReading", 64, 64, true, false,
         "[WARN] No memory for the 64 bytes of the texture pack file a.dds; it was skipped.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
#if ZBC_TEST_ADDRESS_SANITIZER
        if (c.size == size_t(PTRDIFF_MAX)) {
            continue; // AddressSanitizer ends the process rather than fail an allocation this large
        }
#endif
        DeclaredSizeFileSystem fileSystem(c.size, c.loadRunsOutOfMemory);
        std::vector<uint8_t> bytes;
        testing::internal::CaptureStderr();
        EXPECT_EQ(fileSystem.load("a.dds", bytes, c.cap), c.read);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    }
}

// Every read follows the path to what it resolves to, links included, and
// refuses whatever lies outside the pack folder.
TEST(FolderPack, PathsNeverLeaveThePackFolder) {
    PackFolder pack("confined");
    pack.write("pack/in.png", "in");
    pack.write("pack/sub/deep.png", "deep");
    pack.write("outside.png", "secret");
    pack.write("elsewhere/far.png", "far");
    pack.write("pack2/near.png", "near");
    std::filesystem::create_symlink(pack.root() / "outside.png", pack.root() / "pack" / "escape.png");
    std::filesystem::create_directory_symlink(pack.root() / "elsewhere", pack.root() / "pack" / "out");
    std::filesystem::create_directory_symlink(pack.root() / "pack2", pack.root() / "pack" / "sibling");
    std::filesystem::create_symlink("sub/deep.png", pack.root() / "pack" / "inner.png");
    std::filesystem::create_directory_symlink(pack.root() / "pack", pack.root() / "linked-pack");
    const std::string absolute = (pack.root() / "outside.png").string();

    struct Case {
        std::string path;
        std::string content; // empty: refused
        std::string canonical;
    };
    const Case cases[] = {
        {"in.png", "in", "in.png"},
        {"sub/../in.png", "in", "in.png"},
        {"inner.png", "deep", "sub/deep.png"},
        {absolute, "", ""},
        {"../outside.png", "", ""},
        {"x/../../outside.png", "", ""},
        {"escape.png", "", ""},
        {"out/far.png", "", ""},
        {"sibling/near.png", "", ""},
    };
    // The same whether the pack folder is given as itself or through a link.
    for (const std::filesystem::path& root : {pack.root() / "pack", pack.root() / "linked-pack"}) {
        auto fileSystem = FileSystemDirectory::create(root);
        for (const Case& c : cases) {
            SCOPED_TRACE(root.filename().string() + ": " + c.path);
            std::vector<uint8_t> bytes;
            EXPECT_EQ(fileSystem->load(c.path, bytes, anySize), !c.content.empty());
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.content);
            std::vector<uint8_t> buffer(8, 0xEE);
            EXPECT_EQ(fileSystem->load(c.path, buffer.data(), buffer.size()), !c.content.empty());
            EXPECT_EQ(fileSystem->getSize(c.path), c.content.size());
            EXPECT_EQ(fileSystem->exists(c.path), !c.content.empty());
            EXPECT_EQ(fileSystem->makeCanonical(c.path), c.canonical);
        }
    }
}

// A pack's file and folder names are the pack's own bytes: every line that
// quotes one shows its control bytes escaped, so a terminal never acts on
// them. One row per line.
TEST(PackLines, EveryLineThatQuotesAPacksNamesShowsItsControlBytesEscaped) {
    PackFolder pack("quoted");
    const std::string root = pack.root().string();
    struct Row {
        const char* line;
        std::function<void()> print;
        std::string expected;
    };
    const Row rows[] = {
        {"an entry the walk cannot examine",
         [&] {
             std::filesystem::create_symlink("self\x1b[2J.png", pack.root() / "walked" / "self\x1b[2J.png");
             walk(*FileSystemDirectory::create(pack.root() / "walked"));
         },
         "[WARN] The texture pack entry " + root + "/walked/self\\x1b[2J.png was skipped: Too many levels of "
         "symbolic links.\n"},
        {"a file of the pack that is not read",
         [&] {
             pack.write("capped/big\x1b[2J.dds", "four");
             std::vector<uint8_t> bytes;
             FileSystemDirectory::create(pack.root() / "capped")->load("big\x1b[2J.dds", bytes, 2);
         },
         "[WARN] The texture pack file big\\x1b[2J.dds is larger than 2 bytes and was skipped.\n"},
        {"an archive that cannot be opened",
         [&] { Prism::FileSystemZip::create(pack.root() / "gone\x1b[2J.ptz", "", anySize); },
         "open for " + root + "/gone\\x1b[2J.ptz failed with error No such file or directory.\n"},
        {"an archive with damaged files",
         [&] {
             zbc::test::ZipWriter writer;
             writer.add("good.png", "good");
             writer.add("bad.png", "stored").central_compressed_size = 3;
             const std::vector<uint8_t> bytes = writer.bytes();
             pack.write("pack\x1b[2J.ptz", std::string(bytes.begin(), bytes.end()));
             Prism::FileSystemZip::create(pack.root() / "pack\x1b[2J.ptz", "", anySize);
         },
         "[WARN] 1 damaged or oversized files of the texture pack " + root + "/pack\\x1b[2J.ptz were skipped.\n"},
    };
    std::filesystem::create_directories(pack.root() / "walked");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        testing::internal::CaptureStderr();
        row.print();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.expected);
    }
}

} // namespace
