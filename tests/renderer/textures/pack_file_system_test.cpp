// Folder packs: walking, single-file queries and the confinement of paths
// to the pack folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack_fixture.h"
#include "textures/pack_file_system.h"

namespace {

using Prism::FileSystem;
using Prism::FileSystemDirectory;
using zbc::test::PackFolder;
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

TEST(FolderPack, ListsNestedFilesAndLinkedFilesButNotLinkedFolders) {
    PackFolder pack("walk");
    pack.write("a/b/c.dds", "cc");
    pack.write("real/d.png", "dd");
    std::filesystem::create_symlink(pack.root() / "real" / "d.png", pack.root() / "linked.png");
    std::filesystem::create_directory_symlink(pack.root() / "real", pack.root() / "linked_folder");
    auto fileSystem = FileSystemDirectory::create(pack.root());

    std::vector<std::string> listed = walk(*fileSystem);
    std::sort(listed.begin(), listed.end());
    // The link is listed by what it resolves to; the linked folder is not entered.
    EXPECT_EQ(listed, (std::vector<std::string>{"a/b/c.dds", "real/d.png", "real/d.png"}));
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
    EXPECT_FALSE(fileSystem->load("sub/empty.png", untouched));
    EXPECT_EQ(untouched, (std::vector<uint8_t>{7, 7}));

    std::vector<uint8_t> loaded;
    ASSERT_TRUE(fileSystem->load("b.png", loaded));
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

TEST(FolderPack, PathsNeverLeaveThePackFolder) {
    PackFolder pack("confined");
    pack.write("pack/in.png", "in");
    pack.write("outside.png", "secret");
    std::filesystem::create_symlink(pack.root() / "outside.png", pack.root() / "pack" / "escape.png");
    auto fileSystem = FileSystemDirectory::create(pack.root() / "pack");
    const std::string absolute = (pack.root() / "outside.png").string();

    for (const std::string& path : {absolute, std::string("../outside.png"), std::string("x/../../outside.png")}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(fileSystem->load(path, bytes));
        EXPECT_EQ(fileSystem->getSize(path), 0u);
        EXPECT_FALSE(fileSystem->exists(path));
        EXPECT_EQ(fileSystem->makeCanonical(path), "");
    }
    // A link inside the pack that resolves outside it has no canonical form.
    EXPECT_EQ(fileSystem->makeCanonical("escape.png"), "");
    EXPECT_EQ(fileSystem->makeCanonical("in.png"), "in.png");
}

} // namespace
