// Draw-call presets: a description of a draw call, the parts of it that must
// match, and the material preset the matching draw calls get. The frame state
// asks matchDrawCallPresets for every draw call of every frame; the answer for
// a description is worked out once and kept by the description's hash.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "presets/preset_base.h"
#include "presets/preset_material.h"

namespace Prism {

// Hashed and compared as one block of bytes, so every byte, the tail after
// geometryMode included, is always set.
struct DrawCallKey {
    static constexpr int TextureSlots = 8;

    uint64_t tmemHashes[TextureSlots] = {};
    uint32_t combineL = 0;
    uint32_t combineH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    uint32_t zero = 0;

    uint64_t hash() const;
    bool operator==(const DrawCallKey&) const = default;
};
static_assert(sizeof(DrawCallKey) == 88);

struct DrawCallMask {
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t geometryMode = 0;
    // DrawAttribute bits choosing the comparisons: Combine, Texture, OtherMode
    // and GeometryMode; the others mean nothing here.
    uint64_t attribute = 0;
};

class PresetDrawCall : public PresetBase {
public:
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;
    // Whether the draw call described by key satisfies this preset, whatever
    // its enabled flag.
    bool matches(const DrawCallKey& key) const;

    DrawCallKey key;
    DrawCallMask mask;
    std::string materialPresetName;
};

struct PresetDrawCallLibrary {
    // Empties the match results; the presets stay.
    void clearMatches();

    std::map<std::string, PresetDrawCall> presets;
    // Copies of the material presets matching has used, in order of first use.
    std::vector<PresetMaterial> matchedMaterials;
    std::unordered_map<std::string, uint32_t> materialIndices;
    // Per key hash, the indices into matchedMaterials in the order they apply:
    // each new one goes in front, so the material of the preset whose name
    // sorts last comes first.
    std::unordered_map<uint64_t, std::vector<uint32_t>> callMaterialIndices;
    std::unordered_map<uint64_t, bool> seenCalls;
};

// The indices into library.matchedMaterials of the materials that apply to
// the draw call described by key, the material of the preset whose name
// sorts last first. Valid until clearMatches.
const std::vector<uint32_t>& matchDrawCallPresets(PresetDrawCallLibrary& library, const DrawCallKey& key,
                     const std::map<std::string, PresetMaterial>& materialPresets);

// Adds the draw-call presets of a parsed library file to presets.
void loadDrawCallLibrary(std::map<std::string, PresetDrawCall>& presets, const nlohmann::json& root);

} // namespace Prism
