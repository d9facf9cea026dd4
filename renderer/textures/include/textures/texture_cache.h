// Owns every texture the renderer samples. The frame state queues copies of
// texture memory; the upload thread "Prism Texture" turns each batch into GPU
// textures (a copy on the copy queue, a decode on the direct queue) and
// publishes them in the texture map. Users that bind textures by index
// bracket their GPU work with incrementLock and decrementLock, so evicted
// textures live until every user that could still read them has let go.
//
// Lock order: textureMapMutex before uploadQueueMutex, streamQueueMutex or
// uploadBuffersMutex; uploadQueueMutex and streamQueueMutex are never held
// together. The upload thread holds textureMapMutex for its whole check pass,
// so pack loading, clearing and editing never change the pack state under it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "hle/rdp.h"
#include "recomp/host_thread.h"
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

    // One thread that reads and decodes replacement files away from the
    // upload thread, with a render worker of its own.
    class StreamThread {
    public:
        explicit StreamThread(TextureCache* textureCache);
        ~StreamThread();
        StreamThread(const StreamThread&) = delete;
        StreamThread& operator=(const StreamThread&) = delete;

        void loop();

        std::unique_ptr<RenderWorker> worker;
        TextureCache* textureCache = nullptr;
        std::unique_ptr<recomp::HostThread> thread;
        std::atomic<bool> running{false};
        std::unique_ptr<RenderBuffer> uploadBuffer;
    };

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
    // Returns the user's lock, to be handed back to decrementLock.
    uint64_t incrementLock();
    // Deletes the evicted textures that no user still holding the lock may
    // read. The users overlap (the frame state and the workload thread), so
    // this does not wait for a moment when nobody holds it.
    void decrementLock(uint64_t lock);
    uint64_t getAverageStreamTime();
    void addStreamTime(uint64_t microseconds);
    void resetStreamTimes();
    void setPoolLimit(uint64_t bytes);
    void getPoolStatistics(uint64_t& used, uint64_t& cached, uint64_t& limit);

    // Replacement images. The caller keeps the staging buffer until the
    // recorded commands have run, executes the list, and moves the texture to
    // SHADER_READ before use; the commands leave it in COPY_DEST. Null when
    // the bytes are neither a DDS nor a PNG image that can be uploaded.
    static Texture* loadTextureFromBytes(RenderDevice* device, RenderCommandList* commandList,
                                         const std::vector<uint8_t>& bytes, std::unique_ptr<RenderBuffer>& uploadBuffer);
    // The largest replacement image that can decode on the device: a zip
    // pack's larger entry is left out of the pack.
    static uint64_t replacementFileMaxSize(const RenderDevice* device);
    // Reads a pack's replacement image no further than its header lets the
    // decoder use, for the device's largest texture; a refused file gets one
    // line.
    static bool readReplacementFile(const PackFileSystem& fileSystem, const std::string& path,
                                    const RenderDevice* device, std::vector<uint8_t>& bytes);
    static bool loadTextureFromDDS(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                                   const uint8_t* bytes, size_t byteCount, std::unique_ptr<RenderBuffer>& uploadBuffer);
    static void loadTextureFromPNG(Texture* texture, RenderDevice* device, RenderCommandList* commandList,
                                   const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                                   uint32_t rowPitch, std::unique_ptr<RenderBuffer>& uploadBuffer);
    // One pack's low-mip cache file. True when every record was read (also
    // for an empty file); false, with nothing added, when one is not valid.
    static bool loadLowMipCache(RenderDevice* device, RenderCommandList* commandList, const uint8_t* bytes, size_t size,
                                std::unique_ptr<RenderBuffer>& uploadBuffer,
                                std::unordered_map<std::string, LowMipTexture>& lowMipCacheTextures,
                                uint64_t& totalMemory);

    // Replacement checks: which pack file replaces a texture. A later pack
    // of the load wins.
    bool hasReplacement(uint64_t hash);
    // Under textureMapMutex.
    void queueReplacementCheck(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                               const TileDescriptor& loadTile, const std::vector<uint8_t>& bytesTMEM, bool decodeTMEM,
                               std::vector<ResolvedPath>& checks);
    // onlyHash 0 considers every pack; otherwise only a pack whose hash of
    // the texture equals it.
    void queueReplacementCheckWithHash(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut,
                                       const TileDescriptor& loadTile, const std::vector<uint8_t>& bytesTMEM,
                                       bool decodeTMEM, std::vector<ResolvedPath>& checks, uint64_t onlyHash);
    // Under textureMapMutex: queues a check of every cached texture.
    void refreshReplacements(bool clearQueued);
    void refreshReplacementsWithHash(bool clearQueued, uint64_t hash);
    // Under textureMapMutex.
    void updateReplacement(uint64_t hash, const ReplacementTexture& texture);
    // Editing a single loaded folder; nothing happens otherwise.
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setDefaultOperation(ReplacementOperation operation);
    void setDefaultShift(ReplacementShift shift);
    void removeUnusedEntriesFromDatabase();
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    bool saveReplacementDatabase();

    // Texture packs, in order: a later source wins. False when a source
    // cannot be opened; nothing is loaded then.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    bool loadReplacementDirectory(const ReplacementDirectory& directory);
    void clearReplacementDirectories();
    // Returns once the stream queue is empty and every stream thread waits.
    void waitForStreamThreads(bool clearQueue);

    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<TextureUpload> textureUploadQueue;
    std::vector<ResolvedPath> replacementCheckQueue;
    std::vector<StreamResult> streamResultQueue;
    std::vector<std::unique_ptr<RenderBuffer>> uploadBuffers;
    // Staging buffers of the replacement images loaded in one pass.
    std::vector<std::unique_ptr<RenderBuffer>> replacementUploadBuffers;
    std::vector<std::unique_ptr<TMEMDecodeDescriptorSet>> decodeDescriptorSets;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;
    std::condition_variable uploadQueueFinished;
    std::unique_ptr<recomp::HostThread> uploadThread;
    std::atomic<bool> uploadThreadRunning{false};
    uint32_t streamThreadCount = 0;
    // Producers push at the back; stream threads take from the back too.
    std::deque<StreamRequest> streamQueue;
    std::mutex streamQueueMutex;
    std::condition_variable streamQueueChanged;
    int32_t streamThreadsBusy = 0;
    std::list<std::unique_ptr<StreamThread>> streamThreads;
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
    // The last lock handed out, and the locks not handed back yet.
    uint64_t lockSerial = 0;
    std::vector<uint64_t> heldLocks;
    // An evicted texture waits until every lock up to lastReader is back.
    struct RetiredTexture {
        Texture* texture = nullptr;
        uint64_t lastReader = 0;
    };
    std::vector<RetiredTexture> retiredTextures;

private:
    void uploadThreadLoop();
    void uploadPass(const std::vector<TextureUpload>& uploads, std::vector<ResolvedPath>& checks,
                    std::vector<StreamResult>& results);
    struct Assignment {
        uint64_t hash = 0;
        Texture* replacement = nullptr;
        bool halfShift = false;
        bool referenced = false;
    };
    // Takes textureMapMutex for the whole check pass: records the pass's
    // stream results, adds the checks of the new uploads and resolves every
    // check, recording synchronous loads on the copy list.
    void checkReplacements(const std::vector<TextureUpload>& uploads, std::vector<ResolvedPath>& checks, std::vector<StreamResult>& results,
                           RenderCommandList* copyList, std::vector<RenderTextureBarrier>& finalBarriers,
                           std::vector<Assignment>& assignments);
    void pushStreamRequest(const StreamRequest& request);
    // The replacement map's generation the upload thread's last check pass saw.
    uint64_t checkPassGeneration = 0;
};

} // namespace Prism
