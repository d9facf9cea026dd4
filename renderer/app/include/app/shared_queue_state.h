// What the graphics thread, the workload thread and the present thread agree
// on, and the bundles of neighbours handed to the State, the workload queue
// and the present queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "app/user_configuration.h"
#include "rhi/render_types.h"

namespace Prism {

class Application;
class ApplicationWindow;
class FramebufferManager;
class Interpreter;
class BufferUploader;
class PresentQueue;
class ProfilingTimer;
class RasterShaderCache;
class RenderDevice;
class RenderSwapChain;
class RenderTarget;
class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;
class TextureCache;
class WorkloadQueue;

struct PresentProgress {
    uint32_t presentedFrames = 0;
    uint32_t readyFrames = 0;
    uint32_t totalFrames = 0;
    bool finished = false;
};

// The rate presents are paced to: 0 (none) for the game's own rate, never
// above a known display rate.
uint32_t targetRateFor(const UserConfiguration& config, uint32_t displayRefreshRate);

struct SharedQueueState {
    SharedQueueState();
    ~SharedQueueState();

    // Read without the mutex by the application: single words, any recent value serves.
    std::atomic<uint32_t> swapChainWidth = 0;
    std::atomic<uint32_t> swapChainHeight = 0;
    std::atomic<uint32_t> displayRefreshRate = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t targetRate = 0;
    UserConfiguration userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainSizeChanged = false;
    bool userConfigChanged = false;
    bool rebuildRenderTargets = false;
    bool userConfigApplied = false;
    // Guards every field above. Taken before progressMutex and framebufferListMutex, never after.
    std::mutex mutex;

    std::mutex framebufferListMutex;
    uint32_t sourceRate = 0;
    std::vector<uint32_t> workloadFramebuffers;
    std::unordered_set<uint32_t> workloadFramebufferSet;

    PresentProgress presentProgress[2];
    uint32_t presentProgressIndex = 0;
    std::mutex progressMutex;
    std::condition_variable progressCondition;

    std::mutex framebufferPresentMutex;

    // The workload thread's view of the console's framebuffers, owned by the
    // application. The present path reads them under renderMutex, which the
    // workload thread holds while it renders; resourceMutex is held while
    // they are dropped.
    RenderTargetManager* renderTargetManager = nullptr;
    FramebufferManager* framebufferManager = nullptr;
    RenderMultisampling multisampling;
    bool usesHDR = false;
    std::mutex renderMutex;
    std::mutex resourceMutex;
    // The frames the workload thread interpolates between two workloads, in
    // the order the present thread shows them. Under resourceMutex.
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;

    // The caller holds mutex. Only a size that differs marks a change.
    void storeSwapChainSize(uint32_t width, uint32_t height);
    // The caller holds mutex. A newer push replaces a pending one; rebuild
    // requests accumulate until the workload side consumes them.
    void pushUserConfig(const UserConfiguration& config, bool rebuild);
    // Workload side, the caller holds mutex: copies a pending configuration
    // into config, marks it applied and returns true; false when none is pending.
    bool applyPendingUserConfig(UserConfiguration& config);
    // Workload side: waits until the present thread has presented every ready
    // frame of the current progress record. The caller holds mutex through
    // stateLock; it is released while waiting, because the present thread
    // needs it before it can present, and held again on return.
    void waitForPresentedFrames(std::unique_lock<std::mutex>& stateLock);
    // Present side: records presented frames of the current progress record
    // and wakes the workload side.
    void setPresentedFrames(uint32_t presentedFrames);

private:
    // The caller holds progressMutex.
    bool readyFramesPresented() const;
};

struct StateExternals {
    Application* application = nullptr;
    ApplicationWindow* appWindow = nullptr;
    Interpreter* interpreter = nullptr;
    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    RenderWorker* framebufferGraphicsWorker = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    BufferUploader* bufferUploaders[3] = {};
    WorkloadQueue* workloadQueue = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedQueueState* sharedQueueState = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    EmulatorConfiguration* emulatorConfig = nullptr;
    EnhancementConfiguration* enhancementConfig = nullptr;
    UserConfiguration* userConfig = nullptr;
    ProfilingTimer* displayListProfiler = nullptr;
    ProfilingTimer* screenProfiler = nullptr;
    GraphicsAPI graphicsAPI = GraphicsAPI::Vulkan;
};

struct WorkloadQueueExternals {
    RenderDevice* device = nullptr;
    // "Workload Graphics": its one command list records all GPU work of a
    // workload and the idle dispatch.
    RenderWorker* worker = nullptr;
    // Held; nothing uses it yet.
    BufferUploader* extraUploader = nullptr;
    // Frame matching's velocity uploads.
    BufferUploader* matchingUploader = nullptr;
    // The GPU tile records of a workload.
    BufferUploader* tileUploader = nullptr;
    PresentQueue* presentQueue = nullptr;
    SharedQueueState* sharedQueueState = nullptr;
    RasterShaderCache* rasterShaderCache = nullptr;
    TextureCache* textureCache = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    // Held; nothing uses it.
    uint32_t graphicsAPI = 4;
};

struct PresentQueueExternals {
    ApplicationWindow* appWindow = nullptr;
    RenderDevice* device = nullptr;
    RenderSwapChain* swapChain = nullptr;
    RenderWorker* presentGraphicsWorker = nullptr;
    WorkloadQueue* workloadQueue = nullptr;
    SharedQueueState* sharedQueueState = nullptr;
    ShaderLibrary* shaderLibrary = nullptr;
    GraphicsAPI graphicsAPI = GraphicsAPI::Vulkan;
};

} // namespace Prism
