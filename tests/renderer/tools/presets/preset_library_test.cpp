// Preset library files and the library editors' operations: the text a save
// writes, what a load keeps, refuses and reports, and the name popup.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "presets/preset_json.h"
#include "presets/preset_library.h"
#include "file_size_limit.h"
#include "recomp/crash_safe_file.h"
#include "taken_names.h"
#include "temp_dir.h"

namespace preset_library {

using nlohmann::json;
using zbc::test::TakenBy;
namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    const std::vector<uint8_t> bytes = zbc::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(PresetLibraryFiles, AnEmptyLibrarySavesAsNullAndLoadsBackEmpty) {
    zbc::test::TempDir dir;
    std::map<std::string, Prism::PresetScene> scenes;
    Prism::PresetSceneEditor editor;
    EXPECT_TRUE(editor.saveLibraryTo(scenes, dir / "empty.json"));
    EXPECT_EQ(fileText(dir / "empty.json"), "null\n");

    scenes["stale"];
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editor.loadLibraryFrom(scenes, dir / "empty.json"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(scenes.empty());
}

TEST(PresetLibraryFiles, PresetsAreWrittenInNameOrderWithSortedKeysAndIndentedByFour) {
    std::map<std::string, Prism::PresetLights> lights;
    lights["zeta"].enabled = false;
    lights["alpha"];
    const std::string text = Prism::libraryFileText(Prism::presetsInNameOrder(lights));
    EXPECT_EQ(text, "{\n"
                    "    \"presets\": [\n"
                    "        {\n"
                    "            \"enabled\": true,\n"
                    "            \"lights\": [],\n"
                    "            \"name\": \"alpha\"\n"
                    "        },\n"
                    "        {\n"
                    "            \"enabled\": false,\n"
                    "            \"lights\": [],\n"
                    "            \"name\": \"zeta\"\n"
                    "        }\n"
                    "    ]\n"
                    "}\n");
}

TEST(PresetLibraryFiles, EveryKindRoundTripsThroughAFile) {
    zbc::test::TempDir dir;
    std::map<std::string, Prism::PresetDrawCall> drawCalls;
    drawCalls["d"].key.combineH = 0xABCD;
    drawCalls["d"].mask.attribute = 0x80;
    std::map<std::string, Prism::PresetLights> lights;
    lights["empty"].enabled = false;
    lights["one"].lights["l"].description.groupBits = 0xFFFFFFFF;
    lights["one"].lights["l"].enabled = true;
    std::map<std::string, Prism::PresetMaterial> materials;
    materials["m"].description.enabledAttributes = 1u << 18;
    materials["m"].lightPresetName = "one";
    std::map<std::string, Prism::PresetScene> scenes;
    scenes["s"].tonemapWhite = 2.5f;

    Prism::PresetDrawCallEditor drawCallEditor;
    Prism::PresetLightsEditor lightsEditor;
    Prism::PresetMaterialEditor materialEditor;
    Prism::PresetSceneEditor sceneEditor;
    drawCallEditor.saveLibraryTo(drawCalls, dir / "d.json");
    lightsEditor.saveLibraryTo(lights, dir / "l.json");
    materialEditor.saveLibraryTo(materials, dir / "m.json");
    sceneEditor.saveLibraryTo(scenes, dir / "s.json");
    EXPECT_EQ(sceneEditor.libraryPath, dir / "s.json");

    auto reload = [&](auto& editor, auto library, const char* file) {
        library.clear();
        library["gone"];
        editor.loadLibraryFrom(library, dir / file);
        return library;
    };
    const auto d = reload(drawCallEditor, drawCalls, "d.json");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.at("d").key.combineH, 0xABCDu);
    EXPECT_EQ(d.at("d").mask.attribute, 0x80u);
    const auto l = reload(lightsEditor, lights, "l.json");
    // The light preset without lights survives the trip.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_FALSE(l.at("empty").enabled);
    EXPECT_TRUE(l.at("empty").lights.empty());
    EXPECT_EQ(l.at("one").lights.at("l").description.groupBits, 0xFFFFFFFFu);
    const auto m = reload(materialEditor, materials, "m.json");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m.at("m").description.enabledAttributes, 1u << 18);
    EXPECT_EQ(m.at("m").lightPresetName, "one");
    const auto s = reload(sceneEditor, scenes, "s.json");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.at("s").tonemapWhite, 2.5f);
}

struct LoadCase {
    const char* name;
    const char* text;
    // The presets the load keeps (none when it is refused).
    size_t kept;
    bool refused;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadCases, KeepWhatTheFileHoldsOrNothing) {
    const LoadCase& c = GetParam();
    zbc::test::TempDir dir;
    const fs::path path = dir / "library.json";
    zbc::test::write_file(path, std::string_view(c.text));
    std::map<std::string, Prism::PresetDrawCall> library;
    library["before"];
    Prism::PresetDrawCallEditor editor;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editor.loadLibraryFrom(library, path));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(library.size(), c.kept);
    EXPECT_EQ(library.count("before"), 0u);
    if (c.refused) {
        // One line naming the file.
        EXPECT_EQ(err.rfind("Unable to read the library at " + path.string() + ": ", 0), 0u) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1);
        // The parser's text quotes the file's bytes: escaped, none reaches a
        // terminal as it is.
        EXPECT_EQ(std::count_if(err.begin(), err.end(), [](char ch) { return ch != '\n' && (ch < 0x20 || ch > 0x7E); }),
                  0)
            << err;
    } else {
        EXPECT_EQ(err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadCases,
    ::testing::Values(
        LoadCase{"TwoOfOneNameKeepTheSecond",
                 R"({"presets": [{"name": "a", "materialPresetName": "x"}, {"name": "a", "materialPresetName": "y"}]})",
                 1, false},
        LoadCase{"AnEmptyNameIsSkipped", R"({"presets": [{"name": ""}, {"name": "b"}]})", 1, false},
        LoadCase{"TrailingTextIsIgnored", R"({"presets": [{"name": "b"}]} trailing)", 1, false},
        LoadCase{"NullPresetsHoldNothing", R"({"presets": null})", 0, false},
        LoadCase{"NullRootIsAnEmptyLibrary", "null", 0, false},
        LoadCase{"NotJson", "{\"presets\": [", 0, true},
        LoadCase{"EmptyFile", "", 0, true},
        LoadCase{"AByteOutsideAscii", "{\"presets\": \x9b}", 0, true},
        LoadCase{"RootNotAnObject", "[1, 2]", 0, true},
        LoadCase{"NoPresets", R"({"other": []})", 0, true},
        LoadCase{"ElementNotAnObject", R"({"presets": [3]})", 0, true},
        LoadCase{"NameMissing", R"({"presets": [{"enabled": true}]})", 0, true},
        LoadCase{"NameNotAString", R"({"presets": [{"name": 4}]})", 0, true},
        // The first preset was read before the error: nothing stays.
        LoadCase{"ALaterBadValueDropsEarlierPresets",
                 R"({"presets": [{"name": "a"}, {"name": "b", "key": {"combineL": "x"}}]})", 0, true},
        LoadCase{"BooleanHash", R"({"presets": [{"name": "a", "key": {"tmemHashes": [true]}}]})", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A number too large for a float loads as the largest float of its sign, and
// the library it is saved in loads again with the same value.
TEST(PresetLibraryFiles, FloatsBeyondAFloatsRangeSurviveASaveAndALoad) {
    const std::string text = R"({"presets": [{"name": "s", "enabled": true, "tonemapWhite": 1e39,
        "ambientBaseColor": [-1e39, 2.0, 1e300]}]})";
    std::map<std::string, Prism::PresetScene> first;
    Prism::parseLibraryFile(text, [&](const json& root) { Prism::loadSceneLibrary(first, root); });
    ASSERT_EQ(first.count("s"), 1u);
    const std::string saved = Prism::libraryFileText(Prism::presetsInNameOrder(first));
    EXPECT_EQ(saved.find("null"), std::string::npos) << saved;

    std::map<std::string, Prism::PresetScene> second;
    ASSERT_NO_THROW(Prism::parseLibraryFile(saved, [&](const json& root) { Prism::loadSceneLibrary(second, root); }));
    ASSERT_EQ(second.count("s"), 1u);
    constexpr float largest = std::numeric_limits<float>::max();
    for (const auto* library : {&first, &second}) {
        const Prism::PresetScene& scene = library->at("s");
        EXPECT_EQ(scene.tonemapWhite, largest);
        EXPECT_EQ(scene.ambientBaseColor.x, -largest);
        EXPECT_EQ(scene.ambientBaseColor.y, 2.0f);
        EXPECT_EQ(scene.ambientBaseColor.z, largest);
    }
}

TEST(PresetLibraryFiles, AnElementWithoutEnabledLoadsDisabled) {
    std::map<std::string, Prism::PresetDrawCall> library;
    Prism::parseLibraryFile(R"({"presets": [{"name": "a"}]})",
                            [&](const json& root) { Prism::loadDrawCallLibrary(library, root); });
    ASSERT_EQ(library.count("a"), 1u);
    EXPECT_FALSE(library["a"].enabled);
}

TEST(PresetLibraryFiles, DialogsAndFilesThatFail) {
    zbc::test::TempDir dir;
    std::map<std::string, Prism::PresetMaterial> library;
    library["kept"];
    Prism::PresetMaterialEditor editor;
    // A cancelled dialog changes nothing.
    EXPECT_FALSE(editor.loadLibraryFrom(library, fs::path()));
    EXPECT_FALSE(editor.saveLibraryTo(library, fs::path()));
    EXPECT_EQ(library.size(), 1u);

    const fs::path missing = dir / "missing.json";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editor.loadLibraryFrom(library, missing));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file at " + missing.string() + ".\n");
    EXPECT_TRUE(library.empty());

    library["kept"];
    const fs::path unwritable = dir / "no folder" / "x.json";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editor.saveLibraryTo(library, unwritable));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to save file to " + unwritable.string() + ": No such file or directory.\n");
    EXPECT_EQ(library.size(), 1u);
}

// A scene library saved once, then changed: what a failed second save must
// leave on disk is the first.
struct SavedSceneLibrary {
    SavedSceneLibrary() {
        library["s"];
        editor.saveLibraryTo(library, path);
        previous = fileText(path);
        library["t"];
        library["u"];
    }

    zbc::test::TempDir dir;
    fs::path path = dir / "scenes.json";
    fs::path temporary = dir / "scenes.json.temp";
    std::map<std::string, Prism::PresetScene> library;
    Prism::PresetSceneEditor editor;
    std::string previous;
};

// A save cut short (here by a file size limit, as by a full disk or a crash)
// reports the error and leaves the previous library whole, with no temporary
// file behind.
TEST(PresetLibraryFiles, AWriteErrorIsReportedAndKeepsThePreviousLibrary) {
    SavedSceneLibrary saved;
    testing::internal::CaptureStderr();
    {
        zbc::test::FileSizeLimit limit(saved.previous.size() / 2);
        EXPECT_TRUE(saved.editor.saveLibraryTo(saved.library, saved.path));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to save file to " + saved.path.string() + ": File too large.\n");
    EXPECT_EQ(fileText(saved.path), saved.previous);
    EXPECT_FALSE(fs::exists(saved.temporary));
}

// Whatever another program put at the library's temporary name is refused at
// once with the reason and left as it is, with the file it names; the
// previous library stays.
TEST(PresetLibraryFiles, ATakenTemporaryNameIsToldWithItsReasonAndLeftAlone) {
    const std::string reason = std::error_code{recomp::OutputRefused::temporary_name_taken}.message();
    for (TakenBy kind : {TakenBy::link_outside, TakenBy::hard_link_outside, TakenBy::pipe_with_reader}) {
        SCOPED_TRACE(testing::PrintToString(kind));
        SavedSceneLibrary saved;
        zbc::test::TempDir elsewhere;
        const fs::path outside = elsewhere / "outside.txt";
        zbc::test::write_file(outside, zbc::test::outside_text);

        std::shared_ptr<void> in_force = zbc::test::take_name(kind, saved.temporary, outside);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(zbc::test::returns_within_hang_guard(
            [&] { saved.editor.saveLibraryTo(saved.library, saved.path); }, saved.temporary));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unable to save file to " + saved.path.string() + ": " + reason + ".\n");
        EXPECT_EQ(fileText(saved.path), saved.previous);
        EXPECT_TRUE(zbc::test::still_taken(kind, saved.temporary));
        EXPECT_TRUE(zbc::test::outside_untouched(outside, saved.path));
    }
}

// A folder at the library's own name cannot be replaced: the finished file
// goes, the folder stays, and the line says why.
TEST(PresetLibraryFiles, AFolderAtTheLibrarysNameIsToldAndStays) {
    zbc::test::TempDir dir;
    const fs::path path = dir / "scenes.json";
    fs::create_directory(path);
    std::map<std::string, Prism::PresetScene> library;
    library["s"];
    Prism::PresetSceneEditor editor;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(editor.saveLibraryTo(library, path));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error when saving file to " + path.string() + ": Is a directory.\n");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_FALSE(fs::exists(dir / "scenes.json.temp"));
}

TEST(PresetLibraryEditor, TheNamePopupCreatesRenamesAndRefuses) {
    std::map<std::string, Prism::PresetScene> library;
    Prism::PresetSceneEditor editor;
    Prism::PresetScene templatePreset;
    templatePreset.tonemapBlack = 0.5f;

    editor.startNewPreset();
    EXPECT_FALSE(editor.nameIsValid());
    EXPECT_FALSE(editor.confirmName(library, templatePreset));
    std::strcpy(editor.newPresetName, "first");
    EXPECT_TRUE(editor.nameIsValid());
    ASSERT_TRUE(editor.confirmName(library, templatePreset));
    EXPECT_EQ(library.at("first").tonemapBlack, 0.5f);
    EXPECT_TRUE(editor.selectedPresetName.empty());

    editor.startNewPreset();
    std::strcpy(editor.newPresetName, "second");
    ASSERT_TRUE(editor.confirmName(library, Prism::PresetScene()));

    // Renaming onto another preset's name is a duplicate; onto its own name,
    // nothing happens.
    editor.startRename("first");
    EXPECT_TRUE(editor.openNamePopup);
    EXPECT_STREQ(editor.newPresetName, "first");
    EXPECT_FALSE(editor.nameIsDuplicate(library));
    EXPECT_FALSE(editor.confirmName(library, templatePreset));
    std::strcpy(editor.newPresetName, "second");
    EXPECT_TRUE(editor.nameIsDuplicate(library));
    EXPECT_FALSE(editor.confirmName(library, templatePreset));
    std::strcpy(editor.newPresetName, "renamed");
    ASSERT_TRUE(editor.confirmName(library, Prism::PresetScene()));
    EXPECT_EQ(library.count("first"), 0u);
    EXPECT_EQ(library.at("renamed").tonemapBlack, 0.5f);
    EXPECT_EQ(editor.selectedPresetName, "renamed");

    // Deleting the selected preset clears the selection.
    editor.pendingDeleteName = "renamed";
    EXPECT_TRUE(editor.erasePending(library));
    EXPECT_TRUE(editor.selectedPresetName.empty());
    EXPECT_TRUE(editor.pendingDeleteName.empty());
    EXPECT_EQ(library.size(), 1u);
    EXPECT_FALSE(editor.erasePending(library));
}

TEST(PresetLibraryEditor, ARenameCopiesAtMost255BytesOfTheName) {
    Prism::PresetLightsEditor editor;
    editor.startRename(std::string(300, 'n'));
    EXPECT_EQ(std::strlen(editor.newPresetName), 255u);
    EXPECT_EQ(editor.selectedPresetName.size(), 300u);
}

} // namespace preset_library
