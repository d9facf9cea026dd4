#include "frame/framebuffer_ram_converter.h"

#include <cstring>

namespace Prism {

namespace {

// Buffer flags a flag the Vulkan interface gives no meaning to, which these
// buffers carry all the same.
constexpr uint32_t UnusedBufferFlag = 0x200;
constexpr uint32_t CountBufferFlags = RenderBufferFlag::STORAGE | UnusedBufferFlag;
constexpr uint32_t ImageBufferFlags = RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | UnusedBufferFlag;

std::unique_ptr<RenderBuffer> createBuffer(RenderDevice* device, uint64_t size, RenderHeapType heap, uint32_t flags) {
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = heap;
    desc.flags = flags;
    desc.committed = false;
    return device->createBuffer(desc);
}

std::unique_ptr<DescriptorSetDefinition> createSet(RenderDevice* device,
                                                   std::initializer_list<std::pair<RenderDescriptorRangeType, uint32_t>> ranges) {
    auto set = std::make_unique<DescriptorSetDefinition>();
    for (const auto& [type, binding] : ranges) {
        set->addRange(type, 1, binding);
    }
    set->finish(device);
    return set;
}

void bufferBarrier(RenderCommandList* list, uint32_t stage, RenderBuffer* buffer, uint32_t access) {
    RenderBufferBarrier barrier{buffer, access};
    list->barriers(stage, &barrier, 1, nullptr, 0);
}

} // namespace

FramebufferRAMConverter::UploadEntry::~UploadEntry() {
    // The set and the views refer to the buffer.
    uploadSet.reset();
    readbackView.reset();
    compareView.reset();
    bufferView.reset();
    uploadBuffer.reset();
    buffer.reset();
}

FramebufferRAMConverter::~FramebufferRAMConverter() {
    readbackSlots.clear();
    uploadEntries.clear();
    countClearSet.reset();
    countReadbackBuffer.reset();
    countBuffer.reset();
}

RenderFormat FramebufferRAMConverter::bufferFormat(uint8_t siz) {
    static constexpr RenderFormat formats[] = {RenderFormat::R8_UINT, RenderFormat::R8_UINT, RenderFormat::R16_UINT,
                                               RenderFormat::R32_UINT};
    return siz < 4 ? formats[siz] : RenderFormat::UNKNOWN;
}

void FramebufferRAMConverter::resizeEntry(RenderWorker* worker, UploadEntry& entry, uint32_t bytes) {
    entry.uploadSet.reset();
    entry.bufferView.reset();
    entry.compareView.reset();
    entry.readbackView.reset();
    entry.uploadBuffer.reset();
    entry.buffer = createBuffer(worker->device, bytes, RenderHeapType::DEFAULT, ImageBufferFlags);
    entry.size = bytes;
}

uint32_t FramebufferRAMConverter::uploadRAM(RenderWorker* worker, FramebufferChange& change, uint32_t width, uint32_t rows,
                                            uint8_t siz, uint8_t fmt, const uint8_t* bytes, bool compare,
                                            const ShaderLibrary* shaderLibrary) {
    const uint32_t n = imageBytes(width, rows, siz);
    if (!canConvert(siz) || n == 0) {
        return 0;
    }
    RenderDevice* device = worker->device;
    if (countBuffer == nullptr || countReadbackBuffer == nullptr) {
        countBuffer = createBuffer(device, 4, RenderHeapType::DEFAULT, CountBufferFlags);
        countReadbackBuffer = createBuffer(device, 4, RenderHeapType::READBACK, 0);
        countClearSet = createSet(device, {{RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 0}});
        RenderBufferStructuredView words{4, 0};
        countClearSet->descriptorSet->setBuffer(0, countBuffer.get(), 4, &words);
    }

    const bool comparing = compare && uploadCount != 0;
    while (uploadEntries.size() <= uploadCount) {
        uploadEntries.emplace_back();
    }
    UploadEntry& entry = uploadEntries[uploadCount];
    UploadEntry* previous = comparing ? &uploadEntries[uploadCount - 1] : nullptr;
    uploadCount++;

    if (entry.size < n) {
        resizeEntry(worker, entry, n);
    }
    if (entry.uploadBuffer == nullptr) {
        entry.uploadBuffer = createBuffer(device, entry.size, RenderHeapType::UPLOAD, 0);
    }
    if (entry.bufferView == nullptr || entry.bufferViewSiz != siz) {
        entry.bufferView = entry.buffer->createBufferFormattedView(bufferFormat(siz));
        entry.bufferViewSiz = siz;
    }
    if (entry.uploadSet == nullptr) {
        entry.uploadSet = createSet(device, {{RenderDescriptorRangeType::FORMATTED_BUFFER, 1},
                                             {RenderDescriptorRangeType::FORMATTED_BUFFER, 2},
                                             {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 3}});
    }
    RenderDescriptorSet* uploadSet = entry.uploadSet->descriptorSet.get();
    uploadSet->setBuffer(0, entry.buffer.get(), entry.size, nullptr, entry.bufferView.get());
    RenderBufferStructuredView words{4, 0};
    uploadSet->setBuffer(2, countBuffer.get(), 4, &words);
    if (previous != nullptr) {
        const RenderBufferFormattedView* view = nullptr;
        if (previous->bufferView != nullptr && previous->bufferViewSiz == siz) {
            view = previous->bufferView.get();
        } else {
            if (previous->compareView == nullptr || previous->compareViewSiz != siz) {
                previous->compareView = previous->buffer->createBufferFormattedView(bufferFormat(siz));
                previous->compareViewSiz = siz;
            }
            view = previous->compareView.get();
        }
        uploadSet->setBuffer(1, previous->buffer.get(), previous->size, nullptr, view);
    }

    memcpy(entry.uploadBuffer->map(), bytes, n);
    entry.uploadBuffer->unmap();

    RenderCommandList* list = worker->commandList.get();
    if (previous != nullptr) {
        bufferBarrier(list, RenderBarrierStage::COMPUTE, countBuffer.get(), RenderBufferAccess::WRITE);
        list->setPipeline(shaderLibrary->fbChangesClear.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->fbChangesClear.pipelineLayout.get());
        list->setComputeDescriptorSet(countClearSet->descriptorSet.get(), 0);
        list->dispatch(1, 1, 1);
        bufferBarrier(list, RenderBarrierStage::COMPUTE, countBuffer.get(), RenderBufferAccess::WRITE);
    }

    bufferBarrier(list, RenderBarrierStage::COPY, entry.buffer.get(), RenderBufferAccess::WRITE);
    list->copyBufferRegion({entry.buffer.get(), 0}, {entry.uploadBuffer.get(), 0}, n);
    bufferBarrier(list, RenderBarrierStage::COMPUTE, entry.buffer.get(), RenderBufferAccess::READ);

    FbCommonCB constants;
    constants.resolution[0] = width;
    constants.resolution[1] = rows;
    constants.fmt = fmt;
    constants.siz = siz;
    constants.usesHDR = shaderLibrary->usesHDR ? 1 : 0;

    RenderBufferBarrier counter{countBuffer.get(), RenderBufferAccess::WRITE};
    RenderTextureBarrier toGeneral[] = {{change.valueTexture.get(), RenderTextureLayout::GENERAL},
                                        {change.maskTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, &counter, 1, toGeneral, 2);
    const LibraryPipeline& pipeline = previous != nullptr ? shaderLibrary->fbChangesCompare : shaderLibrary->fbChangesCopy;
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.pipelineLayout.get());
    list->setComputeDescriptorSet(uploadSet, 0);
    list->setComputeDescriptorSet(change.writeSet->descriptorSet.get(), 1);
    list->setComputePushConstants(0, &constants);
    list->dispatch((width + 7) >> 3, (rows + 7) >> 3, 1);

    RenderTextureBarrier toRead[] = {{change.valueTexture.get(), RenderTextureLayout::SHADER_READ},
                                     {change.maskTexture.get(), RenderTextureLayout::SHADER_READ}};
    list->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE | RenderBarrierStage::COPY, nullptr, 0,
                   toRead, 2);

    if (previous == nullptr) {
        return width * rows;
    }
    RenderBufferBarrier toCopy[] = {{countBuffer.get(), RenderBufferAccess::READ}, {countReadbackBuffer.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    list->copyBuffer(countReadbackBuffer.get(), countBuffer.get());
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t count = 0;
    memcpy(&count, countReadbackBuffer->map(), sizeof(count));
    countReadbackBuffer->unmap();
    return count;
}

void FramebufferRAMConverter::readback(RenderWorker* worker, RenderTarget* target, uint32_t width, uint32_t first,
                                       uint32_t end, uint8_t siz, uint8_t fmt, uint32_t ditherPattern,
                                       uint32_t ditherRandomSeed, const ShaderLibrary* shaderLibrary) {
    const uint32_t rowBytes = imageBytes(width, 1, siz);
    if (!canConvert(siz) || end <= first || rowBytes == 0 || target->isEmpty()) {
        return;
    }
    RenderDevice* device = worker->device;
    target->resolveTarget(worker, shaderLibrary);
    if (target->readbackSourceSet == nullptr) {
        target->readbackSourceSet = createSet(device, {{RenderDescriptorRangeType::TEXTURE, 0}});
        target->readbackSourceSet->descriptorSet->setTexture(0, target->getResolvedTexture(), RenderTextureLayout::SHADER_READ,
                                                             target->getResolvedTextureView());
    }

    FbCommonCB constants;
    constants.offset[1] = first;
    constants.resolution[0] = width;
    constants.resolution[1] = end - first;
    constants.fmt = fmt;
    constants.siz = siz;
    constants.ditherPattern = ditherPattern;
    constants.ditherRandomSeed = ditherRandomSeed;
    constants.usesHDR = shaderLibrary->usesHDR ? 1 : 0;

    const LibraryPipeline* pipeline = &shaderLibrary->fbWriteColor;
    if (fmt == 5) {
        pipeline = target->multisampling.sampleCount > 1 ? &shaderLibrary->fbWriteDepthMS : &shaderLibrary->fbWriteDepth;
    }

    if (uploadCount == 0) {
        if (uploadEntries.empty()) {
            uploadEntries.emplace_back();
        }
        uploadCount = 1;
    }
    while (readbackSlots.size() <= readbackIndex) {
        readbackSlots.emplace_back();
    }
    ReadbackSlot& slot = readbackSlots[readbackIndex];
    readbackIndex++;

    const uint32_t n = end * rowBytes;
    UploadEntry* written = &uploadEntries[uploadCount - 1];
    UploadEntry* previous = nullptr;
    if (written->size < n) {
        if (written->buffer != nullptr) {
            previous = written;
            if (uploadEntries.size() <= uploadCount) {
                uploadEntries.emplace_back();
                // The vector may have moved.
                previous = &uploadEntries[uploadCount - 1];
            }
            written = &uploadEntries[uploadCount];
            uploadCount++;
        }
        resizeEntry(worker, *written, n);
    }
    if (written->readbackView == nullptr || written->readbackViewSiz != siz) {
        written->readbackView = written->buffer->createBufferFormattedView(bufferFormat(siz));
        written->readbackViewSiz = siz;
    }
    if (slot.size < n) {
        slot.readbackBuffer = createBuffer(device, n, RenderHeapType::READBACK, 0);
        slot.size = n;
    }
    if (slot.readbackSet == nullptr) {
        slot.readbackSet = createSet(device, {{RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, 1}});
    }
    slot.readbackSet->descriptorSet->setBuffer(0, written->buffer.get(), n, nullptr, written->readbackView.get());

    RenderCommandList* list = worker->commandList.get();
    if (previous != nullptr) {
        // The bigger image starts as a copy of the smaller.
        RenderBufferBarrier toCopy[] = {{previous->buffer.get(), RenderBufferAccess::READ}, {written->buffer.get(), RenderBufferAccess::WRITE}};
        list->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        list->copyBufferRegion({written->buffer.get(), 0}, {previous->buffer.get(), 0}, previous->size);
    }
    RenderBufferBarrier toWrite{written->buffer.get(), RenderBufferAccess::WRITE};
    RenderTextureBarrier toRead{target->getResolvedTexture(), RenderTextureLayout::SHADER_READ};
    list->barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setComputePipelineLayout(pipeline->pipelineLayout.get());
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(slot.readbackSet->descriptorSet.get(), 0);
    list->setComputeDescriptorSet(target->readbackSourceSet->descriptorSet.get(), 1);
    list->dispatch((width + 7) >> 3, (end - first + 7) >> 3, 1);

    RenderBufferBarrier toCopy[] = {{written->buffer.get(), RenderBufferAccess::READ}, {slot.readbackBuffer.get(), RenderBufferAccess::WRITE}};
    list->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
    const uint64_t offset = uint64_t(first) * rowBytes;
    list->copyBufferRegion({slot.readbackBuffer.get(), offset}, {written->buffer.get(), offset}, uint64_t(end - first) * rowBytes);
}

bool FramebufferRAMConverter::copyReadback(uint32_t first, uint32_t end, uint32_t width, uint8_t siz, uint8_t* destination) {
    const uint32_t rowBytes = imageBytes(width, 1, siz);
    if (!canConvert(siz) || end <= first || rowBytes == 0 || copyIndex >= readbackIndex) {
        return false;
    }
    ReadbackSlot& slot = readbackSlots[copyIndex];
    copyIndex++;
    const uint64_t offset = uint64_t(first) * rowBytes;
    const uint64_t bytes = uint64_t(end - first) * rowBytes;
    if (slot.readbackBuffer == nullptr || offset + bytes > slot.size) {
        return false;
    }
    const uint8_t* mapped = static_cast<const uint8_t*>(slot.readbackBuffer->map());
    memcpy(destination, mapped + offset, bytes);
    slot.readbackBuffer->unmap();
    return true;
}

void FramebufferRAMConverter::resetForReuse() {
    uploadCount = 0;
    readbackIndex = 0;
    copyIndex = 0;
}

void FramebufferRAMConverter::rotateReadbacks() {
    if (uploadCount > 1) {
        std::swap(uploadEntries[uploadCount - 1], uploadEntries[0]);
        uploadCount = 1;
    }
    readbackIndex = 0;
    copyIndex = 0;
}

} // namespace Prism
