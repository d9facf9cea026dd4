// The RSP compute processor on the machine's Vulkan driver: what prepare
// computes and binds, what recordCommandList records, and what the two
// passes write, read back from the GPU. The passes run the tests' own
// shaders with the renderer's bindings and constants.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/workload.h"
#include "hle/rsp_processor.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"
#include "zbc_rsp_processor_test_shaders_shaders.h"
#include "null_command_list.h"

namespace {

using namespace Prism;

// Keeps what reaches it and records nothing.
class SpyCommandList final : public zbc::test::NullCommandList {
public:
    struct Barrier {
        uint32_t stages;
        std::vector<RenderBuffer*> buffers;
    };

    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t count, const RenderTextureBarrier*,
                  uint32_t textureCount) override {
        Barrier barrier{stages, {}};
        for (uint32_t i = 0; i < count; i++) {
            barrier.buffers.push_back(bufferBarriers[i].buffer);
        }
        recordedBarriers.push_back(barrier);
        textureBarriers += textureCount;
        calls.push_back("barriers");
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        dispatches.push_back({x, y, z});
        calls.push_back("dispatch");
    }
    void setPipeline(const RenderPipeline* pipeline) override {
        pipelines.push_back(pipeline);
        calls.push_back("pipeline");
    }
    void setComputePipelineLayout(const RenderPipelineLayout* layout) override {
        layouts.push_back(layout);
        calls.push_back("layout");
    }
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override {
        EXPECT_EQ(rangeIndex, 0u);
        std::vector<uint8_t> bytes(16);
        std::memcpy(bytes.data(), data, pushConstantBytes);
        pushConstants.push_back(bytes);
        calls.push_back("push");
    }
    void setComputeDescriptorSet(RenderDescriptorSet* set, uint32_t setIndex) override {
        EXPECT_EQ(setIndex, 0u);
        sets.push_back(set);
        calls.push_back("set");
    }

    // Of the pass recorded: the process constants are 16 bytes, the modify constants 4.
    uint32_t pushConstantBytes = 16;
    std::vector<std::string> calls;
    std::vector<Barrier> recordedBarriers;
    uint32_t textureBarriers = 0;
    std::vector<std::array<uint32_t, 3>> dispatches;
    std::vector<const RenderPipeline*> pipelines;
    std::vector<const RenderPipelineLayout*> layouts;
    std::vector<std::vector<uint8_t>> pushConstants;
    std::vector<RenderDescriptorSet*> sets;
};

class RSPProcessorTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "RSP test", RenderCommandListType::DIRECT);
        processor = std::make_unique<RSPProcessor>(device.get());
        buildPipelines();
    }

    void TearDown() override {
        processor.reset();
        for (BufferPair& pair : drawBuffers.uploaded) {
            pair.formattedViews.clear();
            pair.defaultBuffer.reset();
        }
        drawBuffers.viewProjTransforms.defaultBuffer.reset();
        drawBuffers.worldTransforms.defaultBuffer.reset();
        outputBuffers = OutputBuffers();
        library.reset();
        processShader.reset();
        modifyShader.reset();
        worker.reset();
        VulkanCommandTest::TearDown();
    }

    // The library's two members hold the tests' own programs.
    void buildPipelines() {
        library = std::make_unique<ShaderLibrary>(false, false);
        const RenderPushConstantRange processRange{0, sizeof(RSPProcessor::ProcessCB), RenderShaderStage::COMPUTE};
        library->rspProcess.pipelineLayout = createPipelineLayout(&processRange, &processor->processSet->descriptorSetDesc);
        processShader = shader(zbc::rsp_processor_test_shaders::rsp_process_stand_in_comp);
        RenderComputePipelineDesc processDesc;
        processDesc.pipelineLayout = library->rspProcess.pipelineLayout.get();
        processDesc.computeShader = processShader.get();
        library->rspProcess.pipeline = device->createComputePipeline(processDesc);

        const RenderPushConstantRange modifyRange{0, sizeof(RSPProcessor::ModifyCB), RenderShaderStage::COMPUTE};
        library->rspModify.pipelineLayout = createPipelineLayout(&modifyRange, &processor->modifySet->descriptorSetDesc);
        modifyShader = shader(zbc::rsp_processor_test_shaders::rsp_modify_stand_in_comp);
        RenderComputePipelineDesc modifyDesc;
        modifyDesc.pipelineLayout = library->rspModify.pipelineLayout.get();
        modifyDesc.computeShader = modifyShader.get();
        library->rspModify.pipeline = device->createComputePipeline(modifyDesc);
    }

    // Vertex i: position (i, 2i, -i), texture coordinates (i / 4, 1 - i),
    // colour bytes (i, 255 - i, 7, 200); every third vertex uses the second
    // world matrix, every other one the second view-projection matrix.
    void addVertices(uint32_t count) {
        const uint32_t first = uint32_t(drawData.worldIndices.size());
        for (uint32_t i = first; i < first + count; i++) {
            drawData.posShorts.insert(drawData.posShorts.end(), {int16_t(i), int16_t(2 * i), int16_t(-int32_t(i))});
            drawData.velShorts.insert(drawData.velShorts.end(), {0, 0, 0});
            drawData.tcFloats.insert(drawData.tcFloats.end(), {float(i) / 4.0f, 1.0f - float(i)});
            drawData.normColBytes.insert(drawData.normColBytes.end(), {uint8_t(i), uint8_t(255 - i), 7, 200});
            drawData.viewProjIndices.push_back(uint16_t(i % 2));
            drawData.worldIndices.push_back(uint16_t(i % 3 == 0 ? 1 : 0));
            drawData.fogIndices.push_back(0);
            drawData.lightIndices.push_back(0);
            drawData.lightCounts.push_back(0);
            drawData.lookAtIndices.push_back(0);
        }
    }

    template <typename T>
    void fillPair(BufferPair& pair, const std::vector<T>& values, std::initializer_list<RenderFormat> formats) {
        std::vector<T> data = values;
        // An empty list still binds a buffer.
        data.resize(std::max<size_t>(data.size(), 16 / sizeof(T) + 1));
        pair.formattedViews.clear();
        pair.defaultBuffer = uploadBuffer(data, formats.size() != 0 ? uint32_t(RenderBufferFlag::FORMATTED)
                                                                    : uint32_t(RenderBufferFlag::STORAGE));
        for (RenderFormat format : formats) {
            pair.formattedViews.push_back(pair.defaultBuffer->createBufferFormattedView(format));
        }
    }

    // The full sync's uploads, done by hand.
    void uploadDrawData() {
        BufferPair* pairs = drawBuffers.uploaded;
        fillPair(pairs[0], drawData.posShorts, {RenderFormat::R16_SINT});
        fillPair(pairs[1], drawData.velShorts, {RenderFormat::R16_SINT});
        fillPair(pairs[2], drawData.tcFloats, {RenderFormat::R32_FLOAT});
        fillPair(pairs[3], drawData.normColBytes, {RenderFormat::R8_UINT, RenderFormat::R8_SINT});
        fillPair(pairs[4], drawData.viewProjIndices, {RenderFormat::R16_UINT});
        fillPair(pairs[5], drawData.worldIndices, {RenderFormat::R16_UINT});
        fillPair(pairs[6], drawData.fogIndices, {RenderFormat::R16_UINT});
        fillPair(pairs[7], drawData.lightIndices, {RenderFormat::R16_UINT});
        fillPair(pairs[8], drawData.lightCounts, {RenderFormat::R8_UINT});
        fillPair(pairs[9], drawData.lookAtIndices, {RenderFormat::R16_UINT});
        fillPair(pairs[11], drawData.modifyPosUints, {RenderFormat::R32_UINT});
        fillPair(pairs[15], std::vector<float>(6, 1.0f), {});
        fillPair(pairs[16], std::vector<float>(2, 0.0f), {});
        fillPair(pairs[17], std::vector<float>(12, 0.0f), {});
        fillPair(pairs[18], std::vector<float>(6, 0.0f), {});
        fillPair(drawBuffers.viewProjTransforms, viewProj, {});
        fillPair(drawBuffers.worldTransforms, world, {});
        const uint64_t vertices = drawData.worldIndices.size();
        outputBuffers.screenPos.reserve(device.get(), vertices * 16, RenderBufferFlag::VERTEX);
        outputBuffers.screenTc.reserve(device.get(), vertices * 8, RenderBufferFlag::VERTEX);
        outputBuffers.screenCol.reserve(device.get(), vertices * 16, RenderBufferFlag::VERTEX);
    }

    void prepare() {
        uploadDrawData();
        RSPProcessor::PrepareParams params;
        params.drawData = &drawData;
        params.drawBuffers = &drawBuffers;
        params.outputBuffers = &outputBuffers;
        params.prevFrameWeight = 0.25f;
        params.curFrameWeight = 0.75f;
        processor->prepare(params);
    }

    // Records into a spy in place of the worker's list.
    SpyCommandList record(uint32_t pushConstantBytes = sizeof(RSPProcessor::ProcessCB)) {
        auto spy = std::make_unique<SpyCommandList>();
        spy->pushConstantBytes = pushConstantBytes;
        SpyCommandList* seen = spy.get();
        std::unique_ptr<RenderCommandList> real = std::move(worker->commandList);
        worker->commandList = std::move(spy);
        processor->recordCommandList(worker.get(), library.get(), &outputBuffers);
        SpyCommandList result = std::move(*seen);
        worker->commandList = std::move(real);
        return result;
    }

    // Runs both passes on the GPU and reads the three outputs back.
    template <typename T>
    std::vector<T> readOutput(RenderBuffer* output, size_t count) {
        auto readback = createBuffer(count * sizeof(T), RenderHeapType::READBACK);
        RenderCommandList* commands = worker->commandList.get();
        commands->begin();
        RenderBufferBarrier toCopy[] = {{output}, {readback.get()}};
        commands->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commands->copyBufferRegion({readback.get(), 0}, {output, 0}, count * sizeof(T));
        barrierToHost(*commands, readback.get());
        commands->end();
        worker->execute();
        worker->wait();
        return read<T>(*readback, count);
    }

    void runPasses() {
        worker->commandList->begin();
        processor->recordCommandList(worker.get(), library.get(), &outputBuffers);
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<RSPProcessor> processor;
    std::unique_ptr<RenderShader> processShader;
    std::unique_ptr<RenderShader> modifyShader;
    std::unique_ptr<ShaderLibrary> library;
    DrawData drawData;
    DrawBuffers drawBuffers;
    OutputBuffers outputBuffers;
    std::vector<float> world = {
        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 3.0f, -5.0f, 7.0f, 1.0f,
        2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.25f, 0.0f, 4.0f, 0.0f, -1.0f, 2.0f, -3.0f, 1.0f,
    };
    std::vector<float> viewProj = {
        0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f, 0.0f, 10.0f, 0.0f,
        1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
    };
};

TEST_F(RSPProcessorTest, HundredVerticesAreTwoGroupsAndAdvanceTheOutputsByTheirStrides) {
    addVertices(100);
    prepare();
    EXPECT_EQ(processor->processCB.vertexStart, 0u);
    EXPECT_EQ(processor->processCB.vertexCount, 100u);
    EXPECT_EQ(processor->processCB.prevFrameWeight, 0.25f);
    EXPECT_EQ(processor->processCB.curFrameWeight, 0.75f);
    EXPECT_EQ(outputBuffers.screenPos.writeOffset, 1600u);
    EXPECT_EQ(outputBuffers.screenTc.writeOffset, 800u);
    EXPECT_EQ(outputBuffers.screenCol.writeOffset, 1600u);

    SpyCommandList spy = record();
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"barriers", "pipeline", "layout", "push", "set", "dispatch", "barriers"}));
    ASSERT_EQ(spy.dispatches.size(), 1u);
    EXPECT_EQ(spy.dispatches[0], (std::array<uint32_t, 3>{2, 1, 1}));
    std::vector<RenderBuffer*> outputs = {outputBuffers.screenPos.buffer.get(), outputBuffers.screenTc.buffer.get(),
                                          outputBuffers.screenCol.buffer.get()};
    ASSERT_EQ(spy.recordedBarriers.size(), 2u);
    EXPECT_EQ(spy.recordedBarriers[0].stages, uint32_t(RenderBarrierStage::COMPUTE));
    EXPECT_EQ(spy.recordedBarriers[0].buffers, outputs);
    EXPECT_EQ(spy.recordedBarriers[1].stages, uint32_t(RenderBarrierStage::GRAPHICS));
    EXPECT_EQ(spy.recordedBarriers[1].buffers, outputs);
    EXPECT_EQ(spy.textureBarriers, 0u);
    EXPECT_EQ(spy.pipelines[0], library->rspProcess.pipeline.get());
    EXPECT_EQ(spy.layouts[0], library->rspProcess.pipelineLayout.get());
    EXPECT_EQ(spy.sets[0], processor->processSet->descriptorSet.get());
    RSPProcessor::ProcessCB pushed;
    std::memcpy(&pushed, spy.pushConstants[0].data(), sizeof(pushed));
    EXPECT_EQ(pushed.vertexCount, 100u);
    EXPECT_EQ(pushed.curFrameWeight, 0.75f);
}

TEST_F(RSPProcessorTest, ThirtyMoreAreOneGroupFromVertexHundredAndNothingNewRecordsNothing) {
    addVertices(100);
    prepare();
    addVertices(30);
    prepare();
    EXPECT_EQ(processor->processCB.vertexStart, 100u);
    EXPECT_EQ(processor->processCB.vertexCount, 30u);
    EXPECT_EQ(outputBuffers.screenPos.writeOffset, 2080u);
    EXPECT_EQ(outputBuffers.screenTc.writeOffset, 1040u);
    EXPECT_EQ(outputBuffers.screenCol.writeOffset, 2080u);
    SpyCommandList spy = record();
    ASSERT_EQ(spy.dispatches.size(), 1u);
    EXPECT_EQ(spy.dispatches[0], (std::array<uint32_t, 3>{1, 1, 1}));

    prepare();
    EXPECT_EQ(processor->processCB.vertexCount, 0u);
    EXPECT_TRUE(record().calls.empty());
}

TEST_F(RSPProcessorTest, OnlyScreenModificationsRecordTheSecondPassAlone) {
    addVertices(10);
    prepare();
    drawData.modifyPosUints = {1, 11, 2, 22, 3, 33, 4, 44, 5, 55};
    prepare();
    EXPECT_EQ(processor->processCB.vertexCount, 0u);
    EXPECT_EQ(processor->modifyCB.modifyCount, 5u);
    SpyCommandList spy = record(sizeof(RSPProcessor::ModifyCB));
    EXPECT_EQ(spy.calls, (std::vector<std::string>{"barriers", "pipeline", "layout", "push", "set", "dispatch", "barriers"}));
    EXPECT_EQ(spy.dispatches[0], (std::array<uint32_t, 3>{1, 1, 1}));
    std::vector<RenderBuffer*> screenPos = {outputBuffers.screenPos.buffer.get()};
    ASSERT_EQ(spy.recordedBarriers.size(), 2u);
    EXPECT_EQ(spy.recordedBarriers[0].stages, uint32_t(RenderBarrierStage::COMPUTE));
    EXPECT_EQ(spy.recordedBarriers[0].buffers, screenPos);
    EXPECT_EQ(spy.recordedBarriers[1].stages, uint32_t(RenderBarrierStage::GRAPHICS));
    EXPECT_EQ(spy.recordedBarriers[1].buffers, screenPos);
    EXPECT_EQ(spy.pipelines[0], library->rspModify.pipeline.get());
    EXPECT_EQ(spy.layouts[0], library->rspModify.pipelineLayout.get());
    EXPECT_EQ(spy.sets[0], processor->modifySet->descriptorSet.get());
    uint32_t pushedCount = 0;
    std::memcpy(&pushedCount, spy.pushConstants[0].data(), sizeof(pushedCount));
    EXPECT_EQ(pushedCount, 5u);
}

TEST_F(RSPProcessorTest, SixtyFourAndSixtyFiveVerticesAreOneAndTwoGroups) {
    struct Row {
        uint32_t vertices;
        uint32_t groups;
    };
    for (Row row : {Row{64, 1}, Row{65, 2}, Row{1, 1}}) {
        drawData = DrawData();
        outputBuffers.resetScreenOffsets();
        addVertices(row.vertices);
        prepare();
        SpyCommandList spy = record();
        ASSERT_EQ(spy.dispatches.size(), 1u) << row.vertices;
        EXPECT_EQ(spy.dispatches[0][0], row.groups) << row.vertices;
    }
}

// The CPU side of the stand-in process shader.
Vec4 rowTimes(const Vec4& v, const float* m) {
    Vec4 result;
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4] = {};
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            out[c] += in[r] * m[r * 4 + c];
        }
    }
    result.x = out[0];
    result.y = out[1];
    result.z = out[2];
    result.w = out[3];
    return result;
}

TEST_F(RSPProcessorTest, ThePassesWriteWhatTheCpuComputesForTheSameVertices) {
    addVertices(70);
    prepare();
    runPasses();
    // A second frame: 30 more vertices and two screen edits, one on an old vertex.
    addVertices(30);
    drawData.modifyPosUints = {5, 1234, 99, 4321};
    prepare();
    runPasses();

    const size_t count = 100;
    std::vector<Vec4> positions = readOutput<Vec4>(outputBuffers.screenPos.buffer.get(), count);
    std::vector<float> tcs = readOutput<float>(outputBuffers.screenTc.buffer.get(), count * 2);
    std::vector<Vec4> colors = readOutput<Vec4>(outputBuffers.screenCol.buffer.get(), count);
    for (uint32_t i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        Vec4 position{float(drawData.posShorts[3 * i]), float(drawData.posShorts[3 * i + 1]),
                      float(drawData.posShorts[3 * i + 2]), 1.0f};
        Vec4 expected = rowTimes(rowTimes(position, &world[16 * drawData.worldIndices[i]]),
                                 &viewProj[16 * drawData.viewProjIndices[i]]);
        if (i == 5) {
            expected.x = 1234.0f;
        } else if (i == 99) {
            expected.x = 4321.0f;
        }
        EXPECT_FLOAT_EQ(positions[i].x, expected.x);
        EXPECT_FLOAT_EQ(positions[i].y, expected.y);
        EXPECT_FLOAT_EQ(positions[i].z, expected.z);
        EXPECT_FLOAT_EQ(positions[i].w, expected.w);
        EXPECT_FLOAT_EQ(tcs[2 * i], drawData.tcFloats[2 * i] * 0.75f + 0.25f);
        EXPECT_FLOAT_EQ(tcs[2 * i + 1], drawData.tcFloats[2 * i + 1] * 0.75f + 0.25f);
        EXPECT_FLOAT_EQ(colors[i].x, float(drawData.normColBytes[4 * i]) / 255.0f);
        EXPECT_FLOAT_EQ(colors[i].y, float(drawData.normColBytes[4 * i + 1]) / 255.0f);
        EXPECT_FLOAT_EQ(colors[i].w, 200.0f / 255.0f);
    }
}

TEST(RSPProcessorWithoutDevice, HasItsDefinitionsButNoSets) {
    RSPProcessor processor(nullptr);
    EXPECT_EQ(processor.processSet->descriptorSet, nullptr);
    EXPECT_EQ(processor.modifySet->descriptorSet, nullptr);
    ASSERT_EQ(processor.processSet->descriptorRanges.size(), 20u);
    for (uint32_t i = 0; i < 20; i++) {
        EXPECT_EQ(processor.processSet->descriptorRanges[i].binding, i + 1);
        EXPECT_EQ(processor.processSet->descriptorRanges[i].count, 1u);
    }
    EXPECT_EQ(processor.processSet->srcNorm, 4u);
    EXPECT_EQ(processor.processSet->rspViewportVector, 11u);
    EXPECT_EQ(processor.processSet->dstCol, 19u);
    EXPECT_EQ(processor.processSet->descriptorRanges[10].type, RenderDescriptorRangeType::FORMATTED_BUFFER);
    EXPECT_EQ(processor.processSet->descriptorRanges[11].type, RenderDescriptorRangeType::STRUCTURED_BUFFER);
    EXPECT_EQ(processor.processSet->descriptorRanges[16].type, RenderDescriptorRangeType::STRUCTURED_BUFFER);
    EXPECT_EQ(processor.processSet->descriptorRanges[17].type, RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER);
    ASSERT_EQ(processor.modifySet->descriptorRanges.size(), 2u);
    EXPECT_EQ(processor.modifySet->descriptorRanges[0].binding, 1u);
    EXPECT_EQ(processor.modifySet->descriptorRanges[0].type, RenderDescriptorRangeType::FORMATTED_BUFFER);
    EXPECT_EQ(processor.modifySet->descriptorRanges[1].binding, 2u);
    EXPECT_EQ(processor.modifySet->descriptorRanges[1].type, RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER);
}

} // namespace
