#include "render/shader_library.h"

#include <cfloat>

namespace Prism {

void SamplerSet::setup(RenderDevice* device, RenderFilter filter, bool anisotropy) {
    auto create = [&](RenderTextureAddressMode u, RenderTextureAddressMode v) {
        RenderSamplerDesc desc;
        desc.minFilter = filter;
        desc.magFilter = filter;
        desc.mipmapMode = RenderMipmapMode::LINEAR;
        desc.addressU = u;
        desc.addressV = v;
        desc.addressW = RenderTextureAddressMode::CLAMP;
        desc.mipLODBias = -0.25f;
        desc.maxAnisotropy = 16;
        desc.anisotropyEnabled = anisotropy;
        desc.comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
        desc.comparisonEnabled = false;
        desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
        desc.minLOD = 0.0f;
        desc.maxLOD = FLT_MAX;
        return device->createSampler(desc);
    };
    using Mode = RenderTextureAddressMode;
    wrapWrap = create(Mode::WRAP, Mode::WRAP);
    wrapMirror = create(Mode::WRAP, Mode::MIRROR);
    wrapClamp = create(Mode::WRAP, Mode::CLAMP);
    mirrorWrap = create(Mode::MIRROR, Mode::WRAP);
    mirrorMirror = create(Mode::MIRROR, Mode::MIRROR);
    mirrorClamp = create(Mode::MIRROR, Mode::CLAMP);
    clampWrap = create(Mode::CLAMP, Mode::WRAP);
    clampMirror = create(Mode::CLAMP, Mode::MIRROR);
    clampClamp = create(Mode::CLAMP, Mode::CLAMP);
    borderBorder = create(Mode::BORDER, Mode::BORDER);
}

} // namespace Prism

namespace Prism {

void PipelineLayoutBuilder::begin() {
    pushConstantRanges.clear();
    descriptorRanges.clear();
    descriptorSetDescs.clear();
    descriptorRangeIndexPerSet.clear();
    samplerArrays.clear();
    layoutDesc = RenderPipelineLayoutDesc();
    open = true;
}

void PipelineLayoutBuilder::addPushConstant(uint32_t offset, uint32_t size, uint32_t stageFlags) {
    pushConstantRanges.push_back({offset, size, stageFlags});
}

void PipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& desc) {
    descriptorRangeIndexPerSet.push_back(uint32_t(descriptorRanges.size()));
    descriptorSetDescs.push_back(desc);
    for (uint32_t r = 0; r < desc.descriptorRangesCount; ++r) {
        RenderDescriptorRange range = desc.descriptorRanges[r];
        if (range.immutableSampler != nullptr) {
            samplerArrays.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            range.immutableSampler = samplerArrays.back().data();
        }
        descriptorRanges.push_back(range);
    }
}

void PipelineLayoutBuilder::end() {
    if (!pushConstantRanges.empty()) {
        layoutDesc.pushConstantRanges = pushConstantRanges.data();
        layoutDesc.pushConstantRangesCount = uint32_t(pushConstantRanges.size());
    }
    for (size_t s = 0; s < descriptorSetDescs.size(); ++s) {
        descriptorSetDescs[s].descriptorRanges = descriptorRanges.data() + descriptorRangeIndexPerSet[s];
    }
    layoutDesc.descriptorSetDescs = descriptorSetDescs.data();
    layoutDesc.descriptorSetDescsCount = uint32_t(descriptorSetDescs.size());
    open = false;
}

std::unique_ptr<RenderPipelineLayout> PipelineLayoutBuilder::create(RenderDevice* device) const {
    return device->createPipelineLayout(layoutDesc);
}

} // namespace Prism
