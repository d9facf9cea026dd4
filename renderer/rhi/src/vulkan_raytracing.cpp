#include <cstdio>
#include <cstring>

#include "rhi/vulkan_objects.h"
#include "rhi/vulkan_pipelines.h"
#include "rhi/vulkan_resources.h"
#include "rhi/vulkan_translation.h"

namespace Prism {

namespace {

uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Per-thread scratch, so several threads may fill build infos at once.
thread_local std::vector<uint32_t> primitiveCounts;
thread_local std::vector<uint8_t> groupHandles;

} // namespace

uint32_t shaderBindingTableStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment) {
    return static_cast<uint32_t>(roundUp(roundUp(handleSize, handleAlignment), baseAlignment));
}

bool shaderBindingGroupsExist(const RenderShaderBindingGroups& groups, uint32_t groupCount) {
    for (const std::vector<uint32_t>* list : {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable}) {
        for (uint32_t group : *list) {
            if (group >= groupCount) {
                fprintf(stderr, "Shader group index %u is outside the pipeline's %u groups.\n", group, groupCount);
                return false;
            }
        }
    }
    return true;
}

uint64_t shaderBindingTableLayout(const RenderShaderBindingGroups& groups, uint32_t stride, RenderShaderBindingGroupsInfo& regions) {
    uint64_t offset = 0;
    auto place = [&](const std::vector<uint32_t>& list, RenderShaderBindingGroupInfo& region) {
        region = {};
        if (list.empty()) {
            return;
        }
        region.offset = offset;
        region.stride = stride;
        region.size = uint64_t(list.size()) * stride;
        offset += region.size;
    };
    place(groups.rayGen, regions.rayGen);
    place(groups.miss, regions.miss);
    place(groups.hitGroup, regions.hitGroup);
    place(groups.callable, regions.callable);
    return roundUp(offset, ShaderBindingTableSizeAlignment);
}

void fillShaderBindingTable(const RenderShaderBindingGroups& groups, const RenderShaderBindingGroupsInfo& regions,
                            const uint8_t* handles, uint32_t handleSize, std::vector<uint8_t>& table) {
    auto copy = [&](const std::vector<uint32_t>& list, const RenderShaderBindingGroupInfo& region) {
        for (size_t i = 0; i < list.size(); ++i) {
            memcpy(table.data() + region.offset + i * region.stride, handles + uint64_t(list[i]) * handleSize, handleSize);
        }
    };
    copy(groups.rayGen, regions.rayGen);
    copy(groups.miss, regions.miss);
    copy(groups.hitGroup, regions.hitGroup);
    copy(groups.callable, regions.callable);
}

BottomLevelMeshCounts bottomLevelMeshCounts(const RenderBottomLevelASMesh& mesh) {
    BottomLevelMeshCounts counts;
    counts.primitiveCount = (mesh.indexBuffer.ref != nullptr ? mesh.indexCount : mesh.vertexCount) / 3;
    counts.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
    return counts;
}

VkBuildAccelerationStructureFlagsKHR accelerationStructureBuildFlags(bool preferFastBuild, bool preferFastTrace) {
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    if (preferFastBuild) {
        flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    }
    if (preferFastTrace) {
        flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    }
    return flags;
}

void VulkanDevice::fillBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                              uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) {
    buildInfo = {};
    // Without ray tracing the extension's entry points were never loaded.
    if (!capabilities.raytracing) {
        reportVulkanFailure("vkGetAccelerationStructureBuildSizesKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    buildInfo.buildData.resize(sizeof(VkAccelerationStructureGeometryKHR) * meshCount);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    primitiveCounts.clear();
    uint32_t builtCount = 0;
    for (uint32_t i = 0; i < meshCount; ++i) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        // Acceleration structures take 16- and 32-bit indices only.
        if (mesh.indexBuffer.ref != nullptr && mesh.indexFormat == RenderFormat::R8_UINT) {
            fprintf(stderr, "[WARN] Bottom-level mesh %u has 8-bit indices, which acceleration structures do not take; it is left out.\n", i);
            continue;
        }
        BottomLevelMeshCounts counts = bottomLevelMeshCounts(mesh);
        VkAccelerationStructureGeometryKHR& geometry = geometries[builtCount++];
        geometry = {};
        geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) {
            geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        }
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVk(mesh.vertexFormat);
        triangles.vertexData.deviceAddress = bufferDeviceAddress(vk, mesh.vertexBuffer);
        triangles.vertexStride = mesh.vertexStride;
        triangles.maxVertex = counts.maxVertex;
        if (mesh.indexBuffer.ref != nullptr) {
            triangles.indexType = toVkIndexType(mesh.indexFormat);
            triangles.indexData.deviceAddress = bufferDeviceAddress(vk, mesh.indexBuffer);
        } else {
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        primitiveCounts.push_back(counts.primitiveCount);
        buildInfo.primitiveCount += counts.primitiveCount;
    }
    buildInfo.buildData.resize(sizeof(VkAccelerationStructureGeometryKHR) * builtCount);
    if (builtCount == 0) {
        return; // nothing to build
    }
    geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};

    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = accelerationStructureBuildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = builtCount;
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            primitiveCounts.data(), &sizes);
    buildInfo.meshCount = builtCount;
    buildInfo.meshPrimitiveCounts = primitiveCounts;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, AccelerationStructureSizeAlignment);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, AccelerationStructureSizeAlignment);
}

void VulkanDevice::fillTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                           uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) {
    buildInfo = {};
    if (!capabilities.raytracing) {
        reportVulkanFailure("vkGetAccelerationStructureBuildSizesKHR", VK_ERROR_EXTENSION_NOT_PRESENT);
        return;
    }
    static_assert(sizeof(VkAccelerationStructureInstanceKHR) == 64);
    buildInfo.instancesBufferData.resize(sizeof(VkAccelerationStructureInstanceKHR) * instanceCount);
    auto* records = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; ++i) {
        const RenderTopLevelASInstance& instance = instances[i];
        VkAccelerationStructureInstanceKHR& record = records[i];
        memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        record.mask = instance.instanceMask;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.flags;
        record.accelerationStructureReference = accelerationStructureAddress(vk, instance.bottomLevelAS);
    }

    VkAccelerationStructureGeometryKHR geometry{};

    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = accelerationStructureBuildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo, &instanceCount, &sizes);
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = roundUp(sizes.buildScratchSize, AccelerationStructureSizeAlignment);
    buildInfo.accelerationStructureSize = roundUp(sizes.accelerationStructureSize, AccelerationStructureSizeAlignment);
}

void VulkanDevice::fillShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                              const RenderPipeline* pipeline) {
    tableInfo = {};
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    if (!shaderBindingGroupsExist(groups, raytracingPipeline->groupCount)) {
        return;
    }
    uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    VkResult result = VK_ERROR_EXTENSION_NOT_PRESENT;
    if (capabilities.raytracing) {
        groupHandles.resize(uint64_t(raytracingPipeline->groupCount) * handleSize);
        result = vkGetRayTracingShaderGroupHandlesKHR(vk, raytracingPipeline->vk, 0, raytracingPipeline->groupCount,
                                                      groupHandles.size(), groupHandles.data());
    }
    if (result != VK_SUCCESS) {
        reportVulkanFailure("vkGetRayTracingShaderGroupHandlesKHR", result);
        return;
    }
    uint32_t stride = shaderBindingTableStride(handleSize, rtPipelineProperties.shaderGroupHandleAlignment,
                                               rtPipelineProperties.shaderGroupBaseAlignment);
    uint64_t tableSize = shaderBindingTableLayout(groups, stride, tableInfo.groups);
    tableInfo.tableBufferData.assign(tableSize, 0);
    fillShaderBindingTable(groups, tableInfo.groups, groupHandles.data(), handleSize, tableInfo.tableBufferData);
}

} // namespace Prism
