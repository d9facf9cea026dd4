// Stand-in for the GPU rendering layer's descriptor-set definition: ranges
// added one by one, each given its first descriptor index, then the set
// created on a device.
#pragma once

#include <memory>
#include <vector>

#include "rhi/render_interface.h"

namespace Prism {

class DescriptorSetDefinition {
public:
    DescriptorSetDefinition() = default;
    virtual ~DescriptorSetDefinition();

    DescriptorSetDefinition(const DescriptorSetDefinition&) = delete;
    DescriptorSetDefinition& operator=(const DescriptorSetDefinition&) = delete;

    // Returns the first descriptor index of the new range.
    uint32_t addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding);
    // Fills the description; with a device also creates the set.
    void finish(RenderDevice* device);

    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc descriptorSetDesc;
    uint32_t descriptorIndex = 0;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;
};

} // namespace Prism
