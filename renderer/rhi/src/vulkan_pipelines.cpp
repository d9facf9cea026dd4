#include "rhi/vulkan_pipelines.h"

#include <algorithm>

#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

namespace {

// Per-thread scratch, so pipelines can be built on several threads at once.
thread_local std::vector<VkDescriptorSetLayout> setLayoutHandles;
thread_local VulkanSpecialization specialization;
thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
thread_local std::vector<VkVertexInputBindingDescription> vertexBindings;
thread_local std::vector<VkVertexInputAttributeDescription> vertexAttributes;
thread_local std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
thread_local std::vector<VkFormat> renderTargetFormats;
thread_local std::vector<VkSampleLocationEXT> sampleLocations;
thread_local std::vector<VkAttachmentDescription> attachments;
thread_local std::vector<VkAttachmentReference> colorReferences;
thread_local std::vector<VkRayTracingShaderGroupCreateInfoKHR> shaderGroups;
thread_local std::vector<VulkanSpecialization> symbolSpecializations;
thread_local std::unordered_map<std::string, uint32_t> stageIndices;

VkPipelineShaderStageCreateInfo shaderStage(VkShaderStageFlagBits stage, const RenderShader* shader, const char* entryPoint,
                                            const VkSpecializationInfo* specializationInfo) {
    const auto* vulkanShader = static_cast<const VulkanShader*>(shader);
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = vulkanShader->vk;
    info.pName = entryPoint != nullptr ? entryPoint : vulkanShader->entryPointName.c_str();
    info.pSpecializationInfo = specializationInfo;
    return info;
}

VkPipelineLayout layoutHandle(const RenderPipelineLayout* layout) {
    return static_cast<const VulkanPipelineLayout*>(layout)->vk;
}

VkRayTracingShaderGroupCreateInfoKHR shaderGroup(VkRayTracingShaderGroupTypeKHR type) {
    VkRayTracingShaderGroupCreateInfoKHR group{};
    group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
    group.type = type;
    group.generalShader = VK_SHADER_UNUSED_KHR;
    group.closestHitShader = VK_SHADER_UNUSED_KHR;
    group.anyHitShader = VK_SHADER_UNUSED_KHR;
    group.intersectionShader = VK_SHADER_UNUSED_KHR;
    return group;
}

uint32_t namedStage(const char* name) {
    if (name == nullptr) {
        return VK_SHADER_UNUSED_KHR;
    }
    auto stage = stageIndices.find(name);
    return stage != stageIndices.end() ? stage->second : VK_SHADER_UNUSED_KHR;
}

} // namespace

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc) : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        pushConstantRanges.push_back({toVkShaderStages(range.stageFlags), range.offset, range.size});
    }
    setLayoutHandles.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; ++i) {
        descriptorSetLayouts.push_back(std::make_unique<VulkanDescriptorSetLayout>(device, desc.descriptorSetDescs[i]));
        setLayoutHandles.push_back(descriptorSetLayouts.back()->vk);
    }

    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<uint32_t>(setLayoutHandles.size());
    info.pSetLayouts = setLayoutHandles.empty() ? nullptr : setLayoutHandles.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    info.pPushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    VkResult result = vkCreatePipelineLayout(device->vk, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreatePipelineLayout", result);
    }
}

VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
}

VulkanPipeline::~VulkanPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

uint32_t VulkanPipeline::getProgram(const std::string&) const {
    return 0;
}

const VkSpecializationInfo* VulkanSpecialization::fill(const RenderSpecConstant* constants, uint32_t count) {
    entries.clear();
    data.clear();
    if (count == 0) {
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        entries.push_back({constants[i].index, uint32_t(i * sizeof(uint32_t)), sizeof(uint32_t)});
        data.push_back(constants[i].value);
    }
    info.mapEntryCount = count;
    info.pMapEntries = entries.data();
    info.dataSize = data.size() * sizeof(uint32_t);
    info.pData = data.data();
    return &info;
}

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::COMPUTE) {
    const VkSpecializationInfo* specializationInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage = shaderStage(VK_SHADER_STAGE_COMPUTE_BIT, desc.computeShader, nullptr, specializationInfo);
    info.layout = layoutHandle(desc.pipelineLayout);
    info.basePipelineIndex = -1;
    VkResult result = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateComputePipelines", result);
    }
}

float sampleLocationCoordinate(int8_t position, float min, float max) {
    return min + float(position + 8) * (max - min) / 15.0f;
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::GRAPHICS) {
    const VkSpecializationInfo* specializationInfo = specialization.fill(desc.specConstants, desc.specConstantsCount);
    stages.clear();
    if (desc.vertexShader != nullptr) {
        stages.push_back(shaderStage(VK_SHADER_STAGE_VERTEX_BIT, desc.vertexShader, nullptr, specializationInfo));
    }
    if (desc.geometryShader != nullptr) {
        stages.push_back(shaderStage(VK_SHADER_STAGE_GEOMETRY_BIT, desc.geometryShader, nullptr, specializationInfo));
    }
    if (desc.pixelShader != nullptr) {
        stages.push_back(shaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, desc.pixelShader, nullptr, specializationInfo));
    }

    vertexBindings.clear();
    for (uint32_t i = 0; i < desc.inputSlotsCount; ++i) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        vertexBindings.push_back({slot.index, slot.stride, toVk(slot.classification)});
    }
    vertexAttributes.clear();
    for (uint32_t i = 0; i < desc.inputElementsCount; ++i) {
        const RenderInputElement& element = desc.inputElements[i];
        vertexAttributes.push_back({element.location, element.slotIndex, toVk(element.format), element.alignedByteOffset});
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = vertexAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = toVk(desc.primitiveTopology);

    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Vulkan needs at least one viewport, even when only depth is drawn.
    viewport.viewportCount = std::max(desc.renderTargetCount, 1u);
    viewport.scissorCount = viewport.viewportCount;

    VkPipelineRasterizationStateCreateInfo rasterization{};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVk(desc.cullMode);
    rasterization.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rasterization.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VkSampleCountFlagBits(desc.multisampling.sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationsState{};
    if (desc.multisampling.sampleLocationsEnabled) {
        float min = device->sampleLocationProperties.sampleLocationCoordinateRange[0];
        float max = device->sampleLocationProperties.sampleLocationCoordinateRange[1];
        sampleLocations.clear();
        for (uint32_t i = 0; i < desc.multisampling.sampleCount; ++i) {
            const RenderMultisamplingLocation& location = desc.multisampling.sampleLocations[i];
            sampleLocations.push_back({sampleLocationCoordinate(location.x, min, max), sampleLocationCoordinate(location.y, min, max)});
        }
        sampleLocationsState.sType = VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT;
        sampleLocationsState.sampleLocationsEnable = VK_TRUE;
        VkSampleLocationsInfoEXT& info = sampleLocationsState.sampleLocationsInfo;
        info.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        info.sampleLocationsPerPixel = multisample.rasterizationSamples;
        info.sampleLocationGridSize = {1, 1};
        info.sampleLocationsCount = static_cast<uint32_t>(sampleLocations.size());
        info.pSampleLocations = sampleLocations.data();
        multisample.pNext = &sampleLocationsState;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVk(desc.depthFunction);
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;

    blendAttachments.clear();
    for (uint32_t i = 0; i < desc.renderTargetCount; ++i) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment{};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVk(blend.srcBlend);
        attachment.dstColorBlendFactor = toVk(blend.dstBlend);
        attachment.colorBlendOp = toVk(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVk(blend.blendOpAlpha);
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        blendAttachments.push_back(attachment);
    }
    VkPipelineColorBlendStateCreateInfo colorBlend{};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    colorBlend.logicOp = toVk(desc.logicOp);
    colorBlend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.data();

    static const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamicStates;

    renderTargetFormats.clear();
    for (uint32_t i = 0; i < desc.renderTargetCount; ++i) {
        renderTargetFormats.push_back(toVk(desc.renderTargetFormat[i]));
    }
    renderPass = createRenderPass(device, renderTargetFormats.data(), desc.renderTargetCount, toVk(desc.depthTargetFormat),
                                  multisample.rasterizationSamples);
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &inputAssembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &rasterization;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &colorBlend;
    info.pDynamicState = &dynamic;
    info.layout = layoutHandle(desc.pipelineLayout);
    info.renderPass = renderPass;
    info.subpass = 0;
    info.basePipelineIndex = -1;
    VkResult result = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateGraphicsPipelines", result);
    }
}

VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    // The pipeline goes first, in the base destructor's place.
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::RAYTRACING) {
    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    descriptorSetCount = static_cast<uint32_t>(layout->descriptorSetLayouts.size());

    // Every symbol keeps its own specialisation; the list is sized first so
    // the stages' pointers into it stay valid.
    uint32_t symbolCount = 0;
    for (uint32_t l = 0; l < desc.librariesCount; ++l) {
        symbolCount += desc.libraries[l].symbolsCount;
    }
    symbolSpecializations.resize(symbolCount);
    stages.clear();
    shaderGroups.clear();
    stageIndices.clear();
    for (uint32_t l = 0; l < desc.librariesCount; ++l) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; ++s) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            uint32_t stageIndex = static_cast<uint32_t>(stages.size());
            const char* programName = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            if (symbol.type == RenderRaytracingSymbolType::RAYGEN || symbol.type == RenderRaytracingSymbolType::MISS) {
                VkRayTracingShaderGroupCreateInfoKHR group = shaderGroup(VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR);
                group.generalShader = stageIndex;
                programs[programName] = static_cast<uint32_t>(shaderGroups.size());
                shaderGroups.push_back(group);
            }
            const VkSpecializationInfo* specializationInfo =
                symbolSpecializations[stageIndex].fill(symbol.specConstants, symbol.specConstantsCount);
            stages.push_back(shaderStage(toVk(symbol.type), library.shader, symbol.importName, specializationInfo));
            stageIndices[programName] = stageIndex;
        }
    }
    for (uint32_t h = 0; h < desc.hitGroupsCount; ++h) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        VkRayTracingShaderGroupCreateInfoKHR group = shaderGroup(VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR);
        group.closestHitShader = namedStage(hitGroup.closestHitName);
        group.anyHitShader = namedStage(hitGroup.anyHitName);
        group.intersectionShader = namedStage(hitGroup.intersectionName);
        programs[hitGroup.hitGroupName] = static_cast<uint32_t>(shaderGroups.size());
        shaderGroups.push_back(group);
    }

    // Without ray tracing the extension's entry points were never loaded.
    if (!device->capabilities.raytracing) {
        reportVulkanFailure("vkCreateRayTracingPipelinesKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    VkRayTracingPipelineCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.groupCount = static_cast<uint32_t>(shaderGroups.size());
    info.pGroups = shaderGroups.data();
    info.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    info.layout = layout->vk;
    info.basePipelineIndex = -1;
    VkResult result = vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &info, nullptr, &vk);
    if (result != VK_SUCCESS) {
        vk = VK_NULL_HANDLE;
        reportVulkanFailure("vkCreateRayTracingPipelinesKHR", result);
        return;
    }
    groupCount = info.groupCount;
}

uint32_t VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    auto program = programs.find(name);
    return program != programs.end() ? program->second : 0;
}

VkAttachmentDescription attachmentDescription(VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp loadOp,
                                              VkAttachmentStoreOp storeOp, VkAttachmentLoadOp stencilLoadOp,
                                              VkAttachmentStoreOp stencilStoreOp, VkImageLayout layout) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = loadOp;
    attachment.storeOp = storeOp;
    attachment.stencilLoadOp = stencilLoadOp;
    attachment.stencilStoreOp = stencilStoreOp;
    attachment.initialLayout = layout;
    attachment.finalLayout = layout;
    return attachment;
}

VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     const std::vector<VkAttachmentReference>& colorReferences, const VkAttachmentReference* depthReference) {
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = depthReference;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkResult result = vkCreateRenderPass(device->vk, &info, nullptr, &renderPass);
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkCreateRenderPass", result);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatsCount, VkFormat depthFormat,
                              VkSampleCountFlagBits sampleCount) {
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatsCount; ++i) {
        attachments.push_back(attachmentDescription(colorFormats[i], sampleCount, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                                    VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL));
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    if (depthFormat == VK_FORMAT_UNDEFINED) {
        return createSubpassRenderPass(device, attachments, colorReferences, nullptr);
    }
    VkAttachmentReference depthReference{static_cast<uint32_t>(attachments.size()), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    attachments.push_back(attachmentDescription(depthFormat, sampleCount, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                                                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL));
    return createSubpassRenderPass(device, attachments, colorReferences, &depthReference);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc, const RenderPipeline*) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

} // namespace Prism
