// The renderer as one object: it builds every component in a fixed order,
// wires them together through the externals records, routes display lists and
// screen updates to them, pushes configuration changes to the threads that
// render and present, answers the developer keys, and tears everything down
// in a fixed order. All operations but the event filter run on the embedder's
// graphics thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "app/application_window.h"
#include "app/shared_queue_state.h"
#include "app/timing.h"
#include "app/user_configuration.h"
#include "rhi/render_interface.h"

namespace Prism {

class BufferUploader;
class FramebufferManager;
class Interpreter;
class PresentQueue;
class RasterShaderCache;
class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;
class State;
class TextureCache;
class WorkloadQueue;

struct ApplicationConfiguration {
    std::filesystem::path appId = "prism";
    std::filesystem::path userDirectory;
    bool detectUserDirectory = true;
    bool useConfigurationFile = true;
};

// Optional process-wide callbacks; nothing in this program installs them.
using RenderHookInit = void (*)(RenderInterface* renderInterface, RenderDevice* device);
using RenderHookDrawFrame = void (*)(RenderCommandList* commandList, RenderFramebuffer* framebuffer);
using RenderHookDeinit = void (*)();
void setRenderHooks(RenderHookInit init, RenderHookDrawFrame draw, RenderHookDeinit deinit);
RenderHookInit getRenderHookInit();
RenderHookDrawFrame getRenderHookDraw();
RenderHookDeinit getRenderHookDeinit();

// Results of setup.
enum class SetupResult : uint32_t {
    Success = 0,
    GraphicsAPINotAvailable = 2,
    GraphicsAPIFailed = 3,
    NoGraphicsDevice = 4,
};

// Creates the render interface; the application uses the Vulkan one.
using RenderInterfaceFactory = std::unique_ptr<RenderInterface> (*)(RenderWindow window);

class Application final : public ApplicationWindow::Listener {
public:
    // The embedder's view of the console: host pointers, none owned.
    struct Core {
        SDL_Window* window = nullptr;
        void* unused = nullptr;
        uint8_t* RDRAM = nullptr;
        uint8_t* DMEM = nullptr;
        uint8_t* IMEM = nullptr;
        uint32_t* MI_INTR_REG = nullptr;
        uint32_t* DPC_START_REG = nullptr;
        uint32_t* DPC_END_REG = nullptr;
        uint32_t* DPC_CURRENT_REG = nullptr;
        uint32_t* DPC_STATUS_REG = nullptr;
        uint32_t* DPC_CLOCK_REG = nullptr;
        uint32_t* DPC_BUFBUSY_REG = nullptr;
        uint32_t* DPC_PIPEBUSY_REG = nullptr;
        uint32_t* DPC_TMEM_REG = nullptr;
        std::array<uint32_t*, 14> VI_REGS{};
        void (*checkInterrupts)() = nullptr;
        // Bytes of guest memory from RDRAM on; the frame state never reaches past them.
        uint64_t RDRAMSize = 0;
    };

    static constexpr uint32_t BufferUploaderCount = 6;
    static constexpr uint32_t ProfilerSamples = 120;

    Application(const Core& core, const ApplicationConfiguration& appConfig);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint64_t windowThreadId);
    // Stops the threads and releases the GPU side; the event filter is taken
    // out before anything it reads goes.
    void end();
    // end for a process that ends right after: pipelines still being compiled
    // are not waited for. The shader cache, the shader library, the device
    // and the render interface, which the compiling threads use, are kept
    // alive instead of destroyed.
    void endAtProcessExit();
    void processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE);
    void updateScreen();
    void updateUserConfig();
    void updateEmulatorConfig();
    void updateEnhancementConfig();
    // Takes the configured sample count with the renderer's sample pattern;
    // nothing changes before a restart where the device cannot place samples.
    void updateMultisampling();
    // Rebuilds everything that depends on the samples for this setting, once
    // both threads are idle.
    void applyMultisampling(const RenderMultisampling& setting);
    void setFullScreen(bool fullScreen);
    bool loadConfiguration();
    bool saveConfiguration();
    bool createUserDirectory();

    bool usesEventFilter() override;
    bool filterEvent(SDL_Event* event) override;
    // F1: creates the inspector, or deletes the one there is; only in
    // developer mode.
    void toggleDebugFeature(int scancode);

    Core core;
    UserConfiguration userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    std::filesystem::path appId = "prism";
    std::filesystem::path userDirectory;
    bool detectUserDirectory = true;
    bool useConfigurationFile = true;
    GraphicsAPI chosenGraphicsAPI = GraphicsAPI::D3D12;
    // Raised when F1 creates an inspector; the game editor clears it.
    bool inspectorOpened = false;
    UserPaths userPaths;
    std::unique_ptr<Interpreter> interpreter;
    std::unique_ptr<State> state;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::unique_ptr<RenderWorker> framebufferGraphicsWorker;
    std::array<std::unique_ptr<BufferUploader>, BufferUploaderCount> bufferUploaders;
    std::unique_ptr<RenderWorker> textureDirectWorker;
    std::unique_ptr<RenderWorker> textureCopyWorker;
    std::unique_ptr<RenderWorker> workloadGraphicsWorker;
    std::unique_ptr<RenderWorker> presentGraphicsWorker;
    std::unique_ptr<RasterShaderCache> rasterShaderCache;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedQueueState> sharedQueueResources;
    // The shared state's view of the console's framebuffers and their targets.
    std::unique_ptr<FramebufferManager> sharedFramebufferManager;
    std::unique_ptr<RenderTargetManager> sharedRenderTargetManager;
    std::unique_ptr<RenderInterface> renderInterface;
    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListProfiler{ProfilerSamples};
    ProfilingTimer screenProfiler{ProfilerSamples};
    bool usesHDR = false;
    bool hardwareResolveRequested = true;
    // The sample pattern of render targets; one sample without antialiasing.
    RenderMultisampling multisampling;
    RenderInterfaceFactory interfaceFactory = &createVulkanInterface;

private:
    // Leaves the user configuration's antialiasing at None when the device
    // cannot give its sample count to both colour and depth targets.
    void checkAntialiasing();
};

// What the device's dedicated video memory allows the texture cache's
// replacement pool.
uint64_t texturePoolLimit(uint64_t dedicatedVideoMemory);

// Threads for the raster shader cache's compilation and uber shaders, and the
// texture cache's stream threads, from the hardware threads available.
struct WorkerThreadCounts {
    uint32_t compilation = 1;
    uint32_t uberShader = 1;
    uint32_t textureStream = 1;
};
WorkerThreadCounts workerThreadCounts(uint32_t threadsAvailable);

} // namespace Prism
