#include "app/application.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "app/present_probe.h"
#include "app/present_queue.h"
#include "frame/buffer_uploader.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/interpreter.h"
#include "render/raster_shader_cache.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "textures/texture_cache.h"
#include "tools/file_dialog.h"
#include "tools/inspector.h"

namespace Prism {

namespace {

struct RenderHooks {
    RenderHookInit init = nullptr;
    RenderHookDrawFrame draw = nullptr;
    RenderHookDeinit deinit = nullptr;
};

RenderHooks renderHooks;

// What pipeline compilations still under way at the end of the process use.
// Never destroyed: the process ends with the threads still in the driver.
struct KeptForCompilations {
    std::unique_ptr<RenderInterface> renderInterface;
    std::unique_ptr<RenderDevice> device;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<RasterShaderCache> rasterShaderCache;
};

std::vector<KeptForCompilations>& keptForCompilations() {
    static auto* kept = new std::vector<KeptForCompilations>;
    return *kept;
}

// The developer keys' switches are read by other threads while the event
// thread flips them.
void invert(std::atomic<bool>& value) {
    for (bool current = value.load(); !value.compare_exchange_weak(current, !current);) {
    }
}

// Colour targets keep 8 bits per channel, or 16 with high precision; depth
// targets are 32-bit floats.
RenderFormat colorBufferFormat(bool usesHDR) {
    return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

constexpr RenderFormat DepthBufferFormat = RenderFormat::D32_FLOAT;

// The VI registers that the console keeps narrower than a word.
constexpr uint32_t viRegisterMask(VIRegister reg) {
    switch (reg) {
    case VIRegister::Origin:
        return 0xFFFFFF;
    case VIRegister::Width:
        return 0xFFF;
    case VIRegister::InterruptLine:
    case VIRegister::CurrentLine:
    case VIRegister::VerticalSync:
        return 0x3FF;
    default:
        return 0xFFFFFFFF;
    }
}

} // namespace

void setRenderHooks(RenderHookInit init, RenderHookDrawFrame draw, RenderHookDeinit deinit) {
    renderHooks = {init, draw, deinit};
}

RenderHookInit getRenderHookInit() { return renderHooks.init; }
RenderHookDrawFrame getRenderHookDraw() { return renderHooks.draw; }
RenderHookDeinit getRenderHookDeinit() { return renderHooks.deinit; }

uint64_t texturePoolLimit(uint64_t dedicatedVideoMemory) {
    constexpr uint64_t SmallMemoryLimit = 0x60000000;
    constexpr uint64_t SmallMemoryPool = 0x20000000;
    if (2 * dedicatedVideoMemory < SmallMemoryLimit) {
        return SmallMemoryPool;
    }
    return 2 * dedicatedVideoMemory / 3;
}

WorkerThreadCounts workerThreadCounts(uint32_t threadsAvailable) {
    WorkerThreadCounts counts;
    counts.compilation = std::max(1u, threadsAvailable / 2);
    counts.uberShader = threadsAvailable > 2 ? threadsAvailable - 2 : 1;
    counts.textureStream = std::max(1u, threadsAvailable / 4);
    return counts;
}

// The dialogs' toolkit is not started here: the first dialog starts it, so
// that a start never waits for GTK and the libraries under it.
Application::Application(const Core& core, const ApplicationConfiguration& appConfig) : core(core) {
    appId = appConfig.appId;
    userDirectory = appConfig.userDirectory;
    detectUserDirectory = appConfig.detectUserDirectory;
    useConfigurationFile = appConfig.useConfigurationFile;
    threadsAvailable = std::max(1u, std::thread::hardware_concurrency());
    if (detectUserDirectory) {
        userDirectory = FileSystem::getUserPath(appId.string());
    }
    userPaths.setup(userDirectory);
    if (!userDirectory.empty()) {
        createUserDirectory();
    }
}

Application::~Application() {
    // A setup that failed part way, or an embedder that never called end,
    // leaves its pieces here; end releases them in its own order.
    end();
    appWindow.reset();
    state.reset();
    interpreter.reset();
}

bool Application::createUserDirectory() {
    std::error_code error;
    if (!std::filesystem::is_directory(userPaths.userDirectory, error)) {
        std::filesystem::create_directories(userPaths.userDirectory, error);
    }
    return std::filesystem::is_directory(userPaths.userDirectory, error);
}

bool Application::loadConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty()) {
        return false;
    }
    std::ifstream stream(userPaths.configurationPath);
    if (!stream.is_open()) {
        return false;
    }
    bool result = userConfig.read(stream);
    userConfig.validate();
    return result;
}

bool Application::saveConfiguration() {
    if (!useConfigurationFile || userPaths.isEmpty() || !createUserDirectory()) {
        return false;
    }
    std::ofstream stream(userPaths.configurationPath, std::ios::trunc);
    if (!stream.is_open()) {
        return false;
    }
    return userConfig.write(stream);
}

void Application::checkAntialiasing() {
    const uint32_t colorCounts = device->getSupportedSampleCounts(colorBufferFormat(usesHDR));
    const uint32_t depthCounts = device->getSupportedSampleCounts(DepthBufferFormat);
    if ((colorCounts & depthCounts & userConfig.msaaSampleCount()) == 0) {
        userConfig.antialiasing = Antialiasing::None;
    }
}

SetupResult Application::setup(uint64_t windowThreadId) {
    if (!loadConfiguration()) {
        saveConfiguration();
    }

    interpreter = std::make_unique<Interpreter>();
    interpreter->setup();
    state = std::make_unique<State>(core.RDRAM, core.RDRAMSize, core.MI_INTR_REG, core.checkInterrupts);
    interpreter->setState(state.get());

    appWindow = std::make_unique<ApplicationWindow>();
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, windowThreadId);
    } else {
        appWindow->createWindow("Prism", this);
    }
    appWindow->detectRefreshRate();

    chosenGraphicsAPI = UserConfiguration::resolveGraphicsAPI(userConfig.graphicsAPI);
    switch (chosenGraphicsAPI) {
    case GraphicsAPI::Vulkan:
        break;
    case GraphicsAPI::D3D12:
        fprintf(stderr, "D3D12 is not supported on this platform. Please select a different Graphics API.\n");
        return SetupResult::GraphicsAPINotAvailable;
    case GraphicsAPI::Metal:
        fprintf(stderr, "Metal is not supported on this platform. Please select a different Graphics API.\n");
        return SetupResult::GraphicsAPINotAvailable;
    default:
        fprintf(stderr, "Unknown Graphics API specified in configuration.\n");
        return SetupResult::GraphicsAPINotAvailable;
    }

    renderInterface = interfaceFactory(appWindow->windowHandle);
    if (renderInterface == nullptr) {
        fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsAPIFailed;
    }
    device = renderInterface->createDevice();
    if (device == nullptr) {
        fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::NoGraphicsDevice;
    }

    const RenderDeviceCapabilities& capabilities = *device->getCapabilities();
    switch (userConfig.internalColorFormat) {
    case InternalColorFormat::High:
        usesHDR = true;
        break;
    case InternalColorFormat::Automatic:
        usesHDR = capabilities.preferHDR;
        break;
    default:
        usesHDR = false;
        break;
    }
    hardwareResolveRequested = userConfig.hardwareResolve != HardwareResolve::Disabled;

    if (renderHooks.init != nullptr) {
        renderHooks.init(renderInterface.get(), device.get());
    }

    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) {
        uploader = std::make_unique<BufferUploader>(device.get());
    }
    framebufferGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    textureDirectWorker = std::make_unique<RenderWorker>(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    textureCopyWorker = std::make_unique<RenderWorker>(device.get(), "Texture Copy", RenderCommandListType::COPY);
    workloadGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    presentGraphicsWorker = std::make_unique<RenderWorker>(device.get(), "Present Graphics", RenderCommandListType::DIRECT);

    const uint32_t textureCount = userConfig.displayBuffering == DisplayBuffering::Triple ? 3 : 2;
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(appWindow->windowHandle, textureCount,
                                                                       RenderFormat::B8G8R8A8_UNORM);
    // A chain that could not be set up is never built: the renderer would
    // draw for ever and show nothing. A window destroyed under the start is
    // the embedder's to tell about, once.
    if (swapChain == nullptr || !swapChain->isSetUp()) {
        if (swapChain == nullptr || !swapChain->isSurfaceLost()) {
            fprintf(stderr, "Unable to create a swap chain for the window.\n");
        }
        return SetupResult::GraphicsAPIFailed;
    }

    checkAntialiasing();
    multisampling = RasterShader::multisamplingPattern(userConfig.msaaSampleCount(), capabilities.sampleLocations);

    shaderLibrary = std::make_unique<ShaderLibrary>(usesHDR, hardwareResolveRequested);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);

    const WorkerThreadCounts threadCounts = workerThreadCounts(threadsAvailable);
    rasterShaderCache = std::make_unique<RasterShaderCache>(threadCounts.compilation, threadCounts.uberShader);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities()->shaderFormat, shaderLibrary.get(), multisampling);
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  threadCounts.textureStream, shaderLibrary.get());

    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();

    sharedQueueResources = std::make_unique<SharedQueueState>();
    {
        std::lock_guard lock(sharedQueueResources->mutex);
        sharedQueueResources->pushUserConfig(userConfig, false);
    }
    updateEmulatorConfig();
    updateEnhancementConfig();
    {
        std::lock_guard lock(sharedQueueResources->mutex);
        sharedQueueResources->storeSwapChainSize(swapChain->getWidth(), swapChain->getHeight());
        sharedQueueResources->displayRefreshRate = appWindow->getRefreshRate();
    }
    sharedFramebufferManager = std::make_unique<FramebufferManager>();
    sharedRenderTargetManager = std::make_unique<RenderTargetManager>();
    sharedRenderTargetManager->setMultisampling(multisampling);
    sharedRenderTargetManager->setUsesHDR(usesHDR);
    sharedQueueResources->framebufferManager = sharedFramebufferManager.get();
    sharedQueueResources->renderTargetManager = sharedRenderTargetManager.get();
    sharedQueueResources->multisampling = multisampling;
    sharedQueueResources->usesHDR = usesHDR;

    WorkloadQueueExternals workloadExternals;
    workloadExternals.device = device.get();
    workloadExternals.worker = workloadGraphicsWorker.get();
    workloadExternals.extraUploader = bufferUploaders[3].get();
    workloadExternals.matchingUploader = bufferUploaders[4].get();
    workloadExternals.tileUploader = bufferUploaders[5].get();
    workloadExternals.presentQueue = presentQueue.get();
    workloadExternals.sharedQueueState = sharedQueueResources.get();
    workloadExternals.rasterShaderCache = rasterShaderCache.get();
    workloadExternals.textureCache = textureCache.get();
    workloadExternals.shaderLibrary = shaderLibrary.get();
    workloadExternals.graphicsAPI = uint32_t(chosenGraphicsAPI);
    workloadQueue->setup(workloadExternals);

    PresentQueueExternals presentExternals;
    presentExternals.appWindow = appWindow.get();
    presentExternals.device = device.get();
    presentExternals.swapChain = swapChain.get();
    presentExternals.presentGraphicsWorker = presentGraphicsWorker.get();
    presentExternals.workloadQueue = workloadQueue.get();
    presentExternals.sharedQueueState = sharedQueueResources.get();
    presentExternals.shaderLibrary = shaderLibrary.get();
    presentExternals.graphicsAPI = chosenGraphicsAPI;
    presentQueue->drawHook = renderHooks.draw;
    presentQueue->setup(presentExternals);

    StateExternals stateExternals;
    stateExternals.application = this;
    stateExternals.appWindow = appWindow.get();
    stateExternals.interpreter = interpreter.get();
    stateExternals.device = device.get();
    stateExternals.swapChain = swapChain.get();
    stateExternals.framebufferGraphicsWorker = framebufferGraphicsWorker.get();
    stateExternals.shaderLibrary = shaderLibrary.get();
    for (uint32_t i = 0; i < 3; i++) {
        stateExternals.bufferUploaders[i] = bufferUploaders[i].get();
    }
    stateExternals.workloadQueue = workloadQueue.get();
    stateExternals.presentQueue = presentQueue.get();
    stateExternals.sharedQueueState = sharedQueueResources.get();
    stateExternals.rasterShaderCache = rasterShaderCache.get();
    stateExternals.textureCache = textureCache.get();
    stateExternals.emulatorConfig = &emulatorConfig;
    stateExternals.enhancementConfig = &enhancementConfig;
    stateExternals.userConfig = &userConfig;
    stateExternals.displayListProfiler = &displayListProfiler;
    stateExternals.screenProfiler = &screenProfiler;
    stateExternals.graphicsAPI = chosenGraphicsAPI;
    state->setup(stateExternals);
    state->rdp->setGBI();
    return SetupResult::Success;
}

void Application::end() {
    // The filter runs on the thread that pumps SDL events and reads the
    // present queue and the State: it goes before either does.
    if (appWindow != nullptr) {
        appWindow->removeEventFilter();
    }
    state.reset();
    // The present thread waits inside the workload queue for the workload it
    // shows: that wait is released and the thread ended before the queue goes.
    if (workloadQueue != nullptr) {
        workloadQueue->stop();
    }
    presentQueue.reset();
    workloadQueue.reset();
    if (renderHooks.deinit != nullptr) {
        renderHooks.deinit();
    }
    for (std::unique_ptr<BufferUploader>& uploader : bufferUploaders) {
        uploader.reset();
    }
    sharedQueueResources.reset();
    sharedRenderTargetManager.reset();
    sharedFramebufferManager.reset();
    rasterShaderCache.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
    FileDialog::shutdown();
}

void Application::endAtProcessExit() {
    if (rasterShaderCache != nullptr) {
        rasterShaderCache->stopCompiling();
        keptForCompilations().push_back({std::move(renderInterface), std::move(device), std::move(shaderLibrary),
                                         std::move(rasterShaderCache)});
    }
    end();
}

void Application::processDisplayLists(uint8_t* rdram, uint32_t dlStartAddress, uint32_t dlEndAddress, bool isHLE) {
    const uint64_t workloadsBefore = state->workloadIdCounter;
    if (state->debugger.paused) {
        // The debugger holds the last frame: the game's lists are not run,
        // and the game is told they were, so that it carries on.
        state->raiseDPInterrupt();
    } else if (isHLE) {
        displayListProfiler.logAndRestart();
        interpreter->processDisplayLists(dlStartAddress, rdram + dlStartAddress);
    } else {
        interpreter->processRDPLists(dlStartAddress, rdram + dlStartAddress, dlEndAddress != 0 ? rdram + dlEndAddress : nullptr);
    }
    if (isHLE) {
        state->raiseSPInterrupt();
    }
    if (const PresentProbe* probe = getPresentProbe(); probe != nullptr) {
        probe->listRun(dlStartAddress, workloadsBefore, state->workloadIdCounter);
    }
    // An inspector change is saved only once the workload side applied it.
    if (state->configurationChanged) {
        bool applied = false;
        {
            std::lock_guard lock(sharedQueueResources->mutex);
            applied = sharedQueueResources->userConfigApplied;
        }
        if (applied) {
            saveConfiguration();
            state->configurationChanged = false;
        }
    }
}

void Application::updateScreen() {
    appWindow->installEventFilter();
    screenProfiler.logAndRestart();
    std::array<uint32_t, VI::RegisterCount> registers{};
    for (uint32_t i = 0; i < registers.size(); i++) {
        const uint32_t value = core.VI_REGS[i] != nullptr ? *core.VI_REGS[i] : 0;
        registers[i] = value & viRegisterMask(VIRegister(i));
    }
    state->updateScreen(VI::fromRegisters(registers), false);
}

void Application::updateUserConfig() {
    std::lock_guard lock(sharedQueueResources->mutex);
    sharedQueueResources->pushUserConfig(userConfig, true);
}

void Application::updateEmulatorConfig() {
    std::lock_guard lock(sharedQueueResources->mutex);
    sharedQueueResources->emulatorConfig = emulatorConfig;
}

void Application::updateEnhancementConfig() {
    std::lock_guard lock(sharedQueueResources->mutex);
    sharedQueueResources->enhancementConfig = enhancementConfig;
}

void Application::updateMultisampling() {
    if (!device->getCapabilities()->sampleLocations) {
        // The new sample count takes effect only after a restart.
        return;
    }
    applyMultisampling(RasterShader::multisamplingPattern(userConfig.msaaSampleCount(), true));
}

void Application::applyMultisampling(const RenderMultisampling& setting) {
    workloadQueue->waitForWorkloadId(state->workloadIdCounter);
    presentQueue->waitForPresentId(state->presentIdCounter);
    workloadQueue->waitForIdle();
    presentQueue->waitForIdle();
    // Shaders compiled for the old sample pattern must not outlive it, and
    // setup must not run under a working compilation thread.
    rasterShaderCache->discardQueueAndWait();
    rasterShaderCache->destroyShaders();
    multisampling = setting;
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
    rasterShaderCache->setup(device.get(), renderInterface->getCapabilities()->shaderFormat, shaderLibrary.get(), multisampling);
    {
        SharedQueueState& shared = *sharedQueueResources;
        std::lock_guard lock(shared.progressMutex);
        for (PresentProgress& progress : shared.presentProgress) {
            progress.finished = true;
        }
    }
    // Targets of the old sample count cannot be drawn with the new one.
    sharedRenderTargetManager->destroyAll();
    sharedRenderTargetManager->setMultisampling(multisampling);
    sharedQueueResources->multisampling = multisampling;
    workloadQueue->releaseRenderTargets();
    state->applyMultisampling(multisampling);
    rasterShaderCache->getShaderUber()->waitForPipelineCreation();
}

void Application::setFullScreen(bool fullScreen) {
    appWindow->setFullScreen(fullScreen);
}

void Application::toggleDebugFeature(int scancode) {
    if (scancode != SDL_SCANCODE_F1 || presentQueue == nullptr) {
        return;
    }
    if (!userConfig.developerMode) {
        printf("Inspector is not available: developer mode is not enabled in the configuration.\n");
        return;
    }
    PresentQueue& queue = *presentQueue;
    std::lock_guard lock(queue.inspectorMutex);
    if (queue.inspector != nullptr) {
        queue.inspector->shutdown();
        queue.inspector.reset();
        return;
    }
    queue.inspector = std::make_unique<Inspector>();
    queue.inspector->setup(device.get(), swapChain.get(), int32_t(chosenGraphicsAPI), appWindow->sdlWindow);
    if (!userPaths.isEmpty()) {
        queue.inspector->setIniFilename(userPaths.imguiPath.string());
    }
    inspectorOpened = true;
}

bool Application::usesEventFilter() { return userConfig.developerMode; }

bool Application::filterEvent(SDL_Event* event) {
    PresentQueue* queue = presentQueue.get();
    if (userConfig.developerMode && queue != nullptr && state != nullptr && !FileDialog::dialogOpen.load()) {
        std::lock_guard lock(queue->inspectorMutex);
        if (queue->inspector != nullptr && queue->inspector->handleEvent(event)) {
            return true;
        }
    }
    if (event->type != SDL_KEYDOWN || queue == nullptr) {
        return false;
    }
    switch (event->key.keysym.scancode) {
    case SDL_SCANCODE_F1:
        toggleDebugFeature(SDL_SCANCODE_F1);
        return true;
    case SDL_SCANCODE_F2:
        return true;
    case SDL_SCANCODE_F3:
        invert(queue->presentFromRAM);
        return true;
    case SDL_SCANCODE_F4:
        if (textureCache != nullptr) {
            invert(textureCache->textureMap.replacementsEnabled);
        }
        return true;
    default:
        return false;
    }
}

} // namespace Prism
