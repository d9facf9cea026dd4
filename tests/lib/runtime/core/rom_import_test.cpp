#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "death.h"
#include "file_size_limit.h"
#include "recomp/game.h"
#include "recomp/rom_image.h"
#include "recomp/rom_import.h"
#include "rom_builder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using recomp::RomByteOrder;
using recomp::RomImportResult;
using zbc::test::RomBuilder;
using zbc::test::TempDir;

constexpr const char* test_game_id = "zbc.test.1.0";
constexpr const char* test_header_name = "ZORVANE TEST";

RomBuilder test_rom() {
    return RomBuilder{0x2000, 1}.header_name(test_header_name);
}

recomp::GameRecord record_for(const RomBuilder& rom, const std::string& game_id = test_game_id,
                              const std::string& header_name = test_header_name) {
    recomp::GameRecord record;
    record.expected_rom_hash = rom.expected_hash();
    record.rom_header_name = header_name;
    record.display_name = "Test Game";
    record.game_id = game_id;
    record.save_type = 5;
    return record;
}

// A data folder in a fresh temporary folder with the test game registered.
class RomImport : public ::testing::Test {
protected:
    RomImport() {
        recomp::reset_games();
        fs::create_directories(data_folder());
        recomp::set_config_path(data_folder());
        recomp::register_game(record_for(rom));
    }
    ~RomImport() override { recomp::reset_games(); }

    fs::path data_folder() const { return temp / "data"; }
    fs::path stored_path() const { return data_folder() / (std::string(test_game_id) + ".z64"); }

    TempDir temp;
    RomBuilder rom = test_rom();
};

TEST_F(RomImport, EveryByteOrderStoresTheSameBigEndianImage) {
    for (RomByteOrder order : {RomByteOrder::big_endian, RomByteOrder::word_swapped, RomByteOrder::byte_swapped}) {
        SCOPED_TRACE((int)order);
        fs::remove(stored_path());
        fs::path source = rom.write(temp / "input.rom", order);
        EXPECT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::success);
        EXPECT_EQ(zbc::test::read_file(stored_path()), rom.big_endian());
    }
}

TEST_F(RomImport, OddLengthIsPaddedWithZerosAndHashedWithThePadding) {
    RomBuilder odd = test_rom().resize(0x2001);
    recomp::reset_games();
    recomp::set_config_path(data_folder());
    recomp::register_game(record_for(odd));

    fs::path source = odd.write(temp / "odd.z64");
    ASSERT_EQ(fs::file_size(source), 0x2001u);
    EXPECT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::success);

    std::vector<uint8_t> stored = zbc::test::read_file(stored_path());
    ASSERT_EQ(stored.size(), 0x2004u);
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 0x2001), odd.big_endian());
    EXPECT_EQ(std::vector<uint8_t>(stored.end() - 3, stored.end()), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_NE(recomp::rom_hash(odd.big_endian()), odd.expected_hash()) << "the padding must change the hash";
}

TEST_F(RomImport, AReimportCutShortLeavesTheStoredImageAsItWas) {
    fs::path source = rom.write(temp / "in.z64");
    ASSERT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::success);
    std::vector<uint8_t> stored = zbc::test::read_file(stored_path());
    {
        zbc::test::FileSizeLimit limit{0x1000}; // half of the image
        EXPECT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::store_failed);
    }
    EXPECT_EQ(zbc::test::read_file(stored_path()), stored);
    EXPECT_FALSE(fs::exists(stored_path().string() + ".temp"));
    EXPECT_TRUE(recomp::check_stored_rom(record_for(rom)));
}

TEST_F(RomImport, AReimportLeavesOnlyTheStoredImage) {
    fs::path source = rom.write(temp / "in.z64");
    ASSERT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::success);
    ASSERT_EQ(recomp::import_rom_for_game(source, test_game_id), RomImportResult::success);
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator{data_folder()}) {
        files.push_back(entry.path());
    }
    EXPECT_EQ(files, std::vector<fs::path>{stored_path()});
}

struct ImportCase {
    const char* name;
    // Prepares the input in the temporary folder and returns its path.
    std::function<fs::path(const TempDir&)> prepare;
    const char* game_id;
    RomImportResult expected;
};

void PrintTo(const ImportCase& c, std::ostream* os) {
    *os << c.name;
}

class ImportResult : public RomImport, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportResult, GivesTheCodeOfTheFault) {
    const ImportCase& c = GetParam();
    // A second game without a header name, for the release rule.
    recomp::register_game(record_for(test_rom(), "nameless.game", ""));
    fs::path source = c.prepare(temp);

    EXPECT_EQ(recomp::import_rom_for_game(source, c.game_id), c.expected);
    if (c.expected != RomImportResult::success) {
        EXPECT_FALSE(fs::is_regular_file(stored_path())) << "only a valid image is stored";
    }
}

fs::path write_bytes(const TempDir& temp, const std::vector<uint8_t>& bytes) {
    fs::path path = temp / "input.z64";
    zbc::test::write_file(path, bytes);
    return path;
}

INSTANTIATE_TEST_SUITE_P(Table, ImportResult, ::testing::Values(
    ImportCase{"valid image", [](const TempDir& t) { return test_rom().write(t / "in.z64"); },
               test_game_id, RomImportResult::success},
    ImportCase{"missing file", [](const TempDir& t) { return t / "absent.z64"; },
               test_game_id, RomImportResult::no_data},
    ImportCase{"empty file", [](const TempDir& t) { return write_bytes(t, {}); },
               test_game_id, RomImportResult::no_data},
    ImportCase{"a folder", [](const TempDir& t) { fs::create_directory(t / "in.z64"); return t / "in.z64"; },
               test_game_id, RomImportResult::no_data},
    ImportCase{"a link to a device",
               [](const TempDir& t) {
                   fs::create_symlink("/dev/zero", t / "in.z64");
                   return t / "in.z64";
               },
               test_game_id, RomImportResult::no_data},
    ImportCase{"three bytes of the magic are padded and not a ROM",
               [](const TempDir& t) { return write_bytes(t, {0x80, 0x37, 0x12}); },
               test_game_id, RomImportResult::not_a_rom},
    ImportCase{"unknown first bytes", [](const TempDir& t) { return write_bytes(t, std::vector<uint8_t>(64, 0x55)); },
               test_game_id, RomImportResult::not_a_rom},
    ImportCase{"larger than the cartridge bus reaches",
               [](const TempDir& t) {
                   fs::path path = write_bytes(t, {0x80, 0x37, 0x12, 0x40});
                   fs::resize_file(path, recomp::max_rom_size + 4); // sparse: costs no disk
                   return path;
               },
               test_game_id, RomImportResult::not_a_rom},
    ImportCase{"another game",
               [](const TempDir& t) { return RomBuilder{0x2000, 2}.header_name("OTHER GAME").write(t / "in.z64"); },
               test_game_id, RomImportResult::wrong_game},
    ImportCase{"too short to hold the header name",
               [](const TempDir& t) { return RomBuilder{0x24, 2}.write(t / "in.z64"); },
               test_game_id, RomImportResult::wrong_game},
    ImportCase{"valid image but the data folder cannot take it",
               [](const TempDir& t) {
                   fs::create_directories(t / "data" / (std::string(test_game_id) + ".z64"));
                   return test_rom().write(t / "in.z64");
               },
               test_game_id, RomImportResult::store_failed},
    ImportCase{"valid image but the disk fills up while storing it",
               [](const TempDir& t) {
                   fs::create_symlink("/dev/full", t / "data" / (std::string(test_game_id) + ".z64.temp"));
                   return test_rom().write(t / "in.z64");
               },
               test_game_id, RomImportResult::store_failed},
    ImportCase{"another release: same header name, other hash",
               [](const TempDir& t) { return RomBuilder{0x2000, 2}.header_name(test_header_name).write(t / "in.z64"); },
               test_game_id, RomImportResult::wrong_release},
    ImportCase{"another release of a game without header name",
               [](const TempDir& t) { return RomBuilder{0x2000, 2}.header_name("OTHER GAME").write(t / "in.z64"); },
               "nameless.game", RomImportResult::wrong_release},
    ImportCase{"unregistered game", [](const TempDir& t) { return test_rom().write(t / "in.z64"); },
               "no.such.game", RomImportResult::game_not_registered}));

// A device never ends and a FIFO blocks until a writer comes: anything but a
// regular file is refused before a byte is read. A read that blocks ends the
// death test's child instead of hanging the test.
TEST(RomFileRead, AnythingButARegularFileIsRefusedAtOnce) {
    TempDir temp;
    ASSERT_EQ(mkfifo((temp / "fifo.z64").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", temp / "zero.z64");
    fs::create_directory(temp / "folder.z64");
    for (const char* name : {"fifo.z64", "zero.z64", "folder.z64"}) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                alarm(60);
                recomp::FileBytes read = recomp::read_file_bytes(temp / name, 4096);
                std::exit(read.not_regular_file && !read.too_large && read.bytes.empty() ? 7 : 1);
            },
            ::testing::ExitedWithCode(7), "");
    }
    // A link to a regular file is that file.
    zbc::test::write_file(temp / "image", std::vector<uint8_t>{1, 2, 3});
    fs::create_symlink(temp / "image", temp / "link.z64");
    recomp::FileBytes read = recomp::read_file_bytes(temp / "link.z64", 4096);
    EXPECT_FALSE(read.not_regular_file);
    EXPECT_EQ(read.bytes, (std::vector<uint8_t>{1, 2, 3}));
}

// A procfs file says its size is 0, so its length shows only while it is
// read: one byte over the limit is too large, and a file that fits is read
// whole.
TEST(RomFileRead, AFileOfUnknownSizeIsTooLargeOneBytePastTheLimit) {
    const fs::path path = "/proc/self/cmdline";
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    ASSERT_TRUE(S_ISREG(status.st_mode));
    ASSERT_EQ(status.st_size, 0);
    std::ifstream stream(path, std::ios::binary);
    const std::vector<uint8_t> contents{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    ASSERT_GT(contents.size(), 2u);
    struct Case {
        size_t limit;
        bool too_large;
    };
    for (const Case c : {Case{contents.size(), false}, Case{contents.size() + 1, false},
                         Case{contents.size() - 1, true}, Case{1, true}}) {
        SCOPED_TRACE(c.limit);
        const recomp::FileBytes read = recomp::read_file_bytes(path, c.limit);
        EXPECT_EQ(read.too_large, c.too_large);
        EXPECT_FALSE(read.not_regular_file);
        EXPECT_EQ(read.bytes, c.too_large ? std::vector<uint8_t>{} : contents);
    }
}

TEST(RomByteOrderTable, IsToldByTheFirstFourBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        RomByteOrder order;
    };
    const Case cases[] = {
        {{0x80, 0x37, 0x12, 0x40, 0xAA}, RomByteOrder::big_endian},
        {{0x40, 0x12, 0x37, 0x80}, RomByteOrder::word_swapped},
        {{0x37, 0x80, 0x40, 0x12}, RomByteOrder::byte_swapped},
        {{0x80, 0x37, 0x12}, RomByteOrder::invalid},
        {{0x12, 0x40, 0x80, 0x37}, RomByteOrder::invalid},
        {{}, RomByteOrder::invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recomp::classify_rom_byte_order(c.bytes), c.order) << ::testing::PrintToString(c.bytes);
    }
}

TEST(RomByteswap, XorsEachByteIndexWithinItsGroup) {
    std::vector<uint8_t> reversed{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    recomp::byteswap_image(reversed, 3);
    EXPECT_EQ(reversed, (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 4, 8, 9})) << "a partial group stays";
    std::vector<uint8_t> pairs{0, 1, 2, 3};
    recomp::byteswap_image(pairs, 1);
    EXPECT_EQ(pairs, (std::vector<uint8_t>{1, 0, 3, 2}));
}

class StoredRom : public RomImport {
protected:
    StoredRom() {
        EXPECT_EQ(recomp::import_rom_for_game(rom.write(temp / "in.v64", RomByteOrder::byte_swapped), test_game_id),
                  RomImportResult::success);
    }
    ~StoredRom() override { recomp::set_rom_contents({}); }

    void alter_stored_file() {
        std::vector<uint8_t> bytes = zbc::test::read_file(stored_path());
        bytes[0x1000] ^= 0xFF;
        zbc::test::write_file(stored_path(), bytes);
    }
};

TEST_F(StoredRom, RescanMarksAValidStoredImage) {
    EXPECT_FALSE(recomp::has_valid_stored_rom(test_game_id));
    recomp::rescan_stored_roms();
    EXPECT_TRUE(recomp::has_valid_stored_rom(test_game_id));
    EXPECT_TRUE(fs::exists(stored_path()));
}

TEST_F(StoredRom, LoadHandsTheNormalisedImageToTheRomImage) {
    ASSERT_TRUE(recomp::load_stored_rom(test_game_id));
    std::span<const uint8_t> image = recomp::get_rom();
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), rom.normalised());
}

// A copy that was read and is not the image is removed, and the user told
// so; one that could not be read says nothing about its image and is kept,
// named with the reason. Both at the start's rescan and at the boot's load.
TEST_F(StoredRom, ACopyReadAndWrongIsRemovedAndOneThatCouldNotBeReadIsKept) {
    const std::string path = stored_path().string();
    struct Case {
        const char* name;
        std::function<void()> make;
        bool kept;
        std::string line;
    };
    const Case cases[] = {
        {"altered", [this] { alter_stored_file(); }, false,
         "Removed the stored ROM image " + path +
             ": it is not the image this build supports (8192 bytes, cut short or damaged)\n"},
        {"cut short", [this] { fs::resize_file(stored_path(), 0x1000); }, false,
         "Removed the stored ROM image " + path +
             ": it is not the image this build supports (4096 bytes, cut short or damaged)\n"},
        {"empty", [this] { fs::resize_file(stored_path(), 0); }, false,
         "Removed the stored ROM image " + path +
             ": it is not the image this build supports (0 bytes, cut short or damaged)\n"},
        {"a folder",
         [this] {
             fs::remove(stored_path());
             fs::create_directory(stored_path());
         },
         true, "Could not read the stored ROM image " + path + ": it is not a regular file. It is kept as it is\n"},
        {"a pipe",
         [this] {
             fs::remove(stored_path());
             ASSERT_EQ(mkfifo(stored_path().c_str(), 0600), 0);
         },
         true, "Could not read the stored ROM image " + path + ": it is not a regular file. It is kept as it is\n"},
        // Sparse: measured, never read.
        {"larger than any cartridge", [this] { fs::resize_file(stored_path(), recomp::max_rom_size + 1); }, true,
         "Could not read the stored ROM image " + path + ": it is larger than " +
             std::to_string(recomp::max_rom_size) + " bytes. It is kept as it is\n"},
        {"missing", [this] { fs::remove(stored_path()); }, false, ""},
    };
    const std::vector<uint8_t> image = zbc::test::read_file(stored_path());
    for (const bool at_load : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (at_load ? " at load" : " at rescan"));
            fs::remove_all(stored_path());
            zbc::test::write_file(stored_path(), image);
            c.make();
            const fs::file_type before = fs::symlink_status(stored_path()).type();
            testing::internal::CaptureStderr();
            if (at_load) {
                EXPECT_FALSE(recomp::load_stored_rom(test_game_id));
                EXPECT_TRUE(recomp::get_rom().empty());
            } else {
                recomp::rescan_stored_roms();
                EXPECT_FALSE(recomp::has_valid_stored_rom(test_game_id));
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
            const fs::file_type after = fs::symlink_status(stored_path()).type();
            if (c.kept) {
                EXPECT_EQ(after, before) << "a copy that could not be read is kept as it is";
            } else {
                EXPECT_EQ(after, fs::file_type::not_found) << "a copy read and found wrong is removed";
            }
        }
    }
}

// A data folder whose path leads nowhere the system can look (a name longer
// than any folder may have) holds no copy to speak of: the line says the copy
// could not be looked for, and names nothing as kept.
TEST_F(RomImport, AStoredCopyThatCannotBeLookedForIsNotSaidToBeKept) {
    const fs::path folder = temp / std::string(300, 'd');
    recomp::set_config_path(folder);
    const std::string line = "Could not look for the stored ROM image " + folder.string() + "/" + test_game_id +
                             ".z64: File name too long\n";
    for (const bool at_load : {false, true}) {
        SCOPED_TRACE(at_load ? "at load" : "at rescan");
        testing::internal::CaptureStderr();
        if (at_load) {
            EXPECT_FALSE(recomp::load_stored_rom(test_game_id));
        } else {
            recomp::rescan_stored_roms();
            EXPECT_FALSE(recomp::has_valid_stored_rom(test_game_id));
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

// The data folder's name comes from the user's environment: the line quotes
// it so that a terminal shows its bytes and never acts on them.
TEST_F(RomImport, TheStoredCopysLineQuotesControlBytesOfItsPath) {
    const fs::path folder = temp / "data\x1b[2J\r";
    fs::create_directory(folder);
    recomp::set_config_path(folder);
    zbc::test::write_file(folder / (std::string(test_game_id) + ".z64"), std::string_view{"cut"});
    testing::internal::CaptureStderr();
    recomp::rescan_stored_roms();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Removed the stored ROM image " + temp.path().string() + "/data\\x1b[2J\\x0d/" + test_game_id +
                  ".z64: it is not the image this build supports (3 bytes, cut short or damaged)\n");
}

TEST_F(StoredRom, LoadOfAnUnregisteredGameFails) {
    EXPECT_FALSE(recomp::load_stored_rom("no.such.game"));
    EXPECT_TRUE(fs::exists(stored_path()));
}

TEST(GameRegistry, ASecondRecordWithTheSameIdIsDropped) {
    recomp::reset_games();
    recomp::GameRecord first = record_for(test_rom());
    recomp::GameRecord second = record_for(RomBuilder{0x2000, 2});
    second.display_name = "Impostor";
    recomp::register_game(first);
    recomp::register_game(second);

    std::optional<recomp::GameRecord> found = recomp::find_game(test_game_id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->display_name, "Test Game");
    EXPECT_EQ(found->expected_rom_hash, first.expected_rom_hash);
    EXPECT_EQ(recomp::registered_games().size(), 1u);
}

TEST(GameRegistryDeathTest, AnEmptyDisplayNameIsFatal) {
    recomp::GameRecord record = record_for(test_rom());
    record.display_name.clear();
    EXPECT_EXIT(recomp::register_game(record), ::testing::ExitedWithCode(1),
                "^Game display name was not set\\.\nExiting with exit status '1'\\. Function register_game, "
                "at file [^\n]*game\\.cpp:[0-9]+\n$");
}

} // namespace
