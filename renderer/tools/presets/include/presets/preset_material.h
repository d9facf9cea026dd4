// Material presets: material attribute values, each applied only while its
// bit is set, and an optional light preset whose lights travel with the
// material. Matching hands copies of them to the frame state, which applies
// them to the draw calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "frame/matrix.h"
#include "presets/preset_base.h"

namespace Prism {

// The fields of the draw call's material record, in its order. A new record
// is all zeros; the reading defaults apply only to keys a file lacks.
struct MaterialDescription {
    float rspLightDiffuseMix = 0.0f;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    Vec3 specularColor;
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    Vec3 selfLight;
    uint32_t lightGroupMaskBits = 0;
    Vec4 diffuseColorMix;
    uint32_t enabledAttributes = 0;
};

// The bit of enabledAttributes that applies each field. depthDecalBias has
// bit 18 and bit 12 stands for no field: the frame state shares this table.
enum class MaterialAttribute : uint32_t {
    IgnoreNormalFactor = 0,
    UVDetailScale = 1,
    ReflectionFactor = 2,
    ReflectionFresnelFactor = 3,
    RoughnessFactor = 4,
    RefractionFactor = 5,
    ShadowCatcherFactor = 6,
    SpecularColor = 7,
    SpecularExponent = 8,
    SolidAlphaMultiplier = 9,
    ShadowAlphaMultiplier = 10,
    DepthOrderBias = 11,
    ShadowRayBias = 13,
    SelfLight = 14,
    LightGroupMaskBits = 15,
    DiffuseColorMix = 16,
    RSPLightDiffuseMix = 17,
    DepthDecalBias = 18,
};

constexpr uint32_t materialAttributeBit(MaterialAttribute attribute) {
    return 1u << uint32_t(attribute);
}

void to_json(nlohmann::json& j, const MaterialDescription& description);
void from_json(const nlohmann::json& j, MaterialDescription& description);

class PresetMaterial : public PresetBase {
public:
    // Returns false, leaving everything but enabled as it was, when j has no
    // "description".
    bool readJson(const nlohmann::json& j) override;
    bool writeJson(nlohmann::json& j) const override;

    MaterialDescription description;
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;
};

// Adds the material presets of a parsed library file to presets.
void loadMaterialLibrary(std::map<std::string, PresetMaterial>& presets, const nlohmann::json& root);

} // namespace Prism
