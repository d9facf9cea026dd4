#include "textures/descriptor_set_definition.h"

namespace Prism {

DescriptorSetDefinition::~DescriptorSetDefinition() = default;

uint32_t DescriptorSetDefinition::addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    descriptorRanges.push_back(range);
    const uint32_t first = descriptorIndex;
    descriptorIndex += count;
    return first;
}

void DescriptorSetDefinition::finish(RenderDevice* device) {
    descriptorSetDesc = RenderDescriptorSetDesc();
    descriptorSetDesc.descriptorRanges = descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = uint32_t(descriptorRanges.size());
    if (device != nullptr) {
        descriptorSet = device->createDescriptorSet(descriptorSetDesc);
    }
}

} // namespace Prism
