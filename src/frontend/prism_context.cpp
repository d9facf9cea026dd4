#include "frontend/prism_context.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "flow/flow_state.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "frontend/window.h"
#include "hle/interpreter.h"
#include "hle/rsp.h"
#include "oslayer/guest_records.h"
#include "oslayer/video_interface.h"
#include "recomp/game.h"
#include "recomp/guest_memory.h"
#include "recomp/log_text.h"
#include "render/raster_shader_uber.h"

namespace zbc {

namespace {

using oslayer::renderer::GraphicsConfig;
using Prism::UserConfiguration;

constexpr uint32_t PhysicalAddressMask = 0x3FFFFFF;
constexpr size_t TagLength = 32;

std::atomic<uint64_t> dlCount{0};

// The console's RSP memories and the registers the renderer's core record
// points at; the OS layer sends the SP and DP events itself.
struct EmulatedRegisters {
    uint8_t dmem[4096] = {};
    uint8_t imem[4096] = {};
    uint32_t miInterrupt = 0;
    uint32_t dpcStart = 0;
    uint32_t dpcEnd = 0;
    uint32_t dpcCurrent = 0;
    uint32_t dpcStatus = 0;
    uint32_t dpcClock = 0;
    uint32_t dpcBufferBusy = 0;
    uint32_t dpcPipeBusy = 0;
    uint32_t dpcTMEM = 0;
};
EmulatedRegisters emulatedRegisters;

void checkInterrupts() {}

// The OS layer latches the registers in this order and never moves them.
Prism::Application::Core makeCore(uint8_t* rdram, oslayer::WindowHandle window) {
    Prism::Application::Core core;
    core.window = static_cast<SDL_Window*>(window);
    core.RDRAM = rdram;
    core.RDRAMSize = recomp::guest_accessible_size;
    core.DMEM = emulatedRegisters.dmem;
    core.IMEM = emulatedRegisters.imem;
    core.MI_INTR_REG = &emulatedRegisters.miInterrupt;
    core.DPC_START_REG = &emulatedRegisters.dpcStart;
    core.DPC_END_REG = &emulatedRegisters.dpcEnd;
    core.DPC_CURRENT_REG = &emulatedRegisters.dpcCurrent;
    core.DPC_STATUS_REG = &emulatedRegisters.dpcStatus;
    core.DPC_CLOCK_REG = &emulatedRegisters.dpcClock;
    core.DPC_BUFBUSY_REG = &emulatedRegisters.dpcBufferBusy;
    core.DPC_PIPEBUSY_REG = &emulatedRegisters.dpcPipeBusy;
    core.DPC_TMEM_REG = &emulatedRegisters.dpcTMEM;
    // The latched block never moves, so the pointers stay good for the whole run.
    auto* registers = const_cast<oslayer::ViRegisters*>(oslayer::get_vi_regs());
    uint32_t* fields[] = {&registers->status,  &registers->origin,  &registers->width,   &registers->intr,
                          &registers->current, &registers->burst,   &registers->v_sync,  &registers->h_sync,
                          &registers->leap,    &registers->h_start, &registers->v_start, &registers->v_burst,
                          &registers->x_scale, &registers->y_scale};
    std::copy(std::begin(fields), std::end(fields), core.VI_REGS.begin());
    core.checkInterrupts = checkInterrupts;
    return core;
}

// The microcode data's first bytes as text, in guest byte order.
void readTag(const uint8_t* rdram, uint32_t address, char (&tag)[TagLength + 1]) {
    size_t length = 0;
    for (; length < TagLength; length++) {
        const char c = char(rdram[(address + length) ^ 3]);
        if (c == '\0') {
            break;
        }
        tag[length] = c;
    }
    tag[length] = '\0';
}

} // namespace

int32_t os_graphics_api(Prism::GraphicsAPI api) {
    switch (api) {
    case Prism::GraphicsAPI::D3D12:
        return int32_t(oslayer::renderer::GraphicsApi::d3d12);
    case Prism::GraphicsAPI::Vulkan:
        return int32_t(oslayer::renderer::GraphicsApi::vulkan);
    default:
        return int32_t(oslayer::renderer::GraphicsApi::automatic);
    }
}

void map_graphics_config(const GraphicsConfig& config, UserConfiguration& user, bool construction, bool developer_mode) {
    const int32_t ds = std::max(1, config.resolution_multiplier);
    switch (config.resolution_mode) {
    case 0:
        user.resolution = Prism::Resolution::Manual;
        user.resolutionMultiplier = double(ds);
        user.downsampleMultiplier = ds;
        break;
    case 1:
        user.resolution = Prism::Resolution::Manual;
        user.resolutionMultiplier = 2.0 * double(ds);
        user.downsampleMultiplier = ds;
        break;
    default:
        user.resolution = Prism::Resolution::WindowIntegerScale;
        user.downsampleMultiplier = 1;
        break;
    }
    switch (config.aspect_mode) {
    case 1:
        user.aspectRatio = Prism::AspectRatio::Expand;
        break;
    case 2:
        user.aspectRatio = Prism::AspectRatio::Manual;
        break;
    default:
        user.aspectRatio = Prism::AspectRatio::Original;
        break;
    }
    switch (config.antialiasing) {
    case 1:
        user.antialiasing = Prism::Antialiasing::MSAA2X;
        break;
    case 2:
        user.antialiasing = Prism::Antialiasing::MSAA4X;
        break;
    case 3:
        user.antialiasing = Prism::Antialiasing::MSAA8X;
        break;
    default:
        user.antialiasing = Prism::Antialiasing::None;
        break;
    }
    switch (config.refresh_rate_mode) {
    case 1:
        user.refreshRate = Prism::RefreshRate::Display;
        break;
    case 2:
        user.refreshRate = Prism::RefreshRate::Manual;
        break;
    default:
        user.refreshRate = Prism::RefreshRate::Original;
        break;
    }
    user.refreshRateTarget = config.refresh_rate_target;
    switch (config.color_format) {
    case 1:
        user.internalColorFormat = Prism::InternalColorFormat::High;
        break;
    case 2:
        user.internalColorFormat = Prism::InternalColorFormat::Standard;
        break;
    default:
        user.internalColorFormat = Prism::InternalColorFormat::Automatic;
        break;
    }
    user.displayBuffering = Prism::DisplayBuffering::Triple;
    user.filtering = Prism::Filtering::Linear;
    user.upscale2D = Prism::Upscale2D::All;
    user.threePointFiltering = true;
    if (construction) {
        switch (config.graphics_api) {
        case int32_t(oslayer::renderer::GraphicsApi::d3d12):
            user.graphicsAPI = Prism::GraphicsAPI::D3D12;
            break;
        case int32_t(oslayer::renderer::GraphicsApi::vulkan):
            user.graphicsAPI = Prism::GraphicsAPI::Vulkan;
            break;
        default:
            user.graphicsAPI = Prism::GraphicsAPI::Automatic;
            break;
        }
        user.developerMode = developer_mode;
    }
}

// After the first ten, one graphics task in this many is logged.
constexpr uint64_t graphics_log_interval = 300;

bool logs_graphics_task(uint64_t task_number) {
    return task_number <= 10 || task_number % graphics_log_interval == 0;
}

float resolution_scale_of(const UserConfiguration& user, uint32_t swap_chain_height) {
    switch (user.resolution) {
    case Prism::Resolution::WindowIntegerScale:
        if (swap_chain_height == 0) {
            return 1.0f;
        }
        return std::max(1.0f, float((swap_chain_height + 239) / 240));
    case Prism::Resolution::Manual:
        return float(user.resolutionMultiplier);
    default:
        return 1.0f;
    }
}

PrismContext::PrismContext(uint8_t* rdram, oslayer::WindowHandle window, bool developer_mode,
                           Prism::RenderInterfaceFactory interfaceFactory) {
    // The first frames wait for the driver to make the uber pipelines, which
    // takes a CPU driver seconds, many more on a busy machine: a quit then
    // would otherwise wait for all of them. The idle work that keeps a GPU
    // busy between frames would go on through the end, where on a CPU driver
    // it takes the processors that the end's own work waits for.
    Prism::setPipelineWaitAbandoned(recomp::is_exit_requested);
    Prism::setIdleWorkEnds(recomp::is_exit_requested);
    const GraphicsConfig config = oslayer::renderer::get_graphics_config();
    Prism::ApplicationConfiguration appConfig;
    appConfig.appId = "prism";
    appConfig.userDirectory.clear();
    appConfig.detectUserDirectory = true;
    // The graphics configuration is the renderer's only source of settings.
    appConfig.useConfigurationFile = false;
    app = std::make_unique<Prism::Application>(makeCore(rdram, window), appConfig);
    app->interfaceFactory = interfaceFactory;
    map_graphics_config(config, app->userConfig, true, developer_mode);

    const uint32_t result = uint32_t(app->setup(0));
    setupResult = result > 3 ? 4 : int32_t(result);
    chosenApi = os_graphics_api(app->chosenGraphicsAPI);
    if (setupResult != 0) {
        // A window destroyed by another program during the start takes the
        // renderer's surface with it: that is the user's quit, not a fault
        // of the graphics set-up.
        if (window != nullptr && !game_window_exists(window)) {
            quit_for_lost_game_window();
        }
        app.reset();
        return;
    }

    app->setFullScreen(config.window_mode == 1);
    app->enhancementConfig.rect.fixRectLR = true;
    app->enhancementConfig.s2dex.fixBilerpMismatch = true;
    app->updateEnhancementConfig();

    if (developer_mode) {
        std::error_code error;
        std::filesystem::path dumpPath = std::filesystem::current_path(error) / "dumped_textures";
        std::filesystem::create_directories(dumpPath, error);
        app->state->textureDumpPath = dumpPath;
        printf("[gfx] Texture dumping enabled to %s\n", recomp::log_text(dumpPath.string()).c_str());
    }
}

PrismContext::~PrismContext() = default;

template <typename Operation>
void PrismContext::unless_the_program_ends(Operation&& operation) {
    try {
        operation();
    } catch (const Prism::PipelineWaitAbandoned&) {
        abandoned_mid_frame = true;
    }
}

bool PrismContext::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    bool changed = false;
    unless_the_program_ends([&] { changed = apply_config(old_config, new_config); });
    return changed;
}

bool PrismContext::apply_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    const bool windowModeChanged = old_config.window_mode != new_config.window_mode;
    if (old_config.developer_mode != new_config.developer_mode || old_config.resolution_mode != new_config.resolution_mode ||
        windowModeChanged) {
        if (windowModeChanged) {
            app->setFullScreen(new_config.window_mode == 1);
        }
    } else if (old_config.spare_option == new_config.spare_option && old_config.graphics_api == new_config.graphics_api &&
               old_config.aspect_mode == new_config.aspect_mode && old_config.antialiasing == new_config.antialiasing &&
               old_config.refresh_rate_mode == new_config.refresh_rate_mode &&
               old_config.color_format == new_config.color_format &&
               old_config.refresh_rate_target == new_config.refresh_rate_target &&
               old_config.resolution_multiplier == new_config.resolution_multiplier) {
        return false;
    }
    map_graphics_config(new_config, app->userConfig, false, false);
    app->updateUserConfig();
    if (old_config.antialiasing != new_config.antialiasing) {
        app->updateMultisampling();
    }
    return true;
}

void PrismContext::set_present_early() {
    app->enhancementConfig.presentation.mode = Prism::PresentationMode::PresentEarly;
    app->enhancementConfig.rect.fixRectLR = true;
    app->enhancementConfig.s2dex.fixBilerpMismatch = true;
    app->updateEnhancementConfig();
}

void PrismContext::send_dl(const oslayer::OSTask* task) {
    const uint64_t n = dlCount.fetch_add(1) + 1;
    uint8_t* rdram = app->core.RDRAM;
    if (logs_graphics_task(n)) {
        char tag[TagLength + 1];
        readTag(rdram, task->ucode_data & PhysicalAddressMask, tag);
        // The game's count of the frames it drew, read as the list arrives
        // (the game is at most a list or two further on): a frame the game
        // drew whose list never reached the renderer shows as one more frame
        // than lists between two of these lines.
        const uint16_t game_frame = recomp::guest_read_u16(rdram, game::flow::draw_frame_counter);
        // Guest bytes: the cartridge's tag ends in a carriage return.
        printf("[gfx] send_dl #%llu: game frame %u, ucode=0x%08x, data=0x%08x, dl=0x%08x (tag: %s)\n",
               (unsigned long long)n, unsigned(game_frame), task->ucode, task->ucode_data, task->data_ptr,
               recomp::log_text(tag).c_str());
        // The renderer's GPU memory beside the list count, so that a long run
        // shows whether it stays flat.
        if (n % graphics_log_interval == 0 && app->device != nullptr) {
            const Prism::RenderMemoryStatistics memory = app->device->getMemoryStatistics();
            printf("[gfx] GPU memory at #%llu: %llu bytes in %u allocations, %llu bytes of device memory in %u\n",
                   (unsigned long long)n, (unsigned long long)memory.allocationBytes, memory.allocationCount,
                   (unsigned long long)memory.deviceMemoryBytes, memory.deviceMemoryCount);
        }
    }
    app->state->rsp->reset();
    // An unidentified microcode leaves no table; the interpreter then skips
    // the task's lists with one warning per microcode and still reports the
    // RDP done, so this returns and the OS layer completes the task.
    app->interpreter->loadUCodeGBI(task->ucode & PhysicalAddressMask, task->ucode_data & PhysicalAddressMask, true);
    unless_the_program_ends([&] { app->processDisplayLists(rdram, task->data_ptr & PhysicalAddressMask, 0, true); });
}

void PrismContext::update_screen() {
    unless_the_program_ends([&] { app->updateScreen(); });
    if (app->swapChain != nullptr && app->swapChain->isSurfaceLost()) {
        quit_for_lost_game_window();
    }
}

// At the end of the program the process ends right after this, and a quit
// must not wait for pipelines that nothing will draw with.
void PrismContext::shutdown() {
    if (app == nullptr) {
        return;
    }
    if (abandoned_mid_frame) {
        // The frame's state, the builders and the threads that wait on them
        // all point into the application: the process's end takes it whole.
        (void)app.release();
        return;
    }
    if (recomp::is_exit_requested()) {
        app->endAtProcessExit();
    } else {
        app->end();
    }
}

uint32_t PrismContext::get_display_refresh_rate() {
    if (app == nullptr || app->sharedQueueResources == nullptr) {
        return 0;
    }
    return app->sharedQueueResources->displayRefreshRate.load(std::memory_order_relaxed);
}

float PrismContext::get_resolution_scale() {
    const uint32_t height =
        app != nullptr && app->sharedQueueResources != nullptr ? app->sharedQueueResources->swapChainHeight.load(std::memory_order_relaxed) : 0;
    return resolution_scale_of(app->userConfig, height);
}

std::unique_ptr<oslayer::renderer::RendererContext> create_prism_context(uint8_t* rdram, oslayer::WindowHandle window,
                                                                         bool developer_mode) {
    return std::make_unique<PrismContext>(rdram, window, developer_mode);
}

} // namespace zbc
