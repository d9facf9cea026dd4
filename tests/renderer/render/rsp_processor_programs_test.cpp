// The RSP compute processor with the renderer's own vertex programs from the
// shader library, on the machine's Vulkan driver: vertices loaded through the
// CPU vertex processing are uploaded as the full sync uploads them, both
// passes are recorded by the processor, and the outputs read back from the
// GPU land where the CPU put them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/workload.h"
#include "hle/rsp_processor.h"
#include "hle_fixture.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"

namespace rsp_processor_programs {

using namespace Prism;

class LoadedVertices : public hle_test::HLETest {
public:
    void TestBody() override {}
    using HLETest::data;
    using HLETest::MatrixLoad;
    using HLETest::MatrixProjection;
    using HLETest::putMatrix;
    using HLETest::putVertex;
    using HLETest::putViewport;
    using HLETest::state;
};

class RspProcessorProgramsTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        worker = std::make_unique<RenderWorker>(device.get(), "RSP processor test", RenderCommandListType::DIRECT);
        drawUploader = std::make_unique<BufferUploader>(device.get());
        transformUploader = std::make_unique<BufferUploader>(device.get());
        processor = std::make_unique<RSPProcessor>(device.get());
    }

    void TearDown() override {
        processor.reset();
        workload.reset();
        drawUploader.reset();
        transformUploader.reset();
        worker.reset();
        library.reset();
        VulkanCommandTest::TearDown();
    }

    // The full sync's two uploads of the draw data, then one list with the
    // copies and the processor's passes.
    void uploadAndProcess() {
        workload = std::make_unique<Workload>();
        workload->reset();
        workload->drawData = cpu.data();
        workload->updateDrawDataRanges();
        workload->uploadDrawData(worker.get(), drawUploader.get());
        workload->updateOutputBuffers(device.get(), false);
        std::vector<BufferUploader::Upload> transforms(2);
        const std::vector<Mat4>* sources[2] = {&workload->drawData.viewProjTransforms, &workload->drawData.worldTransforms};
        BufferPair* destinations[2] = {&workload->drawBuffers.viewProjTransforms, &workload->drawBuffers.worldTransforms};
        for (int i = 0; i < 2; i++) {
            transforms[i].data = sources[i]->data();
            transforms[i].rangeStart = 0;
            transforms[i].rangeEnd = sources[i]->size();
            transforms[i].stride = sizeof(Mat4);
            transforms[i].usage = RenderBufferFlag::STORAGE;
            transforms[i].destination = destinations[i];
        }
        transformUploader->submit(worker.get(), transforms);

        RSPProcessor::PrepareParams params;
        params.drawData = &workload->drawData;
        params.drawBuffers = &workload->drawBuffers;
        params.outputBuffers = &workload->outputBuffers;
        params.prevFrameWeight = 0.0f;
        params.curFrameWeight = 1.0f;
        processor->prepare(params);

        RenderCommandList& commands = *worker->commandList;
        commands.begin();
        for (BufferUploader* uploader : {drawUploader.get(), transformUploader.get()}) {
            uploader->recordPreCopyBarriers(worker.get());
        }
        for (BufferUploader* uploader : {drawUploader.get(), transformUploader.get()}) {
            uploader->recordCopies(worker.get());
        }
        for (BufferUploader* uploader : {drawUploader.get(), transformUploader.get()}) {
            uploader->recordPostCopyBarriers(worker.get());
        }
        processor->recordCommandList(worker.get(), library.get(), &workload->outputBuffers);
        commands.end();
        drawUploader->waitUntilIdle();
        transformUploader->waitUntilIdle();
        worker->execute();
        worker->wait();
    }

    template <typename T>
    std::vector<T> readBack(RenderBuffer* output, size_t count) {
        auto readback = createBuffer(count * sizeof(T), RenderHeapType::READBACK);
        RenderCommandList& commands = *worker->commandList;
        commands.begin();
        RenderBufferBarrier toCopy[] = {{output}, {readback.get()}};
        commands.barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands.copyBufferRegion({readback.get(), 0}, {output, 0}, count * sizeof(T));
        barrierToHost(commands, readback.get());
        commands.end();
        worker->execute();
        worker->wait();
        return read<T>(*readback, count);
    }

    LoadedVertices cpu;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<BufferUploader> drawUploader;
    std::unique_ptr<BufferUploader> transformUploader;
    std::unique_ptr<RSPProcessor> processor;
    std::unique_ptr<Workload> workload;
};

TEST_F(RspProcessorProgramsTest, TheRendererProgramsPutEveryVertexWhereTheCpuTransformPutsIt) {
    // A perspective projection, a 320 x 240 viewport and two loads of 50
    // vertices under different modelviews: 100 vertices, two groups of 64.
    RSP& rsp = *cpu.state->rsp;
    const float projection[4][4] = {{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -20.2f, 0}};
    const float firstModelView[4][4] = {{0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1.5f, 0}, {7, -4, -350, 1}};
    const float secondModelView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-25, 18, -280, 1}};
    cpu.putMatrix(0x1000, projection);
    cpu.putMatrix(0x1040, firstModelView);
    cpu.putMatrix(0x1080, secondModelView);
    cpu.putViewport(0x1100, 640, 480, 511, 640, 480, 511);
    rsp.setViewport(0x1100);
    rsp.matrix(0x1000, LoadedVertices::MatrixProjection | LoadedVertices::MatrixLoad);
    rsp.matrix(0x1040, LoadedVertices::MatrixLoad);
    rsp.geometryMode = 0;
    rsp.textureScaleS = 0x8000;
    rsp.textureScaleT = 0x8000;
    constexpr uint32_t Count = 100;
    for (uint32_t i = 0; i < Count; i++) {
        cpu.putVertex(0x2000 + i * 16, int16_t(int32_t(i * 41 % 180) - 90), int16_t(int32_t(i * 59 % 140) - 70),
                      int16_t(int32_t(i * 23 % 100) - 50), int16_t(int32_t(i * 32) - 600),
                      int16_t(800 - int32_t(i * 16)), 0x20406080u + i * 0x01020305u);
    }
    rsp.setVertex(0x2000, 32, 0);
    rsp.setVertex(0x2000 + 32 * 16, 18, 32);
    rsp.matrix(0x1080, LoadedVertices::MatrixLoad);
    rsp.setVertex(0x2000 + 50 * 16, 32, 0);
    rsp.setVertex(0x2000 + 82 * 16, 18, 32);
    // Screen edits of the last load: x and y of slot 3, depth of slot 40.
    rsp.modifyVertex(3, 0x18, (uint32_t(uint16_t(int16_t(123 * 4))) << 16) | uint16_t(int16_t(-45 * 4)));
    rsp.modifyVertex(40, 0x1C, 0x8000);
    const DrawData& d = cpu.data();
    ASSERT_EQ(d.posScreen.size(), Count);
    ASSERT_EQ(d.modifyPosUints.size(), 4u);

    uploadAndProcess();
    EXPECT_EQ(processor->processCB.vertexCount, Count);
    EXPECT_EQ(processor->modifyCB.modifyCount, 2u);

    const std::vector<Vec4> positions = readBack<Vec4>(workload->outputBuffers.screenPos.buffer.get(), Count);
    const std::vector<float> tcs = readBack<float>(workload->outputBuffers.screenTc.buffer.get(), Count * 2);
    const std::vector<Vec4> colors = readBack<Vec4>(workload->outputBuffers.screenCol.buffer.get(), Count);
    for (uint32_t i = 0; i < Count; i++) {
        SCOPED_TRACE(i);
        const Vec4& screen = d.posScreen[i];
        EXPECT_NEAR(positions[i].x, screen.x, 2e-3f);
        EXPECT_NEAR(positions[i].y, screen.y, 2e-3f);
        EXPECT_NEAR(positions[i].z, screen.z, 1e-5f);
        EXPECT_NEAR(positions[i].w, d.posTransformed[i].w, 2e-3f);
        EXPECT_EQ(tcs[i * 2], d.tcFloats[i * 2]);
        EXPECT_EQ(tcs[i * 2 + 1], d.tcFloats[i * 2 + 1]);
        const uint8_t* bytes = &d.normColBytes[i * 4];
        EXPECT_EQ(colors[i], (Vec4{bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f}));
    }
    // The edits reached the GPU's positions too.
    const uint32_t moved = d.modifyPosUints[0] >> 1;
    const uint32_t deepened = d.modifyPosUints[2] >> 1;
    EXPECT_EQ(moved, 53u);
    EXPECT_EQ(deepened, 90u);
    EXPECT_EQ(positions[moved].x, 123.0f);
    EXPECT_EQ(positions[moved].y, -45.0f);
    EXPECT_EQ(positions[deepened].z, 0.5f);
}

} // namespace rsp_processor_programs
