// Frames for the transform matching tests: the queue's four workloads, helpers
// that record cameras, world transforms with their vertices, transform groups,
// draw calls and tiles the way the RSP and the frame state record them, and
// the two matching records used in turns as the workload thread uses them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "frame/frame_matching.h"
#include "frame/transform_math.h"
#include "render/render_worker.h"
#include "fake_render_device.h"

namespace frame_test {

inline Prism::TransformGroup GroupWithId(uint32_t id, uint8_t orderingMode = 1) {
    Prism::TransformGroup group;
    group.groupId = id;
    group.orderingMode = orderingMode;
    return group;
}

inline Prism::Mat4 Perspective() {
    Prism::Mat4 p;
    p[0] = {1.5f, 0, 0, 0};
    p[1] = {0, 2.0f, 0, 0};
    p[2] = {0, 0, -1.02f, -1.0f};
    p[3] = {0, 0, -2.02f, 0};
    return p;
}

// One workload of the ring as the frame state leaves it at the full sync.
class FrameBuilder {
public:
    explicit FrameBuilder(Prism::Workload& workload) : w(workload) {}

    uint32_t group(const Prism::TransformGroup& group) {
        w.drawData.transformGroups.push_back(group);
        return uint32_t(w.drawData.transformGroups.size() - 1);
    }

    // A view and projection; returns the projection transform's index.
    uint32_t camera(const Prism::Mat4& view, const Prism::Mat4& projection = Perspective(), uint32_t groupIndex = 0) {
        Prism::DrawData& d = w.drawData;
        d.viewTransforms.push_back(view);
        d.projTransforms.push_back(projection);
        d.viewProjTransforms.push_back(projection * view);
        d.viewProjTransformGroups.push_back(groupIndex);
        return uint32_t(d.viewProjTransforms.size() - 1);
    }

    // A world transform and the vertices drawn with it (three position values
    // each, velocities zero); returns its index.
    uint32_t world(const Prism::Mat4& matrix, uint32_t groupIndex = 0, const std::vector<int16_t>& positions = {}) {
        Prism::DrawData& d = w.drawData;
        d.worldTransforms.push_back(matrix);
        d.worldTransformGroups.push_back(groupIndex);
        d.worldTransformVertexStarts.push_back(uint32_t(d.worldIndices.size()));
        const uint32_t index = uint32_t(d.worldTransforms.size() - 1);
        for (int16_t value : positions) {
            d.posShorts.push_back(value);
            d.velShorts.push_back(0);
        }
        for (size_t v = 0; v < positions.size() / 3; v++) {
            d.worldIndices.push_back(uint16_t(index));
        }
        return index;
    }

    uint32_t worldAt(Prism::Vec3 position, uint32_t groupIndex = 0) {
        return world(Prism::translationMatrix(position), groupIndex);
    }

    // A framebuffer pair; returns its index.
    uint32_t pair(uint32_t colorAddress = 0x100000, uint32_t depthAddress = 0x200000, uint16_t width = 320) {
        w.addFramebufferPair(colorAddress, 0, 2, width, depthAddress);
        return w.currentFramebufferPairIndex();
    }

    // A projection in the last pair; returns its index in the pair.
    uint32_t projection(uint32_t transformIndex, Prism::ProjectionType type = Prism::ProjectionType::Perspective) {
        return lastPair().addProjection(transformIndex, type);
    }

    // A draw call into the last projection of the last pair, using the world
    // transforms [minWorld, maxWorld] and tiles [tileStart, tileStart + tileCount).
    Prism::DrawCall& draw(uint32_t minWorld, uint32_t maxWorld, uint32_t tileStart = 0, uint32_t tileCount = 0) {
        Prism::DrawCall call;
        call.minWorldTransformIndex = uint16_t(minWorld);
        call.maxWorldTransformIndex = uint16_t(maxWorld);
        call.triangleCount = 2;
        call.combine[0] = 0x00FC1234;
        call.otherMode[0] = 0x30;
        call.tileStart = tileStart;
        call.tileCount = tileCount;
        lastPair().addDrawCall(call);
        Prism::Projection& projection = lastPair().projections[lastPair().projectionCount - 1];
        return projection.drawCalls[projection.drawCallCount - 1];
    }

    // A texture tile; returns its index.
    uint32_t tile(uint64_t textureHash, float uls, float ult, int32_t masks = 32, int32_t cms = 0) {
        Prism::RDPTile tile;
        tile.masks = masks;
        tile.maskt = masks;
        tile.cms = cms;
        tile.cmt = cms;
        tile.uls = uls;
        tile.ult = ult;
        tile.lrs = uls + 124.0f;
        tile.lrt = ult + 124.0f;
        w.drawData.rdpTiles.push_back(tile);
        Prism::DrawCallTile callTile;
        callTile.textureHash = textureHash;
        w.drawData.callTiles.push_back(callTile);
        return uint32_t(w.drawData.rdpTiles.size() - 1);
    }

    Prism::FramebufferPair& lastPair() { return w.framebufferPairs[w.currentFramebufferPairIndex()]; }

    Prism::Workload& w;
};

class FrameMatchingTest : public ::testing::Test {
protected:
    FrameMatchingTest() : workloads(Prism::FrameMatching::WorkloadSlotCount) {
        for (Prism::Workload& workload : workloads) {
            workload.reset();
        }
    }

    // Starts a new frame in a slot, as the full sync begins it.
    FrameBuilder begin(uint32_t slot) {
        workloads[slot].begin(frameCounter++);
        return FrameBuilder(workloads[slot]);
    }

    // The workload thread takes the workload in a slot: the records change
    // turns, the current one is reset and, with a target rate, matched.
    void take(uint32_t slot, bool match = true) {
        currentIndex = 1 - currentIndex;
        const uint32_t slots[] = {slot};
        current().reset(workloads, slots);
        if (match) {
            Prism::matchFrameTransforms(current(), &worker, workloads, previous(), &uploader, velocitiesUploaded,
                                        tilesChanged);
        }
    }

    // An empty frame in the last slot matched first: a workload's id map is
    // built only when it is matched against a previous workload, so the
    // frame after the very first one finds no ids to continue.
    void startMatching() {
        const uint32_t last = Prism::FrameMatching::WorkloadSlotCount - 1;
        begin(last);
        take(last);
    }

    // The same workload taken again: the records keep their turns.
    void repeat(uint32_t slot) {
        const uint32_t slots[] = {slot};
        current().reset(workloads, slots);
        Prism::matchFrameTransforms(current(), &worker, workloads, previous(), &uploader, velocitiesUploaded,
                                    tilesChanged);
    }

    Prism::FrameMatching& current() { return records[currentIndex]; }
    Prism::FrameMatching& previous() { return records[1 - currentIndex]; }
    Prism::WorkloadInterpolation& entry(uint32_t slot) { return current().workloads[slot]; }

    std::vector<Prism::Workload> workloads;
    Prism::FrameMatching records[2];
    uint32_t currentIndex = 1;
    uint64_t frameCounter = 1;
    zbc::test::FakeRenderDevice device;
    Prism::RenderWorker worker{&device, "Matching", Prism::RenderCommandListType::DIRECT};
    Prism::BufferUploader uploader{&device};
    bool velocitiesUploaded = false;
    bool tilesChanged = false;
};

} // namespace frame_test
