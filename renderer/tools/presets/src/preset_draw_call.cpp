#include "presets/preset_draw_call.h"

#include <xxhash.h>

#include "app/render_values.h"
#include "presets/preset_json.h"

namespace Prism {

using PresetJson::json;

namespace {

constexpr uint64_t attributeBit(DrawAttribute attribute) {
    return uint64_t(1) << uint32_t(attribute);
}

// Whether every non-zero hash of `from` is in `in` before in's first zero slot.
bool hashesFoundIn(const uint64_t (&from)[DrawCallKey::TextureSlots], const uint64_t (&in)[DrawCallKey::TextureSlots]) {
    for (uint64_t hash : from) {
        if (hash == 0) {
            continue;
        }
        bool found = false;
        for (uint64_t candidate : in) {
            if (candidate == 0) {
                break;
            }
            if (candidate == hash) {
                found = true;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

DrawCallKey readKey(const json& j) {
    using namespace PresetJson;
    const json& o = object(j);
    DrawCallKey key;
    if (o.contains("textureHashes")) {
        // Hashes of an earlier hash function: they can never equal a current
        // one, so the slots get a value no draw call has.
        for (uint64_t& hash : key.tmemHashes) {
            hash = UINT64_MAX;
        }
    } else if (auto it = o.find("tmemHashes"); it != o.end()) {
        const json& hashes = *it;
        if (!hashes.is_array()) {
            (void)hashes.at(0);
        }
        for (size_t i = 0; i < DrawCallKey::TextureSlots && i < hashes.size(); i++) {
            key.tmemHashes[i] = toUint64(hashes[i]);
        }
    }
    if (auto it = o.find("combine"); it != o.end()) {
        // The earlier single 64-bit form, low word first.
        const uint64_t combine = toUint64(*it);
        key.combineL = uint32_t(combine);
        key.combineH = uint32_t(combine >> 32);
    } else {
        key.combineL = member(o, "combineL", uint32_t(0), toUint32);
        key.combineH = member(o, "combineH", uint32_t(0), toUint32);
    }
    key.otherModeL = member(o, "otherModeL", uint32_t(0), toUint32);
    key.otherModeH = member(o, "otherModeH", uint32_t(0), toUint32);
    key.geometryMode = member(o, "geometryMode", uint32_t(0), toUint32);
    return key;
}

json writeKey(const DrawCallKey& key) {
    json j = json::object();
    json hashes = json::array();
    for (uint64_t hash : key.tmemHashes) {
        hashes.push_back(hash);
    }
    j["tmemHashes"] = std::move(hashes);
    j["combineL"] = key.combineL;
    j["combineH"] = key.combineH;
    j["otherModeL"] = key.otherModeL;
    j["otherModeH"] = key.otherModeH;
    j["geometryMode"] = key.geometryMode;
    return j;
}

} // namespace

uint64_t DrawCallKey::hash() const {
    return XXH3_64bits(this, sizeof(DrawCallKey));
}

bool PresetDrawCall::matches(const DrawCallKey& k) const {
    const uint64_t attribute = mask.attribute;
    if ((attribute & attributeBit(DrawAttribute::Texture)) != 0) {
        if (!hashesFoundIn(key.tmemHashes, k.tmemHashes) || !hashesFoundIn(k.tmemHashes, key.tmemHashes)) {
            return false;
        }
    }
    // Sharing either combiner word with the preset is enough.
    if ((attribute & attributeBit(DrawAttribute::Combine)) != 0 && key.combineL != k.combineL &&
        key.combineH != k.combineH) {
        return false;
    }
    if ((attribute & attributeBit(DrawAttribute::OtherMode)) != 0 &&
        (((key.otherModeL ^ k.otherModeL) & mask.otherModeL) != 0 ||
         ((key.otherModeH ^ k.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if ((attribute & attributeBit(DrawAttribute::GeometryMode)) != 0 &&
        ((key.geometryMode ^ k.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

bool PresetDrawCall::readJson(const json& j) {
    using namespace PresetJson;
    if (!PresetBase::readJson(j)) {
        return false;
    }
    if (auto filter = j.find("filter"); filter != j.end()) {
        // The earlier form: one filter object that compared every mode bit.
        key = readKey(*filter);
        mask.otherModeL = 0xFFFFFFFF;
        mask.otherModeH = 0xFFFFFFFF;
        mask.geometryMode = 0xFFFFFFFF;
        mask.attribute = member(*filter, "enabledAttributes", uint64_t(0), toUint64);
    } else {
        auto keyMember = j.find("key");
        key = keyMember != j.end() ? readKey(*keyMember) : DrawCallKey();
        mask = DrawCallMask();
        if (auto maskMember = j.find("mask"); maskMember != j.end()) {
            const json& m = *maskMember;
            mask.otherModeL = member(m, "otherModeL", uint32_t(0), toUint32);
            mask.otherModeH = member(m, "otherModeH", uint32_t(0), toUint32);
            mask.geometryMode = member(m, "geometryMode", uint32_t(0), toUint32);
            mask.attribute = member(m, "attribute", uint64_t(0), toUint64);
        }
    }
    materialPresetName = member(j, "materialPresetName", std::string(), toString);
    return true;
}

bool PresetDrawCall::writeJson(json& j) const {
    const bool written = PresetBase::writeJson(j);
    if (!written) {
        return written;
    }
    j["key"] = writeKey(key);
    j["mask"] = json{{"otherModeL", mask.otherModeL},
                     {"otherModeH", mask.otherModeH},
                     {"geometryMode", mask.geometryMode},
                     {"attribute", mask.attribute}};
    j["materialPresetName"] = materialPresetName;
    return written;
}

void PresetDrawCallLibrary::clearMatches() {
    matchedMaterials.clear();
    materialIndices.clear();
    callMaterialIndices.clear();
    seenCalls.clear();
}

const std::vector<uint32_t>& matchDrawCallPresets(PresetDrawCallLibrary& library, const DrawCallKey& key,
                                                  const std::map<std::string, PresetMaterial>& materialPresets) {
    const uint64_t hash = key.hash();
    std::vector<uint32_t>& indices = library.callMaterialIndices[hash];
    bool& seen = library.seenCalls[hash];
    if (seen) {
        return indices;
    }
    seen = true;
    for (const auto& [name, preset] : library.presets) {
        if (!preset.enabled || !preset.matches(key)) {
            continue;
        }
        auto material = materialPresets.find(preset.materialPresetName);
        if (material == materialPresets.end()) {
            continue;
        }
        auto [known, added] = library.materialIndices.try_emplace(material->first, uint32_t(library.matchedMaterials.size()));
        if (added) {
            library.matchedMaterials.push_back(material->second);
        }
        // Later presets go in front: the State applies the range in order, so
        // the preset whose name sorts first has the last word.
        indices.insert(indices.begin(), known->second);
    }
    return indices;
}

void loadDrawCallLibrary(std::map<std::string, PresetDrawCall>& presets, const json& root) {
    using namespace PresetJson;
    for (const json& element : object(root).at("presets")) {
        const std::string name = toString(object(element).at("name"));
        if (name.empty()) {
            continue;
        }
        PresetDrawCall preset;
        if (preset.readJson(element)) {
            presets[name] = preset;
        }
    }
}

} // namespace Prism
