// The renderer context on the machine's Vulkan driver under the X server, with
// every validation report a failure: start-up, presents, graphics tasks,
// the developer event filter and shutdown, and the start-up failures.
#include <SDL.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/present_queue.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/commands.h"
#include "hle/interpreter.h"
#include "render/render_target_manager.h"
#include "frontend/platform_callbacks.h"
#include "frontend/prism_context.h"
#include "render/raster_shader_cache.h"
#include "guest_memory_fixture.h"
#include "hang_guard.h"
#include "imgui_platform/imgui_compat.h"
#include <imgui_internal.h>
#include "oslayer/guest_records.h"
#include "oslayer/video_interface.h"
#include "recomp/game.h"
#include "render/shader_library.h"
#include "rhi/vulkan_device.h"
#include "temp_dir.h"
#include "validation_log.h"

// X's names clash with the code above: its headers come last, and its
// shortest macros go.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#undef None
#undef Status
#undef Bool
#undef Success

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

// At the program's exit the process ends right after the shutdown: the
// shader compilers are not joined, and what they use stays, while the rest
// ends as in any shutdown.
TEST_F(PrismContextGpu, AtTheProgramsExitTheShutdownLeavesTheShaderCompilersRunning) {
    create();
    ASSERT_TRUE(context->is_valid());
    ASSERT_NE(context->app->rasterShaderCache, nullptr);
    Prism::RasterShaderUber* uber = context->app->rasterShaderCache->getShaderUber();
    recomp::request_exit();
    context->shutdown();
    const std::vector<std::string> running = rendererThreadNames();
    ASSERT_NE(std::find(running.begin(), running.end(), "Prism Shader"), running.end());
    EXPECT_EQ(context->app->presentQueue, nullptr);
    EXPECT_EQ(context->app->rasterShaderCache, nullptr);
    EXPECT_EQ(context->app->device, nullptr);
    // This process, unlike the program, runs the libraries' exit code: a
    // builder must not be inside the driver then, so the wait goes on past
    // the exit asked for above.
    Prism::setPipelineWaitAbandoned(nullptr);
    uber->waitForPipelineCreation();
}

TEST_F(PrismContextGpu, StartsPresentsEveryChangedScreenAndShutdownJoinsItsThreads) {
    Prism::setRenderHooks(nullptr, countDrawnFrame, nullptr);
    create();
    ASSERT_TRUE(context->is_valid());
    EXPECT_EQ(context->get_setup_result(), oslayer::renderer::SetupResult::success);
    EXPECT_EQ(context->get_chosen_api(), oslayer::renderer::GraphicsApi::vulkan);
    Prism::PresentQueue& queue = *context->app->presentQueue;
    // The VI Thread does not run here: the test latches the registers itself.
    // A blank screen is presented each time its registers change.
    auto* registers = const_cast<oslayer::ViRegisters*>(oslayer::get_vi_regs());
    for (uint64_t id = 1; id <= 3; id++) {
        registers->origin = uint32_t(id) * 0x1000;
        context->update_screen();
        // One at a time, so that none is skipped for a newer one.
        queue.waitForPresentId(id);
        EXPECT_EQ(drawnFrames.load(), int(id));
    }
    *registers = {};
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
        // The game's count of the frames it drew, as each list arrives.
        memory.set_u16(0x801D7BC0, uint16_t(287 + n));
        context->send_dl(&task);
        EXPECT_EQ(interrupts, Prism::State::InterruptSP | Prism::State::InterruptDP);
    }
    const std::string output = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
              "[gfx] send_dl #1: game frame 287, ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx "
              "ucode unknown 9.99)\n"
              "[gfx] send_dl #2: game frame 288, ucode=0x80100000, data=0x80110000, dl=0x80120000 (tag: RSP Gfx "
              "ucode unknown 9.99)\n");
    const std::string warning = "[WARN] Skipping the display lists of the unidentified microcode";
    ASSERT_NE(errors.find(warning), std::string::npos) << errors;
    EXPECT_EQ(errors.find(warning, errors.find(warning) + 1), std::string::npos) << errors;
    context->shutdown();
}

// Selects the game's 2D microcode, as identification would have chosen it,
// and runs the display list written at 0x130000.
void runS2DEXList(PrismContext& context, test::GuestMemory& memory,
                  const std::vector<std::array<uint32_t, 2>>& list) {
    Prism::Application& app = *context.app;
    Prism::GBI& table = app.interpreter->gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX)];
    table.family = Prism::GBIFamily::S2DEX;
    Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
    Prism::setupS2DEX(table);
    app.interpreter->currentGBI = &table;
    app.state->rsp->setGBI(table);
    uint32_t address = 0x80130000;
    for (const auto& command : list) {
        memory.set_u32(address, command[0]);
        memory.set_u32(address + 4, command[1]);
        address += 8;
    }
    app.processDisplayLists(memory.rdram(), 0x130000, 0, true);
}

// A 320 x 240 16-bit image of one colour at 0x200000, closed by a full sync.
void runOneColourFrame(PrismContext& context, test::GuestMemory& memory, uint32_t fill) {
    runS2DEXList(context, memory,
                 {{0xFF100000 | (320 - 1), 0x00200000},
                  {0xED000000, (320u << 14) | (240u << 2)},
                  {0xEF300000, 0},
                  {0xF7000000, fill},
                  {0xF6000000 | (319u << 14) | (239u << 2), 0},
                  {0xE9000000, 0},
                  {0xB8000000, 0}});
}

TEST_F(PrismContextGpu, AFrameWithAFullSyncIsRenderedByTheWorkloadThread) {
    create();
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    runOneColourFrame(*context, memory, 0x3A4F3A4F);
    ASSERT_EQ(app.state->workloadIdCounter, 1u);
    app.workloadQueue->waitForWorkloadId(1);
    app.workloadQueue->waitForIdle();
    EXPECT_EQ(app.workloadQueue->processedWorkloadId, 1u);
    Prism::RenderTarget* target = app.sharedRenderTargetManager->get(
        Prism::RenderTargetKey(0x200000, 320, 2, Prism::RenderTargetUsage::Color));
    EXPECT_NE(target->texture, nullptr);
    EXPECT_EQ(target->width, 320u);
    EXPECT_EQ(target->height, 240u);
    context->shutdown();
}

// The X display and window of an SDL window; a null display when it is no
// X11 window.
std::pair<Display*, Window> x11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        ADD_FAILURE() << "not an X11 window: " << SDL_GetError();
        return {nullptr, 0};
    }
    return {info.info.x11.display, info.info.x11.window};
}

// Other tests' windows may lie over this one on the shared X server: the
// window keeps its own contents off screen, where reading them back finds
// them whatever covers it.
void keepContentsOffScreen(SDL_Window* window) {
    auto [display, xwindow] = x11Window(window);
    int event = 0;
    int error = 0;
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(XCompositeQueryExtension(display, &event, &error)) << "the X server has no Composite extension";
    XCompositeRedirectWindow(display, xwindow, CompositeRedirectAutomatic);
    XSync(display, False);
}

// The window's pixels as the X server holds them, 0xRRGGBB each.
std::vector<uint32_t> windowPixels(SDL_Window* window, int width, int height) {
    auto [display, xwindow] = x11Window(window);
    if (display == nullptr) {
        return {};
    }
    XSync(display, False);
    XImage* image = XGetImage(display, xwindow, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        ADD_FAILURE() << "XGetImage failed";
        return {};
    }
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            pixels.push_back(uint32_t(XGetPixel(image, x, y) & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return pixels;
}

// A 320 x 240 16-bit image at 0x200000: one colour over all of it, then two
// fill rectangles (fill mode includes the lower-right edges).
std::vector<std::array<uint32_t, 2>> twoRectangleCommands() {
    return {{0xFF100000 | (320 - 1), 0x00200000},
            {0xED000000, (320u << 14) | (240u << 2)},
            {0xEF300000, 0},
            {0xF7000000, 0xA28BA28B},
            {0xF6000000 | (319u << 14) | (239u << 2), 0},
            {0xE7000000, 0},
            {0xF7000000, 0x1F231F23},
            {0xF6000000 | (191u << 14) | (143u << 2), (64u << 14) | (48u << 2)},
            {0xE7000000, 0},
            {0xF7000000, 0xFFFFFFFF},
            {0xF6000000 | (299u << 14) | (219u << 2), (200u << 14) | (120u << 2)}};
}

void runTwoRectangleFrame(PrismContext& context, test::GuestMemory& memory) {
    std::vector<std::array<uint32_t, 2>> list = twoRectangleCommands();
    list.insert(list.end(), {{0xE9000000, 0}, {0xB8000000, 0}});
    runS2DEXList(context, memory, list);
}

// The two rectangles' frame with a textured object over its lower left: a
// 16 x 16 picture of 4-bit colour indices and its 16-colour palette reach
// TMEM through the 2D microcode's object texture loads, as the game's
// sprites do, and a texture rectangle draws the picture at twice its size
// through the palette.
void runRectanglesAndObjectFrame(PrismContext& context, test::GuestMemory& memory) {
    constexpr uint32_t picture = 0x80240000, palette = 0x80240800, loads = 0x80241000;
    // Red, green and blue diagonal bands inside a yellow border; index 0 is unused.
    constexpr uint16_t colours[] = {0x0000, 0xF801, 0x07C1, 0x003F, 0xFFC1};
    for (uint32_t i = 0; i < 16; i++) {
        memory.set_u16(palette + 2 * i, i < std::size(colours) ? colours[i] : 0);
    }
    for (uint32_t t = 0; t < 16; t++) {
        for (uint32_t s = 0; s < 16; s += 2) {
            auto index = [&](uint32_t x) {
                const bool border = x == 0 || t == 0 || x == 15 || t == 15;
                return border ? 4u : 1u + (x / 4 + t / 4) % 3;
            };
            memory.set_u8(picture + t * 8 + s / 2, uint8_t(index(s) << 4 | index(s + 1)));
        }
    }
    // Object texture load records: the palette (16 entries at TMEM 0x100)
    // and the picture as one block of 16 64-bit words, 8 bytes a row.
    const uint32_t records[2][6] = {{0x00000030, palette & 0xFFFFFF, 0x0100'000F, 0x0000'0000, 1, 0xFFFFFFFF},
                                    {0x00001033, picture & 0xFFFFFF, 0x0000'000F, 0x3800'0004, 2, 0xFFFFFFFF}};
    for (uint32_t r = 0; r < 2; r++) {
        for (uint32_t w = 0; w < 6; w++) {
            memory.set_u32(loads + 24 * r + 4 * w, records[r][w]);
        }
    }
    constexpr uint32_t left = 32, top = 160, size = 32;
    std::vector<std::array<uint32_t, 2>> list = twoRectangleCommands();
    list.insert(list.end(), {
        {0xE7000000, 0},
        {0xC1000017, loads & 0xFFFFFF},
        {0xC1000017, (loads + 24) & 0xFFFFFF},
        // One cycle, point sampling through an RGBA16 palette; the
        // combiner passes the texel's colour and alpha.
        {0xEF000000 | 0x8000, 0},
        {0xFCFFFFFF, 0xFFFCF279},
        // Tile 0: 4-bit colour indices, one 64-bit word a row, palette 0.
        {0xF5000000 | (2u << 21) | (1u << 9), 0},
        {0xF2000000, (15u << 14) | (15u << 2)},
        {0xE4000000 | ((left + size) << 14) | ((top + size) << 2), (left << 14) | (top << 2)},
        {0xB4000000, 0},
        {0xB3000000, (512u << 16) | 512u},
        {0xE9000000, 0},
        {0xB8000000, 0}});
    runS2DEXList(context, memory, list);
}

// A 2D frame goes the whole way: the graphics task's list through the
// interpreter and the frame state, the workload thread, then a screen update
// whose VI shows the framebuffer, the present thread and the VI renderer,
// into the window, where it is read back and compared with the picture drawn
// by hand: the three rectangles and the object's bands and border, each
// texel two pixels wide in its palette colour.
TEST_F(PrismContextGpu, AnS2DEXFrameReachesTheWindow) {
    keepContentsOffScreen(window);
    create();
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    runRectanglesAndObjectFrame(*context, memory);
    ASSERT_EQ(app.state->workloadIdCounter, 1u);

    // The VI Thread does not run here: the test latches the registers of a
    // 320 x 240 16-bit picture of that image, without gamma.
    auto* registers = const_cast<oslayer::ViRegisters*>(oslayer::get_vi_regs());
    *registers = {};
    registers->status = 0x3002;
    registers->origin = 0x200000 + 640;
    registers->width = 320;
    registers->h_start = 0x006C02EC;
    registers->v_start = 0x002501FF;
    registers->x_scale = 0x200;
    registers->y_scale = 0x400;
    context->update_screen();
    *registers = {};
    ASSERT_EQ(app.state->presentIdCounter, 1u);
    app.presentQueue->waitForPresentId(1);
    app.presentQueue->waitForIdle();

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* expected = stbi_load(ZBC_FRONTEND_FIXTURES "/s2dex_frame.png", &width, &height, &channels, 3);
    ASSERT_NE(expected, nullptr);
    // The driver hands the image to the X server on a thread of its own: the
    // window is read until it shows the frame. The limit only guards against
    // a hang.
    const auto mismatching = [&](const std::vector<uint32_t>& pixels) {
        std::vector<int> wrong;
        for (int i = 0; i < width * height; i++) {
            for (int c = 0; c < 3; c++) {
                if (std::abs(int((pixels[i] >> (16 - 8 * c)) & 0xFF) - int(expected[i * 3 + c])) > 2) {
                    wrong.push_back(i);
                    break;
                }
            }
        }
        return wrong;
    };
    std::vector<uint32_t> shown = windowPixels(window, width, height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    test::eventually(
        [&] {
            shown = windowPixels(window, width, height);
            return mismatching(shown).empty();
        },
        std::chrono::milliseconds(20));
    const std::vector<int> wrong = mismatching(shown);
    for (size_t i = 0; i < wrong.size() && i < 5; i++) {
        ADD_FAILURE() << "pixel " << wrong[i] % width << ", " << wrong[i] / width << " is 0x" << std::hex << shown[wrong[i]];
    }
    std::vector<unsigned char> shot;
    for (uint32_t pixel : shown) {
        shot.push_back(uint8_t(pixel >> 16));
        shot.push_back(uint8_t(pixel >> 8));
        shot.push_back(uint8_t(pixel));
    }
    const size_t mismatches = wrong.size();
    EXPECT_EQ(mismatches, 0u);
    stbi_image_free(expected);
    // Kept beside the test executable, for a person to look at.
    stbi_write_png("s2dex_frame_window.png", width, height, 3, shot.data(), width * 3);
    context->shutdown();
}

// The tag is guest bytes: the cartridge's ends in 0x1A 0x0D, and a carriage
// return in the log would let the line's end overwrite its start.
TEST_F(PrismContextGpu, TheTagShowsAtMostThirtyTwoBytesEachOutsidePrintableAsciiEscaped) {
    create();
    ASSERT_TRUE(context->is_valid());
    struct TagRow {
        const char* name;
        std::string bytes;
        std::string shown;
    };
    const TagRow rows[] = {
        {"a long tag", std::string(40, 'A'), std::string(32, 'A')},
        {"the cartridge's tag end", "SW Version 2.0H\x1a\r", "SW Version 2.0H\\x1a\\x0d"},
        {"a terminal control sequence", "\x1b]0;title\x07\x9b", "\\x1b]0;title\\x07\\x9b"},
        {"a long tag of control bytes", std::string(40, '\x7f'), [] {
             std::string shown;
             for (int i = 0; i < 32; i++) {
                 shown += "\\x7f";
             }
             return shown;
         }()},
    };
    oslayer::OSTask task{};
    task.ucode = 0x80100000;
    task.ucode_data = 0x80110000;
    task.data_ptr = 0x80120000;
    for (const TagRow& row : rows) {
        SCOPED_TRACE(row.name);
        memory.fill(0x80110000, 64, 0);
        memory.write_cstring(0x80110000, row.bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        context->send_dl(&task);
        const std::string output = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_NE(output.find(", dl=0x80120000 (tag: " + row.shown + ")\n"), std::string::npos) << output;
    }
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
    // A working folder's name may hold any byte: the line shows it escaped.
    const std::filesystem::path working = folder / "wor\rking";
    std::filesystem::create_directories(working);
    std::filesystem::current_path(working);
    SDL_SetEventFilter(countingFilter, nullptr);
    testing::internal::CaptureStdout();
    create(true);
    const std::string output = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previousDirectory);
    ASSERT_TRUE(context->is_valid());
    EXPECT_TRUE(std::filesystem::is_directory(working / "dumped_textures"));
    EXPECT_EQ(output,
              "[gfx] Texture dumping enabled to " + folder.path().string() + "/wor\\x0dking/dumped_textures\n");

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

// The VI registers of a 320 x 240 16-bit picture of the image at 0x200000,
// latched for one screen update.
void showFramebuffer(PrismContext& context) {
    auto* registers = const_cast<oslayer::ViRegisters*>(oslayer::get_vi_regs());
    *registers = {};
    registers->status = 0x3002;
    registers->origin = 0x200000 + 640;
    registers->width = 320;
    registers->h_start = 0x006C02EC;
    registers->v_start = 0x002501FF;
    registers->x_scale = 0x200;
    registers->y_scale = 0x400;
    context.update_screen();
    *registers = {};
}

// Saves the window's pixels beside the test executable, for a person to
// look at.
void saveScreenshot(const std::vector<uint32_t>& pixels, int width, int height, const char* name) {
    std::vector<unsigned char> shot;
    for (uint32_t pixel : pixels) {
        shot.push_back(uint8_t(pixel >> 16));
        shot.push_back(uint8_t(pixel >> 8));
        shot.push_back(uint8_t(pixel));
    }
    stbi_write_png(name, width, height, 3, shot.data(), width * 3);
}

// ImGui's dark style: the title bar of a window, focused or not.
bool isTitleBar(uint32_t pixel) {
    const auto near = [&](uint32_t colour) {
        for (int shift : {16, 8, 0}) {
            if (std::abs(int((pixel >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 3) {
                return false;
            }
        }
        return true;
    };
    return near(0x294A7A) || near(0x0A0A0A);
}

// F1 in developer mode opens the inspector; the next frames' full syncs draw
// the "Game editor" window in its UI frames, and the present thread puts it
// over the game's picture in the window.
TEST_F(PrismContextGpu, F1InDeveloperModeShowsTheInspectorsWindowOverThePicture) {
    test::TempDir folder;
    const std::filesystem::path previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", folder.path().c_str(), 1);
    keepContentsOffScreen(window);
    testing::internal::CaptureStdout();
    create(true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    context->update_screen();
    pushKey(SDL_SCANCODE_F1);
    ASSERT_NE(app.presentQueue->inspector, nullptr);
    EXPECT_TRUE(app.inspectorOpened);
    // The UI frame of the first full sync shows a new window from the next.
    runOneColourFrame(*context, memory, 0xA28BA28B);
    EXPECT_FALSE(app.inspectorOpened);
    runOneColourFrame(*context, memory, 0xA28BA28B);
    app.workloadQueue->waitForWorkloadId(app.state->workloadIdCounter);
    showFramebuffer(*context);
    app.presentQueue->waitForPresentId(app.state->presentIdCounter);
    app.presentQueue->waitForIdle();

    // ImGui places a new window at (60, 60); its title bar begins there.
    const int width = 320;
    const int height = 240;
    std::vector<uint32_t> shown = windowPixels(window, width, height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    test::eventually(
        [&] {
            shown = windowPixels(window, width, height);
            return isTitleBar(shown[62 * width + 62]);
        },
        std::chrono::milliseconds(20));
    saveScreenshot(shown, width, height, (previousDirectory / "inspector_window.png").c_str());
    EXPECT_TRUE(isTitleBar(shown[62 * width + 62])) << std::hex << shown[62 * width + 62];
    // Outside the inspector's window the game's picture is untouched.
    EXPECT_EQ(shown[230 * width + 30], shown[5 * width + 5]);
    EXPECT_FALSE(isTitleBar(shown[5 * width + 5]));

    // F1 again deletes it, and ImGui keeps its settings in the per-user
    // folder.
    const std::filesystem::path ini = app.userPaths.imguiPath;
    EXPECT_EQ(ini.filename(), "prism-imgui.ini");
    EXPECT_EQ(ini.string().rfind(folder.path().string(), 0), 0u) << ini;
    pushKey(SDL_SCANCODE_F1);
    EXPECT_EQ(app.presentQueue->inspector, nullptr);
    EXPECT_TRUE(std::filesystem::exists(ini)) << ini;
    context->shutdown();
    std::filesystem::current_path(previousDirectory);
    setenv("HOME", previousHome.c_str(), 1);
}


void pushMouseButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

void pushKeyUp(SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}

// Brings a tab of the game editor forward from the next UI frame, as a click
// on it would.
void selectGameEditorTab(Prism::PresentQueue& presents, const char* name) {
    std::lock_guard lock(presents.inspectorMutex);
    std::lock_guard frameLock(presents.inspector->frameMutex);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int i = 0; i < g.TabBars.GetMapSize(); i++) {
        if (ImGuiTabBar* bar = g.TabBars.TryGetMapData(i)) {
            for (const ImGuiTabItem& tab : bar->Tabs) {
                if (std::string(bar->GetTabName(&tab)) == name) {
                    bar->NextSelectedTabId = tab.ID;
                }
            }
        }
    }
}

// Moves the X pointer into the window and lets SDL see it there, so the
// inspector's SDL2 back end reads the cursor.
bool pointAt(SDL_Window* window, int x, int y) {
    SDL_WarpMouseInWindow(window, x, y);
    return test::eventually(
        [&] {
            SDL_PumpEvents();
            int shownX = 0;
            int shownY = 0;
            SDL_GetMouseState(&shownX, &shownY);
            return SDL_GetMouseFocus() == window && shownX == x && shownY == y;
        },
        std::chrono::milliseconds(5));
}

// The debugger frozen on a 2D frame: F4 pauses it, a right click on the
// upper rectangle lists the draw calls under the cursor, and the cursor over
// the popup's first entry paints that rectangle in the hover colour, which
// the replayed frame shows.
TEST_F(PrismContextGpu, ThePausedDebuggerHighlightsADrawCallPickedWithARightClick) {
    test::TempDir folder;
    const std::filesystem::path previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", folder.path().c_str(), 1);
    // The pointer is shared with the other tests' windows, which open at the
    // screen's top left: this one goes to the bottom right corner of whatever
    // screen the X server has.
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen), 0) << SDL_GetError();
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    ASSERT_GE(screen.w, 2 * windowWidth);
    ASSERT_GE(screen.h, 2 * windowHeight);
    SDL_SetWindowPosition(window, screen.x + screen.w - windowWidth - 40, screen.y + screen.h - windowHeight - 40);
    SDL_RaiseWindow(window);
    keepContentsOffScreen(window);
    testing::internal::CaptureStdout();
    create(true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    Prism::State& state = *app.state;
    context->update_screen();
    pushKey(SDL_SCANCODE_F1);
    ASSERT_NE(app.presentQueue->inspector, nullptr);
    ASSERT_TRUE(pointAt(window, 100, 90));

    runTwoRectangleFrame(*context, memory);
    app.workloadQueue->waitForWorkloadId(state.workloadIdCounter);
    showFramebuffer(*context);
    selectGameEditorTab(*app.presentQueue, "Debugger");
    runTwoRectangleFrame(*context, memory);
    app.workloadQueue->waitForWorkloadId(state.workloadIdCounter);
    // F4 held over the next frame's UI frame pauses the debugger.
    pushKey(SDL_SCANCODE_F4);
    runTwoRectangleFrame(*context, memory);
    pushKeyUp(SDL_SCANCODE_F4);
    ASSERT_TRUE(state.debugger.paused);
    {
        // The game editor's window is folded to its title bar, off the
        // rectangles.
        std::lock_guard lock(app.presentQueue->inspectorMutex);
        std::lock_guard frameLock(app.presentQueue->inspector->frameMutex);
        ImGui::SetWindowCollapsed("Game editor", true);
    }
    showFramebuffer(*context);
    // A right click on the picture: the upper rectangle and the background.
    pushMouseButton(SDL_BUTTON_RIGHT, true);
    showFramebuffer(*context);
    pushMouseButton(SDL_BUTTON_RIGHT, false);
    const std::vector<Prism::Debugger::CallIndices> picked = state.debugger.pickedCalls;
    ASSERT_EQ(picked.size(), 2u);
    // The popup opens at the cursor; its first entry is the nearest call.
    ASSERT_TRUE(pointAt(window, 110, 100));
    for (int i = 0; i < 3; i++) {
        showFramebuffer(*context);
    }
    EXPECT_EQ(state.debugger.hoveredCall, picked[0]);
    showFramebuffer(*context);
    app.presentQueue->waitForPresentId(state.presentIdCounter);
    app.presentQueue->waitForIdle();

    const int width = 320;
    const int height = 240;
    // Inside the upper rectangle, above the popup.
    const auto magenta = [](uint32_t pixel) {
        return ((pixel >> 16) & 0xFF) > 0x80 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) > 0x80;
    };
    std::vector<uint32_t> shown = windowPixels(window, width, height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    test::eventually(
        [&] {
            shown = windowPixels(window, width, height);
            return magenta(shown[55 * width + 150]);
        },
        std::chrono::milliseconds(20));
    saveScreenshot(shown, width, height, (previousDirectory / "debugger_picked_call.png").c_str());
    EXPECT_TRUE(magenta(shown[55 * width + 150])) << std::hex << shown[55 * width + 150];
    // The other rectangle keeps its colour.
    EXPECT_FALSE(magenta(shown[200 * width + 250])) << std::hex << shown[200 * width + 250];

    state.debugger.paused = false;
    context->shutdown();
    std::filesystem::current_path(previousDirectory);
    setenv("HOME", previousHome.c_str(), 1);
}

// The "Game editor" window with its four tabs over the picture.
TEST_F(PrismContextGpu, TheGameEditorShowsItsFourTabs) {
    test::TempDir folder;
    const std::filesystem::path previousDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", folder.path().c_str(), 1);
    keepContentsOffScreen(window);
    testing::internal::CaptureStdout();
    create(true);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(context->is_valid());
    Prism::Application& app = *context->app;
    context->update_screen();
    pushKey(SDL_SCANCODE_F1);
    ASSERT_NE(app.presentQueue->inspector, nullptr);
    runOneColourFrame(*context, memory, 0xA28BA28B);
    std::vector<std::string> tabs;
    {
        std::lock_guard lock(app.presentQueue->inspectorMutex);
        std::lock_guard frameLock(app.presentQueue->inspector->frameMutex);
        ImGui::SetWindowPos("Game editor", ImVec2(10, 10));
        ImGui::SetWindowSize("Game editor", ImVec2(300, 200));
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_EQ(g.TabBars.GetAliveCount(), 1);
        for (int i = 0; i < g.TabBars.GetMapSize(); i++) {
            if (ImGuiTabBar* bar = g.TabBars.TryGetMapData(i)) {
                for (const ImGuiTabItem& tab : bar->Tabs) {
                    tabs.push_back(bar->GetTabName(&tab));
                }
            }
        }
    }
    EXPECT_EQ(tabs, (std::vector<std::string>{"Configuration", "Textures", "Debugger", "Render"}));
    runOneColourFrame(*context, memory, 0xA28BA28B);
    app.workloadQueue->waitForWorkloadId(app.state->workloadIdCounter);
    showFramebuffer(*context);
    app.presentQueue->waitForPresentId(app.state->presentIdCounter);
    app.presentQueue->waitForIdle();
    const int width = 320;
    const int height = 240;
    std::vector<uint32_t> shown = windowPixels(window, width, height);
    ASSERT_EQ(shown.size(), size_t(width) * height);
    test::eventually(
        [&] {
            shown = windowPixels(window, width, height);
            return isTitleBar(shown[12 * width + 12]);
        },
        std::chrono::milliseconds(20));
    saveScreenshot(shown, width, height, (previousDirectory / "game_editor_tabs.png").c_str());
    EXPECT_TRUE(isTitleBar(shown[12 * width + 12])) << std::hex << shown[12 * width + 12];
    context->shutdown();
    std::filesystem::current_path(previousDirectory);
    setenv("HOME", previousHome.c_str(), 1);
}

TEST_F(PrismContextGpu, OutsideDeveloperModeF1PrintsThatTheInspectorIsNotAvailable) {
    create(false);
    ASSERT_TRUE(context->is_valid());
    testing::internal::CaptureStdout();
    context->app->toggleDebugFeature(SDL_SCANCODE_F1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(context->app->presentQueue->inspector, nullptr);
    EXPECT_FALSE(context->app->inspectorOpened);
    context->shutdown();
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

// A Vulkan interface whose queues cannot present to the window, as on a
// device that has no way to the screen: the swap chain is made but cannot be
// set up.
VKAPI_ATTR VkResult VKAPI_CALL noPresentSupport(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported) {
    *supported = VK_FALSE;
    return VK_SUCCESS;
}

std::unique_ptr<Prism::RenderInterface> presentlessInterface(Prism::RenderWindow window) {
    std::unique_ptr<Prism::RenderInterface> created = Prism::createVulkanInterface(window);
    // The loader's functions of the instance were just loaded; the stand-in
    // lasts until the row's SurfaceSupportRestore goes.
    vkGetPhysicalDeviceSurfaceSupportKHR = noPresentSupport;
    return created;
}

// Puts back the loader's global surface-support function as it was when the
// guard was made, whatever a factory put there meanwhile.
class SurfaceSupportRestore {
public:
    SurfaceSupportRestore() : saved_(vkGetPhysicalDeviceSurfaceSupportKHR) {}
    ~SurfaceSupportRestore() { vkGetPhysicalDeviceSurfaceSupportKHR = saved_; }
    SurfaceSupportRestore(const SurfaceSupportRestore&) = delete;
    SurfaceSupportRestore& operator=(const SurfaceSupportRestore&) = delete;

private:
    PFN_vkGetPhysicalDeviceSurfaceSupportKHR saved_;
};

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
        {"NoSwapChain", 0, presentlessInterface, oslayer::renderer::SetupResult::graphics_api_failure,
         oslayer::renderer::GraphicsApi::vulkan,
         "Command queue does not support present.\nUnable to create a swap chain for the window.\n"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        const SurfaceSupportRestore surfaceSupport;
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
