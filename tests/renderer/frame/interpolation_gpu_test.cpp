// The vertex re-transform pass on the machine's Vulkan driver: the world
// stage interpolates the world matrices of a matched frame and uploads them,
// the interpolation processor runs the renderer's world program over the
// frame's vertices, and the world positions, normals and motions read back
// from the GPU are the CPU's products of the interpolated matrices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/interpolation_stages.h"
#include "frame/transform_math.h"
#include "null_command_list.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"

namespace interpolation_gpu {

using namespace Prism;

// Counts what reaches it and records nothing.
class CountingCommandList final : public zbc::test::NullCommandList {
public:
    void barriers(uint32_t, const RenderBufferBarrier*, uint32_t, const RenderTextureBarrier*, uint32_t) override {
        calls.push_back("barriers");
    }
    void dispatch(uint32_t x, uint32_t, uint32_t) override {
        calls.push_back("dispatch " + std::to_string(x));
    }
    void setPipeline(const RenderPipeline*) override { calls.push_back("pipeline"); }
    void setComputePipelineLayout(const RenderPipelineLayout*) override { calls.push_back("layout"); }
    void setComputePushConstants(uint32_t, const void*) override { calls.push_back("push"); }
    void setComputeDescriptorSet(RenderDescriptorSet*, uint32_t) override { calls.push_back("set"); }

    std::vector<std::string> calls;
};

Vec3 times(const Mat4& m, Vec3 p, float w) {
    const Vec4 r = m * Vec4{p.x, p.y, p.z, w};
    return {r.x, r.y, r.z};
}

class InterpolationGpuTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        worker = std::make_unique<RenderWorker>(device.get(), "Interpolation test", RenderCommandListType::DIRECT);
        drawUploader = std::make_unique<BufferUploader>(device.get());
        worldStage.setup(device.get());
        processor = std::make_unique<InterpolationProcessor>(device.get());
        for (Workload& w : workloads) {
            w.reset();
        }
        current.workloads.resize(FrameMatching::WorkloadSlotCount);
        current.workloadIndices = {0};
        current.workloads[0].valid = true;
        current.workloads[0].previousWorkloadIndex = 1;
        previous.valid = true;
    }

    void TearDown() override {
        processor.reset();
        worldStage.uploader.reset();
        drawUploader.reset();
        ring.reset();
        worker.reset();
        library.reset();
        VulkanCommandTest::TearDown();
    }

    // Vertex i: position (3i - 150, 200 - 2i, i), motion (i % 7, -3, 2),
    // normal bytes (i, 127 - i, 5); every third vertex uses world matrix 1.
    void addVertices(uint32_t count) {
        DrawData& d = workloads[0].drawData;
        for (uint32_t i = 0; i < count; i++) {
            d.posShorts.insert(d.posShorts.end(), {int16_t(3 * int32_t(i) - 150), int16_t(200 - 2 * int32_t(i)), int16_t(i)});
            d.velShorts.insert(d.velShorts.end(), {int16_t(i % 7), -3, 2});
            d.tcFloats.insert(d.tcFloats.end(), {0.0f, 0.0f});
            d.normColBytes.insert(d.normColBytes.end(), {uint8_t(i), uint8_t(127 - i), 5, 255});
            d.viewProjIndices.push_back(0);
            d.worldIndices.push_back(uint16_t(i % 3 == 0 ? 1 : 0));
            d.fogIndices.push_back(0);
            d.lightIndices.push_back(0);
            d.lightCounts.push_back(0);
            d.lookAtIndices.push_back(0);
        }
    }

    // The full sync's upload, the world stage at the weights, the processor
    // prepared over all vertices, then one list of copies and the pass.
    void run(float previousWeight, float weight) {
        Workload& w = workloads[0];
        w.updateDrawDataRanges();
        w.uploadDrawData(worker.get(), drawUploader.get());
        w.updateOutputBuffers(device.get(), false);
        InterpolationStageArgs args;
        args.worker = worker.get();
        args.workloads = workloads;
        args.current = &current;
        args.previous = &previous;
        args.previousFrameWeight = previousWeight;
        args.frameWeight = weight;
        worldStage.interpolate(args);
        worldStage.upload(args);
        w.outputBuffers.resetWorldOffsets();
        processor->prepare(worker.get(), w.drawData, w.drawBuffers, w.outputBuffers, previousWeight, weight);

        RenderCommandList& commands = *worker->commandList;
        commands.begin();
        BufferUploader* uploaders[] = {drawUploader.get(), worldStage.uploader.get()};
        for (BufferUploader* uploader : uploaders) {
            uploader->recordPreCopyBarriers(worker.get());
        }
        for (BufferUploader* uploader : uploaders) {
            uploader->recordCopies(worker.get());
        }
        for (BufferUploader* uploader : uploaders) {
            uploader->recordPostCopyBarriers(worker.get());
        }
        processor->recordCommandList(worker.get(), library.get(), &w.outputBuffers);
        commands.end();
        for (BufferUploader* uploader : uploaders) {
            uploader->waitUntilIdle();
        }
        worker->execute();
        worker->wait();
    }

    std::vector<Vec4> readBack(RenderBuffer* output, size_t count) {
        auto readback = createBuffer(count * sizeof(Vec4), RenderHeapType::READBACK);
        RenderCommandList& commands = *worker->commandList;
        commands.begin();
        RenderBufferBarrier toCopy[] = {{output}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBufferRegion({readback.get(), 0}, {output, 0}, count * sizeof(Vec4));
        barrierToHost(commands, readback.get());
        commands.end();
        worker->execute();
        worker->wait();
        return read<Vec4>(*readback, count);
    }

    std::vector<std::string> recordedCalls() {
        auto counting = std::make_unique<CountingCommandList>();
        CountingCommandList* seen = counting.get();
        std::unique_ptr<RenderCommandList> real = std::move(worker->commandList);
        worker->commandList = std::move(counting);
        processor->recordCommandList(worker.get(), library.get(), &workloads[0].outputBuffers);
        std::vector<std::string> calls = seen->calls;
        worker->commandList = std::move(real);
        return calls;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<BufferUploader> drawUploader;
    WorldStage worldStage;
    std::unique_ptr<InterpolationProcessor> processor;
    // Released before the device.
    std::unique_ptr<std::array<Workload, 4>> ring = std::make_unique<std::array<Workload, 4>>();
    std::array<Workload, 4>& workloads = *ring;
    FrameMatching current;
    FrameMatching previous;
};

TEST_F(InterpolationGpuTest, AHundredVerticesAreReTransformedWithTheInterpolatedWorldMatrices) {
    // World matrix 0 moved from (-40, 10, 0) to (60, -30, 20) and is matched;
    // matrix 1 (a turn and a scale) has no match and stays as loaded.
    Mat4 turned = scaleMatrix({2.0f, 0.5f, 1.5f});
    turned[0] = {0.0f, 2.0f, 0.0f, 0.0f};
    turned[1] = {-0.5f, 0.0f, 0.0f, 0.0f};
    turned[3] = {5.0f, 6.0f, -7.0f, 1.0f};
    workloads[0].drawData.worldTransforms = {translationMatrix({60.0f, -30.0f, 20.0f}), turned};
    workloads[1].drawData.worldTransforms = {translationMatrix({-40.0f, 10.0f, 0.0f})};
    std::vector<InterpolatedTransform>& records = current.workloads[0].worldInterpolations;
    records.resize(2);
    records[0].matched = true;
    records[0].previousIndex = 0;
    records[0].decompose = false;
    records[0].interpolatePosition = true;
    constexpr uint32_t Count = 100;
    addVertices(Count);

    run(0.25f, 0.75f);
    EXPECT_EQ(processor->worldCB.vertexStart, 0u);
    EXPECT_EQ(processor->worldCB.vertexCount, Count);
    EXPECT_EQ(workloads[0].outputBuffers.worldPos.writeOffset, Count * 16);
    EXPECT_EQ(workloads[0].outputBuffers.worldVel.writeOffset, Count * 16);
    const std::vector<std::string> calls = recordedCalls();
    EXPECT_EQ(calls, (std::vector<std::string>{"barriers", "pipeline", "layout", "push", "set", "dispatch 2", "barriers"}));

    // The CPU's side: the matched matrix at both weights, the other as loaded.
    const Mat4 at75 = translationMatrix({35.0f, -20.0f, 15.0f});
    const Mat4 at25 = translationMatrix({-15.0f, 0.0f, 5.0f});
    const DrawData& d = workloads[0].drawData;
    const std::vector<Vec4> positions = readBack(workloads[0].outputBuffers.worldPos.buffer.get(), Count);
    const std::vector<Vec4> normals = readBack(workloads[0].outputBuffers.worldNorm.buffer.get(), Count);
    const std::vector<Vec4> motions = readBack(workloads[0].outputBuffers.worldVel.buffer.get(), Count);
    for (uint32_t i = 0; i < Count; i++) {
        SCOPED_TRACE(i);
        const Vec3 loaded{float(d.posShorts[3 * i]), float(d.posShorts[3 * i + 1]), float(d.posShorts[3 * i + 2])};
        const Vec3 velocity{float(d.velShorts[3 * i]), float(d.velShorts[3 * i + 1]), float(d.velShorts[3 * i + 2])};
        const bool matched = d.worldIndices[i] == 0;
        const Mat4& frameMatrix = matched ? at75 : turned;
        const Mat4& previousMatrix = matched ? at25 : turned;
        const Vec3 now = times(frameMatrix, loaded - velocity * 0.25f, 1.0f);
        const Vec3 before = times(previousMatrix, loaded - velocity * 0.75f, 1.0f);
        EXPECT_NEAR(positions[i].x, now.x, 1e-3f);
        EXPECT_NEAR(positions[i].y, now.y, 1e-3f);
        EXPECT_NEAR(positions[i].z, now.z, 1e-3f);
        EXPECT_EQ(positions[i].w, 1.0f);
        EXPECT_NEAR(motions[i].x, now.x - before.x, 1e-3f);
        EXPECT_NEAR(motions[i].y, now.y - before.y, 1e-3f);
        EXPECT_NEAR(motions[i].z, now.z - before.z, 1e-3f);
        const Vec3 byte{float(int8_t(d.normColBytes[4 * i])), float(int8_t(d.normColBytes[4 * i + 1])),
                        float(int8_t(d.normColBytes[4 * i + 2]))};
        Vec3 normal = times(inverseTranspose(frameMatrix), byte, 0.0f);
        normal = normal / length(normal);
        EXPECT_NEAR(normals[i].x, normal.x, 1e-5f);
        EXPECT_NEAR(normals[i].y, normal.y, 1e-5f);
        EXPECT_NEAR(normals[i].z, normal.z, 1e-5f);
    }
}

TEST_F(InterpolationGpuTest, NoVerticesRecordNothing) {
    workloads[0].drawData.worldTransforms = {IdentityMatrix4};
    run(0.0f, 1.0f);
    EXPECT_EQ(processor->worldCB.vertexCount, 0u);
    EXPECT_TRUE(recordedCalls().empty());
}

} // namespace interpolation_gpu
