// The buffer uploader on a device without a GPU: the buffers it gives its
// destinations, what its thread copies into the staging buffers and what it
// records on the caller's list; and the draw data a workload hands to it.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "death.h"
#include "fake_render_device.h"
#include "frame/buffer_uploader.h"
#include "frame/workload.h"
#include "recording_command_list.h"
#include "render/render_worker.h"

namespace {

using namespace Prism;
using zbc::test::FakeRenderBuffer;
using zbc::test::FakeRenderDevice;
using zbc::test::RecordingCommandList;

class BufferUploaderTest : public ::testing::Test {
protected:
    BufferUploaderTest() { worker.commandList = std::make_unique<RecordingCommandList>(); }

    RecordingCommandList& list() { return static_cast<RecordingCommandList&>(*worker.commandList); }

    static const FakeRenderBuffer& fake(const std::unique_ptr<RenderBuffer>& buffer) {
        return static_cast<const FakeRenderBuffer&>(*buffer);
    }

    template <typename T>
    static BufferUploader::Upload upload(const std::vector<T>& source, uint64_t start, uint64_t end, BufferPair& destination,
                                         uint32_t usage = RenderBufferFlag::STORAGE, std::vector<RenderFormat> views = {}) {
        BufferUploader::Upload u;
        u.data = source.data();
        u.rangeStart = start;
        u.rangeEnd = end;
        u.stride = sizeof(T);
        u.usage = usage;
        u.viewFormats = std::move(views);
        u.destination = &destination;
        return u;
    }

    void submitAndRecord(const std::vector<BufferUploader::Upload>& uploads) {
        uploader.submit(&worker, uploads);
        uploader.recordPreCopyBarriers(&worker);
        uploader.recordCopies(&worker);
        uploader.recordPostCopyBarriers(&worker);
        uploader.waitUntilIdle();
    }

    FakeRenderDevice device;
    RenderWorker worker{&device, "Uploads", RenderCommandListType::DIRECT};
    BufferUploader uploader{&device};
};

struct GrowthCase {
    const char* name;
    uint64_t elements;
    uint64_t stride;
    uint64_t expectedSize;
};

class BufferGrowth : public BufferUploaderTest, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(BufferGrowth, NewBuffersGetHalfAgainInStepsOf256) {
    const GrowthCase& row = GetParam();
    std::vector<uint8_t> source(row.elements * row.stride, 7);
    BufferPair pair;
    BufferUploader::Upload u = upload(source, 0, row.elements, pair);
    u.stride = row.stride;
    submitAndRecord({u});
    ASSERT_EQ(device.createdBuffers.size(), 2u);
    EXPECT_EQ(device.createdBuffers[0].size, row.expectedSize);
    EXPECT_EQ(device.createdBuffers[0].heapType, RenderHeapType::UPLOAD);
    EXPECT_EQ(device.createdBuffers[0].flags, 0u);
    EXPECT_EQ(device.createdBuffers[1].size, row.expectedSize);
    EXPECT_EQ(device.createdBuffers[1].heapType, RenderHeapType::DEFAULT);
    EXPECT_EQ(device.createdBuffers[1].flags, uint32_t(RenderBufferFlag::STORAGE));
    EXPECT_EQ(pair.allocatedSize, row.expectedSize);
}

INSTANTIATE_TEST_SUITE_P(Uploader, BufferGrowth,
                         ::testing::Values(GrowthCase{"HundredOf64", 100, 64, 9728}, GrowthCase{"TenOf4", 10, 4, 256},
                                           GrowthCase{"JustOver256", 171, 1, 256}, GrowthCase{"Past256", 172, 1, 512},
                                           GrowthCase{"OneByte", 1, 1, 256}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BufferUploaderTest, AnEmptyRangeStillGivesAnEmptyDestinationItsBuffersAndViewsButCopiesNothing) {
    std::vector<uint16_t> source(4, 1);
    BufferPair pair;
    submitAndRecord({upload(source, 0, 0, pair, RenderBufferFlag::FORMATTED, {RenderFormat::R16_UINT, RenderFormat::R16_SINT})});
    ASSERT_EQ(device.createdBuffers.size(), 2u);
    EXPECT_EQ(device.createdBuffers[0].size, 256u);
    EXPECT_EQ(device.createdBuffers[1].size, 256u);
    EXPECT_EQ(pair.formattedViews.size(), 2u);
    EXPECT_TRUE(list().calls.empty());
}

TEST_F(BufferUploaderTest, AnUploadWithoutDataCopiesNothing) {
    std::vector<uint32_t> source(4, 1);
    BufferPair pair;
    BufferUploader::Upload u = upload(source, 0, 4, pair);
    u.data = nullptr;
    submitAndRecord({u});
    EXPECT_EQ(device.createdBuffers.size(), 2u);
    EXPECT_TRUE(list().calls.empty());
}

TEST_F(BufferUploaderTest, BuffersAreKeptWhileTheyFitExactlyAndRecreatedForOneByteMore) {
    std::vector<uint8_t> source(600, 3);
    BufferPair pair;
    submitAndRecord({upload(source, 0, 171, pair)});
    ASSERT_EQ(pair.allocatedSize, 256u);
    RenderBuffer* first = pair.defaultBuffer.get();
    submitAndRecord({upload(source, 0, 256, pair)});
    EXPECT_EQ(pair.defaultBuffer.get(), first);
    EXPECT_EQ(device.createdBuffers.size(), 2u);
    submitAndRecord({upload(source, 200, 257, pair)});
    EXPECT_NE(pair.defaultBuffer.get(), first);
    EXPECT_EQ(device.createdBuffers.size(), 4u);
    EXPECT_EQ(pair.allocatedSize, 512u);
}

TEST_F(BufferUploaderTest, AfterARecreationTheWholeArrayIsCopied) {
    std::vector<uint32_t> source(40);
    std::iota(source.begin(), source.end(), 1000u);
    BufferPair pair;
    submitAndRecord({upload(source, 30, 40, pair)});
    EXPECT_EQ(uploader.uploads[0].rangeStart, 0u);
    ASSERT_EQ(list().copies.size(), 1u);
    EXPECT_EQ(list().copies[0].destinationOffset, 0u);
    EXPECT_EQ(list().copies[0].sourceOffset, 0u);
    EXPECT_EQ(list().copies[0].size, 160u);
    const std::vector<uint8_t>& staged = fake(pair.uploadBuffer).bytes;
    EXPECT_EQ(memcmp(staged.data(), source.data(), 160), 0);
}

TEST_F(BufferUploaderTest, OnlyTheChangedRangeTravelsIntoBuffersThatFit) {
    std::vector<uint32_t> source(40, 5);
    BufferPair pair;
    submitAndRecord({upload(source, 0, 40, pair)});
    list().copies.clear();
    std::fill(source.begin(), source.end(), 9u);
    submitAndRecord({upload(source, 10, 20, pair)});
    ASSERT_EQ(list().copies.size(), 1u);
    const auto& copy = list().copies[0];
    EXPECT_EQ(copy.destination, pair.defaultBuffer.get());
    EXPECT_EQ(copy.source, pair.uploadBuffer.get());
    EXPECT_EQ(copy.destinationOffset, 40u);
    EXPECT_EQ(copy.sourceOffset, 40u);
    EXPECT_EQ(copy.size, 40u);
    std::vector<uint32_t> staged(40);
    memcpy(staged.data(), fake(pair.uploadBuffer).bytes.data(), 160);
    std::vector<uint32_t> expected(40, 5);
    std::fill(expected.begin() + 10, expected.begin() + 20, 9u);
    EXPECT_EQ(staged, expected);
}

TEST_F(BufferUploaderTest, BarriersFrameTheCopiesOfActiveUploadsOnly) {
    std::vector<uint16_t> a(8, 1);
    std::vector<uint16_t> b(8, 2);
    std::vector<uint16_t> c(8, 3);
    BufferPair pairA;
    BufferPair pairB;
    BufferPair pairC;
    submitAndRecord({upload(b, 0, 8, pairB)});
    list().calls.clear();
    list().recordedBarriers.clear();
    submitAndRecord({upload(a, 0, 8, pairA), upload(b, 4, 4, pairB), upload(c, 0, 8, pairC)});
    EXPECT_EQ(list().calls, (std::vector<std::string>{"barriers", "copyBufferRegion", "copyBufferRegion", "barriers"}));
    ASSERT_EQ(list().recordedBarriers.size(), 2u);
    const auto& before = list().recordedBarriers[0];
    EXPECT_EQ(before.stages, uint32_t(RenderBarrierStage::COPY));
    ASSERT_EQ(before.buffers.size(), 2u);
    EXPECT_EQ(before.buffers[0].buffer, pairA.defaultBuffer.get());
    EXPECT_EQ(before.buffers[0].accessBits, 2u);
    EXPECT_EQ(before.buffers[1].buffer, pairC.defaultBuffer.get());
    EXPECT_TRUE(before.textures.empty());
    const auto& after = list().recordedBarriers[1];
    EXPECT_EQ(after.stages, uint32_t(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY));
    ASSERT_EQ(after.buffers.size(), 2u);
    EXPECT_EQ(after.buffers[1].buffer, pairC.defaultBuffer.get());
    EXPECT_EQ(after.buffers[1].accessBits, 1u);
}

TEST_F(BufferUploaderTest, TheCallersListIsCopiedAndASecondSubmitReplacesTheFirst) {
    std::vector<uint32_t> a(4, 1);
    std::vector<uint32_t> b(4, 2);
    BufferPair pairA;
    BufferPair pairB;
    std::vector<BufferUploader::Upload> list{upload(a, 0, 4, pairA)};
    uploader.submit(&worker, list);
    list[0] = upload(b, 0, 4, pairB);
    uploader.submit(&worker, list);
    uploader.waitUntilIdle();
    ASSERT_EQ(uploader.uploads.size(), 1u);
    EXPECT_EQ(uploader.uploads[0].destination, &pairB);
    EXPECT_EQ(fake(pairB.uploadBuffer).bytes[4], 2u);
}

TEST(BufferUploaderLifetime, WaitingOnAnUnusedUploaderReturnsAndDestructionStopsItsThread) {
    FakeRenderDevice device;
    {
        BufferUploader fresh(&device);
        fresh.waitUntilIdle();
    }
    // Destroyed at once, before its thread may even have run.
    for (int i = 0; i < 20; ++i) {
        BufferUploader shortLived(&device);
    }
    SUCCEED();
}

// The uploader's thread is started as every thread of the program is: one
// the system refuses ends the program with one line naming it and status 1,
// never by an exception nothing catches (SIGABRT).
TEST(BufferUploaderLifetime, AnUploaderWhoseThreadTheSystemCannotStartEndsTheProgramWithOneLine) {
    EXPECT_EXIT(
        {
            FakeRenderDevice device;
            zbc::test::refuse_new_threads();
            BufferUploader uploader(&device);
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), zbc::test::thread_not_started_message("Prism Buffer"));
}

struct DrawDataUploadRow {
    uint64_t stride;
    uint32_t usage;
    std::vector<RenderFormat> views;
};

TEST_F(BufferUploaderTest, AWorkloadUploadsItsTwentyTwoVectorsInOrder) {
    namespace Flag = RenderBufferFlag;
    using F = RenderFormat;
    const uint32_t sf = Flag::STORAGE | Flag::FORMATTED;
    const std::vector<DrawDataUploadRow> rows = {
        {2, Flag::FORMATTED, {F::R16_SINT}},
        {2, Flag::FORMATTED, {F::R16_SINT}},
        {4, Flag::VERTEX | Flag::FORMATTED, {F::R32_FLOAT}},
        {1, sf, {F::R8_UINT, F::R8_SINT}},
        {2, sf, {F::R16_UINT}},
        {2, sf, {F::R16_UINT}},
        {2, sf, {F::R16_UINT}},
        {2, sf, {F::R16_UINT}},
        {1, sf, {F::R8_UINT}},
        {2, sf, {F::R16_UINT}},
        {4, Flag::INDEX | Flag::STORAGE, {}},
        {4, Flag::FORMATTED, {F::R32_UINT}},
        {128, Flag::STORAGE, {}},
        {20, Flag::STORAGE, {}},
        {64, Flag::STORAGE, {}},
        {24, Flag::STORAGE, {}},
        {8, Flag::STORAGE, {}},
        {48, Flag::STORAGE, {}},
        {24, Flag::STORAGE, {}},
        {4, Flag::VERTEX, {}},
        {4, Flag::VERTEX, {}},
        {4, Flag::VERTEX, {}},
    };
    auto workload = std::make_unique<Workload>();
    workload->reset();
    workload->drawData.rdpTiles.resize(3);
    workload->drawData.triColorFloats.resize(12);
    workload->range(DrawDataRangeIndex::RDPTiles) = {1, 3};
    workload->range(DrawDataRangeIndex::TriColorFloats) = {5, 12};
    workload->uploadDrawData(&worker, &uploader);
    uploader.waitUntilIdle();

    ASSERT_EQ(uploader.uploads.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const BufferUploader::Upload& u = uploader.uploads[i];
        EXPECT_EQ(u.stride, rows[i].stride);
        EXPECT_EQ(u.usage, rows[i].usage);
        EXPECT_EQ(u.viewFormats, rows[i].views);
        EXPECT_EQ(u.destination, &workload->drawBuffers.uploaded[i]);
    }
    EXPECT_EQ(uploader.uploads[14].data, workload->drawData.rdpTiles.data());
    EXPECT_EQ(uploader.uploads[14].rangeEnd, 3u);
    EXPECT_EQ(uploader.uploads[21].data, workload->drawData.triColorFloats.data());
    EXPECT_EQ(uploader.uploads[21].rangeEnd, 12u);
}

TEST_F(BufferUploaderTest, FaceIndicesFeedRayTracingWhereTheDeviceHasIt) {
    device.capabilities.raytracing = true;
    auto workload = std::make_unique<Workload>();
    workload->reset();
    workload->uploadDrawData(&worker, &uploader);
    uploader.waitUntilIdle();
    ASSERT_EQ(uploader.uploads.size(), 22u);
    EXPECT_EQ(uploader.uploads[10].usage,
              uint32_t(RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE | RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT));
}

} // namespace
