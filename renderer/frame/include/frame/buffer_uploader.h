// Moves changed ranges of CPU arrays into device-local GPU buffers in two
// halves: its own thread ("Prism Buffer") copies each range into the
// destination's staging buffer, and the caller records the copies from the
// staging buffers into the device-local ones on its command list.
//
// One frame: submit; record the pre-copy barriers, the copies and the
// post-copy barriers (with several uploaders on one list, every uploader's
// pre-copy barriers first, then all copies, then all post-copy barriers);
// waitUntilIdle; only then execute the list. The source arrays must not
// change between submit and the end of waitUntilIdle.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "recomp/host_thread.h"
#include "rhi/render_types.h"

namespace Prism {

struct BufferPair;
class RenderDevice;
class RenderWorker;

class BufferUploader {
public:
    struct Upload {
        // Element 0 of the source array; null means nothing to copy.
        const void* data = nullptr;
        uint64_t rangeStart = 0;
        uint64_t rangeEnd = 0;
        // Bytes per element.
        uint64_t stride = 0;
        // RenderBufferFlag bits of the device-local buffer.
        uint32_t usage = 0;
        // One formatted view of the device-local buffer per entry, in order.
        std::vector<RenderFormat> viewFormats;
        BufferPair* destination = nullptr;

        bool isActive() const { return data != nullptr && rangeStart < rangeEnd; }
    };

    explicit BufferUploader(RenderDevice* device);
    ~BufferUploader();

    BufferUploader(const BufferUploader&) = delete;
    BufferUploader& operator=(const BufferUploader&) = delete;

    // Copies the list, gives every destination buffers large enough (through
    // the worker's device) and wakes the thread.
    void submit(RenderWorker* worker, const std::vector<Upload>& list);
    // Returns once the last submission is in the staging buffers.
    void waitUntilIdle();
    void recordPreCopyBarriers(RenderWorker* worker);
    void recordCopies(RenderWorker* worker);
    void recordPostCopyBarriers(RenderWorker* worker);
    void prepareBuffers(RenderWorker* worker, std::vector<Upload>& list);

    // The bytes new buffers get for needed bytes: half again as many, at least
    // 256, in steps of 256.
    static uint64_t allocationSizeFor(uint64_t bytes);

    recomp::HostThread thread;
    std::atomic<bool> running{true};
    std::atomic<bool> busy{false};
    std::mutex submitMutex;
    std::mutex idleMutex;
    std::condition_variable workCondition;
    std::condition_variable idleCondition;
    RenderDevice* device = nullptr;
    // The last submitted list, range starts as prepareBuffers left them.
    std::vector<Upload> uploads;

private:
    void threadLoop();
    void recordBarriers(RenderWorker* worker, std::vector<struct RenderBufferBarrier>& scratch, uint32_t access, uint32_t stages);
};

} // namespace Prism
