// Small lookups and sizes that several of the frame library's sources share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_set>

#include "frame/frame_matching.h"
#include "frame/workload.h"
#include "render/render_target.h"

namespace Prism {

// Group ids of the matching passes.
constexpr uint32_t NoGroupId = 0xFFFFFFFF;
constexpr uint32_t NeverInterpolateId = 0;

inline const Projection& projectionAt(std::span<const Workload> workloads, const ProjectionRef& ref) {
    return workloads[ref.workloadIndex].framebufferPairs[ref.pairIndex].projections[ref.projectionIndex];
}

inline Projection& projectionAt(std::span<Workload> workloads, const ProjectionRef& ref) {
    return workloads[ref.workloadIndex].framebufferPairs[ref.pairIndex].projections[ref.projectionIndex];
}

inline const TransformGroup& worldTransformGroup(const Workload& workload, uint32_t index) {
    const DrawData& data = workload.drawData;
    return data.transformGroups[data.worldTransformGroups[index]];
}

// Image rows are laid out in multiples of 32 bytes.
inline uint32_t roundUp32(uint32_t value) {
    return uint32_t((uint64_t(value) + 31) & ~uint64_t(31));
}

// A rectangle edge in whole pixels; edges left of or above the image count as 0.
inline uint32_t pixelEdge(int32_t pixels) {
    return uint32_t(std::max(0, pixels));
}

// Grows a target to the size and notes it among those rebuilt; grown targets
// lose their content and their cached device framebuffers. False when it
// cannot grow.
inline bool growTarget(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t height,
                       std::unordered_set<RenderTarget*>& rebuilt) {
    if (!target->resize(worker, width, height)) {
        return false;
    }
    rebuilt.insert(target);
    return true;
}

} // namespace Prism
