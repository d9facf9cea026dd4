#include "frame/framebuffer.h"
#include "frame_helpers.h"

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

// Storage images carry a flag the Vulkan interface gives no meaning to.
constexpr uint32_t ChangeTextureFlags = RenderTextureFlag::STORAGE | 0x8;

uint32_t byteReversed(uint32_t word) {
    return __builtin_bswap32(word);
}

std::unique_ptr<RenderTexture> createChangeTexture(RenderDevice* device, uint32_t width, uint32_t height, RenderFormat format) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = format;
    desc.flags = ChangeTextureFlags;
    desc.committed = false;
    return device->createTexture(desc);
}

} // namespace

RDRAMRange RDRAMRange::clip(uint64_t start, uint64_t bytes, uint64_t rdramSize) {
    const uint64_t end = start + bytes;
    if (end > (uint64_t(1) << 32) || start >= rdramSize) {
        return RDRAMRange{start, start};
    }
    return RDRAMRange{start, std::min(end, rdramSize)};
}

Framebuffer::~Framebuffer() {
    swapScratch.clear();
    swapScratch.shrink_to_fit();
}

void Framebuffer::resetForReuse() {
    addressStart = 0;
    addressEnd = 0;
    siz = 0;
    width = 0;
    height = 0;
    frameRows = 0;
    appliedRows = 0;
    ramConverter.resetForReuse();
    swapScratch.clear();
    modifiedRect.reset();
    fmt = 0;
    lastWriterUsage = 0;
    modifiedStamp = 0;
    ramChangedBytes = 0;
    hashedSize = 0;
    ramHash = 0;
    std::fill(std::begin(ditherCounts), std::end(ditherCounts), 0u);
    widthChanged = false;
    sizChanged = false;
    overlapped = false;
    displayed = false;
    usedAsDepth = false;
}

void Framebuffer::clearModified() {
    lastWriterUsage = 0;
    modifiedRect.reset();
}

void Framebuffer::clearChangeFlags() {
    widthChanged = false;
    sizChanged = false;
    overlapped = false;
}

void Framebuffer::addDitherCounts(const uint32_t counts[4]) {
    for (int i = 0; i < 4; i++) {
        ditherCounts[i] += counts[i];
    }
}

uint32_t Framebuffer::dominantDitherPattern() const {
    uint32_t dominant = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherCounts[i] > ditherCounts[dominant]) {
            dominant = i;
        }
    }
    return dominant;
}

uint32_t Framebuffer::uploadRAM(RenderWorker* worker, FramebufferChange& change, const uint8_t* bytes, uint32_t firstRow,
                                uint32_t rows, uint8_t fmtCode, bool compare, const ShaderLibrary* shaderLibrary) {
    const uint32_t rowBytes = imageRowBytes(width);
    const uint32_t n = rowBytes * rows;
    if (swapScratch.size() < n) {
        swapScratch.resize(n);
    }
    // The byte at emulated address a lives at a ^ 3 within its host word, so
    // console order comes from the words that hold the rows, whatever the
    // rows' first address: reversed whole words, byte by byte where a row
    // starts or ends within a word.
    const uint32_t phase = uint32_t(uint64_t(addressStart) + uint64_t(rowBytes) * firstRow) & 3;
    const uint8_t* words = bytes - phase;
    uint32_t i = 0;
    for (; i < n && ((phase + i) & 3) != 0; i++) {
        swapScratch[i] = words[(phase + i) ^ 3];
    }
    for (; i + 4 <= n; i += 4) {
        uint32_t word;
        memcpy(&word, words + phase + i, 4);
        word = byteReversed(word);
        memcpy(swapScratch.data() + i, &word, 4);
    }
    for (; i < n; i++) {
        swapScratch[i] = words[(phase + i) ^ 3];
    }
    return ramConverter.uploadRAM(worker, change, width, rows, siz, fmtCode, swapScratch.data(), compare, shaderLibrary);
}

FramebufferChange* Framebuffer::changesFromStore(RenderWorker* worker, const FramebufferRAMStore& ramStore,
                                                 FramebufferStorageMap& storageMap, RenderTargetUsage usage, uint8_t fmtCode,
                                                 uint32_t pairIndex, uint32_t firstRow, uint32_t rows,
                                                 const ShaderLibrary* shaderLibrary) {
    const uint64_t rowBytes = imageRowBytes(width);
    const uint64_t address = addressStart + rowBytes * firstRow;
    if (!FramebufferRAMConverter::canConvert(siz) || rowBytes == 0 || address > UINT32_MAX) {
        return nullptr;
    }
    const FramebufferRAMStore::Entry* entry = ramStore.find(pairIndex, uint32_t(address));
    if (entry == nullptr) {
        return nullptr;
    }
    // A copy that does not hold every row asked for converts nothing: the
    // rows it lacks would be drawn from whatever the pooled images held.
    if (rows == 0 || entry->byteCount < rowBytes * rows) {
        return nullptr;
    }
    const uint32_t changeUsage = usage == RenderTargetUsage::Depth ? FramebufferChange::Depth : FramebufferChange::Color;
    FramebufferChange& change = storageMap.acquire(worker, changeUsage, width, rows, shaderLibrary->usesHDR);
    const uint32_t converted = uploadRAM(worker, change, ramStore.dataOf(*entry), firstRow, rows, fmtCode, false, shaderLibrary);
    return converted != 0 ? &change : nullptr;
}

FramebufferChange* Framebuffer::copyRAMToTexture(RenderWorker* worker, FramebufferStorageMap& storageMap, RenderTargetUsage usage,
                                                 uint8_t fmtCode, const uint8_t* bytes, uint32_t rows,
                                                 const ShaderLibrary* shaderLibrary) {
    if (!FramebufferRAMConverter::canConvert(siz) || imageRowBytes(width) == 0 || rows == 0) {
        return nullptr;
    }
    const uint32_t changeUsage = usage == RenderTargetUsage::Depth ? FramebufferChange::Depth : FramebufferChange::Color;
    FramebufferChange& change = storageMap.acquire(worker, changeUsage, width, rows, shaderLibrary->usesHDR);
    const uint32_t converted = uploadRAM(worker, change, bytes, 0, rows, fmtCode, false, shaderLibrary);
    return converted != 0 ? &change : nullptr;
}

void Framebuffer::readbackTarget(RenderWorker* worker, RenderTarget* target, uint32_t readWidth, uint32_t firstRow,
                                 uint32_t endRow, uint8_t fmtCode, uint32_t ditherRandomSeed,
                                 const ShaderLibrary* shaderLibrary) {
    ramConverter.readback(worker, target, readWidth, firstRow, endRow, siz, fmtCode, dominantDitherPattern(), ditherRandomSeed,
                          shaderLibrary);
}

void Framebuffer::writeReadbackToRAM(const RDRAMMemory& memory, uint32_t readWidth, uint32_t firstRow, uint32_t endRow) {
    uint8_t* rdram = memory.rdram;
    const uint64_t rowBytes = imageRowBytes(readWidth);
    if (!FramebufferRAMConverter::canConvert(siz) || endRow <= firstRow || rowBytes == 0) {
        return;
    }
    const uint64_t n = (endRow - firstRow) * rowBytes;
    if (swapScratch.size() < n) {
        swapScratch.resize(n);
    }
    // The slot is taken even when nothing of it lands in RDRAM, so that the
    // readbacks after it stay paired with their copies. Without a readback
    // the scratch holds older pixels, which must not reach RDRAM.
    if (!ramConverter.copyReadback(firstRow, endRow, readWidth, siz, swapScratch.data())) {
        return;
    }

    const uint64_t start = addressStart + firstRow * rowBytes;
    const RDRAMRange range = RDRAMRange::clip(start, n, memory.size);
    const uint8_t* source = swapScratch.data() + (range.start - start);
    uint64_t address = range.start;
    // Each byte goes to its own emulated address: a byte at a lives at a ^ 3,
    // so whole aligned words are stored byte-reversed.
    while (address < range.end && (address & 3) != 0) {
        rdram[address ^ 3] = *source++;
        address++;
    }
    while (address + 4 <= range.end) {
        uint32_t word;
        memcpy(&word, source, 4);
        word = byteReversed(word);
        memcpy(rdram + address, &word, 4);
        source += 4;
        address += 4;
    }
    while (address < range.end) {
        rdram[address ^ 3] = *source++;
        address++;
    }
}

FramebufferChange& FramebufferStorageMap::acquire(RenderWorker* worker, uint32_t usage, uint32_t width, uint32_t height,
                                                  bool usesHDR) {
    const uint32_t w = roundUp32(width);
    const uint32_t h = roundUp32(height);
    for (auto& [id, entry] : entries) {
        if (!entry.inUse && entry.usage == usage && entry.width == w && entry.height == h) {
            entry.inUse = true;
            return entry;
        }
    }
    const uint64_t id = nextId++;
    FramebufferChange& entry = entries[id];
    entry.id = id;
    entry.usage = usage;
    entry.width = w;
    entry.height = h;
    entry.inUse = true;
    RenderDevice* device = worker->device;
    const RenderFormat valueFormat =
        usage == FramebufferChange::Depth ? RenderFormat::R32_FLOAT : RenderTarget::colorBufferFormat(usesHDR);
    entry.valueTexture = createChangeTexture(device, w, h, valueFormat);
    entry.maskTexture = createChangeTexture(device, w, h, RenderFormat::R8_UINT);

    entry.drawSet = std::make_unique<DescriptorSetDefinition>();
    for (uint32_t binding = 1; binding <= 3; binding++) {
        entry.drawSet->addRange(RenderDescriptorRangeType::TEXTURE, 1, binding);
    }
    entry.drawSet->finish(device);
    RenderDescriptorSet* drawSet = entry.drawSet->descriptorSet.get();
    drawSet->setTexture(0, entry.valueTexture.get(), RenderTextureLayout::SHADER_READ);
    drawSet->setTexture(1, entry.valueTexture.get(), RenderTextureLayout::SHADER_READ);
    drawSet->setTexture(2, entry.maskTexture.get(), RenderTextureLayout::SHADER_READ);

    entry.writeSet = std::make_unique<DescriptorSetDefinition>();
    for (uint32_t binding = 0; binding <= 2; binding++) {
        entry.writeSet->addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, binding);
    }
    entry.writeSet->finish(device);
    RenderDescriptorSet* writeSet = entry.writeSet->descriptorSet.get();
    writeSet->setTexture(0, entry.valueTexture.get(), RenderTextureLayout::GENERAL);
    writeSet->setTexture(1, entry.valueTexture.get(), RenderTextureLayout::GENERAL);
    writeSet->setTexture(2, entry.maskTexture.get(), RenderTextureLayout::GENERAL);
    return entry;
}

FramebufferChange* FramebufferStorageMap::find(uint64_t id) {
    auto found = entries.find(id);
    return found != entries.end() ? &found->second : nullptr;
}

void FramebufferStorageMap::resetUsage() {
    for (auto& [id, entry] : entries) {
        entry.inUse = false;
    }
}

void FramebufferStorageMap::markUnused(uint64_t id) {
    if (FramebufferChange* entry = find(id)) {
        entry->inUse = false;
    }
}

void FramebufferStorageMap::clear() {
    entries.clear();
}

void FramebufferRAMStore::reset() {
    usedBytes = 0;
    entries.clear();
}

void FramebufferRAMStore::add(uint32_t pairIndex, uint32_t address, const uint8_t* source, uint32_t count) {
    // The copy holds the whole words of its bytes, so that a reader finds
    // every byte at its place within its word.
    const uint32_t phase = count != 0 ? address & 3 : 0;
    const uint32_t copied = count != 0 ? (phase + count + 3) & ~3u : 0;
    const uint32_t offset = usedBytes;
    usedBytes += copied;
    if (usedBytes > data.size()) {
        data.resize(uint64_t(usedBytes) * 3 / 2);
    }
    if (copied != 0) {
        memcpy(data.data() + offset, source - phase, copied);
    }
    entries.push_back({pairIndex, address, offset, count});
}

const FramebufferRAMStore::Entry* FramebufferRAMStore::find(uint32_t pairIndex, uint32_t address) const {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->pairIndex <= pairIndex && entry->address == address) {
            return &*entry;
        }
    }
    return nullptr;
}

} // namespace Prism
