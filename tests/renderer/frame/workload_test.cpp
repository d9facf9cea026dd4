// The frame records: reset and reuse, framebuffer pairs and their summary
// fields, displayability, change ranges and output-buffer growth.
#include <gtest/gtest.h>

#include <memory>

#include "combiner_words.h"
#include "fake_render_device.h"
#include "frame/workload.h"

namespace {

using Prism::DrawCall;
using Prism::FramebufferPair;
using Prism::ProjectionType;
using Prism::Workload;

std::unique_ptr<Workload> resetWorkload() {
    auto workload = std::make_unique<Workload>();
    workload->reset();
    return workload;
}

DrawCall callWithModes(uint32_t omL, uint32_t omH) {
    DrawCall call;
    call.otherMode[0] = omL;
    call.otherMode[1] = omH;
    return call;
}

using frame_test::CopyMode;
using frame_test::FillMode;
using frame_test::OneCycle;
using frame_test::TwoCycle;
constexpr uint32_t ForceBlend = 1u << 14;

// Blender fields of one cycle: A zero, M blend colour, B memory alpha.
constexpr uint32_t FirstCycleBlendColorOverMemory = (3u << 26) | (2u << 22) | (1u << 18);
constexpr uint32_t SecondCycleBlendColorOverMemory = (3u << 24) | (2u << 20) | (1u << 16);

TEST(Workload, ResetLeavesOneResetPairAndNoCount) {
    auto workload = resetWorkload();
    EXPECT_EQ(workload->framebufferPairCount, 0u);
    ASSERT_GE(workload->framebufferPairs.size(), 1u);
    EXPECT_EQ(workload->currentFramebufferPairIndex(), 0u);
    const FramebufferPair& pair = workload->framebufferPairs[0];
    EXPECT_EQ(pair.fillRectanglesOnly, 1);
    EXPECT_TRUE(pair.colorDrawArea.isNull());
    EXPECT_EQ(workload->extendedFactor, 1.0f);
}

TEST(Workload, ResetEmptiesWhatTheFrameFilled) {
    auto workload = resetWorkload();
    workload->addFramebufferPair(1, 0, 2, 320, 2);
    workload->framebufferPairs[0].addProjection(0, ProjectionType::Rectangle);
    workload->framebufferPairs[0].addDrawCall(DrawCall());
    workload->drawCallCount = 5;
    workload->testZIndexCount = 9;
    workload->extendedFactor = 3.0f;
    workload->messages.push_back({1, "text", 0, 0});
    workload->matrixAddressTransforms.insert({0x100, 1});
    workload->drawData.posShorts.push_back(1);
    workload->outputBuffers.screenPos.writeOffset = 64;
    workload->outputBuffers.testZIndices.writeOffset = 32;
    workload->presentId = 7;
    workload->updateDrawDataRanges();
    workload->begin(42);

    EXPECT_EQ(workload->submissionFrame, 42u);
    EXPECT_EQ(workload->framebufferPairCount, 0u);
    EXPECT_EQ(workload->framebufferPairs[0].drawCallCount, 0u);
    EXPECT_EQ(workload->framebufferPairs[0].projectionCount, 0u);
    EXPECT_EQ(workload->drawCallCount, 0u);
    EXPECT_EQ(workload->testZIndexCount, 0u);
    EXPECT_EQ(workload->extendedFactor, 1.0f);
    EXPECT_TRUE(workload->messages.empty());
    EXPECT_TRUE(workload->matrixAddressTransforms.empty());
    EXPECT_TRUE(workload->drawData.posShorts.empty());
    EXPECT_EQ(workload->outputBuffers.screenPos.writeOffset, 0u);
    // The vertex-test buffer keeps its own offset; the full sync owns the ids.
    EXPECT_EQ(workload->outputBuffers.testZIndices.writeOffset, 32u);
    EXPECT_EQ(workload->presentId, 7u);
    for (const Prism::DrawDataRange& range : workload->drawDataRanges) {
        EXPECT_EQ(range, Prism::DrawDataRange());
    }
}

TEST(Workload, ResetDrawDataLeavesTheDefaults) {
    auto workload = resetWorkload();
    const Prism::DrawData& d = workload->drawData;
    for (const auto* transforms : {&d.viewTransforms, &d.projTransforms, &d.viewProjTransforms, &d.worldTransforms}) {
        ASSERT_EQ(transforms->size(), 1u);
        EXPECT_EQ((*transforms)[0], Prism::IdentityMatrix4);
    }
    ASSERT_EQ(d.rspViewports.size(), 1u);
    EXPECT_EQ(d.rspViewports[0].scale, (Prism::Vec3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(d.rspViewports[0].translate, (Prism::Vec3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(d.viewportOrigins, std::vector<int16_t>{0});
    ASSERT_EQ(d.transformGroups.size(), 1u);
    EXPECT_EQ(d.transformGroups[0].groupId, 0xFFFFFFFFu);
    EXPECT_EQ(d.transformGroups[0].decompose, 1);
    EXPECT_EQ(d.transformGroups[0].vertexMode, 0);
    EXPECT_EQ(d.transformGroups[0].orderingMode, 1);
    EXPECT_EQ(d.worldTransformGroups, std::vector<uint32_t>{0});
    EXPECT_EQ(d.worldTransformVertexStarts, std::vector<uint32_t>{0});
    EXPECT_TRUE(d.posShorts.empty());
    EXPECT_TRUE(d.worldIndices.empty());
    EXPECT_TRUE(d.faceIndices.empty());
    EXPECT_TRUE(d.triPosFloats.empty());
    EXPECT_TRUE(d.modViewTransforms.empty());
}

TEST(Workload, EmptyLastPairIsReused) {
    struct Case {
        const char* name;
        void (*fill)(FramebufferPair&);
        bool appended;
    };
    const Case cases[] = {
        {"nothing in between", [](FramebufferPair&) {}, false},
        {"only discards", [](FramebufferPair& pair) { pair.discards.push_back(0x1000); }, false},
        {"a draw call",
         [](FramebufferPair& pair) {
             pair.addProjection(0, ProjectionType::Rectangle);
             pair.addDrawCall(DrawCall());
         },
         true},
        {"an operation", [](FramebufferPair& pair) { pair.operations.push_back({}); }, true},
        {"an end operation", [](FramebufferPair& pair) { pair.endOperations.push_back({}); }, true},
    };
    for (const Case& c : cases) {
        auto workload = resetWorkload();
        EXPECT_TRUE(workload->addFramebufferPair(0x100, 0, 2, 320, 0x200)) << c.name;
        c.fill(workload->framebufferPairs[0]);
        EXPECT_EQ(workload->addFramebufferPair(0x300, 0, 3, 640, 0x400), c.appended) << c.name;
        EXPECT_EQ(workload->framebufferPairCount, c.appended ? 2u : 1u) << c.name;
        const FramebufferPair& last = workload->framebufferPairs[workload->currentFramebufferPairIndex()];
        EXPECT_EQ(last.colorAddress, 0x300u) << c.name;
        EXPECT_EQ(last.colorSiz, 3) << c.name;
        EXPECT_EQ(last.colorWidth, 640) << c.name;
        EXPECT_EQ(last.depthAddress, 0x400u) << c.name;
        EXPECT_TRUE(last.discards.empty()) << c.name;
    }
}

TEST(Workload, CountedArraysGrowToTwiceTheNeed) {
    auto workload = resetWorkload();
    workload->resizeFramebufferPairs(5);
    EXPECT_EQ(workload->framebufferPairs.size(), 5u);
    EXPECT_GE(workload->framebufferPairs.capacity(), 10u);
    workload->resizeFramebufferPairs(3);
    EXPECT_EQ(workload->framebufferPairs.size(), 5u);
}

TEST(FramebufferPair, AddDrawCallKeepsTheSummary) {
    FramebufferPair pair;
    pair.reset();
    pair.addProjection(0, ProjectionType::Rectangle);
    pair.addDrawCall(callWithModes(0, FillMode | (3u << 6)));
    EXPECT_EQ(pair.fillRectanglesOnly, 1);
    EXPECT_EQ(pair.depthRead, 0);
    pair.addDrawCall(callWithModes(1u << 4, CopyMode | (1u << 6)));
    EXPECT_EQ(pair.fillRectanglesOnly, 0);
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 0);
    pair.addProjection(2, ProjectionType::Perspective);
    pair.addDrawCall(callWithModes(1u << 5, OneCycle));
    pair.addDrawCall(callWithModes(0, FillMode));
    EXPECT_EQ(pair.depthRead, 1);
    EXPECT_EQ(pair.depthWrite, 1);
    EXPECT_EQ(pair.fillRectanglesOnly, 0);
    EXPECT_EQ(pair.drawCallCount, 4u);
    EXPECT_EQ(pair.projections[0].drawCallCount, 2u);
    EXPECT_EQ(pair.projections[1].drawCallCount, 2u);
    EXPECT_EQ(pair.ditherCounts[0], 2u);
    EXPECT_EQ(pair.ditherCounts[1], 1u);
    EXPECT_EQ(pair.ditherCounts[3], 1u);
    EXPECT_TRUE(pair.isLastProjection(2, ProjectionType::Perspective));
    EXPECT_FALSE(pair.isLastProjection(2, ProjectionType::Orthographic));
    EXPECT_FALSE(pair.isLastProjection(0, ProjectionType::Rectangle));
}

TEST(FramebufferPair, ANewPairHasNoLastProjection) {
    FramebufferPair pair;
    EXPECT_FALSE(pair.isLastProjection(0, ProjectionType::None));
}

TEST(Projection, ScissorBoundsMergeOnlyRealScissors) {
    Prism::Projection projection;
    projection.reset();
    DrawCall call;
    projection.addDrawCall(call);
    EXPECT_TRUE(projection.scissorBounds.isNull());
    call.scissor = Prism::FixedRect(40, 40, 80, 80);
    projection.addDrawCall(call);
    call.scissor = Prism::FixedRect(100, 0, 20, 10);
    projection.addDrawCall(call);
    call.scissor = Prism::FixedRect(0, 20, 60, 60);
    projection.addDrawCall(call);
    EXPECT_EQ(projection.scissorBounds, Prism::FixedRect(0, 20, 80, 80));
    EXPECT_EQ(projection.drawCallCount, 4u);
}

TEST(FramebufferPair, Displayability) {
    struct Case {
        const char* name;
        ProjectionType type;
        uint32_t omL;
        uint32_t omH;
        int calls;
        bool displayable;
    };
    const Case cases[] = {
        {"two draw calls", ProjectionType::Rectangle, ForceBlend | FirstCycleBlendColorOverMemory, OneCycle, 2, true},
        {"two-cycle rectangle fading with the second cycle", ProjectionType::Rectangle,
         ForceBlend | SecondCycleBlendColorOverMemory, TwoCycle, 1, false},
        {"two-cycle rectangle fading with the first cycle", ProjectionType::Rectangle,
         ForceBlend | FirstCycleBlendColorOverMemory, TwoCycle, 1, false},
        {"two-cycle without force blend looks at the first cycle", ProjectionType::Rectangle,
         FirstCycleBlendColorOverMemory, TwoCycle, 1, false},
        {"two-cycle without force blend ignores the second cycle", ProjectionType::Rectangle,
         SecondCycleBlendColorOverMemory, TwoCycle, 1, true},
        {"one-cycle fade with force blend", ProjectionType::Rectangle, ForceBlend | FirstCycleBlendColorOverMemory,
         OneCycle, 1, false},
        {"one-cycle without force blend", ProjectionType::Rectangle, FirstCycleBlendColorOverMemory, OneCycle, 1, true},
        {"copy is not examined", ProjectionType::Rectangle, ForceBlend | FirstCycleBlendColorOverMemory, CopyMode, 1, true},
        {"fill is not examined", ProjectionType::Rectangle, ForceBlend | FirstCycleBlendColorOverMemory, FillMode, 1, true},
        {"triangles are not examined", ProjectionType::Perspective, ForceBlend | FirstCycleBlendColorOverMemory,
         OneCycle, 1, true},
        {"a different blend", ProjectionType::Rectangle, ForceBlend | (3u << 26) | (2u << 22), OneCycle, 1, true},
        {"no draw call", ProjectionType::Rectangle, 0, OneCycle, 0, true},
    };
    for (const Case& c : cases) {
        FramebufferPair pair;
        pair.reset();
        pair.addProjection(0, c.type);
        for (int i = 0; i < c.calls; i++) {
            pair.addDrawCall(callWithModes(c.omL, c.omH));
        }
        EXPECT_EQ(pair.isDisplayable(), c.displayable) << c.name;
    }
}

TEST(Workload, ChangeRangesCarryOnlyWhatWasAppended) {
    auto workload = resetWorkload();
    using Prism::DrawDataRangeIndex;
    workload->updateDrawDataRanges();
    workload->commitDrawDataRanges();
    workload->updateDrawDataRanges();
    for (const Prism::DrawDataRange& range : workload->drawDataRanges) {
        EXPECT_EQ(range.start, range.end);
    }
    EXPECT_EQ(workload->range(DrawDataRangeIndex::WorldTransforms).end, 1u);

    workload->drawData.faceIndices.resize(6);
    workload->drawData.worldTransforms.resize(3);
    workload->drawData.triColorFloats.resize(8);
    workload->updateDrawDataRanges();
    EXPECT_EQ(workload->range(DrawDataRangeIndex::FaceIndices), (Prism::DrawDataRange{0, 6}));
    EXPECT_EQ(workload->range(DrawDataRangeIndex::WorldTransforms), (Prism::DrawDataRange{1, 3}));
    EXPECT_EQ(workload->range(DrawDataRangeIndex::TriColorFloats), (Prism::DrawDataRange{0, 8}));
    EXPECT_EQ(workload->range(DrawDataRangeIndex::PosShorts), (Prism::DrawDataRange{0, 0}));
    workload->commitDrawDataRanges();
    EXPECT_EQ(workload->range(DrawDataRangeIndex::FaceIndices), (Prism::DrawDataRange{6, 6}));
    workload->clearDrawDataRanges();
    EXPECT_EQ(workload->range(DrawDataRangeIndex::FaceIndices), (Prism::DrawDataRange{0, 0}));
}

TEST(OutputBuffer, GrowsToThreeHalvesRoundedUpTo256) {
    struct Case {
        uint64_t bytes;
        uint64_t allocated;
    };
    const Case cases[] = {{1000, 1536}, {100, 256}, {256, 512}, {170, 256}, {171, 256}, {172, 512}, {0, 0}};
    for (const Case& c : cases) {
        zbc::test::FakeRenderDevice device;
        Prism::OutputBuffer buffer;
        buffer.writeOffset = 48;
        buffer.resize(&device, c.bytes, Prism::RenderBufferFlag::VERTEX);
        ASSERT_EQ(device.createdBuffers.size(), 1u);
        const Prism::RenderBufferDesc& desc = device.createdBuffers[0];
        EXPECT_EQ(desc.size, c.allocated) << c.bytes;
        EXPECT_EQ(buffer.allocatedSize, c.allocated) << c.bytes;
        EXPECT_EQ(desc.heapType, Prism::RenderHeapType::DEFAULT);
        EXPECT_EQ(desc.flags, Prism::RenderBufferFlag::VERTEX | Prism::RenderBufferFlag::STORAGE | 0x200u);
        EXPECT_FALSE(desc.committed);
        EXPECT_EQ(buffer.writeOffset, 0u);
        ASSERT_NE(buffer.buffer, nullptr);
    }
}

TEST(OutputBuffer, ReserveResizesOnlyWhenTooSmall) {
    zbc::test::FakeRenderDevice device;
    Prism::OutputBuffer buffer;
    buffer.reserve(&device, 1000, 0);
    buffer.reserve(&device, 1536, 0);
    EXPECT_EQ(device.createdBuffers.size(), 1u);
    buffer.reserve(&device, 1537, 0);
    EXPECT_EQ(device.createdBuffers.size(), 2u);
}

TEST(Workload, OutputBuffersFollowTheVertexCount) {
    zbc::test::FakeRenderDevice device;
    auto workload = resetWorkload();
    workload->updateOutputBuffers(&device, false);
    EXPECT_TRUE(device.createdBuffers.empty());

    workload->drawData.worldIndices.resize(100);
    workload->testZIndexCount = 30;
    workload->updateOutputBuffers(&device, true);
    ASSERT_EQ(device.createdBuffers.size(), 7u);
    using namespace Prism::RenderBufferFlag;
    const Prism::OutputBuffers& out = workload->outputBuffers;
    EXPECT_EQ(out.screenPos.allocatedSize, 2560u);
    EXPECT_EQ(out.screenTc.allocatedSize, 1280u);
    EXPECT_EQ(out.worldVel.allocatedSize, 2560u);
    EXPECT_EQ(out.testZIndices.allocatedSize, 256u);
    EXPECT_EQ(device.createdBuffers[0].flags, VERTEX | STORAGE | 0x200u);
    EXPECT_EQ(device.createdBuffers[3].flags, ACCELERATION_STRUCTURE_INPUT | STORAGE | 0x200u);
    EXPECT_EQ(device.createdBuffers[4].flags, STORAGE | 0x200u);
    EXPECT_EQ(device.createdBuffers[6].flags, INDEX | STORAGE | 0x200u);

    workload->updateOutputBuffers(&device, true);
    EXPECT_EQ(device.createdBuffers.size(), 7u);
}

TEST(Workload, OutputOffsetsResetByGroup) {
    Prism::OutputBuffers out;
    for (Prism::OutputBuffer* buffer : {&out.screenPos, &out.screenTc, &out.screenCol, &out.worldPos, &out.worldNorm,
                                        &out.worldVel}) {
        buffer->writeOffset = 16;
    }
    out.resetScreenOffsets();
    EXPECT_EQ(out.screenCol.writeOffset, 0u);
    EXPECT_EQ(out.worldPos.writeOffset, 16u);
    out.resetWorldOffsets();
    EXPECT_EQ(out.worldVel.writeOffset, 0u);
}

TEST(FlushReason, DebuggerTexts) {
    EXPECT_STREQ(Prism::flushReasonText(1), "The next framebuffer pair samples from this color image.");
    EXPECT_STREQ(Prism::flushReasonText(2), "The next framebuffer pair samples from this depth image.");
    EXPECT_STREQ(Prism::flushReasonText(3), "The color image was changed.");
    EXPECT_STREQ(Prism::flushReasonText(4), "The depth image was changed.");
    EXPECT_STREQ(Prism::flushReasonText(5), "All display lists were processed.");
    EXPECT_STREQ(Prism::flushReasonText(0), "No valid reason provided.");
    EXPECT_STREQ(Prism::flushReasonText(6), "No valid reason provided.");
}

} // namespace
