// Moves changed ranges of CPU arrays into device-local GPU buffers.
//
// Stands in for the uploader until it is built: submit keeps its own copy of
// the submitted list, as the uploader does, and does nothing more. No buffer
// is created, no thread is woken and nothing reaches the GPU.
#pragma once

#include <cstdint>
#include <vector>

#include "rhi/render_types.h"

namespace Prism {

struct BufferPair;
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
    };

    void submit(RenderWorker* worker, const std::vector<Upload>& list);

    // The last submitted list.
    std::vector<Upload> uploads;
};

} // namespace Prism
