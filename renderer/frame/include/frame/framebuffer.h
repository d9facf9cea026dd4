// What the renderer knows about one console framebuffer in emulated memory,
// the pool of change records that bring CPU-written pixels onto the GPU, and
// the byte store that keeps framebuffer memory as the frame state saw it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/fixed_rect.h"
#include "frame/framebuffer_ram_converter.h"
#include "render/framebuffer_change.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace Prism {

class FramebufferStorageMap;
struct FramebufferRAMStore;

// A byte range of emulated memory, clipped to RDRAM. A range whose end lies
// beyond the 32-bit address space wraps on the console's bus and is refused.
struct RDRAMRange {
    uint64_t start = 0;
    uint64_t end = 0;

    static RDRAMRange clip(uint64_t start, uint64_t bytes, uint64_t rdramSize);
    uint64_t size() const { return end - start; }
};

// Emulated memory: physical address 0 at rdram, size bytes long. A byte at
// address a lives at rdram[a ^ 3].
struct RDRAMMemory {
    uint8_t* rdram = nullptr;
    uint64_t size = 0;
};

struct Framebuffer {
    static constexpr uint8_t DepthFormat = 5;

    uint32_t addressStart = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The largest row count asked for since the last per-frame reset.
    uint32_t frameRows = 0;
    // Rows of changed memory already drawn into the render target.
    uint32_t appliedRows = 0;
    FramebufferRAMConverter ramConverter;
    std::vector<uint8_t> swapScratch;
    // In render-target pixels; null when the GPU drew nothing since the last reset.
    FixedRect modifiedRect;
    uint8_t fmt = 0;
    // A RenderTargetUsage; 0 = none.
    uint32_t lastWriterUsage = 0;
    uint64_t modifiedStamp = 0;
    uint32_t ramChangedBytes = 0;
    // The largest extent the GPU has drawn, which ramHash covers.
    uint32_t hashedSize = 0;
    uint64_t ramHash = 0;
    uint32_t ditherCounts[4] = {};
    bool widthChanged = false;
    bool sizChanged = false;
    bool overlapped = false;
    bool displayed = false;
    bool usedAsDepth = false;

    Framebuffer() = default;
    ~Framebuffer();
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    // Back to the state of a new record, keeping the GPU buffers and the
    // scratch memory it has grown.
    void resetForReuse();
    uint32_t imageRowBytes(uint32_t pixels) const { return (pixels << siz) >> 1; }
    bool contains(uint32_t start, uint32_t end) const { return addressStart <= start && end <= addressEnd; }
    bool overlaps(uint32_t start, uint32_t end) const { return addressStart < end && start < addressEnd; }
    void clearModified();
    bool lastWriterDiffers(uint32_t usage) const { return lastWriterUsage != 0 && lastWriterUsage != usage; }
    void clearChangeFlags();
    void addDitherCounts(const uint32_t counts[4]);
    // The lowest index wins ties.
    uint32_t dominantDitherPattern() const;

    // bytes: the host position of the first byte of row firstRow in memory
    // kept in host word order (emulated memory or a RAM store copy), whose
    // words holding the rows are read whole. Returns the pixels converted or
    // found changed.
    uint32_t uploadRAM(RenderWorker* worker, FramebufferChange& change, const uint8_t* bytes, uint32_t firstRow, uint32_t rows,
                       uint8_t fmt, bool compare, const ShaderLibrary* shaderLibrary);
    FramebufferChange* changesFromStore(RenderWorker* worker, const FramebufferRAMStore& ramStore,
                                        FramebufferStorageMap& storageMap, RenderTargetUsage usage, uint8_t fmt,
                                        uint32_t pairIndex, uint32_t firstRow, uint32_t rows,
                                        const ShaderLibrary* shaderLibrary);
    FramebufferChange* copyRAMToTexture(RenderWorker* worker, FramebufferStorageMap& storageMap, RenderTargetUsage usage,
                                        uint8_t fmt, const uint8_t* bytes, uint32_t rows, const ShaderLibrary* shaderLibrary);
    void readbackTarget(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t firstRow, uint32_t endRow,
                        uint8_t fmt, uint32_t ditherRandomSeed, const ShaderLibrary* shaderLibrary);
    // Once the readback has run on the GPU: every byte of rows [first, end)
    // goes to its own emulated address, clipped to RDRAM.
    void writeReadbackToRAM(const RDRAMMemory& memory, uint32_t width, uint32_t firstRow, uint32_t endRow);
    // addressStart + imageRowBytes(width) x height, without wrapping.
    uint64_t imageEnd() const { return addressStart + uint64_t(imageRowBytes(width)) * height; }
};

class FramebufferStorageMap {
public:
    FramebufferChange& acquire(RenderWorker* worker, uint32_t usage, uint32_t width, uint32_t height, bool usesHDR);
    FramebufferChange* find(uint64_t id);
    void resetUsage();
    void markUnused(uint64_t id);
    void clear();

    ~FramebufferStorageMap() { clear(); }

    uint64_t nextId = 1;
    std::map<uint64_t, FramebufferChange> entries;
};

// Copies of framebuffer memory taken at known points of a frame.
struct FramebufferRAMStore {
    struct Entry {
        uint32_t pairIndex = 0;
        uint32_t address = 0;
        uint32_t offset = 0;
        uint32_t byteCount = 0;
    };

    uint32_t usedBytes = 0;
    std::vector<uint8_t> data;
    std::vector<Entry> entries;

    void reset();
    // source: the host position of address in memory kept in host word
    // order; the whole words that hold the count bytes are copied, so they
    // must all be readable. offset is where that copy starts.
    void add(uint32_t pairIndex, uint32_t address, const uint8_t* source, uint32_t count);
    const Entry* find(uint32_t pairIndex, uint32_t address) const;
    // The host position of the entry's address within its copy.
    const uint8_t* dataOf(const Entry& entry) const { return data.data() + entry.offset + (entry.address & 3); }
};

} // namespace Prism
