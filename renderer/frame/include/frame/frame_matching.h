// Transform matching between frames. The game loads its matrices afresh every
// frame and says nothing about which matrix of the new frame continues which
// matrix of the previous one; frame interpolation needs exactly that link.
// For each workload it takes, the workload thread keeps a FrameMatching
// record: the projections grouped by camera, and per workload one
// InterpolatedTransform for every projection and world transform and one
// TileInterpolation for every texture tile. Matching pairs the camera groups
// of two frames, then what lies inside each pair of groups, and fills those
// records from the previous frame's.
//
// Runs only on the workload thread, which keeps the two records it uses in
// turns and matches only while a target refresh rate is set. The scene values
// are those of a default-constructed scene preset.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/interpolated_transform.h"
#include "frame/workload.h"
#include "presets/preset_scene.h"

namespace Prism {

class RenderWorker;

struct ProjectionRef {
    // Ring slot of the workload in the queue.
    uint32_t workloadIndex = 0;
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;

    bool operator==(const ProjectionRef&) const = default;
};

// Projections that share a camera; the first member represents the group.
using ProjectionGroup = std::vector<ProjectionRef>;

// How one texture tile scrolls from frame to frame. The tile stage draws its
// coordinates at scrollBase + (current - scrollBase) x frame weight.
struct TileInterpolation {
    // Per-frame step of uls, ult, lrs, lrt.
    float scrollDelta[4] = {};
    // The coordinates drawn at frame weight 0.
    float scrollBase[4] = {};
    // Only matched tiles are interpolated.
    bool matched = false;
};

struct WorkloadInterpolation {
    // One per projection transform of the workload.
    std::vector<InterpolatedTransform> projectionInterpolations;
    // One per world transform.
    std::vector<InterpolatedTransform> worldInterpolations;
    // One per RDP tile record.
    std::vector<TileInterpolation> tileInterpolations;
    // One flag per world transform of the previous workload: already paired.
    std::vector<bool> previousWorldMatched;
    // One flag per RDP tile record of the previous workload: already paired.
    std::vector<bool> previousTilesMatched;
    uint32_t previousWorkloadIndex = 0;
    bool valid = false;

    // Back to a default entry, keeping the lists' capacity.
    void clear();
};

struct FrameMatching {
    static constexpr uint32_t WorkloadSlotCount = 4;

    PresetScene scene;
    // Indexed by ring slot; exactly WorkloadSlotCount entries after a reset.
    std::vector<WorkloadInterpolation> workloads;
    std::vector<ProjectionGroup> perspectiveGroups;
    std::vector<ProjectionGroup> orthographicGroups;
    // Ring slots of this frame's workloads.
    std::vector<uint32_t> workloadIndices;
    // matchFrameTransforms ran with this record as the current one.
    bool valid = false;

    // Rebuilds the record for the workloads at the given slots: camera groups,
    // default scene values, and the workloads' global lights added to every
    // perspective projection. Resetting again for the same, unchanged
    // workloads (a repeated frame) gives each projection the same lights.
    void reset(std::span<Workload> queueWorkloads, std::span<const uint32_t> slots);
    bool belongsToGroup(std::span<const Workload> queueWorkloads, const ProjectionGroup& group,
                        const ProjectionRef& candidate) const;
    // Any listed workload has the debugger's free camera on.
    bool usesFreeCamera(std::span<const Workload> queueWorkloads) const;
};

struct MatchCandidate {
    uint32_t current = 0;
    uint32_t previous = 0;
    float score = 0.0f;
};

// One flag per ring slot: the workload's velShorts were rewritten.
using VelocitySet = std::vector<bool>;

// What matchTransformsByDistance passes on to each pair of groups.
struct TransformMatchingContext {
    std::span<Workload> workloads;
    const FrameMatching& previous;
    bool& tilesChanged;
    FrameMatching& current;
    VelocitySet& velocitiesChanged;
};

// Same colour image (address, format, size, width) and, when both pairs use
// depth, the same depth image. True for a pair and itself.
bool framebufferPairsCompatible(std::span<const Workload> queueWorkloads, const ProjectionRef& a,
                                const ProjectionRef& b);

// The whole matching of one frame. velocitiesUploaded: velocity uploads were
// handed to the uploader. tilesChanged: a matched texture tile moved.
void matchFrameTransforms(FrameMatching& current, RenderWorker* worker, std::span<Workload> queueWorkloads,
                          const FrameMatching& previous, BufferUploader* uploader, bool& velocitiesUploaded,
                          bool& tilesChanged);

// groupWorldTransforms: id -> world transform for ids matched by order;
// ungroupedWorldTransforms: the world transforms that must never interpolate.
void buildTransformGroupMap(Workload& workload);

// Pairs world transform currentIndex of the current workload with
// previousIndex of the previous one, carrying the previous record's history.
void matchWorldTransform(Workload& currentWorkload, const Workload& previousWorkload,
                         WorkloadInterpolation& current, const WorkloadInterpolation* previous,
                         uint32_t currentIndex, uint32_t previousIndex, bool& velocitiesChanged);

// Pairs camera groups of one projection kind, nearest cameras first.
void matchTransformsByDistance(TransformMatchingContext& context, const std::vector<ProjectionGroup>& currentGroups,
                               const std::vector<ProjectionGroup>& previousGroups);

} // namespace Prism
