#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "recomp/mod_file_handle.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::LooseModFileHandle;
using recomp::mods::ModFileHandle;
using recomp::mods::ModOpenError;
using recomp::mods::ZipModFileHandle;
using zbc::test::TempDir;
using zbc::test::ZipWriter;

std::vector<char> chars(std::string_view text) {
    return {text.begin(), text.end()};
}

// One package written both as a folder and as an archive.
struct PackageFiles {
    std::vector<std::pair<std::string, std::string>> files;
};

std::unique_ptr<ModFileHandle> open_package(const TempDir& dir, const PackageFiles& package, bool as_zip,
                                            std::vector<uint8_t>& memory) {
    ModOpenError error = ModOpenError::FileError;
    if (as_zip) {
        ZipWriter writer;
        for (const auto& [name, content] : package.files) {
            writer.add(name, content, content.size() > 16 ? zbc::test::zip_deflate : zbc::test::zip_stored);
        }
        memory = writer.bytes();
        auto handle = std::make_unique<ZipModFileHandle>(memory.data(), memory.size(), error);
        EXPECT_EQ(error, ModOpenError::Good);
        return handle;
    }
    for (const auto& [name, content] : package.files) {
        fs::create_directories((dir / name).parent_path());
        zbc::test::write_file(dir / name, content);
    }
    auto handle = std::make_unique<LooseModFileHandle>(dir.path(), error);
    EXPECT_EQ(error, ModOpenError::Good);
    return handle;
}

TEST(ModFileHandle, ArchivesAndFoldersReadAlike) {
    const PackageFiles package{{
        {"MOD.json", "{\"upper\": true}"},
        {"sub/file.bin", "a file in a folder of the package"},
        {"empty.bin", ""},
    }};
    for (bool as_zip : {false, true}) {
        SCOPED_TRACE(as_zip ? "archive" : "folder");
        TempDir dir;
        std::vector<uint8_t> memory;
        std::unique_ptr<ModFileHandle> handle = open_package(dir, package, as_zip, memory);

        struct Case {
            const char* name;
            bool exists;
            std::string content;
        };
        for (const Case& c : {Case{"MOD.json", true, "{\"upper\": true}"}, Case{"mod.json", false, ""},
                              Case{"sub/file.bin", true, "a file in a folder of the package"},
                              Case{"file.bin", false, ""}, Case{"empty.bin", true, ""}, Case{"missing", false, ""}}) {
            SCOPED_TRACE(c.name);
            bool exists = !c.exists;
            EXPECT_EQ(handle->read_file(c.name, exists), chars(c.content));
            EXPECT_EQ(exists, c.exists);
            EXPECT_EQ(handle->file_exists(c.name), c.exists);
            // A second read gives the same bytes.
            EXPECT_EQ(handle->read_file(c.name, exists), chars(c.content));
        }
    }
}

TEST(LooseModFileHandle, AFolderOfTheNameIsNoFile) {
    TempDir dir;
    fs::create_directory(dir / "mod.json");
    ModOpenError error = ModOpenError::FileError;
    LooseModFileHandle handle{dir.path(), error};
    EXPECT_EQ(error, ModOpenError::Good);
    bool exists = true;
    EXPECT_TRUE(handle.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_FALSE(handle.file_exists("mod.json"));
}

TEST(ZipModFileHandle, OpeningReportsMissingFilesAndNonArchives) {
    TempDir dir;
    ZipWriter writer;
    writer.add("mod.json", "{}");
    zbc::test::write_file(dir / "good.rmod", writer.bytes());
    zbc::test::write_file(dir / "text.rmod", "PK but no archive");
    struct Case {
        const char* name;
        ModOpenError expected;
    };
    for (const Case& c : {Case{"good.rmod", ModOpenError::Good}, Case{"missing.rmod", ModOpenError::FileError},
                          Case{"text.rmod", ModOpenError::InvalidZip}}) {
        ModOpenError error = ModOpenError::Good;
        ZipModFileHandle handle{dir / c.name, error};
        EXPECT_EQ(error, c.expected) << c.name;
        EXPECT_EQ(handle.file_exists("mod.json"), c.expected == ModOpenError::Good) << c.name;
    }
    const uint8_t not_zip[] = {'P', 'K', 5, 6};
    ModOpenError error = ModOpenError::Good;
    ZipModFileHandle from_memory{not_zip, sizeof(not_zip), error};
    EXPECT_EQ(error, ModOpenError::InvalidZip);
}

TEST(ZipModFileHandle, DamagedEntryExistsButCannotBeRead) {
    ZipWriter writer;
    writer.add("mod.json", "{\"id\": \"x\"}").crc32 ^= 1;
    std::vector<uint8_t> memory = writer.bytes();
    ModOpenError error = ModOpenError::FileError;
    ZipModFileHandle handle{memory.data(), memory.size(), error};
    ASSERT_EQ(error, ModOpenError::Good);
    bool exists = true;
    EXPECT_TRUE(handle.read_file("mod.json", exists).empty());
    EXPECT_FALSE(exists);
    EXPECT_TRUE(handle.file_exists("mod.json"));
}

// A package may not make the host allocate more than the kind of file needs,
// however small the file is in the archive.
TEST(ModFileHandle, FilesLargerThanTheirKindAllowsAreRefused) {
    constexpr uint64_t mib = 1024 * 1024;
    struct Case {
        const char* name;
        uint64_t limit;
    };
    const Case cases[] = {
        {"mod.json", 1 * mib},        {"thumb.dds", 16 * mib},    {"thumb.png", 16 * mib},
        {"mod_binary.bin", 64 * mib}, {"mod_syms.bin", 64 * mib}, {"patch.bps", 128 * mib},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recomp::mods::max_mod_file_size(c.name), c.limit) << c.name;
        // Reading a file of the largest size costs that much memory: the
        // boundary itself is shown on the smaller kinds.
        std::vector<uint64_t> sizes{c.limit + 1};
        if (c.limit <= 16 * mib) {
            sizes.push_back(c.limit);
        }
        for (uint64_t size : sizes) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(size) + " bytes");
            bool readable = size <= c.limit;

            ZipWriter writer;
            writer.add_zeros(c.name, size);
            std::vector<uint8_t> memory = writer.bytes();
            ModOpenError error = ModOpenError::FileError;
            ZipModFileHandle zip_handle{memory.data(), memory.size(), error};
            bool exists = !readable;
            EXPECT_EQ(zip_handle.read_file(c.name, exists).size(), readable ? size : 0);
            EXPECT_EQ(exists, readable);

            TempDir dir;
            fs::resize_file((zbc::test::write_file(dir / c.name, ""), dir / c.name), size);
            LooseModFileHandle loose_handle{dir.path(), error};
            exists = !readable;
            EXPECT_EQ(loose_handle.read_file(c.name, exists).size(), readable ? size : 0);
            EXPECT_EQ(exists, readable);
        }
    }
}

// sysfs reports a size of a page for files that deliver a few bytes: the
// measured size is not the content.
TEST(LooseModFileHandle, ShortReadIsNotContent) {
    const fs::path folder = "/sys/kernel/mm/transparent_hugepage";
    std::error_code ignored;
    if (!fs::is_regular_file(folder / "enabled", ignored) || fs::file_size(folder / "enabled", ignored) < 64) {
        GTEST_SKIP() << "no sysfs file that reports more than it delivers";
    }
    ModOpenError error = ModOpenError::FileError;
    LooseModFileHandle handle{folder, error};
    bool exists = true;
    EXPECT_TRUE(handle.read_file("enabled", exists).empty());
    EXPECT_FALSE(exists);
}

} // namespace
