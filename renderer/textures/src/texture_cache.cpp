#include "textures/texture_cache.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/timing.h"
#include "recomp/host_thread.h"
#include "render/descriptor_sets.h"

namespace Prism {

namespace {
// Debug names number every texture of their kind the process ever made.
std::atomic<uint64_t> tmemTextureCounter{0};
std::atomic<uint64_t> rgbaTextureCounter{0};
// The decoded textures are written by the decode program and sampled later;
// the 0x8 bit is one the device accepts and ignores.
constexpr uint32_t DecodedTextureFlags = RenderTextureFlag::STORAGE | 0x8;
} // namespace

TMEMDecodeDescriptorSet::TMEMDecodeDescriptorSet(RenderDevice* device) {
    TMEM = addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
    RGBA32 = addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 2);
    finish(device);
}

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamThreadCount,
                           const ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary), streamThreadCount(streamThreadCount), directWorker(directWorker),
      copyWorker(copyWorker) {
    textureMap.indexLimit = TextureArraySet::cacheIndexLimit(directWorker->device->getCapabilities()->maxSampledTextures);
    loaderCommandList = copyWorker->commandQueue->createCommandList(RenderCommandListType::COPY);
    loaderCommandFence = copyWorker->device->createCommandFence();
    uploadCommandSemaphore = directWorker->device->createCommandSemaphore();
    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::UPLOAD;
    poolDesc.minBlockCount = 0;
    poolDesc.maxBlockCount = 0;
    poolDesc.useLinearAlgorithm = true;
    uploadBufferPool = directWorker->device->createPool(poolDesc);

    // Set before the thread starts: a destructor that ran before the thread's
    // first line would otherwise have its stop request overwritten.
    uploadThreadRunning = true;
    uploadThread = std::make_unique<recomp::HostThread>(
        recomp::start_host_thread("Prism Texture", &TextureCache::uploadThreadLoop, this));

    // Every thread counts as busy until it first finds the queue empty.
    streamThreadsBusy = int32_t(streamThreadCount);
    for (uint32_t i = 0; i < streamThreadCount; i++) {
        streamThreads.push_back(std::make_unique<StreamThread>(this));
    }
}

TextureCache::~TextureCache() {
    // No request is left for the stream threads when they are stopped.
    waitForStreamThreads(true);
    streamThreads.clear();

    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        uploadThreadRunning = false;
    }
    uploadQueueChanged.notify_all();
    uploadThread->join();
    uploadThread.reset();

    decodeDescriptorSets.clear();
    uploadBuffers.clear();
    replacementUploadBuffers.clear();
    for (StreamResult& result : streamResultQueue) {
        delete result.texture;
    }
    streamResultQueue.clear();
    for (const RetiredTexture& retired : retiredTextures) {
        delete retired.texture;
    }
    retiredTextures.clear();
    uploadBufferPool.reset();
    uploadCommandSemaphore.reset();
    loaderCommandFence.reset();
    loaderCommandList.reset();
}

void TextureCache::queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                                      uint32_t width, uint32_t height, uint32_t tlut, const TileDescriptor& loadTile,
                                      bool decodeTMEM) {
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = creationFrame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = loadTile;
    upload.decodeTMEM = decodeTMEM;
    if (bytes != nullptr && byteCount > 0) {
        // A staging buffer holds one copy of texture memory and no more.
        const uint64_t count = std::min<uint64_t>(uint64_t(byteCount), UploadBufferSize);
        upload.bytesTMEM.assign(bytes, bytes + count);
    }

    {
        std::lock_guard<std::mutex> lock(uploadQueueMutex);
        textureUploadQueue.push_back(std::move(upload));
    }
    uploadQueueChanged.notify_all();
}

void TextureCache::waitForGPUUploads() {
    std::unique_lock<std::mutex> lock(uploadQueueMutex);
    uploadQueueFinished.wait(lock, [this] { return textureUploadQueue.empty(); });
}

bool TextureCache::useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex,
                              std::array<float, 2>& textureScale, std::array<float, 3>& textureDimensions,
                              bool& textureReplaced, bool& hasMipmaps, bool& halfShift) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.useTexture(hash, submissionFrame, textureIndex, textureScale, textureDimensions, textureReplaced,
                                 hasMipmaps, halfShift);
}

bool TextureCache::useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.useTextureIndex(hash, submissionFrame, textureIndex);
}

Texture* TextureCache::getTexture(uint32_t index) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.getTexture(index);
}

bool TextureCache::evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    return textureMap.evict(submissionFrame, evictedHashes);
}

uint64_t TextureCache::incrementLock() {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    heldLocks.push_back(++lockSerial);
    return lockSerial;
}

void TextureCache::decrementLock(uint64_t lock) {
    std::lock_guard<std::mutex> guard(textureMapMutex);
    std::erase(heldLocks, lock);

    // A texture evicted since the last call may be read by every user that
    // took the lock before now.
    for (Texture* texture : textureMap.evictedTextures) {
        retiredTextures.push_back({texture, lockSerial});
    }
    textureMap.evictedTextures.clear();

    const uint64_t oldestHeld = heldLocks.empty() ? UINT64_MAX : *std::min_element(heldLocks.begin(), heldLocks.end());
    std::erase_if(retiredTextures, [&](const RetiredTexture& retired) {
        if (retired.lastReader >= oldestHeld) {
            return false;
        }
        delete retired.texture;
        return true;
    });
}

uint64_t TextureCache::getAverageStreamTime() {
    std::lock_guard<std::mutex> lock(streamStatisticsMutex);
    return streamLoadTimeTotal == 0 ? 0 : streamLoadTimeTotal / streamLoadCount;
}

void TextureCache::addStreamTime(uint64_t microseconds) {
    std::lock_guard<std::mutex> lock(streamStatisticsMutex);
    streamLoadTimeTotal += microseconds;
    streamLoadCount++;
}

void TextureCache::resetStreamTimes() {
    std::lock_guard<std::mutex> lock(streamStatisticsMutex);
    streamLoadTimeTotal = 0;
    streamLoadCount = 0;
}

void TextureCache::setPoolLimit(uint64_t bytes) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    textureMap.replacementMap.poolLimit = bytes;
}

void TextureCache::getPoolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit) {
    std::lock_guard<std::mutex> lock(textureMapMutex);
    used = textureMap.replacementMap.usedPoolBytes;
    cached = textureMap.replacementMap.cachedPoolBytes;
    limit = textureMap.replacementMap.poolLimit;
}

void TextureCache::uploadThreadLoop() {
    setCurrentThreadName("Prism Texture");

    std::vector<TextureUpload> uploads;
    std::vector<ResolvedPath> checks;
    std::vector<StreamResult> results;
    while (uploadThreadRunning) {
        uploads.clear();
        checks.clear();
        results.clear();
        {
            std::unique_lock<std::mutex> lock(uploadQueueMutex);
            uploadQueueChanged.wait(lock, [this] {
                return !uploadThreadRunning || !textureUploadQueue.empty() || !replacementCheckQueue.empty() ||
                       !streamResultQueue.empty();
            });
            // The queue keeps its elements until the pass has published them,
            // so that waitForGPUUploads covers the pass in flight.
            uploads = textureUploadQueue;
            checks.swap(replacementCheckQueue);
            results.swap(streamResultQueue);
        }

        if (uploads.empty() && checks.empty() && results.empty()) {
            continue;
        }

        uploadPass(uploads, checks, results);

        {
            std::lock_guard<std::mutex> lock(uploadQueueMutex);
            textureUploadQueue.erase(textureUploadQueue.begin(),
                                     textureUploadQueue.begin() + ptrdiff_t(uploads.size()));
        }
        uploadQueueFinished.notify_all();
    }
}

void TextureCache::uploadPass(const std::vector<TextureUpload>& uploads, std::vector<ResolvedPath>& checks,
                              std::vector<StreamResult>& results) {
    const size_t n = uploads.size();
    {
        std::lock_guard<std::mutex> lock(uploadBuffersMutex);
        while (uploadBuffers.size() < n) {
            RenderBufferDesc desc;
            desc.size = UploadBufferSize;
            desc.heapType = RenderHeapType::UPLOAD;
            desc.flags = 0;
            desc.committed = false;
            uploadBuffers.push_back(uploadBufferPool->createBuffer(desc));
        }
    }
    while (decodeDescriptorSets.size() < n) {
        decodeDescriptorSets.push_back(std::make_unique<TMEMDecodeDescriptorSet>(directWorker->device));
    }

    struct NewTexture {
        uint64_t hash;
        Texture* texture;
    };
    std::vector<NewTexture> newTextures;
    std::vector<RenderTextureBarrier> beforeCopyBarriers;
    std::vector<RenderTextureBarrier> beforeDecodeBarriers;
    std::vector<RenderTextureBarrier> finalBarriers;
    std::vector<Assignment> assignments;
    newTextures.reserve(n);

    RenderCommandList* copyList = copyWorker->commandList.get();
    copyList->begin();
    for (size_t i = 0; i < n; i++) {
        const TextureUpload& upload = uploads[i];
        Texture* texture = new Texture();
        texture->creationFrame = upload.creationFrame;
        texture->width = upload.width;
        texture->height = upload.height;
        texture->tlut = upload.tlut;
        texture->loadTile = upload.loadTile;
        texture->decodeTMEM = upload.decodeTMEM;
        texture->bytesTMEM = upload.bytesTMEM;
        texture->format = RenderFormat::R8_UINT;
        newTextures.push_back({upload.hash, texture});

        // A texture with no bytes still gets one texel, so that every index
        // has something to bind.
        const uint32_t byteCount = upload.bytesTMEM.empty() ? 1 : uint32_t(upload.bytesTMEM.size());
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_1D;
        desc.width = byteCount;
        desc.height = 1;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.multisampling.sampleCount = 1;
        desc.format = RenderFormat::R8_UINT;
        desc.flags = 0;
        texture->tmem = copyWorker->device->createTexture(desc);
        texture->tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureCounter++));

        if (!upload.bytesTMEM.empty()) {
            RenderBuffer* staging = uploadBuffers[i].get();
            void* mapped = staging->map();
            std::memcpy(mapped, upload.bytesTMEM.data(), upload.bytesTMEM.size());
            staging->unmap();
        }

        beforeCopyBarriers.push_back({texture->tmem.get(), RenderTextureLayout::COPY_DEST});
    }

    copyList->barriers(RenderBarrierStage::COPY, nullptr, 0, beforeCopyBarriers.data(),
                       uint32_t(beforeCopyBarriers.size()));

    for (size_t i = 0; i < n; i++) {
        const TextureUpload& upload = uploads[i];
        Texture* texture = newTextures[i].texture;
        if (!upload.bytesTMEM.empty()) {
            const uint32_t byteCount = uint32_t(upload.bytesTMEM.size());
            RenderTextureFootprint footprint;
            footprint.format = RenderFormat::R8_UINT;
            footprint.width = byteCount;
            footprint.height = 1;
            footprint.depth = 1;
            footprint.rowWidth = byteCount;
            footprint.offset = 0;
            copyList->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture->tmem.get(), 0),
                                        RenderTextureCopyLocation::PlacedFootprint(uploadBuffers[i].get(), footprint));
        }

        beforeDecodeBarriers.push_back({texture->tmem.get(), RenderTextureLayout::SHADER_READ});

        if (upload.decodeTMEM) {
            texture->format = RenderFormat::R8G8B8A8_UNORM;
            RenderTextureDesc desc;
            desc.dimension = RenderTextureDimension::TEXTURE_2D;
            desc.width = upload.width;
            desc.height = upload.height;
            desc.depth = 1;
            desc.mipLevels = 1;
            desc.multisampling.sampleCount = 1;
            desc.format = RenderFormat::R8G8B8A8_UNORM;
            desc.flags = DecodedTextureFlags;
            texture->texture = directWorker->device->createTexture(desc);
            texture->texture->setName("Texture Cache RGBA32 #" + std::to_string(rgbaTextureCounter++));

            TMEMDecodeDescriptorSet* set = decodeDescriptorSets[i].get();
            set->descriptorSet->setTexture(set->TMEM, texture->tmem.get(), RenderTextureLayout::SHADER_READ);
            set->descriptorSet->setTexture(set->RGBA32, texture->texture.get(), RenderTextureLayout::GENERAL);
            beforeDecodeBarriers.push_back({texture->texture.get(), RenderTextureLayout::GENERAL});
        }
    }

    checkReplacements(uploads, checks, results, copyList, finalBarriers, assignments);

    copyList->end();
    const RenderCommandList* copyLists[] = {copyList};
    RenderCommandSemaphore* semaphores[] = {uploadCommandSemaphore.get()};
    copyWorker->commandQueue->executeCommandLists(copyLists, 1, nullptr, 0, semaphores, 1, nullptr);

    RenderCommandList* directList = directWorker->commandList.get();
    directList->begin();
    directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                         beforeDecodeBarriers.data(), uint32_t(beforeDecodeBarriers.size()));
    for (size_t i = 0; i < n; i++) {
        const TextureUpload& upload = uploads[i];
        if (!upload.decodeTMEM) {
            continue;
        }

        const LibraryPipeline& decode = shaderLibrary->textureDecode;
        directList->setPipeline(decode.pipeline.get());
        directList->setComputePipelineLayout(decode.pipelineLayout.get());
        TextureDecodeConstants constants;
        constants.width = upload.width;
        constants.height = upload.height;
        constants.fmt = upload.loadTile.fmt;
        constants.siz = upload.loadTile.siz;
        constants.address = uint32_t(upload.loadTile.tmem) * 8;
        constants.stride = uint32_t(upload.loadTile.line) * 8;
        constants.tlut = upload.tlut;
        constants.palette = upload.loadTile.palette;
        directList->setComputePushConstants(0, &constants);
        directList->setComputeDescriptorSet(decodeDescriptorSets[i]->descriptorSet.get(), 0);
        directList->dispatch((upload.width + 7) / 8, (upload.height + 7) / 8, 1);
        finalBarriers.push_back({newTextures[i].texture->texture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (!finalBarriers.empty()) {
        directList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0,
                             finalBarriers.data(), uint32_t(finalBarriers.size()));
    }
    directList->end();
    const RenderCommandList* directLists[] = {directList};
    directWorker->commandQueue->executeCommandLists(directLists, 1, semaphores, 1, nullptr, 0,
                                                    directWorker->commandFence.get());
    directWorker->wait();

    replacementUploadBuffers.clear();

    std::lock_guard<std::mutex> lock(textureMapMutex);
    for (const NewTexture& added : newTextures) {
        textureMap.add(added.hash, added.texture->creationFrame, added.texture);
    }
    // Packs unloaded during the GPU work took the pass's textures with them.
    if (textureMap.replacementMap.generation != checkPassGeneration) {
        assignments.clear();
    }
    for (const Assignment& assignment : assignments) {
        textureMap.setReplacement(assignment.hash, assignment.replacement, assignment.halfShift, assignment.referenced);
    }
    textureMap.replacementMap.evict(textureMap.evictedTextures);
}

} // namespace Prism
