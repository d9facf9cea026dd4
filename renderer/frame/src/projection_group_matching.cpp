#include "frame/projection_group_matching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <xxhash.h>

#include "frame/transform_math.h"
#include "frame_helpers.h"

namespace Prism {

namespace {

constexpr float FarAway = std::numeric_limits<float>::max();
constexpr uint32_t MatchTransformsBit = 1u << 30;
constexpr uint32_t MatchTilesBit = 1u << 31;

using IndexPairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Scratch of the workload thread, emptied at each call and reused.
thread_local DrawCallKeyMap currentKeys;
thread_local DrawCallKeyMap previousKeys;
thread_local IndexPairs worldPairs;
thread_local IndexPairs tilePairs;
thread_local std::vector<MatchCandidate> worldCandidates;

uint32_t packedDrawCallIndex(uint32_t packed) { return (packed >> 10) & 0xFFFFF; }
uint32_t packedMemberIndex(uint32_t packed) { return packed & 0x3FF; }

const TransformGroup& projectionTransformGroup(const Workload& workload, uint32_t index) {
    const DrawData& data = workload.drawData;
    return data.transformGroups[data.viewProjTransformGroups[index]];
}

bool hasWorldTransforms(const DrawCall& call) { return call.minWorldTransformIndex <= call.maxWorldTransformIndex; }

uint32_t worldTransformRange(const DrawCall& call) {
    return uint32_t(call.maxWorldTransformIndex) - call.minWorldTransformIndex + 1;
}

// Ascending keys, equal keys in insertion order.
void sortKeys(DrawCallKeyMap& keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const DrawCallKeyEntry& a, const DrawCallKeyEntry& b) { return a.key < b.key; });
}

// Ordered by first index, then second, without duplicates.
void sortUnique(IndexPairs& pairs) {
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}

// Pairs the cameras member by member until one pairs: the anchor. Every
// later member shares the anchor's interpolation.
void matchProjectionTransforms(const Workload& W, const Workload& V, WorkloadInterpolation& e,
                               const WorkloadInterpolation* pe, std::span<const Workload> workloads,
                               const ProjectionGroup& currentGroup, const ProjectionGroup& previousGroup) {
    bool anchored = false;
    uint32_t anchor = 0;
    for (uint32_t i = 0; i < currentGroup.size(); i++) {
        const uint32_t F = projectionAt(workloads, currentGroup[i]).transformIndex;
        if (anchored) {
            e.projectionInterpolations[F] = e.projectionInterpolations[anchor];
            continue;
        }
        if (i >= previousGroup.size()) {
            continue;
        }
        InterpolatedTransform& record = e.projectionInterpolations[F];
        if (record.matched) {
            anchored = true;
            anchor = F;
            continue;
        }

        const uint32_t G = projectionAt(workloads, previousGroup[i]).transformIndex;
        const TransformGroup& group = projectionTransformGroup(W, F);
        const TransformGroup& previousGroupRecord = projectionTransformGroup(V, G);
        bool same = false;
        TransformGroup modes = group;
        if (group.groupId != NeverInterpolateId && group.groupId != NoGroupId) {
            same = (group.groupId == previousGroupRecord.groupId);
        } else {
            // A camera without id continues whatever camera sat at its place.
            same = (group.groupId == NoGroupId);
            modes.positionMode = uint8_t(InterpolationMode::On);
            modes.rotationMode = uint8_t(InterpolationMode::On);
            modes.scaleMode = uint8_t(InterpolationMode::On);
            modes.skewMode = uint8_t(InterpolationMode::On);
            modes.decompose = 0;
        }

        if (!same) {
            record = InterpolatedTransform();
            continue;
        }
        if (pe != nullptr) {
            const uint32_t previousIndex = record.previousIndex;
            record = pe->projectionInterpolations[G];
            record.previousIndex = previousIndex;
        }
        record.matched = true;
        const Mat4& P = V.drawData.viewTransforms[G];
        const Mat4& C = W.drawData.viewTransforms[F];
        record.updatePosition(P, C, InterpolationMode(modes.positionMode));
        record.updateRotation(P, C, InterpolationMode(modes.rotationMode), InterpolationMode(modes.scaleMode),
                              InterpolationMode(modes.skewMode));
        record.updateDecomposition(C, modes.decompose != 0);
        record.previousIndex = G;
        anchored = true;
        anchor = F;
    }
}

void joinDrawCalls(const Workload& W, const Workload& V, std::span<const Workload> workloads,
                   const ProjectionGroup& currentGroup, const ProjectionGroup& previousGroup) {
    auto previousBegin = previousKeys.begin();
    for (const DrawCallKeyEntry& entry : currentKeys) {
        while (previousBegin != previousKeys.end() && previousBegin->key < entry.key) {
            ++previousBegin;
        }
        const DrawCall& dc = projectionAt(workloads, currentGroup[packedMemberIndex(entry.packed)])
                                 .drawCalls[packedDrawCallIndex(entry.packed)];
        for (auto it = previousBegin; it != previousKeys.end() && it->key == entry.key; ++it) {
            const DrawCall& dp = projectionAt(workloads, previousGroup[packedMemberIndex(it->packed)])
                                     .drawCalls[packedDrawCallIndex(it->packed)];
            const uint32_t both = entry.packed & it->packed;

            if ((both & MatchTransformsBit) && hasWorldTransforms(dc) && hasWorldTransforms(dp) &&
                worldTransformRange(dc) == worldTransformRange(dp)) {
                for (uint32_t k = 0; k < worldTransformRange(dc); k++) {
                    const uint32_t a = dc.minWorldTransformIndex + k;
                    const uint32_t b = dp.minWorldTransformIndex + k;
                    const TransformGroup& ga = worldTransformGroup(W, a);
                    const TransformGroup& gb = worldTransformGroup(V, b);
                    if (ga.groupId == gb.groupId &&
                        (ga.groupId == NoGroupId || (ga.groupId != NeverInterpolateId && ga.orderingMode == 1))) {
                        worldPairs.push_back({a, b});
                    }
                }
            }

            if ((both & MatchTilesBit) && dc.tileCount != 0 && dc.tileCount == dp.tileCount) {
                for (uint32_t k = 0; k < dc.tileCount; k++) {
                    const uint32_t a = dc.tileStart + k;
                    const uint32_t b = dp.tileStart + k;
                    if (W.drawData.callTiles[a].textureHash == V.drawData.callTiles[b].textureHash) {
                        tilePairs.push_back({a, b});
                    }
                }
            }
        }
    }
    sortUnique(worldPairs);
    sortUnique(tilePairs);
}

// Sum of the distances that are finite numbers.
float candidateScore(const TransformDistance& distance) {
    float score = 0.0f;
    for (float d : {distance.worldDistance, distance.rotationDistance, distance.screenDistance}) {
        if (d < FarAway) {
            score += d;
        }
    }
    return score;
}

bool sameTileSampling(const RDPTile& a, const RDPTile& b) {
    return a.fmt == b.fmt && a.siz == b.siz && a.stride == b.stride && a.masks == b.masks && a.maskt == b.maskt &&
           a.shifts == b.shifts && a.shiftt == b.shiftt && a.cms == b.cms && a.cmt == b.cmt;
}

// Whether the tile coordinate continues the previous frame's scroll: only a
// wrapping coordinate (clamp/mirror bits clear) continues, and then modulo
// its wrap period of 4 x mask quarter texels.
bool continuesScroll(float current, float previous, float previousStep, int32_t mask, int32_t mode) {
    if (mode != 0) {
        return false;
    }
    const double a = std::round(double(current));
    const double b = std::round(double(previous) + double(previousStep));
    if (mask == 0) {
        return a == b;
    }
    const double period = std::fabs(4.0 * double(mask));
    const auto wrapped = [period](double x) {
        const double r = std::fmod(x, period);
        return r < 0.0 ? r + period : r;
    };
    return wrapped(a) == wrapped(b);
}

void matchTile(TileInterpolation& record, const RDPTile& C, const RDPTile& P, bool& moved) {
    const float current[4] = {C.uls, C.ult, C.lrs, C.lrt};
    const float previous[4] = {P.uls, P.ult, P.lrs, P.lrt};
    // s coordinates wrap with masks and cms, t coordinates with maskt and cmt.
    const int32_t masks[4] = {C.masks, C.maskt, C.masks, C.maskt};
    const int32_t modes[4] = {C.cms, C.cmt, C.cms, C.cmt};

    bool continues[4];
    float delta[4];
    moved = false;
    for (int k = 0; k < 4; k++) {
        delta[k] = current[k] - previous[k];
        moved = moved || (delta[k] != 0.0f);
        continues[k] = continuesScroll(current[k], previous[k], record.scrollDelta[k], masks[k], modes[k]);
    }
    for (int k = 0; k < 4; k++) {
        record.scrollBase[k] = current[k] - record.scrollDelta[k];
    }
    // A change of half the wrap period or more is a jump, not a scroll: the
    // step carried over stays. With no mask every change is such a jump.
    for (int k = 0; k < 4; k++) {
        if (!continues[k] && !(std::fabs(delta[k]) >= 2.0f * float(masks[k]))) {
            record.scrollDelta[k] = delta[k];
        }
    }
    record.matched = true;
}

} // namespace

uint64_t drawCallMatchKey(const DrawCall& drawCall, uint32_t groupHash) {
    const uint32_t values[7] = {drawCall.combine[0],   drawCall.combine[1],   drawCall.otherMode[0],
                                drawCall.otherMode[1], drawCall.geometryMode, drawCall.triangleCount,
                                groupHash};
    uint8_t bytes[sizeof(values)];
    for (size_t i = 0; i < 7; i++) {
        for (size_t b = 0; b < 4; b++) {
            bytes[i * 4 + b] = uint8_t(values[i] >> (8 * b));
        }
    }
    return XXH3_64bits(bytes, sizeof(bytes));
}

void hashProjectionDrawCalls(const Workload& workload, const Projection& projection, DrawCallKeyMap& keyMap,
                             uint32_t memberIndex) {
    for (uint32_t d = 0; d < projection.drawCallCount; d++) {
        const DrawCall& call = projection.drawCalls[d];
        uint32_t groupHash = 0;
        bool matchTransforms = false;
        bool matchTiles = false;
        if (hasWorldTransforms(call)) {
            for (uint32_t x = call.minWorldTransformIndex; x <= call.maxWorldTransformIndex; x++) {
                const TransformGroup& group = worldTransformGroup(workload, x);
                groupHash = groupHash * 33 ^ group.groupId;
                // Ids in ordering mode 0 were paired by id already.
                const bool orderedById =
                    group.groupId != NeverInterpolateId && group.groupId != NoGroupId && group.orderingMode == 1;
                matchTransforms = matchTransforms || orderedById || group.groupId == NoGroupId;
                matchTiles = matchTiles || group.tileMode != 0;
            }
        }
        const uint32_t packed = ((d & 0xFFFFF) << 10) | (memberIndex & 0x3FF) |
                                (matchTransforms ? MatchTransformsBit : 0) | (matchTiles ? MatchTilesBit : 0);
        keyMap.push_back({drawCallMatchKey(call, groupHash), packed});
    }
}

TransformDistance worldTransformDistance(const Mat4& current, const Mat4& currentViewProj, const Mat4& previous,
                                         const Mat4& previousViewProj, const InterpolatedTransform* previousRecord) {
    TransformDistance distance;
    // A mirrored object is never the same object as an unmirrored one.
    if (determinant(upperMatrix3(current)) * determinant(upperMatrix3(previous)) < 0.0f) {
        distance.screenDistance = FarAway;
        distance.worldDistance = FarAway;
        distance.rotationDistance = FarAway;
        distance.valid = false;
        return distance;
    }

    Vec3 expected = xyz(previous[3]);
    if (previousRecord != nullptr) {
        expected = expected + xyz(previousRecord->positionDelta);
    }
    distance.worldDistance = length(xyz(current[3]) - expected);

    distance.rotationDistance = 0.0f;
    for (int k = 0; k < 3; k++) {
        const Vec3 c = xyz(current[k]);
        const Vec3 p = xyz(previous[k]);
        distance.rotationDistance += 1.0f - dot(c / length(c), p / length(p));
    }

    const auto projected = [](const Mat4& viewProj, Vec4 point) {
        Vec4 clip = viewProj * point;
        if (!(std::fabs(clip.w) < 1e-6f)) {
            clip = clip / clip.w;
        }
        return xyz(clip);
    };
    distance.screenDistance = length(projected(currentViewProj, current[3]) - projected(previousViewProj, previous[3]));
    distance.valid = true;
    return distance;
}

void matchProjectionGroups(FrameMatching& current, std::span<Workload> queueWorkloads,
                           const FrameMatching& previous, const ProjectionGroup& currentGroup,
                           const ProjectionGroup& previousGroup, VelocitySet& velocitiesChanged,
                           bool& tilesChanged) {
    if (currentGroup.empty() || previousGroup.empty()) {
        return;
    }
    currentKeys.clear();
    previousKeys.clear();
    worldPairs.clear();
    tilePairs.clear();
    worldCandidates.clear();

    const uint32_t currentSlot = currentGroup.front().workloadIndex;
    const uint32_t previousSlot = previousGroup.front().workloadIndex;
    Workload& W = queueWorkloads[currentSlot];
    const Workload& V = queueWorkloads[previousSlot];
    WorkloadInterpolation& e = current.workloads[currentSlot];
    const WorkloadInterpolation* pe =
        (previous.valid && previous.workloads[previousSlot].valid) ? &previous.workloads[previousSlot] : nullptr;
    const std::span<const Workload> workloads(queueWorkloads.data(), queueWorkloads.size());

    for (uint32_t i = 0; i < currentGroup.size(); i++) {
        hashProjectionDrawCalls(W, projectionAt(workloads, currentGroup[i]), currentKeys, i);
    }
    matchProjectionTransforms(W, V, e, pe, workloads, currentGroup, previousGroup);
    for (uint32_t j = 0; j < previousGroup.size(); j++) {
        hashProjectionDrawCalls(V, projectionAt(workloads, previousGroup[j]), previousKeys, j);
    }
    sortKeys(currentKeys);
    sortKeys(previousKeys);
    joinDrawCalls(W, V, workloads, currentGroup, previousGroup);

    const Mat4& currentViewProj =
        W.drawData.viewProjTransforms[projectionAt(workloads, currentGroup.front()).transformIndex];
    const Mat4& previousViewProj =
        V.drawData.viewProjTransforms[projectionAt(workloads, previousGroup.front()).transformIndex];
    for (const auto& [a, b] : worldPairs) {
        const TransformDistance distance =
            worldTransformDistance(W.drawData.worldTransforms[a], currentViewProj, V.drawData.worldTransforms[b],
                                   previousViewProj, pe != nullptr ? &pe->worldInterpolations[b] : nullptr);
        if (distance.valid) {
            worldCandidates.push_back({a, b, candidateScore(distance)});
        }
    }

    // Nearest pairs first, and no distance limit.
    std::stable_sort(worldCandidates.begin(), worldCandidates.end(),
                     [](const MatchCandidate& a, const MatchCandidate& b) { return a.score < b.score; });
    bool changed = false;
    for (const MatchCandidate& candidate : worldCandidates) {
        if (!e.worldInterpolations[candidate.current].matched && !e.previousWorldMatched[candidate.previous]) {
            matchWorldTransform(W, V, e, pe, candidate.current, candidate.previous, changed);
        }
    }
    if (changed) {
        velocitiesChanged[currentSlot] = true;
    }

    // Tiles are taken first come, first served in pair order.
    for (const auto& [a, b] : tilePairs) {
        const RDPTile& C = W.drawData.rdpTiles[a];
        const RDPTile& P = V.drawData.rdpTiles[b];
        if (e.tileInterpolations[a].matched || e.previousTilesMatched[b] || !sameTileSampling(C, P)) {
            continue;
        }
        TileInterpolation record = (pe != nullptr) ? pe->tileInterpolations[b] : e.tileInterpolations[a];
        bool moved = false;
        matchTile(record, C, P, moved);
        e.tileInterpolations[a] = record;
        e.previousTilesMatched[b] = true;
        tilesChanged = tilesChanged || moved;
    }
}

} // namespace Prism
