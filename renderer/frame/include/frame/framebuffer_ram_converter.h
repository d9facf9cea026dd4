// Moves one framebuffer's pixels between emulated memory and the GPU in both
// directions. Uploads decode an image of the framebuffer's memory (in the
// console's byte order) into a change record, comparing it with the previous
// image of the same frame so that only the pixels the CPU wrote are drawn;
// readbacks encode a render target into the console's pixel format and copy it
// into a host-readable slot. Both share one chain of GPU images, whose latest
// entry always holds the memory as the GPU last saw or produced it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/descriptor_sets.h"
#include "render/framebuffer_change.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "rhi/render_interface.h"

namespace Prism {

// Push constants of the framebuffer conversion passes.
struct FbCommonCB {
    uint32_t offset[2] = {};
    uint32_t resolution[2] = {};
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t ditherPattern = 0;
    uint32_t ditherRandomSeed = 0;
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbCommonCB) == 36);

class FramebufferRAMConverter {
public:
    struct UploadEntry {
        // An image of the framebuffer's memory from row 0.
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<RenderBuffer> uploadBuffer;
        std::unique_ptr<RenderBufferFormattedView> bufferView;
        // The view of this entry as the previous image of a comparison made
        // for another pixel size than bufferView.
        std::unique_ptr<RenderBufferFormattedView> compareView;
        std::unique_ptr<RenderBufferFormattedView> readbackView;
        std::unique_ptr<DescriptorSetDefinition> uploadSet;
        uint32_t size = 0;
        uint8_t bufferViewSiz = 0;
        uint8_t compareViewSiz = 0;
        uint8_t readbackViewSiz = 0;

        UploadEntry() = default;
        UploadEntry(UploadEntry&&) = default;
        UploadEntry& operator=(UploadEntry&&) = default;
        ~UploadEntry();
    };

    struct ReadbackSlot {
        std::unique_ptr<DescriptorSetDefinition> readbackSet;
        std::unique_ptr<RenderBuffer> readbackBuffer;
        uint32_t size = 0;
    };

    FramebufferRAMConverter() = default;
    ~FramebufferRAMConverter();

    FramebufferRAMConverter(const FramebufferRAMConverter&) = delete;
    FramebufferRAMConverter& operator=(const FramebufferRAMConverter&) = delete;

    // Records the upload and decoding of imageBytes(width, rows, siz) bytes in
    // the console's byte order into the change; returns the pixels that differ
    // from the previous image of this frame (all of them without one, or when
    // compare is off). 4-bit images are not converted: 0.
    uint32_t uploadRAM(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t rows, uint8_t siz, uint8_t fmt,
                       const uint8_t* bytes, bool compare, const ShaderLibrary* shaderLibrary);
    // Records the encoding of rows [first, end) of the target into the next
    // readback slot; nothing for pixel sizes it cannot encode (see canConvert).
    void readback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t first, uint32_t end, uint8_t siz,
                  uint8_t fmt, uint32_t ditherPattern, uint32_t ditherRandomSeed, const ShaderLibrary* shaderLibrary);
    // Copies the rows of the next readback slot, once the GPU has run it;
    // false when no recorded readback holds them.
    bool copyReadback(uint32_t first, uint32_t end, uint32_t width, uint8_t siz, uint8_t* destination);
    void rotateReadbacks();
    // As new, but keeping the buffers, views and sets for the next images.
    void resetForReuse();
    void resizeEntry(RenderWorker* worker, UploadEntry& entry, uint32_t bytes);

    static RenderFormat bufferFormat(uint8_t siz);
    static uint32_t imageBytes(uint32_t width, uint32_t rows, uint8_t siz) { return ((width << siz) >> 1) * rows; }
    // One texel per pixel holds for 8-, 16- and 32-bit pixels only: a 4-bit
    // image holds two pixels per byte.
    static bool canConvert(uint8_t siz) { return siz >= 1 && siz <= 3; }

    std::unique_ptr<RenderBuffer> countBuffer;
    std::unique_ptr<RenderBuffer> countReadbackBuffer;
    std::unique_ptr<DescriptorSetDefinition> countClearSet;
    std::vector<UploadEntry> uploadEntries;
    std::vector<ReadbackSlot> readbackSlots;
    uint32_t uploadCount = 0;
    uint32_t readbackIndex = 0;
    uint32_t copyIndex = 0;
};

} // namespace Prism
