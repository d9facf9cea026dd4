// The buffer uploader's bandwidth against memcpy of the same bytes: one frame
// of a fully changed array through the uploader's thread, the staging buffer
// and the GPU copy, on the machine's Vulkan driver. Sizes in bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frame/buffer_uploader.h"
#include "frame/workload.h"
#include "render/render_worker.h"

namespace {

using namespace Prism;

void UploaderFrame(benchmark::State& state) {
    auto renderInterface = createVulkanInterface(nullptr);
    auto device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        RenderWorker worker(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
        BufferUploader uploader(device.get());
        BufferPair pair;
        std::vector<uint32_t> source(size_t(state.range(0)) / 4, 0x12345678u);
        BufferUploader::Upload upload;
        upload.data = source.data();
        upload.rangeEnd = source.size();
        upload.stride = 4;
        upload.usage = RenderBufferFlag::STORAGE;
        upload.destination = &pair;
        const std::vector<BufferUploader::Upload> uploads{upload};
        for (auto _ : state) {
            uploader.submit(&worker, uploads);
            worker.commandList->begin();
            uploader.recordPreCopyBarriers(&worker);
            uploader.recordCopies(&worker);
            uploader.recordPostCopyBarriers(&worker);
            worker.commandList->end();
            uploader.waitUntilIdle();
            worker.execute();
            worker.wait();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    }
    device.reset();
}
BENCHMARK(UploaderFrame)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond)->UseRealTime();

void MemcpyOfTheSameBytes(benchmark::State& state) {
    std::vector<uint8_t> source(size_t(state.range(0)), 0x5A);
    std::vector<uint8_t> destination(source.size());
    for (auto _ : state) {
        memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(MemcpyOfTheSameBytes)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

} // namespace
