// The renderer context on the machine's Vulkan driver under the X server, with
// every validation report a failure: start-up, presents, graphics tasks,
// the developer event filter and shutdown, and the start-up failures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/present_queue.h"
#include "frame/state.h"
#include "frontend/platform_callbacks.h"
#include "frontend/prism_context.h"
#include "render/raster_shader_cache.h"
#include "guest_memory_fixture.h"
#include "oslayer/guest_records.h"
#include "render/shader_library.h"
#include "temp_dir.h"
#include "validation_log.h"

namespace zbc {
namespace {

std::atomic<int> drawnFrames{0};

void countDrawnFrame(Prism::RenderCommandList*, Prism::RenderFramebuffer*) { drawnFrames++; }

// Names of this process's threads that start with "Prism".
std::vector<std::string> rendererThreadNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("Prism", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

class PrismContextGpu : public ::testing::Test {
protected:
    void SetUp() override {
        validation = std::make_unique<test::ValidationLog>();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism test", 0, 0, 320, 240, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        oslayer::renderer::set_graphics_config(default_graphics_config());
        drawnFrames = 0;
    }

    void TearDown() override {
        context.reset();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        EXPECT_EQ(validation->reports(), "");
    }

    void create(bool developerMode = false, Prism::RenderInterfaceFactory factory = &Prism::createVulkanInterface) {
        context = std::make_unique<PrismContext>(memory.rdram(), window, developerMode, factory);
    }

    std::unique_ptr<test::ValidationLog> validation;
    test::GuestMemory memory;
    SDL_Window* window = nullptr;
    std::unique_ptr<PrismContext> context;
};

TEST_F(PrismContextGpu, StartsPresentsEveryScreenUpdateAndShutdownJoinsItsThreads) {
    Prism::setRenderHooks(nullptr, countDrawnFrame, nullptr);
    create();
    ASSERT_TRUE(context->is_valid());
    EXPECT_EQ(context->get_setup_result(), oslayer::renderer::SetupResult::success);
    EXPECT_EQ(context->get_chosen_api(), oslayer::renderer::GraphicsApi::vulkan);
    Prism::PresentQueue& queue = *context->app->presentQueue;
    for (uint64_t id = 1; id <= 3; id++) {
        context->update_screen();
        // One at a time, so that none is skipped for a newer one.
        queue.waitForPresentId(id);
        EXPECT_EQ(drawnFrames.load(), int(id));
    }
    ASSERT_NE(context->app->shaderLibrary, nullptr);
    EXPECT_NE(context->app->shaderLibrary->rspModify.pipeline, nullptr);
    // The context always asks for triple buffering.
    EXPECT_EQ(context->app->swapChain->getTextureCount(), 3u);
    // The driver's own presentation threads take the name of the thread that made them.
    const std::vector<std::string> running = rendererThreadNames();
    EXPECT_NE(std::find(running.begin(), running.end(), "Prism Present"), running.end());
    // The raster shader cache compiles on half the hardware threads, at least one.
    const long compilers = std::count(running.begin(), running.end(), "Prism Shader");
    EXPECT_EQ(compilers, long(std::max(1u, context->app->threadsAvailable / 2)));
    ASSERT_NE(context->app->rasterShaderCache, nullptr);
    ASSERT_NE(context->app->rasterShaderCache->getShaderUber(), nullptr);
    EXPECT_EQ(context->app->rasterShaderCache->getShaderUber()->pipelineLists.size(),
              std::min<size_t>(std::max(1u, context->app->threadsAvailable > 2 ? context->app->threadsAvailable - 2 : 1u), 8));
    EXPECT_TRUE(context->app->rasterShaderCache->sources[2].isParsed());
    EXPECT_EQ(context->get_display_refresh_rate(), context->app->sharedQueueResources->displayRefreshRate.load());
    // The default configuration scales to the window: 240 lines is 1x.
    EXPECT_EQ(context->get_resolution_scale(), 1.0f);

    context->shutdown();
    EXPECT_TRUE(rendererThreadNames().empty());
    EXPECT_EQ(context->app->presentQueue, nullptr);
    EXPECT_EQ(context->app->rasterShaderCache, nullptr);
    EXPECT_EQ(context->app->shaderLibrary, nullptr);
    EXPECT_EQ(context->app->device, nullptr);
    EXPECT_EQ(context->app->renderInterface, nullptr);
    EXPECT_EQ(context->get_display_refresh_rate(), 0u);
}

TEST_F(PrismContextGpu, UnidentifiedMicrocodeSkipsItsListsWithOneWarningAndStillRaisesTheInterrupts) {
    create();
    ASSERT_TRUE(context->is_valid());
    // Microcode bytes that match no known build, a tag in the data, and a list.
    for (uint32_t i = 0; i < 0x1000; i += 4) {
        memory.set_u32(0x80100000 + i, 0x9E3779B9u * (i + 1));
    }
    memory.write_cstring(0x80110000, "RSP Gfx ucode unknown 9.99");
    memory.set_u32(0x80120000, 0xDF000000);
    memory.set_u32(0x80120004, 0);
    oslayer::OSTask task{};
    task.type = oslayer::task_type_graphics;
    task.ucode = 0x80100000;
    task.ucode_data = 0x80110000;
    task.data_ptr = 0x80120000;

    uint32_t& interrupts = *context->app->core.MI_INTR_REG;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int n = 0; n < 2; n++) {
        interrupts = 0;
        context->send_dl(&task);
        EXPECT_EQ(interrupts, Prism::State::InterruptSP | Prism::State::InterruptDP);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
              "[gfx] send_dl #1: ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx ucode unknown 9.99)\n"
              "[gfx] send_dl #2: ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx ucode unknown 9.99)\n");
    const std::string warning = "[WARN] Skipping the display lists of the unidentified microcode";
    ASSERT_NE(errors.find(warning), std::string::npos) << errors;
    EXPECT_EQ(errors.find(warning, errors.find(warning) + 1), std::string::npos) << errors;
    context->shutdown();
}

TEST_F(PrismContextGpu, TheTagShowsAtMostThirtyTwoCharacters) {
    create();
    ASSERT_TRUE(context->is_valid());
    memory.write_cstring(0x80110000, std::string(40, 'A'));
    oslayer::OSTask task{};
    task.ucode = 0x80100000;
    task.ucode_data = 0x80110000;
    task.data_ptr = 0x80120000;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    context->send_dl(&task);
    const std::string output = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("(tag: " + std::string(32, 'A') + ")\n"), std::string::npos) << output;
    context->shutdown();
}

struct ConfigChangeRow {
    const char* name;
    void (*change)(oslayer::renderer::GraphicsConfig& config);
    bool applied;
};

TEST_F(PrismContextGpu, ConfigurationChangesAreAppliedOnlyWhenARelevantFieldDiffers) {
    create();
    ASSERT_TRUE(context->is_valid());
    const ConfigChangeRow rows[] = {
        {"Nothing", [](oslayer::renderer::GraphicsConfig&) {}, false},
        {"HudRatioAlone", [](oslayer::renderer::GraphicsConfig& c) { c.spare_option = 5; }, true},
        {"WindowModeAlone", [](oslayer::renderer::GraphicsConfig& c) { c.window_mode = 1; }, true},
        {"ResolutionMode", [](oslayer::renderer::GraphicsConfig& c) { c.resolution_mode = 0; }, true},
        {"DeveloperMode", [](oslayer::renderer::GraphicsConfig& c) { c.developer_mode = true; }, true},
        {"RefreshTarget", [](oslayer::renderer::GraphicsConfig& c) { c.refresh_rate_target = 90; }, true},
        {"Downsampling", [](oslayer::renderer::GraphicsConfig& c) { c.resolution_multiplier = 2; }, true},
        {"Antialiasing", [](oslayer::renderer::GraphicsConfig& c) { c.antialiasing = 0; }, true},
    };
    const oslayer::renderer::GraphicsConfig old_config = default_graphics_config();
    for (const ConfigChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        oslayer::renderer::GraphicsConfig new_config = old_config;
        row.change(new_config);
        Prism::SharedQueueState& shared = *context->app->sharedQueueResources;
        {
            std::lock_guard lock(shared.mutex);
            shared.userConfigChanged = false;
            shared.rebuildRenderTargets = false;
        }
        // A value the mapping always writes, to see whether it ran.
        context->app->userConfig.filtering = Prism::Filtering::Nearest;
        EXPECT_EQ(context->update_config(old_config, new_config), row.applied);
        std::lock_guard lock(shared.mutex);
        EXPECT_EQ(shared.userConfigChanged, row.applied);
        EXPECT_EQ(shared.rebuildRenderTargets, row.applied);
        EXPECT_EQ(context->app->userConfig.filtering == Prism::Filtering::Linear, row.applied);
        if (row.applied) {
            EXPECT_EQ(shared.userConfig, context->app->userConfig);
        }
    }
    // The graphics API and developer mode change only with a new context.
    EXPECT_EQ(context->app->userConfig.developerMode, false);
    context->shutdown();
}

int previousFilterCalls = 0;
int countingFilter(void*, SDL_Event*) {
    previousFilterCalls++;
    return 0;
}

void pushKey(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

TEST_F(PrismContextGpu, DeveloperFilterGoesBeforeShutdownReleasesAnythingAndThePreviousOneIsBack) {
    test::TempDir folder;
    const std::filesystem::path previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    SDL_SetEventFilter(countingFilter, nullptr);
    testing::internal::CaptureStdout();
    create(true);
    const std::string output = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previousDirectory);
    ASSERT_TRUE(context->is_valid());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "dumped_textures"));
    EXPECT_EQ(output, "[gfx] Texture dumping enabled to " + (folder / "dumped_textures").string() + "\n");

    context->update_screen();
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_TRUE);
    EXPECT_NE(filter, countingFilter);
    previousFilterCalls = 0;
    pushKey(SDL_SCANCODE_F1);
    EXPECT_EQ(previousFilterCalls, 0);
    EXPECT_NE(context->app->presentQueue->inspector, nullptr);
    pushKey(SDL_SCANCODE_A);
    EXPECT_EQ(previousFilterCalls, 1);

    context->shutdown();
    ASSERT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_TRUE);
    EXPECT_EQ(filter, countingFilter);
    EXPECT_EQ(userdata, nullptr);
    // Events after the shutdown reach only the previous filter.
    pushKey(SDL_SCANCODE_F1);
    EXPECT_EQ(previousFilterCalls, 2);
    SDL_SetEventFilter(nullptr, nullptr);
}

TEST_F(PrismContextGpu, OutsideDeveloperModeNoFilterIsInstalled) {
    create(false);
    ASSERT_TRUE(context->is_valid());
    context->update_screen();
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    EXPECT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_FALSE);
    context->shutdown();
}

std::unique_ptr<Prism::RenderInterface> noInterface(Prism::RenderWindow) { return nullptr; }

// An interface whose device cannot be created, as one lacking a required
// extension is refused.
class DevicelessInterface final : public Prism::RenderInterface {
public:
    std::unique_ptr<Prism::RenderDevice> createDevice() override { return nullptr; }
    const Prism::RenderInterfaceCapabilities* getCapabilities() const override { return &capabilities; }
    Prism::RenderInterfaceCapabilities capabilities;
};

std::unique_ptr<Prism::RenderInterface> devicelessInterface(Prism::RenderWindow) {
    return std::make_unique<DevicelessInterface>();
}

struct FailureRow {
    const char* name;
    int32_t graphicsApi;
    Prism::RenderInterfaceFactory factory;
    oslayer::renderer::SetupResult result;
    oslayer::renderer::GraphicsApi chosen;
    const char* message;
};

TEST_F(PrismContextGpu, StartUpFailuresGiveTheirResultAndApi) {
    const FailureRow rows[] = {
        {"NoInterface", 2, noInterface, oslayer::renderer::SetupResult::graphics_api_failure,
         oslayer::renderer::GraphicsApi::vulkan, "Unable to initialize graphics API.\n"},
        {"NoDevice", 0, devicelessInterface, oslayer::renderer::SetupResult::graphics_device_not_found,
         oslayer::renderer::GraphicsApi::vulkan, "Unable to find compatible graphics device.\n"},
        {"D3D12", 1, &Prism::createVulkanInterface, oslayer::renderer::SetupResult::invalid_graphics_api,
         oslayer::renderer::GraphicsApi::d3d12,
         "D3D12 is not supported on this platform. Please select a different Graphics API.\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        oslayer::renderer::GraphicsConfig config = default_graphics_config();
        config.graphics_api = row.graphicsApi;
        oslayer::renderer::set_graphics_config(config);
        testing::internal::CaptureStderr();
        create(false, row.factory);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
        EXPECT_FALSE(context->is_valid());
        EXPECT_EQ(context->get_setup_result(), row.result);
        EXPECT_EQ(context->get_chosen_api(), row.chosen);
        context->shutdown();
        context.reset();
        EXPECT_TRUE(rendererThreadNames().empty());
    }
}

} // namespace
} // namespace zbc
