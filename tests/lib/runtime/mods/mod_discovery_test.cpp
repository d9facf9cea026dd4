// The scan of the mods folder: which entries become mods, what is printed for
// each, and which failures are reported with which parameter.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mod_package.h"
#include "recomp/mod_context.h"
#include "recomp/mod_discovery.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace {

namespace fs = std::filesystem;
using recomp::mods::ModContext;
using recomp::mods::ModOpenErrorRecord;
using zbc::test::mod_manifest_text;
using zbc::test::write_mod_archive;
using zbc::test::write_mod_folder;

struct ExpectedEntry {
    ExpectedEntry(std::string line_, uint32_t error_ = 0, std::string error_param_ = "")
        : line(std::move(line_)), error(error_), error_param(std::move(error_param_)) {}

    std::string line;
    // 0: opened or skipped without an error.
    uint32_t error;
    std::string error_param;
};

class ModDiscovery : public testing::Test {
protected:
    ModDiscovery() {
        fs::create_directories(mods_folder_);
        context_.register_game("zbc");
        context_.register_game("zbc.extra");
    }

    // Scans and checks the printed lines and the errors, both in the order
    // the file system lists the entries.
    std::vector<ModOpenErrorRecord> scan_expecting(const std::map<std::string, ExpectedEntry>& expected) {
        std::string lines;
        std::vector<ModOpenErrorRecord> errors;
        for (const fs::directory_entry& entry : fs::directory_iterator{mods_folder_}) {
            const ExpectedEntry& e = expected.at(entry.path().filename().string());
            lines += e.line + "\n";
            if (e.error != 0) {
                errors.push_back({entry.path(), e.error, e.error_param});
            }
        }
        testing::internal::CaptureStdout();
        std::vector<ModOpenErrorRecord> found = context_.discover_mod_files(mods_folder_);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
        EXPECT_EQ(found.size(), errors.size());
        for (size_t i = 0; i < std::min(found.size(), errors.size()); ++i) {
            EXPECT_EQ(found[i].mod_path, errors[i].mod_path) << i;
            EXPECT_EQ(found[i].error, errors[i].error) << i;
            EXPECT_EQ(found[i].error_param, errors[i].error_param) << i;
        }
        return found;
    }

    zbc::test::TempDir folder_;
    fs::path mods_folder_ = folder_ / "mods";
    ModContext context_;
};

TEST_F(ModDiscovery, EachKindOfEntryIsOpenedSkippedOrReported) {
    zbc::test::write_file(mods_folder_ / "notes.txt", "not a mod");
    zbc::test::write_file(mods_folder_ / "README", "no extension");
    zbc::test::write_file(mods_folder_ / ".hidden", "only a leading dot");
    write_mod_archive(mods_folder_ / "LOUD.RMOD", {{"mod.json", mod_manifest_text("loud")}});
    write_mod_archive(mods_folder_ / "good.rmod", {{"mod.json", mod_manifest_text("good")}});
    write_mod_folder(mods_folder_ / "folder.mod", {{"mod.json", mod_manifest_text("in_folder")}});
    write_mod_folder(mods_folder_ / "bare", {{"readme.txt", "no manifest"}});
    zbc::test::write_file(mods_folder_ / "broken.rmod", "this is not a zip archive");
    write_mod_archive(mods_folder_ / "stranger.rmod", {{"mod.json", mod_manifest_text("stranger", "other.game")}});
    write_mod_archive(mods_folder_ / "bad_manifest.rmod", {{"mod.json", "{\"id\": 5}"}});
    // A valid manifest, padded past its size limit: too large, not missing.
    const std::string huge_manifest = mod_manifest_text("huge") + std::string(1024 * 1024, ' ');
    const std::string huge_param = "mod.json is too large: " + std::to_string(huge_manifest.size()) +
                                   " bytes, over the limit of 1048576 bytes for this file";
    write_mod_archive(mods_folder_ / "huge.rmod", {{"mod.json", huge_manifest}});
    write_mod_folder(mods_folder_ / "huge_folder", {{"mod.json", huge_manifest}});
    {
        zbc::test::ZipWriter writer;
        writer.add("mod.json", mod_manifest_text("damaged")).crc32 ^= 1;
        zbc::test::write_file(mods_folder_ / "damaged.rmod", writer.bytes());
    }

    std::map<std::string, ExpectedEntry> expected{
        {"notes.txt", {"Skipping non-mod notes.txt"}},
        {"README", {"Skipping non-mod README"}},
        {".hidden", {"Skipping non-mod .hidden"}},
        {"LOUD.RMOD", {"Skipping non-mod LOUD.RMOD"}},
        {"good.rmod", {"Opening mod good"}},
        {"folder.mod", {"Opening mod folder"}},
        {"bare", {"Opening mod bare", 5, ""}},
        {"broken.rmod", {"Opening mod broken", 4, ""}},
        {"stranger.rmod", {"Opening mod stranger", 17, "other.game"}},
        {"bad_manifest.rmod", {"Opening mod bad_manifest", 15, "game_id"}},
        {"huge.rmod", {"Opening mod huge", 3, huge_param}},
        {"huge_folder", {"Opening mod huge_folder", 3, huge_param}},
        {"damaged.rmod", {"Opening mod damaged", 3, "mod.json could not be read: its data do not match their checksum"}},
    };
    scan_expecting(expected);

    ASSERT_EQ(context_.opened_mods.size(), 2u);
    EXPECT_TRUE(context_.opened_mods_by_id.contains("good"));
    ASSERT_TRUE(context_.opened_mods_by_id.contains("in_folder"));
    EXPECT_EQ(context_.get_mod_path_by_id("in_folder"), mods_folder_ / "folder.mod");
    EXPECT_EQ(context_.get_mod_id_from_filename("folder.mod"), "in_folder");
    // Rejected for its game, yet its id stays taken; a broken manifest takes none.
    EXPECT_TRUE(context_.mod_ids.contains("stranger"));
    EXPECT_EQ(context_.mod_ids.size(), 3u);
    EXPECT_EQ(context_.opened_mods_order.size(), 2u);
}

TEST_F(ModDiscovery, TheFirstListedOfTwoModsWithOneIdIsOpened) {
    write_mod_archive(mods_folder_ / "one.rmod", {{"mod.json", mod_manifest_text("twin", "zbc", "1.0.0")}});
    write_mod_archive(mods_folder_ / "two.rmod", {{"mod.json", mod_manifest_text("twin", "zbc", "2.0.0")}});
    std::vector<std::string> listed;
    for (const fs::directory_entry& entry : fs::directory_iterator{mods_folder_}) {
        listed.push_back(entry.path().stem().string());
    }
    ASSERT_EQ(listed.size(), 2u);
    std::map<std::string, ExpectedEntry> expected{
        {listed[0] + ".rmod", {"Opening mod " + listed[0]}},
        {listed[1] + ".rmod", {"Opening mod " + listed[1], 16, "twin"}},
    };
    scan_expecting(expected);
    ASSERT_EQ(context_.opened_mods.size(), 1u);
    EXPECT_EQ(context_.opened_mods[0].manifest.mod_root_path.stem(), listed[0]);
}

TEST_F(ModDiscovery, AModRejectedForItsGameStillTakesItsId) {
    write_mod_folder(mods_folder_ / "a", {{"mod.json", mod_manifest_text("shared", "other.game")}});
    scan_expecting({{"a", {"Opening mod a", 17, "other.game"}}});
    std::string error_param;
    write_mod_archive(folder_ / "later.rmod", {{"mod.json", mod_manifest_text("shared")}});
    EXPECT_EQ(recomp::mods::open_mod_from_path(context_, folder_ / "later.rmod", error_param, {}, true),
              recomp::mods::ModOpenError::DuplicateMod);
    EXPECT_EQ(error_param, "shared");
}

TEST_F(ModDiscovery, ContentTypesInRegistrationOrderAndTheDdsThumbnailFirst) {
    write_mod_archive(mods_folder_ / "both.rmod", {{"patch.bps", "P"},
                                                   {"thumb.png", "png bytes"},
                                                   {"mod_syms.bin", "S"},
                                                   {"thumb.dds", "dds bytes"},
                                                   {"mod.json", mod_manifest_text("both")}});
    write_mod_folder(mods_folder_ / "png_only", {{"thumb.png", "only png"}, {"mod.json", mod_manifest_text("png")}});
    write_mod_archive(mods_folder_ / "plain.rmod", {{"mod.json", mod_manifest_text("plain")}});
    context_.discover_mod_files(mods_folder_);
    ASSERT_EQ(context_.opened_mods.size(), 3u);

    const auto& both = context_.opened_mods[context_.opened_mods_by_id.at("both")];
    EXPECT_EQ(both.content_types, (std::vector<size_t>{0, 1}));
    EXPECT_FALSE(both.runtime_toggleable);
    EXPECT_EQ(std::string(both.thumbnail.begin(), both.thumbnail.end()), "dds bytes");
    const auto& png = context_.opened_mods[context_.opened_mods_by_id.at("png")];
    EXPECT_EQ(std::string(png.thumbnail.begin(), png.thumbnail.end()), "only png");
    const auto& plain = context_.opened_mods[context_.opened_mods_by_id.at("plain")];
    EXPECT_TRUE(plain.content_types.empty());
    EXPECT_TRUE(plain.thumbnail.empty());
    EXPECT_TRUE(plain.runtime_toggleable);
    EXPECT_EQ(plain.config.id, "plain");
}

TEST_F(ModDiscovery, AMissingFolderListsNothingAndARescanForgetsTheLastOne) {
    EXPECT_TRUE(context_.discover_mod_files(folder_ / "absent").empty());
    write_mod_archive(mods_folder_ / "good.rmod", {{"mod.json", mod_manifest_text("good")}});
    context_.discover_mod_files(mods_folder_);
    context_.enabled_mods = {"good"};
    fs::remove(mods_folder_ / "good.rmod");
    EXPECT_TRUE(context_.discover_mod_files(mods_folder_).empty());
    EXPECT_TRUE(context_.opened_mods.empty());
    EXPECT_TRUE(context_.enabled_mods.empty());
    EXPECT_TRUE(context_.mod_ids.empty());
}

TEST_F(ModDiscovery, ModsHeldInMemoryOpenAfterTheFolderUnlessTheirIdIsTaken) {
    zbc::test::ZipWriter memory_mod;
    memory_mod.add("mod.json", mod_manifest_text("from_memory"));
    const std::vector<uint8_t> memory_bytes = memory_mod.bytes();
    zbc::test::ZipWriter shadowed;
    shadowed.add("mod.json", mod_manifest_text("on_disk"));
    const std::vector<uint8_t> shadowed_bytes = shadowed.bytes();
    const std::vector<uint8_t> not_zip{'n', 'o'};
    context_.register_embedded_mod("from_memory", memory_bytes);
    context_.register_embedded_mod("on_disk", shadowed_bytes);
    context_.register_embedded_mod("broken", not_zip);
    write_mod_archive(mods_folder_ / "disk.rmod", {{"mod.json", mod_manifest_text("on_disk")}});

    testing::internal::CaptureStdout();
    std::vector<ModOpenErrorRecord> errors = context_.discover_mod_files(mods_folder_);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].mod_path, "broken");
    EXPECT_EQ(errors[0].error, 4u);
    ASSERT_EQ(context_.opened_mods.size(), 2u);
    EXPECT_EQ(context_.opened_mods[0].manifest.mod_root_path, mods_folder_ / "disk.rmod");
    EXPECT_EQ(context_.opened_mods[1].manifest.mod_id, "from_memory");
    EXPECT_EQ(context_.opened_mods[1].manifest.mod_root_path, "");
}

TEST_F(ModDiscovery, OpeningAPathThatIsNotAFileOrFolder) {
    std::string error_param = "stale";
    EXPECT_EQ(recomp::mods::open_mod_from_path(context_, folder_ / "absent.rmod", error_param, {}, true),
              recomp::mods::ModOpenError::DoesNotExist);
    EXPECT_EQ(error_param, "");
    EXPECT_EQ(recomp::mods::open_mod_from_path(context_, "/dev/null", error_param, {}, true),
              recomp::mods::ModOpenError::NotFileOrFolder);
}

} // namespace

namespace {

TEST_F(ModDiscovery, DetailsCarryTheManifestOfTheOpenedMod) {
    write_mod_archive(mods_folder_ / "full.rmod",
                      {{"mod.json", mod_manifest_text("full", "zbc", "2.3.4-rc",
                                                      ", \"description\": \"Long text\", \"short_description\": "
                                                      "\"Short\", \"enabled_by_default\": false, \"custom_gamemode\": "
                                                      "true, \"dependencies\": [\"base:1.2.0\"], "
                                                      "\"optional_dependencies\": [\"extra\"]")},
                       {"patch.bps", "P"}});
    testing::internal::CaptureStdout();
    context_.discover_mod_files(mods_folder_);
    testing::internal::GetCapturedStdout();
    std::optional<recomp::mods::ModDetails> details = context_.get_mod_details("full");
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->mod_id, "full");
    EXPECT_EQ(details->display_name, "full Mod");
    EXPECT_EQ(details->description, "Long text");
    EXPECT_EQ(details->short_description, "Short");
    EXPECT_EQ(details->version, (recomp::Version{2, 3, 4, "-rc"}));
    EXPECT_EQ(details->authors, std::vector<std::string>{"Tester"});
    ASSERT_EQ(details->dependencies.size(), 2u);
    EXPECT_EQ(details->dependencies[0].mod_id, "base");
    EXPECT_EQ(details->dependencies[0].version, (recomp::Version{1, 2, 0, ""}));
    EXPECT_FALSE(details->dependencies[0].optional);
    EXPECT_EQ(details->dependencies[1].mod_id, "extra");
    EXPECT_TRUE(details->dependencies[1].optional);
    EXPECT_FALSE(details->runtime_toggleable);
    EXPECT_FALSE(details->enabled_by_default);
    EXPECT_TRUE(details->custom_gamemode);
}

} // namespace
