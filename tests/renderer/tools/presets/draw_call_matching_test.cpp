// Matching draw calls against draw-call presets: the comparisons each mask
// bit chooses, the order of the materials found, and the cache by key hash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/render_values.h"
#include "presets/preset_draw_call.h"
#include "presets/preset_library.h"

namespace draw_call_matching {

using Prism::DrawAttribute;
using Prism::DrawCallKey;

constexpr uint64_t bit(DrawAttribute a) {
    return uint64_t(1) << uint32_t(a);
}
constexpr uint64_t HashA = 0xA1A1A1A1A1A1A1A1ull;
constexpr uint64_t HashB = 0xB2B2B2B2B2B2B2B2ull;

DrawCallKey keyWithHashes(std::initializer_list<uint64_t> hashes) {
    DrawCallKey key;
    int i = 0;
    for (uint64_t h : hashes) {
        key.tmemHashes[i++] = h;
    }
    return key;
}

struct MatchCase {
    const char* name;
    DrawCallKey preset;
    Prism::DrawCallMask mask;
    DrawCallKey call;
    bool matches;
};

DrawCallKey combineKey(uint32_t l, uint32_t h) {
    DrawCallKey k;
    k.combineL = l;
    k.combineH = h;
    return k;
}
DrawCallKey modeKey(uint32_t l, uint32_t h, uint32_t g) {
    DrawCallKey k;
    k.otherModeL = l;
    k.otherModeH = h;
    k.geometryMode = g;
    return k;
}

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class MatchCases : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchCases, FollowTheMask) {
    const MatchCase& c = GetParam();
    Prism::PresetDrawCall preset;
    preset.key = c.preset;
    preset.mask = c.mask;
    preset.enabled = false;
    EXPECT_EQ(preset.matches(c.call), c.matches);
}

const uint64_t Texture = bit(DrawAttribute::Texture);
const uint64_t Combine = bit(DrawAttribute::Combine);
const uint64_t OtherMode = bit(DrawAttribute::OtherMode);
const uint64_t Geometry = bit(DrawAttribute::GeometryMode);
const uint64_t OtherBits = ~(Texture | Combine | OtherMode | Geometry);

INSTANTIATE_TEST_SUITE_P(
    Keys, MatchCases,
    ::testing::Values(
        MatchCase{"NoAttributeMatchesEverything", keyWithHashes({HashA}), {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
                  modeKey(1, 2, 3), true},
        MatchCase{"OtherAttributeBitsAreIgnored", combineKey(1, 1), {0, 0, 0, OtherBits}, combineKey(2, 2), true},
        MatchCase{"TextureCallHashMissingFromPreset", keyWithHashes({HashA}), {0, 0, 0, Texture},
                  keyWithHashes({HashA, HashB}), false},
        MatchCase{"TextureSearchStopsAtThePresetsZeroSlot", keyWithHashes({HashA, 0, HashB}), {0, 0, 0, Texture},
                  keyWithHashes({HashA, HashB}), false},
        MatchCase{"TexturePresetHashMissingFromCall", keyWithHashes({HashA, HashB}), {0, 0, 0, Texture},
                  keyWithHashes({HashA}), false},
        MatchCase{"TextureSameSetInAnotherOrder", keyWithHashes({HashB, HashA}), {0, 0, 0, Texture},
                  keyWithHashes({HashA, HashB}), true},
        MatchCase{"TextureBothEmpty", keyWithHashes({}), {0, 0, 0, Texture}, keyWithHashes({}), true},
        MatchCase{"CombineSharingTheLowWord", combineKey(1, 1), {0, 0, 0, Combine}, combineKey(1, 2), true},
        MatchCase{"CombineSharingTheHighWord", combineKey(1, 1), {0, 0, 0, Combine}, combineKey(2, 1), true},
        MatchCase{"CombineSharingNeither", combineKey(1, 1), {0, 0, 0, Combine}, combineKey(2, 2), false},
        MatchCase{"OtherModeWithZeroMaskWords", modeKey(1, 2, 0), {0, 0, 0, OtherMode}, modeKey(5, 6, 0), true},
        MatchCase{"OtherModeLowBitUnderMask", modeKey(1, 0, 0), {1, 0, 0, OtherMode}, modeKey(0, 0, 0), false},
        MatchCase{"OtherModeHighBitUnderMask", modeKey(0, 4, 0), {0, 4, 0, OtherMode}, modeKey(0, 0, 0), false},
        MatchCase{"OtherModeBitOutsideMask", modeKey(1, 4, 0), {2, 8, 0, OtherMode}, modeKey(0, 0, 0), true},
        MatchCase{"GeometryBitUnderMask", modeKey(0, 0, 0x10), {0, 0, 0x10, Geometry}, modeKey(0, 0, 0), false},
        MatchCase{"GeometryBitOutsideMask", modeKey(0, 0, 0x10), {0, 0, 0x20, Geometry}, modeKey(0, 0, 0), true},
        MatchCase{"GeometryMaskIgnoredWithoutItsBit", modeKey(0, 0, 0x10), {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
                  modeKey(0, 0, 0), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrawCallKeys, TheRetiredHashesMatchOnlyThatValue) {
    Prism::PresetDrawCall preset;
    ASSERT_TRUE(preset.readJson(nlohmann::json::parse(R"({"key": {"textureHashes": [5]}, "mask": {"attribute": 256}})")));
    EXPECT_FALSE(preset.matches(keyWithHashes({5})));
    EXPECT_TRUE(preset.matches(keyWithHashes({UINT64_MAX})));
}

TEST(DrawCallKeys, HashCoversEveryByteOfTheKey) {
    DrawCallKey a;
    DrawCallKey b = a;
    EXPECT_EQ(a.hash(), b.hash());
    b.geometryMode = 1;
    EXPECT_NE(a.hash(), b.hash());
    b = a;
    b.tmemHashes[7] = 1;
    EXPECT_NE(a.hash(), b.hash());
}

class MatchingLibrary : public ::testing::Test {
protected:
    Prism::PresetDrawCall& addPreset(const std::string& name, const std::string& material) {
        Prism::PresetDrawCall& preset = library.presets[name];
        preset.materialPresetName = material;
        return preset;
    }
    Prism::PresetMaterial& addMaterial(const std::string& name, float roughness) {
        Prism::PresetMaterial& material = materials[name];
        material.description.roughnessFactor = roughness;
        return material;
    }
    std::vector<float> roughnessOf(const DrawCallKey& key) {
        std::vector<float> values;
        for (uint32_t index : Prism::matchDrawCallPresets(library, key, materials)) {
            values.push_back(library.matchedMaterials.at(index).description.roughnessFactor);
        }
        return values;
    }

    Prism::PresetDrawCallLibrary library;
    std::map<std::string, Prism::PresetMaterial> materials;
};

TEST_F(MatchingLibrary, AnEmptyLibraryMarksEveryKeySeen) {
    EXPECT_TRUE(roughnessOf(combineKey(1, 2)).empty());
    EXPECT_TRUE(roughnessOf(combineKey(3, 4)).empty());
    EXPECT_EQ(library.seenCalls.size(), 2u);
    EXPECT_TRUE(library.seenCalls.at(combineKey(1, 2).hash()));
}

TEST_F(MatchingLibrary, TheMaterialOfTheLaterNameComesFirst) {
    addMaterial("m1", 0.25f);
    addMaterial("m2", 0.5f);
    addPreset("a", "m1");
    addPreset("b", "m2");
    addPreset("c", "m1").enabled = false;
    EXPECT_EQ(roughnessOf(DrawCallKey()), (std::vector<float>{0.5f, 0.25f}));
    // One copy per material however many calls use it.
    EXPECT_EQ(roughnessOf(combineKey(9, 9)), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(library.matchedMaterials.size(), 2u);
}

TEST_F(MatchingLibrary, AResultStaysUntilTheMatchesAreCleared) {
    addPreset("a", "later");
    EXPECT_TRUE(roughnessOf(DrawCallKey()).empty());
    addMaterial("later", 0.75f);
    EXPECT_TRUE(roughnessOf(DrawCallKey()).empty());
    // Copies are taken at first use: a later edit does not reach them.
    library.clearMatches();
    EXPECT_EQ(roughnessOf(DrawCallKey()), (std::vector<float>{0.75f}));
    materials["later"].description.roughnessFactor = 0.125f;
    EXPECT_EQ(roughnessOf(DrawCallKey()), (std::vector<float>{0.75f}));
    library.clearMatches();
    EXPECT_TRUE(library.seenCalls.empty());
    EXPECT_TRUE(library.matchedMaterials.empty());
    EXPECT_TRUE(library.materialIndices.empty());
    EXPECT_TRUE(library.callMaterialIndices.empty());
    EXPECT_EQ(library.presets.size(), 1u);
}

TEST_F(MatchingLibrary, OnlyMatchingPresetsContribute) {
    addMaterial("m", 0.5f);
    Prism::PresetDrawCall& preset = addPreset("p", "m");
    preset.key = combineKey(1, 1);
    preset.mask.attribute = Combine;
    EXPECT_EQ(roughnessOf(combineKey(1, 7)), (std::vector<float>{0.5f}));
    EXPECT_TRUE(roughnessOf(combineKey(2, 2)).empty());
}

TEST(DrawCallEditor, ANewPresetFromADrawCallComparesEverythingAndResetsTheTemplateKey) {
    Prism::PresetDrawCallEditor editor;
    Prism::PresetDrawCallLibrary library;
    DrawCallKey key = keyWithHashes({HashA});
    key.combineL = 3;
    editor.editedPreset.materialPresetName = "kept";
    editor.setDrawCall(key);
    EXPECT_TRUE(editor.newPresetRequested);
    EXPECT_EQ(editor.editedPreset.materialPresetName, "kept");

    editor.startNewPreset();
    std::strcpy(editor.newPresetName, "from call");
    library.seenCalls[1] = true;
    const bool changed = editor.confirmName(library.presets, editor.editedPreset);
    editor.finishListStep(library, changed, false);
    ASSERT_TRUE(changed);
    const Prism::PresetDrawCall& stored = library.presets.at("from call");
    EXPECT_EQ(stored.key, key);
    EXPECT_EQ(stored.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(stored.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(stored.mask.geometryMode, 0xFFFFFFFFu);
    EXPECT_EQ(stored.mask.attribute, UINT64_MAX);
    EXPECT_EQ(editor.editedPreset.key, DrawCallKey());
    EXPECT_EQ(editor.editedPreset.mask.attribute, UINT64_MAX);
    EXPECT_TRUE(library.seenCalls.empty());
    EXPECT_TRUE(editor.selectedPresetName.empty());
}

TEST(DrawCallEditor, AListChangeAloneClearsTheMatchesButKeepsTheTemplate) {
    Prism::PresetDrawCallEditor editor;
    Prism::PresetDrawCallLibrary library;
    editor.editedPreset.key.combineL = 4;
    library.seenCalls[1] = true;
    editor.finishListStep(library, false, false);
    EXPECT_EQ(library.seenCalls.size(), 1u);
    editor.finishListStep(library, false, true);
    EXPECT_TRUE(library.seenCalls.empty());
    EXPECT_EQ(editor.editedPreset.key.combineL, 4u);
}

} // namespace draw_call_matching
