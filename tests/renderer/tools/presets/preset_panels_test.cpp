// The panels of the preset kinds and the light editor, driven by simulated
// clicks and drags on a headless ImGui session: each edit must land in the
// preset held in its library.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "preset_editor_session.h"
#include "presets/preset_library.h"

namespace {

using zbc::test::PresetEditorSession;

struct FreeNameRow {
    const char* base;
    std::vector<std::string> taken;
    const char* result;
    // lamp_000 and on, this many, taken besides.
    int takenRun = 0;
};

TEST(NextFreeName, CountsTheTrailingNumberUpOrAppendsOne) {
    const FreeNameRow rows[] = {
        {"point_00", {}, "point_01"},
        {"point_09", {}, "point_10"},
        {"point_99", {}, "point_100"},
        {"lamp7", {}, "lamp8"},
        {"99", {}, "100"},
        {"lamp", {}, "lamp_000"},
        {"lamp", {"lamp_000"}, "lamp_001"},
        {"point_01", {"point_01", "point_02", "point_03"}, "point_04"},
        {"a9", {"b0"}, "a10"},
        {"", {}, "_000"},
        // Three digits at least, more when the counter needs them.
        {"lamp", {}, "lamp_1000", 1000},
    };
    for (const FreeNameRow& row : rows) {
        SCOPED_TRACE(row.base);
        std::map<std::string, Prism::PresetLight> lights;
        for (const std::string& name : row.taken) {
            lights[name] = Prism::PresetLight();
        }
        for (int i = 0; i < row.takenRun; i++) {
            // Room for any int, which the compiler cannot rule out.
            char name[24];
            std::snprintf(name, sizeof(name), "lamp_%03d", i);
            lights[name] = Prism::PresetLight();
        }
        EXPECT_EQ(Prism::nextFreeName(row.base, lights), row.result);
    }
}

class DrawCallPanel : public PresetEditorSession {
protected:
    void SetUp() override {
        PresetEditorSession::SetUp();
        Prism::PresetDrawCall shared;
        shared.key.combineL = 5;
        library.presets["a"] = shared;
        library.presets["b"] = shared;
        library.presets["c"] = Prism::PresetDrawCall();
        materials["m1"] = Prism::PresetMaterial();
        materials["m2"] = Prism::PresetMaterial();
        editor.selectedPresetName = "a";
        draw = [this] { editor.inspectPreset(library, materials); };
        frames(2);
    }
    void fillMatchCache() {
        Prism::matchDrawCallPresets(library, Prism::DrawCallKey(), materials);
        ASSERT_FALSE(library.seenCalls.empty());
    }

    Prism::PresetDrawCallEditor editor;
    Prism::PresetDrawCallLibrary library;
    std::map<std::string, Prism::PresetMaterial> materials;
};

TEST_F(DrawCallPanel, ASectionsCheckboxSetsItsMaskBitAndShowsTheKeyFields) {
    EXPECT_FALSE(shown("##colorCombinerL"));
    fillMatchCache();
    click("Combine");
    EXPECT_EQ(library.presets["a"].mask.attribute, 1u << 7);
    EXPECT_TRUE(library.seenCalls.empty());
    ASSERT_TRUE(shown("##colorCombinerL"));
    fillMatchCache();
    drag("##colorCombinerL", 30.0f);
    EXPECT_GT(library.presets["a"].key.combineL, 5u);
    EXPECT_EQ(library.presets["b"].key.combineL, 5u);
    EXPECT_TRUE(library.seenCalls.empty());

    click("Geometry mode");
    ASSERT_TRUE(shown("##geometryMode"));
    drag("##geometryMode", 40.0f);
    EXPECT_GT(library.presets["a"].key.geometryMode, 0u);
    click("Texture hashes");
    EXPECT_EQ(library.presets["a"].mask.attribute, (1u << 7) | (1u << 8) | (1u << 11));
    ASSERT_NE(find("Hash", 1), nullptr);
    EXPECT_EQ(find("Hash", 2), nullptr) << "slots 2 to 7 have no field";
}

TEST_F(DrawCallPanel, TheMaterialComboSetsTheNameAndClearDoesNotCountAsAChange) {
    click("Material preset");
    fillMatchCache();
    click("m2");
    EXPECT_EQ(library.presets["a"].materialPresetName, "m2");
    EXPECT_TRUE(library.seenCalls.empty());
    click("Material preset");
    fillMatchCache();
    click("Clear");
    EXPECT_TRUE(library.presets["a"].materialPresetName.empty());
    EXPECT_FALSE(library.seenCalls.empty());
}

TEST_F(DrawCallPanel, ADuplicateCallIsListedAndChoosingItSelectsItAndScrollsTheList) {
    EXPECT_TRUE(shown("b"));
    EXPECT_FALSE(shown("c")) << "another key is no duplicate";
    click("b");
    EXPECT_EQ(editor.selectedPresetName, "b");
    EXPECT_TRUE(editor.scrollToSelected);
    EXPECT_TRUE(shown("a"));
}

TEST_F(DrawCallPanel, WithoutAValidSelectionNothingIsDrawn) {
    for (const char* name : {"", "gone"}) {
        editor.selectedPresetName = name;
        frame();
        EXPECT_TRUE(zbc::test::seenItems().empty()) << name;
    }
}

class MaterialPanel : public PresetEditorSession {
protected:
    void SetUp() override {
        PresetEditorSession::SetUp();
        materials["glass"] = Prism::PresetMaterial();
        lights["moon"] = Prism::PresetLights();
        lights["sun"] = Prism::PresetLights();
        editor.selectedPresetName = "glass";
        draw = [this] { anyChange |= editor.inspectMaterial(materials, lights); };
        frames(2);
        anyChange = false;
    }
    Prism::PresetMaterial& glass() { return materials["glass"]; }

    Prism::PresetMaterialEditor editor;
    std::map<std::string, Prism::PresetMaterial> materials;
    std::map<std::string, Prism::PresetLights> lights;
    bool anyChange = false;
};

TEST_F(MaterialPanel, AnAttributesBitShowsItsValueAndTheValueOutlivesTheBit) {
    EXPECT_FALSE(shown("##value"));
    click("Reflection factor");
    EXPECT_EQ(glass().description.enabledAttributes, 1u << 2);
    EXPECT_TRUE(anyChange);
    ASSERT_TRUE(shown("##value"));
    drag("##value", 40.0f);
    EXPECT_NEAR(glass().description.reflectionFactor, 0.4f, 0.02f);
    click("Reflection factor");
    EXPECT_EQ(glass().description.enabledAttributes, 0u);
    EXPECT_FALSE(shown("##value"));
    EXPECT_NEAR(glass().description.reflectionFactor, 0.4f, 0.02f);
    // The decal bias has bit 18, not 12.
    click("Depth decal bias");
    EXPECT_EQ(glass().description.enabledAttributes, 1u << 18);
    click("Self light");
    drag("##value", 50.0f, 1);
    EXPECT_NEAR(glass().description.selfLight.y, 0.5f, 0.02f);
    EXPECT_EQ(glass().description.selfLight.x, 0.0f);
}

TEST_F(MaterialPanel, TheLightPresetComboShowsTheLightRowsAndClearHidesThem) {
    EXPECT_FALSE(shown("##lightScale"));
    click("Light preset");
    click("sun");
    EXPECT_EQ(glass().lightPresetName, "sun");
    EXPECT_TRUE(anyChange);
    ASSERT_TRUE(shown("##lightScale"));
    drag("##lightScale", 10.0f);
    EXPECT_NEAR(glass().lightScale, 6.0f, 0.1f);
    drag("##lightEnvColorTint", 30.0f);
    EXPECT_NEAR(glass().lightEnvColorTint, 0.3f, 0.02f);
    click("Light preset");
    anyChange = false;
    click("Clear");
    EXPECT_TRUE(glass().lightPresetName.empty());
    EXPECT_TRUE(anyChange);
    EXPECT_FALSE(shown("##lightScale"));
    click("Interpolation");
    EXPECT_FALSE(glass().interpolationEnabled);
}

TEST_F(MaterialPanel, WithoutAValidSelectionNothingIsDrawnAndNothingChanges) {
    for (const char* name : {"", "gone"}) {
        editor.selectedPresetName = name;
        anyChange = false;
        frame();
        EXPECT_TRUE(zbc::test::seenItems().empty()) << name;
        EXPECT_FALSE(anyChange);
    }
}

class ScenePanel : public PresetEditorSession {
protected:
    void SetUp() override {
        PresetEditorSession::SetUp();
        // The list takes all the height it is given: the host gives it the
        // top half, as a window of its own would.
        draw = [this] {
            ImGui::BeginChild("host list", ImVec2(0.0f, 300.0f));
            editor.inspectList(scenes);
            ImGui::EndChild();
            editor.inspectScene(scenes);
        };
        frames(2);
    }
    Prism::PresetSceneEditor editor;
    std::map<std::string, Prism::PresetScene> scenes;
};

TEST_F(ScenePanel, ANewPresetHasTheConstructedValuesAndItsFieldsEditIt) {
    click("New preset");
    std::strcpy(editor.newPresetName, "dusk");
    frame();
    click("OK");
    ASSERT_EQ(scenes.count("dusk"), 1u);
    EXPECT_TRUE(scenes["dusk"] == Prism::PresetScene());
    EXPECT_FALSE(shown("Exposure")) << "nothing is selected after creating";
    click("row");
    ASSERT_EQ(editor.selectedPresetName, "dusk");
    EXPECT_TRUE(shown("Ambient Intensity"));
    EXPECT_FALSE(shown("Ambient Base Color"));
    drag("Exposure", 50.0f);
    EXPECT_NEAR(scenes["dusk"].tonemapExposure, 0.85f, 0.02f);
    click("Estimate Ambient");
    EXPECT_FALSE(scenes["dusk"].estimateAmbientLight);
    EXPECT_FALSE(shown("Ambient Intensity"));
    ASSERT_TRUE(shown("Ambient No GI Color"));
    drag("Ambient No GI Color", 20.0f);
    EXPECT_NEAR(scenes["dusk"].ambientNoGIColor.y, 0.23f, 0.02f);
    // Eye adaption may go below zero.
    drag("Eye Adaption Minimum", -100.0f);
    EXPECT_NEAR(scenes["dusk"].minLuminance, -0.7f, 0.02f);
}

class LightEditor : public PresetEditorSession {
protected:
    void SetUp() override {
        PresetEditorSession::SetUp();
        Gizmo::FrameData& view = Gizmo::context().frame;
        view = Gizmo::FrameData();
        view.viewOrigin = {10.0f, 20.0f, 30.0f};
        view.viewDirection = {0.0f, 0.0f, -1.0f};
        view.viewportHeight = 700.0f;
        view.cursorRay = {{1000.0f, 1000.0f, 1000.0f}, {0.0f, 1.0f, 0.0f}};
        presets["room"] = Prism::PresetLights();
        draw = [this] {
            ImGui::BeginChild("host list", ImVec2(0.0f, 300.0f));
            editor.inspect(presets);
            ImGui::EndChild();
            editor.inspectLight(presets);
        };
        frames(2);
    }
    std::map<std::string, Prism::PresetLight>& lights() { return presets["room"].lights; }
    static bool spotArrowDrawn() {
        for (const Gizmo::Primitive& primitive : Gizmo::context().primitives) {
            if (primitive.kind == Gizmo::PrimitiveKind::Line && primitive.vertices[0].size == 5.0f) {
                return true;
            }
        }
        return false;
    }

    Prism::PresetLightsEditor editor;
    std::map<std::string, Prism::PresetLights> presets;
};

TEST_F(LightEditor, NewDuplicateAndDeleteEditThePresetsLights) {
    EXPECT_FALSE(shown("New##light")) << "a closed header shows no buttons";
    click("header");
    ASSERT_TRUE(shown("New##light"));
    click("Duplicate##light");
    EXPECT_TRUE(lights().empty()) << "nothing is selected to duplicate";
    click("New##light");
    ASSERT_EQ(lights().count("point_01"), 1u);
    const Prism::PresetLight& made = lights()["point_01"];
    EXPECT_TRUE(made.enabled);
    EXPECT_EQ(made.description.position, (Prism::Vec3{10.0f, 20.0f, 180.0f}));
    EXPECT_EQ(made.description.direction, (Prism::Vec3{0.0f, -1.0f, 0.0f}));
    EXPECT_EQ(made.description.attenuationRadius, 500.0f);
    EXPECT_EQ(made.description.pointRadius, 15.0f);
    EXPECT_EQ(made.description.spotMaxCosine, 1.0f);
    EXPECT_EQ(made.description.specularColor, (Prism::Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(made.description.shadowOffset, 5.0f);
    EXPECT_EQ(made.description.groupBits, 1u);
    EXPECT_EQ(editor.selectedPresetName, "room");
    EXPECT_EQ(editor.selectedLightName, "point_01");

    drag("Attenuation radius", 25.0f);
    EXPECT_NEAR(lights()["point_01"].description.attenuationRadius, 525.0f, 0.5f);
    click("Duplicate##light");
    ASSERT_EQ(lights().count("point_02"), 1u);
    EXPECT_NEAR(lights()["point_02"].description.attenuationRadius, 525.0f, 0.5f);
    EXPECT_EQ(editor.selectedLightName, "point_02");
    drag("Position", 20.0f);
    EXPECT_NEAR(lights()["point_02"].description.position.y, 40.0f, 0.5f);
    EXPECT_EQ(lights()["point_01"].description.position.y, 20.0f);

    click("Delete##light");
    EXPECT_EQ(lights().count("point_02"), 0u);
    EXPECT_EQ(lights().count("point_01"), 1u);
    EXPECT_TRUE(editor.selectedPresetName.empty());
    EXPECT_TRUE(editor.selectedLightName.empty());
    EXPECT_FALSE(shown("Position"));
}

TEST_F(LightEditor, LoweringTheMaximumCosinePullsTheFalloffAlongAndDrawsTheSpotArrow) {
    click("header");
    click("New##light");
    EXPECT_FALSE(spotArrowDrawn());
    drag("Spot maximum cosine", -100.0f);
    const Prism::LightDescription& light = lights()["point_01"].description;
    EXPECT_NEAR(light.spotMaxCosine, 0.5f, 0.01f);
    EXPECT_EQ(light.spotFalloffCosine, light.spotMaxCosine);
    EXPECT_TRUE(spotArrowDrawn());
}

TEST_F(LightEditor, PickingALightByItsMarkerSelectsItAndSkipsTheGizmoOnce) {
    Prism::PresetLight light;
    light.description.position = {10.0f, 20.0f, 180.0f};
    light.description.direction = {0.0f, -1.0f, 0.0f};
    light.description.diffuseColor = {1.0f, 0.0f, 0.0f};
    light.description.spotMaxCosine = 0.5f;
    light.description.spotFalloffCosine = 0.5f;
    lights()["lamp"] = light;
    click("header");
    EXPECT_TRUE(editor.selectedLightName.empty());
    Gizmo::context().frame.cursorRay = {{10.0f, 20.0f, 30.0f}, {0.0f, 0.0f, 1.0f}};
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(880.0f, 690.0f);
    frame();
    io.MouseDown[0] = true;
    frame();
    EXPECT_EQ(editor.selectedPresetName, "room");
    EXPECT_EQ(editor.selectedLightName, "lamp");
    EXPECT_FALSE(editor.skipGizmo) << "the editor drawn after the list took it";
    EXPECT_FALSE(spotArrowDrawn());
    io.MouseDown[0] = false;
    frame();
    EXPECT_TRUE(spotArrowDrawn());
}

} // namespace
