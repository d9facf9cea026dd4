// Matching inside one pair of camera groups: the cameras themselves, the
// world transforms drawn under them and the texture tiles those draws sample.
// Transforms without a usable id are paired through their draw calls: a draw
// call of the same render state, triangle count and group ids as one of the
// previous frame is taken to draw the same object, so the transforms at the
// same positions of the two calls' transform ranges are candidates, closest
// pairs first. Tiles are paired the same way and get a scroll step.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "frame/frame_matching.h"

namespace Prism {

struct TransformDistance {
    float screenDistance = 0.0f;
    // False when one matrix is mirrored and the other is not.
    bool valid = false;
    float worldDistance = 0.0f;
    float rotationDistance = 0.0f;
};

// A draw call's key with its position, as the join sees it.
struct DrawCallKeyEntry {
    uint64_t key = 0;
    // (draw call index & 0xFFFFF) << 10 | (member index & 0x3FF), bit 30 the
    // call may pair world transforms, bit 31 it may pair tiles.
    uint32_t packed = 0;
};

// Equal keys stay in insertion order.
using DrawCallKeyMap = std::vector<DrawCallKeyEntry>;

void matchProjectionGroups(FrameMatching& current, std::span<Workload> queueWorkloads,
                           const FrameMatching& previous, const ProjectionGroup& currentGroup,
                           const ProjectionGroup& previousGroup, VelocitySet& velocitiesChanged,
                           bool& tilesChanged);

// XXH3-64 of ccL, ccH, omL, omH, geometry mode, triangle count and the group
// hash, each a 32-bit little-endian value.
uint64_t drawCallMatchKey(const DrawCall& drawCall, uint32_t groupHash);

// Appends the key of every draw call of the projection.
void hashProjectionDrawCalls(const Workload& workload, const Projection& projection, DrawCallKeyMap& keyMap,
                             uint32_t memberIndex);

// How far world transform current (under currentViewProj) lies from previous
// (under previousViewProj), the previous position carried on by the previous
// record's last step when there is one.
TransformDistance worldTransformDistance(const Mat4& current, const Mat4& currentViewProj, const Mat4& previous,
                                         const Mat4& previousViewProj, const InterpolatedTransform* previousRecord);

} // namespace Prism
