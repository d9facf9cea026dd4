#include "frame/frame_matching.h"

#include <algorithm>
#include <xxhash.h>

#include "frame/projection_group_matching.h"
#include "frame/transform_math.h"
#include "frame_helpers.h"

namespace Prism {

namespace {

// Cameras closer than this are one camera.
constexpr float SameCameraDistance = 1e-6f;
// velShorts is the second of a workload's uploaded buffer pairs.
constexpr uint32_t VelShortsPairIndex = 1;

// Scratch of the workload thread, emptied at each use and reused.
thread_local std::vector<MatchCandidate> candidates;
thread_local std::vector<bool> currentGroupMatched;
thread_local std::vector<bool> previousGroupMatched;
thread_local VelocitySet changedVelocities;
thread_local std::vector<BufferUploader::Upload> velocityUploads;

// The vertices of world transform index: [first, first + count).
void worldTransformVertices(const Workload& workload, uint32_t index, uint32_t& first, uint32_t& count) {
    const DrawData& data = workload.drawData;
    first = data.worldTransformVertexStarts[index];
    const uint32_t end = (index + 1 < data.worldTransformVertexStarts.size())
                             ? data.worldTransformVertexStarts[index + 1]
                             : uint32_t(data.worldIndices.size());
    count = end - first;
}

void addGroupMember(std::vector<ProjectionGroup>& groups, const FrameMatching& record,
                    std::span<const Workload> workloads, const ProjectionRef& member) {
    for (ProjectionGroup& group : groups) {
        if (record.belongsToGroup(workloads, group, member)) {
            group.push_back(member);
            return;
        }
    }
    groups.push_back({member});
}

// Gives a projection the workload's global lights. A projection that already
// has them (the same frame matched again) is cut back to the lights it came
// with from the full sync first.
void addGlobalLights(Projection& projection, const std::vector<PointLight>& lights) {
    if (projection.globalLightStart == Projection::NoGlobalLights) {
        projection.globalLightStart = projection.pointLightCount;
    } else {
        projection.pointLightCount = projection.globalLightStart;
    }
    for (const PointLight& light : lights) {
        projection.addPointLight(light);
    }
}

} // namespace

void WorkloadInterpolation::clear() {
    projectionInterpolations.clear();
    worldInterpolations.clear();
    tileInterpolations.clear();
    previousWorldMatched.clear();
    previousTilesMatched.clear();
    previousWorkloadIndex = 0;
    valid = false;
}

void FrameMatching::reset(std::span<Workload> queueWorkloads, std::span<const uint32_t> slots) {
    valid = false;
    perspectiveGroups.clear();
    orthographicGroups.clear();
    workloadIndices.assign(slots.begin(), slots.end());

    for (uint32_t slot : slots) {
        const Workload& workload = queueWorkloads[slot];
        for (uint32_t p = 0; p < workload.framebufferPairCount; p++) {
            const FramebufferPair& pair = workload.framebufferPairs[p];
            for (uint32_t i = 0; i < pair.projectionCount; i++) {
                const ProjectionRef member{slot, p, i};
                switch (pair.projections[i].type) {
                case ProjectionType::Perspective:
                    addGroupMember(perspectiveGroups, *this, queueWorkloads, member);
                    break;
                case ProjectionType::Orthographic:
                    addGroupMember(orthographicGroups, *this, queueWorkloads, member);
                    break;
                default:
                    break;
                }
            }
        }
    }

    scene = PresetScene();

    for (const ProjectionGroup& group : perspectiveGroups) {
        for (const ProjectionRef& member : group) {
            addGlobalLights(projectionAt(queueWorkloads, member), queueWorkloads[member.workloadIndex].pointLights);
        }
    }

    workloads.resize(WorkloadSlotCount);
    for (WorkloadInterpolation& entry : workloads) {
        entry.clear();
    }
}

bool framebufferPairsCompatible(std::span<const Workload> queueWorkloads, const ProjectionRef& a,
                                const ProjectionRef& b) {
    if (a.workloadIndex == b.workloadIndex && a.pairIndex == b.pairIndex) {
        return true;
    }
    const FramebufferPair& pa = queueWorkloads[a.workloadIndex].framebufferPairs[a.pairIndex];
    const FramebufferPair& pb = queueWorkloads[b.workloadIndex].framebufferPairs[b.pairIndex];
    if (pa.colorAddress != pb.colorAddress || pa.colorFmt != pb.colorFmt || pa.colorSiz != pb.colorSiz ||
        pa.colorWidth != pb.colorWidth) {
        return false;
    }
    // A pair that never touched its depth image does not care which one it has.
    const bool aUsesDepth = pa.depthRead || pa.depthWrite;
    const bool bUsesDepth = pb.depthRead || pb.depthWrite;
    return !(aUsesDepth && bUsesDepth) || pa.depthAddress == pb.depthAddress;
}

bool FrameMatching::belongsToGroup(std::span<const Workload> queueWorkloads, const ProjectionGroup& group,
                                   const ProjectionRef& candidate) const {
    const ProjectionRef& representative = group.front();
    if (!framebufferPairsCompatible(queueWorkloads, candidate, representative)) {
        return false;
    }
    const DrawData& ca = queueWorkloads[candidate.workloadIndex].drawData;
    const DrawData& ra = queueWorkloads[representative.workloadIndex].drawData;
    const uint32_t ci = projectionAt(queueWorkloads, candidate).transformIndex;
    const uint32_t ri = projectionAt(queueWorkloads, representative).transformIndex;
    // Written so that a distance that is not a number does not exceed the limit.
    const bool viewFar = matrixDistanceL1(ca.viewTransforms[ci], ra.viewTransforms[ri]) > SameCameraDistance;
    const bool projFar = matrixDistanceL1(ca.projTransforms[ci], ra.projTransforms[ri]) > SameCameraDistance;
    return !viewFar && !projFar;
}

bool FrameMatching::usesFreeCamera(std::span<const Workload> queueWorkloads) const {
    return std::any_of(workloadIndices.begin(), workloadIndices.end(),
                       [&](uint32_t slot) { return queueWorkloads[slot].debuggerCamera.enabled != 0; });
}

void buildTransformGroupMap(Workload& workload) {
    workload.groupWorldTransforms.clear();
    workload.ungroupedWorldTransforms.clear();
    const uint32_t count = uint32_t(workload.drawData.worldTransforms.size());
    for (uint32_t i = 0; i < count; i++) {
        const TransformGroup& group = worldTransformGroup(workload, i);
        if (group.groupId == NoGroupId) {
            continue;
        }
        if (group.groupId == NeverInterpolateId) {
            workload.ungroupedWorldTransforms.push_back(i);
        } else if (group.orderingMode == 0) {
            // Ordering mode 1 ids are matched through the draw calls instead.
            workload.groupWorldTransforms.insert({group.groupId, i});
        }
    }
}

void matchWorldTransform(Workload& currentWorkload, const Workload& previousWorkload,
                         WorkloadInterpolation& current, const WorkloadInterpolation* previous,
                         uint32_t currentIndex, uint32_t previousIndex, bool& velocitiesChanged) {
    InterpolatedTransform& record = current.worldInterpolations[currentIndex];
    if (previous != nullptr) {
        record = previous->worldInterpolations[previousIndex];
    }

    const Mat4& P = previousWorkload.drawData.worldTransforms[previousIndex];
    const Mat4& C = currentWorkload.drawData.worldTransforms[currentIndex];
    const TransformGroup& group = worldTransformGroup(currentWorkload, currentIndex);
    record.updatePosition(P, C, InterpolationMode(group.positionMode));
    record.updateRotation(P, C, InterpolationMode(group.rotationMode), InterpolationMode(group.scaleMode),
                          InterpolationMode(group.skewMode));
    record.updatePerspective(P, C, InterpolationMode(group.perspectiveMode));
    record.updateDecomposition(C, group.decompose != 0);
    record.matched = true;
    record.previousIndex = previousIndex;
    current.previousWorldMatched[previousIndex] = true;

    if (group.vertexMode == 0) {
        return;
    }
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t previousFirst = 0;
    uint32_t previousCount = 0;
    worldTransformVertices(currentWorkload, currentIndex, first, count);
    worldTransformVertices(previousWorkload, previousIndex, previousFirst, previousCount);
    if (count != previousCount) {
        return;
    }

    // Velocities are rewritten only when the model's vertices moved.
    const int16_t* positions = currentWorkload.drawData.posShorts.data() + size_t(first) * 3;
    const int16_t* previousPositions = previousWorkload.drawData.posShorts.data() + size_t(previousFirst) * 3;
    const size_t bytes = size_t(count) * 3 * sizeof(int16_t);
    if (XXH3_64bits(positions, bytes) == XXH3_64bits(previousPositions, bytes)) {
        return;
    }
    int16_t* velocities = currentWorkload.drawData.velShorts.data() + size_t(first) * 3;
    for (size_t k = 0; k < size_t(count) * 3; k++) {
        velocities[k] = int16_t(uint16_t(positions[k]) - uint16_t(previousPositions[k]));
    }
    velocitiesChanged = true;
}

void matchTransformsByDistance(TransformMatchingContext& context, const std::vector<ProjectionGroup>& currentGroups,
                               const std::vector<ProjectionGroup>& previousGroups) {
    candidates.clear();
    for (uint32_t c = 0; c < currentGroups.size(); c++) {
        const ProjectionRef& cr = currentGroups[c].front();
        const DrawData& cd = context.workloads[cr.workloadIndex].drawData;
        const uint32_t ci = projectionAt(context.workloads, cr).transformIndex;
        for (uint32_t p = 0; p < previousGroups.size(); p++) {
            const ProjectionRef& pr = previousGroups[p].front();
            const DrawData& pd = context.workloads[pr.workloadIndex].drawData;
            const uint32_t pi = projectionAt(context.workloads, pr).transformIndex;
            const float score = matrixDistanceL1(cd.viewTransforms[ci], pd.viewTransforms[pi]) +
                                matrixDistanceL1(cd.projTransforms[ci], pd.projTransforms[pi]);
            candidates.push_back({c, p, score});
        }
    }

    currentGroupMatched.assign(currentGroups.size(), false);
    previousGroupMatched.assign(previousGroups.size(), false);
    // Equal scores keep the lower current group first, then the lower previous one.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const MatchCandidate& a, const MatchCandidate& b) { return a.score < b.score; });

    // No distance limit: a camera that moved far is still the same camera.
    for (const MatchCandidate& candidate : candidates) {
        if (currentGroupMatched[candidate.current] || previousGroupMatched[candidate.previous]) {
            continue;
        }
        matchProjectionGroups(context.current, context.workloads, context.previous,
                              currentGroups[candidate.current], previousGroups[candidate.previous],
                              context.velocitiesChanged, context.tilesChanged);
        currentGroupMatched[candidate.current] = true;
        previousGroupMatched[candidate.previous] = true;
    }
}

void matchFrameTransforms(FrameMatching& current, RenderWorker* worker, std::span<Workload> queueWorkloads,
                          const FrameMatching& previous, BufferUploader* uploader, bool& velocitiesUploaded,
                          bool& tilesChanged) {
    tilesChanged = false;
    current.valid = true;
    changedVelocities.assign(queueWorkloads.size(), false);

    const size_t positions = std::min(current.workloadIndices.size(), previous.workloadIndices.size());
    for (size_t a = 0; a < positions; a++) {
        const uint32_t w = current.workloadIndices[a];
        const uint32_t v = previous.workloadIndices[a];
        Workload& workload = queueWorkloads[w];
        const Workload& previousWorkload = queueWorkloads[v];
        WorkloadInterpolation& entry = current.workloads[w];
        entry.previousWorkloadIndex = v;
        entry.valid = true;
        entry.projectionInterpolations.assign(workload.drawData.viewProjTransforms.size(), InterpolatedTransform());
        entry.worldInterpolations.assign(workload.drawData.worldTransforms.size(), InterpolatedTransform());
        entry.tileInterpolations.assign(workload.drawData.rdpTiles.size(), TileInterpolation());
        entry.previousWorldMatched.assign(previousWorkload.drawData.worldTransforms.size(), false);
        entry.previousTilesMatched.assign(previousWorkload.drawData.rdpTiles.size(), false);
        buildTransformGroupMap(workload);

        const WorkloadInterpolation* previousEntry =
            (previous.valid && previous.workloads[v].valid) ? &previous.workloads[v] : nullptr;

        // The k-th transform with an id in this frame continues the k-th with
        // that id in the previous one; surplus transforms stay unpaired. The
        // previous map is the one built when that workload was current.
        bool changed = false;
        auto it = workload.groupWorldTransforms.begin();
        auto previousIt = previousWorkload.groupWorldTransforms.begin();
        while (it != workload.groupWorldTransforms.end() && previousIt != previousWorkload.groupWorldTransforms.end()) {
            if (it->first < previousIt->first) {
                ++it;
            } else if (previousIt->first < it->first) {
                ++previousIt;
            } else {
                matchWorldTransform(workload, previousWorkload, entry, previousEntry, it->second,
                                    previousIt->second, changed);
                ++it;
                ++previousIt;
            }
        }
        if (changed) {
            changedVelocities[w] = true;
        }

        // Id 0 forbids interpolation: these render their current matrix.
        for (uint32_t index : workload.ungroupedWorldTransforms) {
            entry.worldInterpolations[index] = InterpolatedTransform();
        }
    }

    TransformMatchingContext context{queueWorkloads, previous, tilesChanged, current, changedVelocities};
    matchTransformsByDistance(context, current.perspectiveGroups, previous.perspectiveGroups);
    matchTransformsByDistance(context, current.orthographicGroups, previous.orthographicGroups);

    velocityUploads.clear();
    for (uint32_t slot = 0; slot < changedVelocities.size(); slot++) {
        if (!changedVelocities[slot]) {
            continue;
        }
        Workload& workload = queueWorkloads[slot];
        BufferUploader::Upload upload;
        upload.data = workload.drawData.velShorts.data();
        upload.rangeStart = 0;
        upload.rangeEnd = workload.drawData.velShorts.size();
        upload.stride = sizeof(int16_t);
        upload.usage = RenderBufferFlag::FORMATTED;
        upload.viewFormats = {RenderFormat::R16_SINT};
        upload.destination = &workload.drawBuffers.uploaded[VelShortsPairIndex];
        velocityUploads.push_back(std::move(upload));
    }
    velocitiesUploaded = !velocityUploads.empty();
    if (velocitiesUploaded) {
        uploader->submit(worker, velocityUploads);
    }
}

} // namespace Prism
