// What the framebuffer renderer records: clears, redundant state left out,
// depth read/write switches around decals and vertex tests, the push
// constants, and the texture array set with its bound versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "framebuffer_renderer_fixture.h"
#include "textures/texture_map.h"

namespace {

using namespace Prism;
using zbc::test::FakeTexture;
using zbc::test::FramebufferRendererFixture;
using zbc::test::pixels;
using zbc::test::RecordingDescriptorSet;

constexpr uint32_t FillMode = 3u << 20;
constexpr uint32_t DepthUpdate = 1u << 5;
constexpr uint32_t DecalMode = 3u << 10;
constexpr uint32_t DitherNoise = 2u << 6;

class FramebufferRecordingTest : public ::testing::Test, public FramebufferRendererFixture {
protected:
    size_t count(const char* call) { return size_t(std::count(list().calls.begin(), list().calls.end(), call)); }

    // The calls between the nth call named from (0-based) and the next draw.
    std::vector<std::string> callsBeforeDraw(size_t drawIndex) {
        std::vector<std::string> between;
        size_t draws = 0;
        for (const std::string& call : list().calls) {
            if (call == "drawInstanced" || call == "drawIndexedInstanced") {
                if (draws++ == drawIndex) {
                    return between;
                }
                between.clear();
                continue;
            }
            between.push_back(call);
        }
        return {};
    }
};

TEST_F(FramebufferRecordingTest, FillCoveringTheTargetClearsTheWholeAttachment) {
    Projection& rects = addProjection(ProjectionType::Rectangle);
    DrawCall fill = fullDraw();
    fill.renderParams.omH = FillMode;
    rects.addDrawCall(fill);
    DrawCall smaller = fill;
    smaller.rect = pixels(0, 0, 319, 240);
    rects.addDrawCall(smaller);
    convert();
    record();
    ASSERT_EQ(list().clears.size(), 2u);
    EXPECT_FALSE(list().clears[0].hasRect);
    EXPECT_TRUE(list().clears[1].hasRect);
    EXPECT_EQ(list().clears[1].rect.right, 638);
    EXPECT_EQ(count("clearColor"), 2u);
    EXPECT_TRUE(colorTarget.dirty);
    EXPECT_TRUE(depthTarget.dirty);
}

TEST_F(FramebufferRecordingTest, AClearBetweenIndexedDrawsBindsTheirBuffersAgain) {
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    DrawCall fill = fullDraw();
    fill.renderParams.omH = FillMode;
    addProjection(ProjectionType::Rectangle).addDrawCall(fill);
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    convert();
    record();
    EXPECT_EQ(count("setVertexBuffers"), 2u);
    EXPECT_EQ(count("drawIndexedInstanced"), 2u);
}

TEST_F(FramebufferRecordingTest, UnchangedStateIsSetOnceAndPostBlendForcesThePipelineAgain) {
    params.postBlendNoise = true;
    Projection& perspective = addProjection(ProjectionType::Perspective);
    perspective.addDrawCall(fullDraw(1));
    perspective.addDrawCall(fullDraw(2));
    Projection& rects = addProjection(ProjectionType::Rectangle);
    DrawCall noisy = fullDraw(2);
    noisy.renderParams.omH = DitherNoise;
    rects.addDrawCall(noisy);
    rects.addDrawCall(fullDraw(2));
    rects.addDrawCall(fullDraw(2));
    convert();
    record();

    EXPECT_EQ(count("drawIndexedInstanced"), 2u);
    // The noisy rectangle draws three times: itself, noise added, noise subtracted.
    EXPECT_EQ(count("drawInstanced"), 5u);
    EXPECT_EQ(count("setViewports"), 1u);
    EXPECT_EQ(count("setScissors"), 1u);
    // Indexed, then raw vertices; the raw ones stay bound across the rectangles.
    EXPECT_EQ(count("setVertexBuffers"), 2u);
    EXPECT_EQ(count("setIndexBuffer"), 2u);
    const RenderPipeline* uber = shaderCache.uber.pipelines[0].get();
    const std::vector<const RenderPipeline*> expected = {uber, shaderCache.uber.noiseAddPipeline.get(),
                                                         shaderCache.uber.noiseSubtractPipeline.get(), uber};
    EXPECT_EQ(list().pipelines, expected);
    EXPECT_EQ(list().draws[2].start, 0u);
    EXPECT_EQ(list().draws[2].count, 6u);
    EXPECT_EQ(list().draws[2].count, list().draws[3].count);
}

TEST_F(FramebufferRecordingTest, NegativeNoiseDrawsOnceMore) {
    params.postBlendNoise = true;
    params.postBlendNoiseNegative = true;
    DrawCall noisy = fullDraw();
    noisy.renderParams.omH = DitherNoise;
    addProjection(ProjectionType::Rectangle).addDrawCall(noisy);
    convert();
    record();
    EXPECT_EQ(count("drawInstanced"), 2u);
    ASSERT_EQ(list().pipelines.size(), 2u);
    EXPECT_EQ(list().pipelines[1], shaderCache.uber.negativeNoisePipeline.get());
}

TEST_F(FramebufferRecordingTest, PushConstantsCarryTheInstanceAndTheHalfPixelOffset) {
    Projection& perspective = addProjection(ProjectionType::Perspective);
    perspective.addDrawCall(fullDraw());
    perspective.addDrawCall(fullDraw());
    convert();
    record();
    ASSERT_EQ(list().graphicsPushConstants.size(), 2u);
    RasterParams pushed;
    std::memcpy(&pushed, list().graphicsPushConstants[1].data(), sizeof(pushed));
    EXPECT_EQ(pushed.renderIndex, 1u);
    EXPECT_FLOAT_EQ(pushed.halfPixelOffset.x, 1.0f / 640.0f);
    EXPECT_FLOAT_EQ(pushed.halfPixelOffset.y, -1.0f / 480.0f);
}

TEST_F(FramebufferRecordingTest, DecalSwitchesToReadOnlyDepthAndDepthUpdateSwitchesBack) {
    Projection& perspective = addProjection(ProjectionType::Perspective);
    DrawCall writing = fullDraw();
    writing.renderParams.omL = DepthUpdate;
    perspective.addDrawCall(writing);
    DrawCall decal = fullDraw();
    decal.renderParams.omL = DecalMode;
    perspective.addDrawCall(decal);
    perspective.addDrawCall(writing);
    convert();
    record();

    const std::vector<const RenderFramebuffer*> expected = {entry.framebuffer.get(), entry.readOnlyDepthFramebuffer.get(),
                                                            entry.framebuffer.get()};
    EXPECT_EQ(list().framebuffers, expected);
    const FramebufferRenderer::FramebufferRecord& drawn = renderer.framebufferRecords[0];
    std::vector<RenderDescriptorSet*> targetSets;
    for (const auto& binding : list().graphicsSets) {
        if (binding.index == 3) {
            targetSets.push_back(binding.set);
        }
    }
    const std::vector<RenderDescriptorSet*> expectedSets = {drawn.depthWriteSet->descriptorSet.get(),
                                                            drawn.depthReadSet->descriptorSet.get(),
                                                            drawn.depthWriteSet->descriptorSet.get()};
    EXPECT_EQ(targetSets, expectedSets);
    // The decal's switch happens before it draws.
    const std::vector<std::string> beforeDecal = callsBeforeDraw(1);
    EXPECT_NE(std::find(beforeDecal.begin(), beforeDecal.end(), "setFramebuffer"), beforeDecal.end());
}

TEST_F(FramebufferRecordingTest, VertexTestDispatchesThenADepthUpdateWritesAgain) {
    Projection& perspective = addProjection(ProjectionType::Perspective);
    DrawCall start = fullDraw(0);
    start.vertexTestMode = 1;
    perspective.addDrawCall(start);
    DrawCall writing = fullDraw(2);
    writing.renderParams.omL = DepthUpdate;
    perspective.addDrawCall(writing);
    convert();
    record();

    ASSERT_EQ(list().dispatches.size(), 1u);
    EXPECT_EQ(list().dispatches[0].x, 1u);
    ASSERT_EQ(list().computePushConstants.size(), 1u);
    EXPECT_EQ(list().computePushConstants[0], &renderer.drawInstances[0].vertexTestZ);
    const FramebufferRenderer::FramebufferRecord& drawn = renderer.framebufferRecords[0];
    ASSERT_EQ(list().computeSets.size(), 2u);
    EXPECT_EQ(list().computeSets[1].set, drawn.depthReadSet->descriptorSet.get());
    const std::vector<const RenderFramebuffer*> expected = {entry.framebuffer.get(), entry.readOnlyDepthFramebuffer.get(),
                                                            entry.framebuffer.get()};
    EXPECT_EQ(list().framebuffers, expected);
    // Test indices: the test output is the index buffer of the draw.
    ASSERT_EQ(list().indexBuffers.size(), 1u);
    EXPECT_EQ(list().indexBuffers[0], workload.outputBuffers.testZIndices.buffer.get());
    EXPECT_EQ(count("drawIndexedInstanced"), 1u);
}

TEST_F(FramebufferRecordingTest, SecondListStartsWithWritableDepth) {
    Projection& perspective = addProjection(ProjectionType::Perspective);
    DrawCall decal = fullDraw();
    decal.renderParams.omL = DecalMode;
    perspective.addDrawCall(decal);
    perspective.addDrawCall(fullDraw());
    convert();
    FramebufferRenderer::FramebufferRecord& drawn = renderer.framebufferRecords[0];
    drawn.instanceLists[0] = {0};
    drawn.instanceLists.push_back({1});
    drawn.orderedLists.push_back({1, 0});
    record();

    const std::vector<const RenderFramebuffer*> expected = {entry.framebuffer.get(), entry.readOnlyDepthFramebuffer.get(),
                                                            entry.framebuffer.get()};
    EXPECT_EQ(list().framebuffers, expected);
    EXPECT_EQ(count("drawIndexedInstanced"), 2u);
}

TEST_F(FramebufferRecordingTest, EmptyViewportOrScissorDrawsNothingButBindsBuffers) {
    Projection& perspective = addProjection(ProjectionType::Perspective);
    DrawCall empty = fullDraw();
    empty.scissor = pixels(100, 0, 100, 240);
    perspective.addDrawCall(empty);
    convert();
    record();
    EXPECT_EQ(count("setVertexBuffers"), 1u);
    EXPECT_EQ(count("drawIndexedInstanced"), 0u);
    EXPECT_EQ(count("setViewports"), 0u);
}

TEST_F(FramebufferRecordingTest, WithoutColourTargetTheRasterSetsAreNotBoundAndFillsClearDepth) {
    entry.colorTarget = nullptr;
    DrawCall fill = fullDraw();
    fill.renderParams.omH = FillMode;
    fill.fillColor = 0xFFFC;
    addProjection(ProjectionType::Rectangle).addDrawCall(fill);
    convert();
    record();
    EXPECT_EQ(count("setGraphicsPipelineLayout"), 0u);
    EXPECT_EQ(count("clearDepth"), 1u);
    ASSERT_EQ(list().clears.size(), 1u);
    EXPECT_FALSE(list().clears[0].hasRect);
}

class TextureSetTest : public FramebufferRecordingTest {
protected:
    TextureSetTest() {
        for (auto& texture : textureRecords) {
            texture.texture = std::make_unique<FakeTexture>(RenderTextureDesc());
        }
    }

    void snapshot(uint32_t count, uint32_t version, uint32_t globalVersion, bool replacements = false) {
        auto& cache = renderer.textureCache;
        cache.versions.assign(count, version);
        cache.textures.assign(count, nullptr);
        for (uint32_t i = 0; i < count; i++) {
            cache.textures[i] = &textureRecords[i];
        }
        cache.replacements.assign(count, nullptr);
        cache.textureCount = count;
        cache.globalVersion = globalVersion;
        cache.replacementsEnabled = replacements;
    }

    void endFrame() {
        renderer.resetFramebuffers(&worker, false, RenderMultisampling(), 1.0f);
        renderer.endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers);
        renderer.waitForUploaders();
    }

    RecordingDescriptorSet& textureWrites() {
        return static_cast<RecordingDescriptorSet&>(*renderer.textureSet->descriptorSet);
    }

    Texture textureRecords[200];
};

TEST_F(TextureSetTest, CapacityGrowsByHalfAgainAndRebuildRewritesEveryTexture) {
    snapshot(100, 1, 1);
    endFrame();
    ASSERT_NE(renderer.textureSet, nullptr);
    EXPECT_EQ(renderer.textureSet->capacity, 151u);
    EXPECT_EQ(textureWrites().writes.size(), 100u);
    const TextureArraySet* first = renderer.textureSet.get();

    snapshot(150, 1, 2);
    endFrame();
    EXPECT_EQ(renderer.textureSet.get(), first);
    // Only the 50 new indices had a version other than the bound one.
    EXPECT_EQ(textureWrites().writes.size(), 150u);

    snapshot(151, 1, 2);
    endFrame();
    EXPECT_EQ(renderer.textureSet->capacity, 228u);
    EXPECT_EQ(textureWrites().writes.size(), 151u);
    EXPECT_EQ(textureWrites().writes[0].texture, textureRecords[0].texture.get());
    EXPECT_EQ(textureWrites().writes[0].index, renderer.textureSet->textures);
}

TEST_F(TextureSetTest, ReplacementSwitchRewritesEveryTextureWithoutRebuilding) {
    Texture replacement;
    replacement.texture = std::make_unique<FakeTexture>(RenderTextureDesc());
    snapshot(10, 1, 1);
    renderer.textureCache.replacements[3] = &replacement;
    endFrame();
    const TextureArraySet* first = renderer.textureSet.get();
    EXPECT_EQ(textureWrites().writes[3].texture, textureRecords[3].texture.get());
    textureWrites().writes.clear();

    renderer.textureCache.replacementsEnabled = true;
    endFrame();
    EXPECT_EQ(renderer.textureSet.get(), first);
    ASSERT_EQ(textureWrites().writes.size(), 10u);
    EXPECT_EQ(textureWrites().writes[3].texture, replacement.texture.get());

    textureWrites().writes.clear();
    endFrame();
    EXPECT_TRUE(textureWrites().writes.empty());
}

TEST_F(TextureSetTest, FramebufferTextureIndexIsWrittenBackAtTheNextVersion) {
    snapshot(10, 1, 1);
    renderer.textureCache.freeIndices = {2, 7};
    FakeTexture framebufferTexture{RenderTextureDesc()};
    EXPECT_EQ(renderer.addFramebufferTexture(&framebufferTexture), 7u);
    endFrame();
    EXPECT_EQ(renderer.boundVersions[7], 0u);
    EXPECT_EQ(textureWrites().writes.back().texture, &framebufferTexture);
    EXPECT_EQ(textureWrites().writes.back().index, renderer.textureSet->textures + 7);
    ASSERT_EQ(renderer.textureBarriers.size(), 1u);

    // The frame after: only index 7 differs from what is bound.
    renderer.framebufferTextures.clear();
    textureWrites().writes.clear();
    snapshot(10, 1, 2);
    endFrame();
    ASSERT_EQ(textureWrites().writes.size(), 1u);
    EXPECT_EQ(textureWrites().writes[0].texture, textureRecords[7].texture.get());

    // With no index free, a new one is appended.
    renderer.textureCache.freeIndices.clear();
    EXPECT_EQ(renderer.addFramebufferTexture(&framebufferTexture), 10u);
    EXPECT_EQ(renderer.textureCache.textureCount, 11u);
}

// A device that binds 20 textures: the set built for 20 stays from frame to
// frame, and a framebuffer texture finds no index past it.
TEST_F(TextureSetTest, AtTheDevicesLimitTheSetStaysAndNoIndexPastItIsHandedOut) {
    device.capabilities.maxSampledTextures = 20;
    FramebufferRenderer limited{&worker, &library};
    const auto frame = [&](uint32_t globalVersion) {
        auto& cache = limited.textureCache;
        cache.versions.assign(20, 1);
        cache.textures.assign(20, nullptr);
        for (uint32_t i = 0; i < 20; i++) {
            cache.textures[i] = &textureRecords[i];
        }
        cache.replacements.assign(20, nullptr);
        cache.freeIndices.clear();
        cache.textureCount = 20;
        cache.globalVersion = globalVersion;
        limited.resetFramebuffers(&worker, false, RenderMultisampling(), 1.0f);
        limited.endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers);
        limited.waitForUploaders();
    };
    frame(1);
    ASSERT_NE(limited.textureSet, nullptr);
    EXPECT_EQ(limited.textureSet->capacity, 20u);
    const TextureArraySet* first = limited.textureSet.get();
    frame(2);
    EXPECT_EQ(limited.textureSet.get(), first);

    FakeTexture framebufferTexture{RenderTextureDesc()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(limited.addFramebufferTexture(&framebufferTexture), 0u);
    EXPECT_EQ(limited.addFramebufferTexture(&framebufferTexture), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] A frame samples more than 20 textures; the framebuffer textures past them are not drawn.\n");
    EXPECT_EQ(limited.textureCache.textureCount, 20u);
    EXPECT_TRUE(limited.framebufferTextures.empty());
}

// The texture cache leaves room below the largest set for the framebuffer
// textures of a frame.
TEST(TextureArrayLimits, TheCacheKeepsRoomForAFramesFramebufferTextures) {
    struct Row {
        uint32_t deviceLimit;
        uint32_t capacity;
        uint32_t cacheIndices;
    };
    const Row rows[] = {
        {0, 8192, 7936},
        {1000000, 8192, 7936},
        {600, 600, 344},
        {300, 300, 150},
        {1, 1, 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TextureArraySet::capacityLimit(row.deviceLimit), row.capacity) << row.deviceLimit;
        EXPECT_EQ(TextureArraySet::cacheIndexLimit(row.deviceLimit), row.cacheIndices) << row.deviceLimit;
    }
}

TEST_F(FramebufferRecordingTest, SetupMovesDummiesOnceAndUploadsTheFrameRecords) {
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    addProjection(ProjectionType::Perspective).addDrawCall(fullDraw());
    convert();
    renderer.endFramebuffers(&worker, &workload.drawBuffers, &workload.outputBuffers);
    renderer.recordSetup(&worker, {}, nullptr, nullptr);
    ASSERT_GE(list().recordedBarriers.size(), 2u);
    EXPECT_EQ(list().recordedBarriers[0].textures[0].texture, renderer.colorDummy.get());
    EXPECT_EQ(list().recordedBarriers[0].textures[0].layout, RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(list().recordedBarriers[1].textures[0].layout, RenderTextureLayout::DEPTH_READ);
    renderer.waitForUploaders();
    // Two render-indices records of 20 bytes and the 12-byte frame parameters.
    uint64_t copied = 0;
    for (const auto& copy : list().copies) {
        copied += copy.size;
    }
    EXPECT_EQ(copied, 2u * 20u + 12u);

    list().recordedBarriers.clear();
    renderer.recordSetup(&worker, {}, nullptr, nullptr);
    for (const auto& barrier : list().recordedBarriers) {
        for (const auto& texture : barrier.textures) {
            EXPECT_NE(texture.texture, renderer.colorDummy.get());
        }
    }
    renderer.waitForUploaders();
}

} // namespace
