#include "render/descriptor_sets.h"

#include <algorithm>

namespace Prism {

DescriptorSetDefinition::~DescriptorSetDefinition() {
    descriptorSet.reset();
    descriptorRanges.clear();
    samplerPointers.clear();
}

uint32_t DescriptorSetDefinition::addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding) {
    descriptorRanges.push_back({type, count, binding, nullptr});
    uint32_t first = descriptorIndex;
    rangeFirstIndices.push_back(first);
    descriptorIndex += count;
    return first;
}

uint32_t DescriptorSetDefinition::addImmutableSampler(uint32_t binding, const RenderSampler* sampler) {
    samplerPointers.push_back(std::make_unique<std::array<const RenderSampler*, 1>>());
    (*samplerPointers.back())[0] = sampler;
    descriptorRanges.push_back({RenderDescriptorRangeType::SAMPLER, 1, binding, samplerPointers.back()->data()});
    uint32_t first = descriptorIndex;
    rangeFirstIndices.push_back(first);
    descriptorIndex += 1;
    return first;
}

void DescriptorSetDefinition::finish(RenderDevice* device, bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    descriptorSetDesc.descriptorRanges = descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    descriptorSetDesc.boundlessRangeSize = boundlessRangeSize;
    if (device != nullptr) {
        descriptorSet = device->createDescriptorSet(descriptorSetDesc);
    }
}

SharedRasterSet::SharedRasterSet(const SamplerSet& linearSamplers, const SamplerSet& nearestSamplers,
                                 bool raytracingSupported, RenderDevice* device) {
    using Type = RenderDescriptorRangeType;
    frameParams = addRange(Type::CONSTANT_BUFFER, 1, 1);
    rdpParams = addRange(Type::STRUCTURED_BUFFER, 1, 2);
    rdpTiles = addRange(Type::STRUCTURED_BUFFER, 1, 3);
    gpuTiles = addRange(Type::STRUCTURED_BUFFER, 1, 4);
    renderIndices = addRange(Type::STRUCTURED_BUFFER, 1, 5);
    renderParams = addRange(Type::STRUCTURED_BUFFER, 1, 6);

    uint32_t binding = 7;
    for (const SamplerSet* set : {&linearSamplers, &nearestSamplers}) {
        const RenderSampler* inOrder[] = {set->wrapWrap.get(),   set->wrapMirror.get(),   set->wrapClamp.get(),
                                          set->mirrorWrap.get(), set->mirrorMirror.get(), set->mirrorClamp.get(),
                                          set->clampWrap.get(),  set->clampMirror.get(),  set->clampClamp.get()};
        for (const RenderSampler* sampler : inOrder) {
            uint32_t index = addImmutableSampler(binding++, sampler);
            if (binding == 8) {
                linearWrapWrap = index;
            }
            if (binding == 25) {
                nearestClampClamp = index;
            }
        }
    }

    raytracingParams = addRange(Type::CONSTANT_BUFFER, 1, 25);
    if (raytracingSupported) {
        accelerationStructure = addRange(Type::ACCELERATION_STRUCTURE, 1, 26);
    }
    for (uint32_t b = 27; b <= 35; ++b) {
        uint32_t index = addRange(Type::BYTE_ADDRESS_BUFFER, 1, b);
        byteAddressBuffers = b == 27 ? index : byteAddressBuffers;
    }
    for (uint32_t b = 36; b <= 40; ++b) {
        uint32_t index = addRange(Type::STRUCTURED_BUFFER, 1, b);
        structuredBuffers = b == 36 ? index : structuredBuffers;
    }
    for (uint32_t b = 41; b <= 44; ++b) {
        uint32_t index = addRange(Type::READ_WRITE_FORMATTED_BUFFER, 1, b);
        formattedBuffers = b == 41 ? index : formattedBuffers;
    }
    for (uint32_t b = 45; b <= 66; ++b) {
        uint32_t index = addRange(Type::READ_WRITE_TEXTURE, 1, b);
        readWriteTextures = b == 45 ? index : readWriteTextures;
    }
    texture67 = addRange(Type::TEXTURE, 1, 67);
    finish(device);
}

uint32_t TextureArraySet::capacityFor(uint32_t count, uint32_t deviceLimit) {
    const uint64_t wanted = (uint64_t(count) * 3 + 3) / 2;
    return static_cast<uint32_t>(std::min<uint64_t>(wanted, capacityLimit(deviceLimit)));
}

uint32_t TextureArraySet::capacityLimit(uint32_t deviceLimit) {
    return deviceLimit != 0 ? std::min(MaxTextureCount, deviceLimit) : MaxTextureCount;
}

uint32_t TextureArraySet::cacheIndexLimit(uint32_t deviceLimit) {
    const uint32_t limit = capacityLimit(deviceLimit);
    return limit - std::min(FramebufferTextureReserve, limit / 2);
}

TextureArraySet::TextureArraySet(RenderDevice* device, uint32_t capacity) : capacity(capacity) {
    textures = addRange(RenderDescriptorRangeType::TEXTURE, MaxTextureCount, 0);
    finish(device, true, capacity);
}

FramebufferTargetSet::FramebufferTargetSet(RenderDevice* device) {
    framebufferParams = addRange(RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0);
    colorTexture = addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
    depthTexture = addRange(RenderDescriptorRangeType::TEXTURE, 1, 2);
    finish(device);
}

VertexTestZSet::VertexTestZSet(RenderDevice* device) {
    screenPos = addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 1);
    srcFaceIndices = addRange(RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 2);
    dstFaceIndices = addRange(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 3);
    finish(device);
}

} // namespace Prism
