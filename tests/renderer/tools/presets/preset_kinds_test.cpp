// Each preset kind's JSON form: the keys it writes, what a missing key reads
// as, which members a kind requires, and its library loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets/preset_draw_call.h"
#include "presets/preset_json.h"
#include "presets/preset_lights.h"
#include "presets/preset_material.h"
#include "presets/preset_scene.h"

namespace preset_kinds {

using nlohmann::json;

std::vector<std::string> keysOf(const json& j) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(PresetKinds, AnEmptyObjectReadsOnlyForKindsThatRequireNothing) {
    Prism::PresetDrawCall drawCall;
    Prism::PresetScene scene;
    Prism::PresetLights lights;
    Prism::PresetMaterial material;
    EXPECT_TRUE(drawCall.readJson(json::object()));
    EXPECT_TRUE(scene.readJson(json::object()));
    EXPECT_FALSE(lights.readJson(json::object()));
    EXPECT_FALSE(material.readJson(json::object()));
    EXPECT_FALSE(drawCall.enabled);
    EXPECT_FALSE(scene.enabled);
    EXPECT_FALSE(lights.enabled);
    EXPECT_FALSE(material.enabled);
}

TEST(PresetKinds, ADrawCallPresetWritesItsKeysInOrder) {
    Prism::PresetDrawCall preset;
    json j;
    ASSERT_TRUE(preset.writeJson(j));
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"enabled", "key", "mask", "materialPresetName"}));
    EXPECT_EQ(keysOf(j["key"]), (std::vector<std::string>{"combineH", "combineL", "geometryMode", "otherModeH",
                                                          "otherModeL", "tmemHashes"}));
    EXPECT_EQ(j["key"]["tmemHashes"].size(), 8u);
    EXPECT_EQ(keysOf(j["mask"]), (std::vector<std::string>{"attribute", "geometryMode", "otherModeH", "otherModeL"}));
    EXPECT_EQ(j.dump().find("enabled"), 2u);
}

TEST(PresetKinds, ADrawCallPresetRoundTrips) {
    Prism::PresetDrawCall preset;
    preset.enabled = false;
    for (int i = 0; i < 8; i++) {
        preset.key.tmemHashes[i] = 0xF000000000000000ull + uint64_t(i) * 3;
    }
    preset.key.combineL = 11;
    preset.key.combineH = 12;
    preset.key.otherModeL = 13;
    preset.key.otherModeH = 14;
    preset.key.geometryMode = 15;
    preset.mask = {21, 22, 23, UINT64_MAX - 1};
    preset.materialPresetName = "shiny";
    json j;
    preset.writeJson(j);
    Prism::PresetDrawCall read;
    ASSERT_TRUE(read.readJson(json::parse(j.dump())));
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.key, preset.key);
    EXPECT_EQ(read.mask.otherModeL, 21u);
    EXPECT_EQ(read.mask.otherModeH, 22u);
    EXPECT_EQ(read.mask.geometryMode, 23u);
    EXPECT_EQ(read.mask.attribute, UINT64_MAX - 1);
    EXPECT_EQ(read.materialPresetName, "shiny");
}

TEST(PresetKinds, DrawCallKeyForms) {
    struct Case {
        const char* name;
        const char* text;
        Prism::DrawCallKey key;
        Prism::DrawCallMask mask;
    };
    Prism::DrawCallKey allOnes;
    for (uint64_t& h : allOnes.tmemHashes) {
        h = UINT64_MAX;
    }
    Prism::DrawCallKey filterKey;
    filterKey.combineL = 1;
    filterKey.combineH = 2;
    filterKey.geometryMode = 9;
    Prism::DrawCallKey firstEight;
    Prism::DrawCallKey firstThree;
    for (int i = 0; i < 8; i++) {
        firstEight.tmemHashes[i] = uint64_t(i + 1);
    }
    for (int i = 0; i < 3; i++) {
        firstThree.tmemHashes[i] = uint64_t(i + 1);
    }
    Prism::DrawCallKey combined;
    combined.combineL = 5;
    combined.combineH = 6;
    const Case cases[] = {
        {"EarlierFilterForm",
         R"({"filter": {"combine": 8589934593, "enabledAttributes": 128, "geometryMode": 9}, "key": {"combineL": 7}})",
         filterKey, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 128}},
        {"FilterWithoutAttributes", R"({"filter": {}})", {}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}},
        {"EarlierTextureHashesAreAllOnes", R"({"key": {"textureHashes": [1, 2], "tmemHashes": [3]}})", allOnes, {}},
        {"TenHashesKeepTheFirstEight", R"({"key": {"tmemHashes": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}})", firstEight, {}},
        {"ThreeHashesLeaveTheRestZero", R"({"key": {"tmemHashes": [1, 2, 3]}})", firstThree, {}},
        {"CombineWordsWhenNoSingleCombine", R"({"key": {"combineL": 5, "combineH": 6}})", combined, {}},
        {"MissingKeyAndMaskAreZero", R"({"materialPresetName": "m"})", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::PresetDrawCall preset;
        preset.mask.attribute = 77;
        ASSERT_TRUE(preset.readJson(json::parse(c.text)));
        EXPECT_EQ(preset.key, c.key);
        EXPECT_EQ(preset.mask.otherModeL, c.mask.otherModeL);
        EXPECT_EQ(preset.mask.otherModeH, c.mask.otherModeH);
        EXPECT_EQ(preset.mask.geometryMode, c.mask.geometryMode);
        EXPECT_EQ(preset.mask.attribute, c.mask.attribute);
    }
}

TEST(PresetKinds, ALightDescriptionWithNoMembersReadsItsDefaults) {
    Prism::LightDescription d;
    Prism::from_json(json::object(), d);
    EXPECT_EQ(d.position, (Prism::Vec3{0, 0, 0}));
    EXPECT_EQ(d.direction, (Prism::Vec3{0, -10, 0}));
    EXPECT_EQ(d.diffuseColor, (Prism::Vec3{1, 1, 1}));
    EXPECT_EQ(d.attenuationRadius, 500.0f);
    EXPECT_EQ(d.pointRadius, 5.0f);
    EXPECT_EQ(d.spotFalloffCosine, 1.0f);
    EXPECT_EQ(d.spotMaxCosine, 1.0f);
    EXPECT_EQ(d.specularColor, (Prism::Vec3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(d.shadowOffset, 5.0f);
    EXPECT_EQ(d.attenuationExponent, 1.0f);
    EXPECT_EQ(d.flickerIntensity, 0.0f);
    EXPECT_EQ(d.groupBits, 1u);
    EXPECT_THROW(Prism::from_json(json::array(), d), json::type_error);
}

TEST(PresetKinds, ALightDescriptionRoundTripsWithWideFloatsAndUnsignedBits) {
    Prism::LightDescription d;
    d.position = {1, 2, 3};
    d.direction = {4, 5, 6};
    d.diffuseColor = {0.01f, 8, 9};
    d.attenuationRadius = 10;
    d.pointRadius = 11;
    d.spotFalloffCosine = 0.25f;
    d.spotMaxCosine = 0.5f;
    d.specularColor = {12, 13, 14};
    d.shadowOffset = 15;
    d.attenuationExponent = 16;
    d.flickerIntensity = 17;
    d.groupBits = 4294967295u;
    const json j = d;
    EXPECT_EQ(keysOf(j).size(), 12u);
    EXPECT_EQ(j["groupBits"].dump(), "4294967295");
    EXPECT_EQ(j["diffuseColor"][0].dump(), "0.009999999776482582");
    Prism::LightDescription read;
    Prism::from_json(json::parse(j.dump()), read);
    EXPECT_EQ(read.position, d.position);
    EXPECT_EQ(read.direction, d.direction);
    EXPECT_EQ(read.diffuseColor, d.diffuseColor);
    EXPECT_EQ(read.spotFalloffCosine, 0.25f);
    EXPECT_EQ(read.spotMaxCosine, 0.5f);
    EXPECT_EQ(read.specularColor, d.specularColor);
    EXPECT_EQ(read.flickerIntensity, 17.0f);
    EXPECT_EQ(read.groupBits, 4294967295u);
}

TEST(PresetKinds, ALightPresetWithoutLightsStillWritesItsLights) {
    Prism::PresetLights preset;
    preset.enabled = false;
    json j = {{"name", "empty"}};
    ASSERT_TRUE(preset.writeJson(j));
    ASSERT_TRUE(j.contains("lights"));
    EXPECT_EQ(j["lights"], json::array());
    Prism::PresetLights read;
    ASSERT_TRUE(read.readJson(json::parse(j.dump())));
    EXPECT_FALSE(read.enabled);
    EXPECT_TRUE(read.lights.empty());
    // The target may already hold a "lights" member of another kind.
    json wrong = {{"lights", 3}};
    EXPECT_THROW(preset.writeJson(wrong), json::type_error);
}

TEST(PresetKinds, LightEntries) {
    const json j = json::parse(R"({"enabled": true, "lights": [
        {"name": "", "description": {}, "enabled": true},
        {"name": "b", "description": {"pointRadius": 1}, "enabled": true},
        {"name": "a", "description": {}, "enabled": false},
        {"name": "b", "description": {"pointRadius": 2}, "enabled": false}]})");
    Prism::PresetLights preset;
    preset.lights["kept"].enabled = true;
    ASSERT_TRUE(preset.readJson(j));
    ASSERT_EQ(preset.lights.size(), 3u);
    EXPECT_EQ(preset.lights["b"].description.pointRadius, 2.0f);
    EXPECT_FALSE(preset.lights["b"].enabled);
    EXPECT_TRUE(preset.lights["kept"].enabled);
    json written;
    preset.writeJson(written);
    ASSERT_EQ(written["lights"].size(), 3u);
    EXPECT_EQ(written["lights"][0]["name"], "a");
    EXPECT_EQ(written["lights"][2]["name"], "kept");

    struct Bad {
        const char* name;
        const char* text;
    };
    const Bad bad[] = {
        {"EntryNotAnObject", R"({"lights": [3]})"},
        {"NameNotAString", R"({"lights": [{"name": 1, "description": {}, "enabled": true}]})"},
        {"NoDescription", R"({"lights": [{"name": "x", "enabled": true}]})"},
        {"NoEnabled", R"({"lights": [{"name": "x", "description": {}}]})"},
        {"EnabledNotABoolean", R"({"lights": [{"name": "x", "description": {}, "enabled": 1}]})"},
        {"DescriptionNotAnObject", R"({"lights": [{"name": "x", "description": [], "enabled": true}]})"},
        {"ShortColour", R"({"lights": [{"name": "x", "description": {"position": [1, 2]}, "enabled": true}]})"},
        {"StringNumber", R"({"lights": [{"name": "x", "description": {"pointRadius": "1"}, "enabled": true}]})"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        Prism::PresetLights p;
        EXPECT_ANY_THROW(p.readJson(json::parse(c.text)));
    }
}

TEST(PresetKinds, LightLibrariesReplaceWholePresetsAndKeepOthers) {
    std::map<std::string, Prism::PresetLights> presets;
    presets["other"].lights["o"].enabled = true;
    presets["same"].lights["old"].enabled = true;
    Prism::loadLightLibrary(presets, json::parse(R"({"presets": [
        {"name": "same", "enabled": true, "lights": [{"name": "first", "description": {}, "enabled": true}]},
        {"name": "same", "enabled": false, "lights": [{"name": "second", "description": {}, "enabled": true}]},
        {"name": "", "enabled": true, "lights": []},
        {"name": "nolights", "enabled": true}]})"));
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets["other"].lights.size(), 1u);
    EXPECT_FALSE(presets["same"].enabled);
    ASSERT_EQ(presets["same"].lights.size(), 1u);
    EXPECT_EQ(presets["same"].lights.begin()->first, "second");
}

TEST(PresetKinds, AMaterialPresetNeedsItsDescription) {
    Prism::PresetMaterial preset;
    preset.lightScale = 7;
    EXPECT_FALSE(preset.readJson(json::parse(R"({"enabled": true, "lightScale": 2})")));
    EXPECT_EQ(preset.lightScale, 7.0f);
    EXPECT_TRUE(preset.enabled);

    Prism::PresetMaterial read;
    ASSERT_TRUE(read.readJson(json::parse(R"({"description": {}})")));
    EXPECT_FALSE(read.enabled);
    const Prism::MaterialDescription& d = read.description;
    EXPECT_EQ(d.specularColor, (Prism::Vec3{1, 1, 1}));
    EXPECT_EQ(d.specularExponent, 1.0f);
    EXPECT_EQ(d.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(d.uvDetailScale, 0.0f);
    EXPECT_EQ(d.selfLight, (Prism::Vec3{}));
    EXPECT_EQ(d.diffuseColorMix, (Prism::Vec4{}));
    EXPECT_EQ(d.enabledAttributes, 0u);
    EXPECT_EQ(read.lightPresetName, "");
    EXPECT_EQ(read.lightPrimColorTint, 0.0f);
    EXPECT_EQ(read.lightScale, 1.0f);
    EXPECT_TRUE(read.interpolationEnabled);
}

TEST(PresetKinds, MaterialMaskWords) {
    struct Case {
        const char* name;
        const char* value;
        bool ok;
        uint32_t bits;
    };
    const Case cases[] = {
        {"FloatTruncates", "3.9", true, 3},
        {"Integer", "262144", true, 262144},
        {"BooleanIsAnError", "true", false, 0},
        {"StringIsAnError", "\"1\"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json description = json::parse(std::string(R"({"enabledAttributes": )") + c.value +
                                              R"(, "lightGroupMaskBits": )" + c.value + "}");
        Prism::MaterialDescription d;
        if (c.ok) {
            Prism::from_json(description, d);
            EXPECT_EQ(d.enabledAttributes, c.bits);
            EXPECT_EQ(d.lightGroupMaskBits, c.bits);
        } else {
            EXPECT_THROW(Prism::from_json(description, d), json::type_error);
        }
    }
}

TEST(PresetKinds, ADefaultMaterialPresetWritesEveryKeyAndReadsBackTheSame) {
    const Prism::PresetMaterial preset;
    json j;
    ASSERT_TRUE(preset.writeJson(j));
    EXPECT_EQ(keysOf(j["description"]).size(), 19u);
    EXPECT_EQ(j["description"]["enabledAttributes"], 0);
    EXPECT_EQ(j["description"]["diffuseColorMix"].size(), 4u);
    Prism::PresetMaterial read;
    read.description.specularExponent = 9;
    ASSERT_TRUE(read.readJson(json::parse(j.dump())));
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.description.specularColor, (Prism::Vec3{}));
    EXPECT_EQ(read.description.specularExponent, 0.0f);
    EXPECT_EQ(read.description.solidAlphaMultiplier, 0.0f);
    EXPECT_EQ(read.lightScale, 1.0f);
    EXPECT_TRUE(read.interpolationEnabled);
}

TEST(PresetKinds, MaterialLibrariesSkipUnnamedAndDescriptionlessElements) {
    std::map<std::string, Prism::PresetMaterial> presets;
    Prism::loadMaterialLibrary(presets, json::parse(R"({"presets": [
        {"name": "a", "description": {"roughnessFactor": 0.5}},
        {"name": "a", "description": {"roughnessFactor": 0.75}},
        {"name": "b", "lightScale": 3},
        {"name": "", "description": {}}]})"));
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets["a"].description.roughnessFactor, 0.75f);
}

TEST(PresetKinds, ADefaultScenePresetHoldsTheRenderersValues) {
    const Prism::PresetScene s;
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.estimateAmbientLight);
    EXPECT_EQ(s.ambientLightIntensity, 0.03f);
    EXPECT_EQ(s.ambientBaseColor, (Prism::Vec3{0.03f, 0.03f, 0.03f}));
    EXPECT_EQ(s.ambientNoGIColor, (Prism::Vec3{0.03f, 0.03f, 0.03f}));
    EXPECT_EQ(s.eyeLightDiffuseColor, (Prism::Vec3{0.008f, 0.008f, 0.008f}));
    EXPECT_EQ(s.eyeLightSpecularColor, (Prism::Vec3{0.004f, 0.004f, 0.004f}));
    EXPECT_EQ(s.giDiffuseStrength, 1.5f);
    EXPECT_EQ(s.giBackgroundStrength, 0.5f);
    EXPECT_EQ(s.tonemapExposure, 0.35f);
    EXPECT_EQ(s.tonemapWhite, 1.05f);
    EXPECT_EQ(s.tonemapBlack, 0.0f);
    EXPECT_EQ(s.minLuminance, 0.3f);
    EXPECT_EQ(s.luminanceRange, 0.0f);
    EXPECT_EQ(s.lumaUpdateTime, 1.1f);
}

TEST(PresetKinds, AScenePresetReadFromNothingIsMostlyZero) {
    Prism::PresetScene s;
    ASSERT_TRUE(s.readJson(json::object()));
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.estimateAmbientLight);
    EXPECT_EQ(s.ambientLightIntensity, 0.03f);
    EXPECT_EQ(s.ambientBaseColor, (Prism::Vec3{}));
    EXPECT_EQ(s.eyeLightSpecularColor, (Prism::Vec3{}));
    EXPECT_EQ(s.giDiffuseStrength, 0.0f);
    EXPECT_EQ(s.tonemapWhite, 0.0f);
    EXPECT_EQ(s.lumaUpdateTime, 0.0f);
}

TEST(PresetKinds, AScenePresetRoundTripsWithFifteenKeys) {
    const Prism::PresetScene preset;
    json j;
    ASSERT_TRUE(preset.writeJson(j));
    EXPECT_EQ(keysOf(j).size(), 15u);
    EXPECT_EQ(j["ambientBaseColor"].size(), 3u);
    Prism::PresetScene read;
    read.tonemapWhite = 9;
    ASSERT_TRUE(read.readJson(json::parse(j.dump())));
    EXPECT_TRUE(read == preset);

    Prism::PresetScene colour;
    ASSERT_TRUE(colour.readJson(json::parse(R"({"ambientBaseColor": [1, 2, 3, 4]})")));
    EXPECT_EQ(colour.ambientBaseColor, (Prism::Vec3{1, 2, 3}));
    EXPECT_ANY_THROW(colour.readJson(json::parse(R"({"ambientBaseColor": [1, 2]})")));
    EXPECT_ANY_THROW(colour.readJson(json::parse(R"({"estimateAmbientLight": 1})")));
}

TEST(PresetKinds, SceneLibrariesKeepTheLastOfANameAndSkipTheUnnamed) {
    std::map<std::string, Prism::PresetScene> presets;
    Prism::loadSceneLibrary(presets, json::parse(R"({"presets": {"x": {"name": "s", "tonemapWhite": 2},
        "y": {"name": "s", "tonemapWhite": 3}, "z": {"name": ""}}})"));
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets["s"].tonemapWhite, 3.0f);
    EXPECT_EQ(presets["s"].tonemapExposure, 0.0f);
}

} // namespace preset_kinds
