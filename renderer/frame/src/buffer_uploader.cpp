#include "frame/buffer_uploader.h"

#include <algorithm>
#include <cstring>

#include "app/timing.h"
#include "frame/workload.h"
#include "recomp/host_thread.h"
#include "render/render_worker.h"

namespace Prism {

namespace {

// The barrier lists are per thread so that recording allocates nothing once
// they have grown; the two recording passes keep separate lists.
thread_local std::vector<RenderBufferBarrier> preCopyBarriers;
thread_local std::vector<RenderBufferBarrier> postCopyBarriers;

} // namespace

uint64_t BufferUploader::allocationSizeFor(uint64_t bytes) {
    return (std::max<uint64_t>((bytes * 3) >> 1, 256) + 255) & ~uint64_t(255);
}

BufferUploader::BufferUploader(RenderDevice* device) : device(device) {
    // running is already true, so an uploader destroyed at once still stops.
    thread = recomp::start_host_thread("Prism Buffer", &BufferUploader::threadLoop, this);
}

BufferUploader::~BufferUploader() {
    {
        // Under the mutex, so the thread cannot test running and then miss the wake-up.
        std::lock_guard lock(submitMutex);
        running = false;
    }
    workCondition.notify_all();
    thread.join();
    uploads.clear();
}

void BufferUploader::submit(RenderWorker* worker, const std::vector<Upload>& list) {
    {
        std::lock_guard lock(submitMutex);
        uploads = list;
        prepareBuffers(worker, uploads);
        busy = true;
    }
    workCondition.notify_all();
}

void BufferUploader::prepareBuffers(RenderWorker* worker, std::vector<Upload>& list) {
    for (Upload& upload : list) {
        BufferPair& pair = *upload.destination;
        uint64_t needed = upload.rangeEnd * upload.stride;
        bool missing = pair.defaultBuffer == nullptr;
        if (!missing && !(upload.isActive() && pair.allocatedSize < needed)) {
            continue;
        }
        pair.formattedViews.clear();
        uint64_t size = allocationSizeFor(needed);
        pair.allocatedSize = size;
        RenderBufferDesc uploadDesc;
        uploadDesc.size = size;
        uploadDesc.heapType = RenderHeapType::UPLOAD;
        uploadDesc.flags = 0;
        uploadDesc.committed = false;
        pair.uploadBuffer = worker->device->createBuffer(uploadDesc);
        RenderBufferDesc defaultDesc = uploadDesc;
        defaultDesc.heapType = RenderHeapType::DEFAULT;
        defaultDesc.flags = upload.usage;
        pair.defaultBuffer = worker->device->createBuffer(defaultDesc);
        for (RenderFormat format : upload.viewFormats) {
            pair.formattedViews.push_back(pair.defaultBuffer->createBufferFormattedView(format));
        }
        // New buffers hold nothing yet: the whole array goes over.
        upload.rangeStart = 0;
    }
}

void BufferUploader::threadLoop() {
    setCurrentThreadName("Prism Buffer");
    while (running) {
        std::unique_lock lock(submitMutex);
        workCondition.wait(lock, [this] { return !running || busy; });
        if (running) {
            for (const Upload& upload : uploads) {
                if (!upload.isActive()) {
                    continue;
                }
                uint64_t offset = upload.rangeStart * upload.stride;
                uint64_t bytes = (upload.rangeEnd - upload.rangeStart) * upload.stride;
                RenderBuffer* staging = upload.destination->uploadBuffer.get();
                auto* mapped = static_cast<uint8_t*>(staging->map(0, nullptr));
                memcpy(mapped + offset, static_cast<const uint8_t*>(upload.data) + offset, bytes);
                uint64_t written[2] = {offset, offset + bytes};
                staging->unmap(0, written);
            }
        }
        {
            std::lock_guard idleLock(idleMutex);
            busy = false;
        }
        idleCondition.notify_all();
    }
}

void BufferUploader::waitUntilIdle() {
    std::unique_lock lock(idleMutex);
    idleCondition.wait(lock, [this] { return !busy; });
}

void BufferUploader::recordBarriers(RenderWorker* worker, std::vector<RenderBufferBarrier>& scratch, uint32_t access,
                                    uint32_t stages) {
    scratch.clear();
    for (const Upload& upload : uploads) {
        if (upload.isActive()) {
            scratch.push_back({upload.destination->defaultBuffer.get(), access});
        }
    }
    if (!scratch.empty()) {
        worker->commandList->barriers(stages, scratch.data(), uint32_t(scratch.size()), nullptr, 0);
    }
}

void BufferUploader::recordPreCopyBarriers(RenderWorker* worker) {
    recordBarriers(worker, preCopyBarriers, RenderBufferAccess::WRITE, RenderBarrierStage::COPY);
}

void BufferUploader::recordCopies(RenderWorker* worker) {
    for (const Upload& upload : uploads) {
        if (!upload.isActive()) {
            continue;
        }
        uint64_t offset = upload.rangeStart * upload.stride;
        uint64_t bytes = (upload.rangeEnd - upload.rangeStart) * upload.stride;
        worker->commandList->copyBufferRegion({upload.destination->defaultBuffer.get(), offset},
                                              {upload.destination->uploadBuffer.get(), offset}, bytes);
    }
}

void BufferUploader::recordPostCopyBarriers(RenderWorker* worker) {
    recordBarriers(worker, postCopyBarriers, RenderBufferAccess::READ,
                   RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY);
}

} // namespace Prism
