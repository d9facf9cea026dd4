// The library editor's list, buttons and name popup, driven by simulated
// clicks on a headless ImGui session (the draw-call editor, which also
// tracks changes), and the file dialogs scripted for Load and Save.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "filedialog/file_dialog.h"
#include "preset_editor_session.h"
#include "presets/preset_library.h"

namespace {

using zbc::test::PresetEditorSession;

class ListEditor : public PresetEditorSession {
protected:
    void SetUp() override {
        PresetEditorSession::SetUp();
        draw = [this] { editor.inspectList(library); };
    }

    Prism::PresetDrawCall presetWithCombine(uint32_t combineL) {
        Prism::PresetDrawCall preset;
        preset.key.combineL = combineL;
        return preset;
    }
    // Something for the change tracking to drop.
    void fillMatchCache() {
        Prism::matchDrawCallPresets(library, Prism::DrawCallKey(), materials);
        ASSERT_FALSE(library.seenCalls.empty());
    }
    void typeName(const char* name) {
        std::strcpy(editor.newPresetName, name);
        frame();
    }

    Prism::PresetDrawCallEditor editor;
    Prism::PresetDrawCallLibrary library;
    std::map<std::string, Prism::PresetMaterial> materials;
};

TEST_F(ListEditor, NewPresetCopiesTheTemplateUnderTheTypedNameAndZeroesItsKey) {
    editor.editedPreset.key.combineL = 0x11;
    editor.editedPreset.mask.otherModeL = 0x22;
    editor.selectedPresetName = "stale";
    frames(2);
    click("New preset");
    EXPECT_TRUE(editor.selectedPresetName.empty());
    ASSERT_TRUE(shown("OK"));
    typeName("water");
    fillMatchCache();
    click("OK");
    EXPECT_FALSE(shown("OK")) << "the popup closes";
    ASSERT_EQ(library.presets.count("water"), 1u);
    EXPECT_EQ(library.presets["water"].key.combineL, 0x11u);
    EXPECT_EQ(library.presets["water"].mask.otherModeL, 0x22u);
    EXPECT_TRUE(editor.selectedPresetName.empty());
    // The next new preset starts from a zero key with the same mask.
    EXPECT_EQ(editor.editedPreset.key, Prism::DrawCallKey());
    EXPECT_EQ(editor.editedPreset.mask.otherModeL, 0x22u);
    EXPECT_TRUE(library.seenCalls.empty());
}

TEST_F(ListEditor, OkIsDisabledForAnEmptyNameAndForAnotherPresetsName) {
    library.presets["lava"] = presetWithCombine(1);
    frames(2);
    click("New preset");
    struct Row {
        const char* name;
        const char* typed;
    };
    for (const Row& row : {Row{"Empty", ""}, Row{"Duplicate", "lava"}}) {
        SCOPED_TRACE(row.name);
        typeName(row.typed);
        click("OK");
        EXPECT_TRUE(shown("OK")) << "the popup stays open";
        EXPECT_EQ(library.presets.size(), 1u);
        EXPECT_EQ(library.presets["lava"].key.combineL, 1u);
    }
    click("Cancel");
    EXPECT_FALSE(shown("OK"));
    EXPECT_EQ(library.presets.size(), 1u);
}

TEST_F(ListEditor, RenameMovesThePresetAndKeepsItSelectedUnderItsNewName) {
    library.presets["a"] = presetWithCombine(1);
    library.presets["b"] = presetWithCombine(2);
    frames(2);
    click("Rename##preset", 1);
    EXPECT_EQ(editor.selectedPresetName, "b");
    EXPECT_STREQ(editor.newPresetName, "b");
    // The other preset's name is a duplicate, the own name is not.
    typeName("a");
    click("OK");
    EXPECT_TRUE(shown("OK"));
    typeName("c");
    click("OK");
    EXPECT_FALSE(shown("OK"));
    EXPECT_EQ(library.presets.count("b"), 0u);
    ASSERT_EQ(library.presets.count("c"), 1u);
    EXPECT_EQ(library.presets["c"].key.combineL, 2u);
    EXPECT_EQ(editor.selectedPresetName, "c");
}

TEST_F(ListEditor, RenamingToTheSameNameClosesThePopupAndChangesNothing) {
    library.presets["a"] = presetWithCombine(1);
    frames(2);
    click("Rename##preset");
    click("OK");
    EXPECT_FALSE(shown("OK"));
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets["a"].key.combineL, 1u);
    EXPECT_EQ(editor.selectedPresetName, "a");
}

TEST_F(ListEditor, DeleteAsksFirstAndClearsTheSelectionOfTheDeletedPreset) {
    library.presets["a"] = presetWithCombine(1);
    library.presets["b"] = presetWithCombine(2);
    frames(2);
    click("row", 1);
    EXPECT_EQ(editor.selectedPresetName, "b");
    click("Delete##preset", 1);
    click("Cancel##deletePopup");
    EXPECT_EQ(library.presets.size(), 2u);
    click("Delete##preset", 1);
    fillMatchCache();
    click("OK##deletePopup");
    EXPECT_EQ(library.presets.count("b"), 0u);
    EXPECT_EQ(library.presets.count("a"), 1u);
    EXPECT_TRUE(editor.selectedPresetName.empty());
    EXPECT_TRUE(library.seenCalls.empty());
}

TEST_F(ListEditor, TheEnableCheckboxEditsThePresetAndDropsTheMatches) {
    library.presets["a"] = presetWithCombine(1);
    frames(2);
    fillMatchCache();
    click("##enabled");
    EXPECT_FALSE(library.presets["a"].enabled);
    EXPECT_TRUE(library.seenCalls.empty());
    // A frame without a change keeps what matching found.
    fillMatchCache();
    frames(2);
    EXPECT_FALSE(library.seenCalls.empty());
}

TEST_F(ListEditor, SetDrawCallAsksForTheNewPresetsNameAtTheNextListStep) {
    frames(2);
    Prism::DrawCallKey key;
    key.otherModeH = 0x33;
    editor.selectedPresetName = "old";
    editor.setDrawCall(key);
    frames(2);
    EXPECT_FALSE(editor.newPresetRequested);
    EXPECT_TRUE(editor.selectedPresetName.empty());
    ASSERT_TRUE(shown("OK"));
    typeName("from call");
    click("OK");
    ASSERT_EQ(library.presets.count("from call"), 1u);
    EXPECT_EQ(library.presets["from call"].key.otherModeH, 0x33u);
    EXPECT_EQ(library.presets["from call"].mask.attribute, UINT64_MAX);
}

// Scripted dialogs: each gives the next path of its list.
class ScriptedDialogs final : public filedialog::Backend {
public:
    bool init(std::string&) override { return true; }
    void quit() override {}
    filedialog::Result pickFolder(std::string&, std::string&) override { return filedialog::Result::Cancel; }
    filedialog::Result openFile(const std::vector<filedialog::Filter>&, std::string& path, std::string&) override {
        return give(path);
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>&, std::string& path, std::string&) override {
        return give(path);
    }
    filedialog::Result give(std::string& path) {
        if (next.empty()) {
            return filedialog::Result::Cancel;
        }
        path = next;
        return filedialog::Result::Okay;
    }
    std::string next;
};

TEST_F(ListEditor, SaveAndLoadGoThroughTheDialogsAndACancelKeepsTheLibrary) {
    ScriptedDialogs dialogs;
    filedialog::setBackend(&dialogs);
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "list_editor_presets.json";
    library.presets["b"] = presetWithCombine(2);
    library.presets["a"] = presetWithCombine(1);
    frames(2);
    dialogs.next = file.string();
    click("Save library");
    EXPECT_EQ(editor.libraryPath, file);
    library.presets.clear();
    library.presets["other"] = presetWithCombine(3);
    dialogs.next.clear();
    click("Load library");
    EXPECT_EQ(library.presets.size(), 1u) << "a cancelled dialog reads nothing";
    EXPECT_TRUE(editor.libraryPath.empty());
    dialogs.next = file.string();
    click("Load library");
    ASSERT_EQ(library.presets.size(), 2u);
    EXPECT_EQ(library.presets["a"].key.combineL, 1u);
    EXPECT_EQ(library.presets["b"].key.combineL, 2u);
    filedialog::setBackend(nullptr);
    std::filesystem::remove(file);
}

} // namespace
