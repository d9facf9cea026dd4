// Owns every texture the renderer samples. The frame state queues copies of
// texture memory; the upload thread "Prism Texture" turns each batch into GPU
// textures (a copy on the copy queue, a decode on the direct queue) and
// publishes them in the texture map. Users that bind textures by index
// bracket their GPU work with incrementLock and decrementLock, so evicted
// textures live until no frame uses them.
//
// Lock order: textureMapMutex before uploadQueueMutex or uploadBuffersMutex;
// the upload thread never holds two at once.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hle/rdp.h"
#include "render/descriptor_sets.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "rhi/render_interface.h"
#include "textures/texture_map.h"

namespace Prism {

struct TextureUpload {
    uint64_t hash = 0;
    uint64_t creationFrame = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t tlut = 0;
    TileDescriptor loadTile;
    // 4096 bytes from the texture manager; may be empty.
    std::vector<uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

// Set 0 of the texture decode pipeline.
class TMEMDecodeDescriptorSet : public DescriptorSetDefinition {
public:
    explicit TMEMDecodeDescriptorSet(RenderDevice* device);

    uint32_t TMEM = 0;
    uint32_t RGBA32 = 0;
};

// The decode pipeline's push constants, in their order.
struct TextureDecodeConstants {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t address = 0;
    uint32_t stride = 0;
    uint32_t tlut = 0;
    uint32_t palette = 0;
};

class TextureCache {
public:
    // Every staging buffer holds one copy of texture memory.
    static constexpr uint64_t UploadBufferSize = 4096;

    // streamThreadCount is kept for the replacement streams, which start none yet.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, uint32_t streamThreadCount,
                 const ShaderLibrary* shaderLibrary);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // bytes may be null; no bytes are copied then or when byteCount is 0 or less.
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount, uint32_t width,
                            uint32_t height, uint32_t tlut, const TileDescriptor& loadTile, bool decodeTMEM);
    // Returns once every upload queued before the call has been published.
    void waitForGPUUploads();
    bool useTexture(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex, std::array<float, 2>& textureScale,
                    std::array<float, 3>& textureDimensions, bool& textureReplaced, bool& hasMipmaps, bool& halfShift);
    bool useTextureIndex(uint64_t hash, uint64_t submissionFrame, uint32_t& textureIndex);
    Texture* getTexture(uint32_t index);
    bool evict(uint64_t submissionFrame, std::vector<uint64_t>& evictedHashes);
    void incrementLock();
    // Deletes the evicted textures when the last user lets go.
    void decrementLock();
    uint64_t getAverageStreamTime();
    void addStreamTime(uint64_t microseconds);
    void resetStreamTimes();

    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUpload> textureUploadQueue;
    std::vector<std::unique_ptr<RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<TMEMDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<std::thread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    uint32_t streamThreadCount = 0;
    std::mutex streamStatisticsMutex;
    uint64_t streamLoadTimeTotal = 0;
    uint64_t streamLoadCount = 0;
    TextureMap textureMap;
    std::mutex textureMapMutex;
    RenderWorker* directWorker = nullptr;
    RenderWorker* copyWorker = nullptr;
    std::unique_ptr<RenderCommandList> loaderCommandList;
    std::unique_ptr<RenderCommandFence> loaderCommandFence;
    std::unique_ptr<RenderCommandSemaphore> uploadCommandSemaphore;
    std::unique_ptr<RenderPool> uploadBufferPool;
    std::mutex uploadBuffersMutex;
    uint32_t lockCounter = 0;

private:
    void uploadThreadLoop();
    void uploadPass(const std::vector<TextureUpload>& uploads);
};

} // namespace Prism
