// The renderer's developer keys: what each function key switches, and which
// events the filter lets through; and display lists while the debugger holds
// the picture. The texture cache sits on a device without a
// GPU; the inspector, which F1 opens in developer mode, is shown on the real
// device by the renderer context's tests.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/present_queue.h"
#include "frame/state.h"
#include "recording_device.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "textures/texture_cache.h"

namespace application_keys_test {

using namespace Prism;

class ApplicationKeys : public ::testing::Test {
protected:
    static ApplicationConfiguration noUserDirectory() {
        ApplicationConfiguration configuration;
        configuration.detectUserDirectory = false;
        configuration.useConfigurationFile = false;
        return configuration;
    }

    void SetUp() override {
        app.presentQueue = std::make_unique<PresentQueue>();
        app.textureCache = std::make_unique<TextureCache>(&directWorker, &copyWorker, 1, &library);
    }

    bool key(SDL_Scancode scancode, uint32_t type = SDL_KEYDOWN) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        return app.filterEvent(&event);
    }

    bool presentFromRAM() const { return app.presentQueue->presentFromRAM.load(); }
    bool replacementsEnabled() const { return app.textureCache->textureMap.replacementsEnabled.load(); }

    zbc::test::RecordingLog log;
    zbc::test::RecordingDevice device{&log};
    RenderWorker directWorker{&device, "Texture Direct", RenderCommandListType::DIRECT};
    RenderWorker copyWorker{&device, "Texture Copy", RenderCommandListType::COPY};
    ShaderLibrary library{false, false};
    // Last, so that it releases its texture cache before the workers go.
    Application app{Application::Core(), noUserDirectory()};
};

struct KeyCase {
    const char* name;
    SDL_Scancode scancode;
    uint32_t type;
    bool consumed;
    bool presentFromRAM;
    bool replacementsEnabled;
};

class DeveloperKey : public ApplicationKeys, public ::testing::WithParamInterface<KeyCase> {};

// From the start (the picture from the render targets, replacement textures
// on), one event: whether the filter takes it and what it switched. A second
// press switches back.
TEST_P(DeveloperKey, SwitchesItsOwnSettingAndNothingElse) {
    const KeyCase& c = GetParam();
    ASSERT_FALSE(presentFromRAM());
    ASSERT_TRUE(replacementsEnabled());
    EXPECT_EQ(key(c.scancode, c.type), c.consumed);
    EXPECT_EQ(presentFromRAM(), c.presentFromRAM);
    EXPECT_EQ(replacementsEnabled(), c.replacementsEnabled);
    EXPECT_EQ(app.presentQueue->inspector, nullptr);

    key(c.scancode, c.type);
    EXPECT_FALSE(presentFromRAM());
    EXPECT_TRUE(replacementsEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Application, DeveloperKey,
    ::testing::Values(KeyCase{"F2DoesNothing", SDL_SCANCODE_F2, SDL_KEYDOWN, true, false, true},
                      KeyCase{"F3ShowsTheFramebufferFromGuestMemory", SDL_SCANCODE_F3, SDL_KEYDOWN, true, true, true},
                      KeyCase{"F4TurnsReplacementTexturesOff", SDL_SCANCODE_F4, SDL_KEYDOWN, true, false, false},
                      KeyCase{"AReleasedF4IsLetThrough", SDL_SCANCODE_F4, SDL_KEYUP, false, false, true},
                      KeyCase{"AnotherKeyIsLetThrough", SDL_SCANCODE_F5, SDL_KEYDOWN, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The game's lookups follow the switch: with replacements off a replaced
// texture is sampled at its own size.
TEST_F(ApplicationKeys, F4DecidesWhetherLookupsSeeTheReplacement) {
    TextureMap& map = app.textureCache->textureMap;
    auto* native = new Texture();
    native->width = 16;
    native->height = 8;
    map.add(0x1234, 1, native);
    Texture replacement;
    replacement.width = 64;
    replacement.height = 32;
    map.setReplacement(0x1234, &replacement, false, false);

    const auto lookUp = [&](std::array<float, 3>& dimensions) {
        uint32_t index = 0;
        std::array<float, 2> scale{};
        bool replaced = false;
        bool mipmaps = false;
        bool halfShift = false;
        EXPECT_TRUE(app.textureCache->useTexture(0x1234, 2, index, scale, dimensions, replaced, mipmaps, halfShift));
        return replaced;
    };
    std::array<float, 3> dimensions{};
    EXPECT_TRUE(lookUp(dimensions));
    EXPECT_EQ(dimensions[0], 64.0f);
    ASSERT_TRUE(key(SDL_SCANCODE_F4));
    EXPECT_FALSE(lookUp(dimensions));
    EXPECT_EQ(dimensions[0], 16.0f);
    ASSERT_TRUE(key(SDL_SCANCODE_F4));
    EXPECT_TRUE(lookUp(dimensions));
}

// Outside developer mode F1 is still taken, and says why nothing opens.
TEST_F(ApplicationKeys, F1OutsideDeveloperModeSaysTheInspectorIsNotAvailable) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(key(SDL_SCANCODE_F1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(app.presentQueue->inspector, nullptr);
    EXPECT_FALSE(presentFromRAM());
    EXPECT_TRUE(replacementsEnabled());
}

// The interrupt bits as each raise left them, in order.
std::vector<uint32_t> raisedBits;
uint32_t interruptBits = 0;
void recordInterrupt() { raisedBits.push_back(interruptBits); }

// Paused, a list is not interpreted (the application has no interpreter here,
// so running one would not return), and the game hears DP, then SP.
TEST_F(ApplicationKeys, WithTheDebuggerPausedAListRaisesDPThenSPWithoutRunning) {
    std::vector<uint8_t> rdram(0x1000);
    raisedBits.clear();
    interruptBits = 0;
    app.state = std::make_unique<State>(rdram.data(), rdram.size(), &interruptBits, &recordInterrupt);
    app.state->debugger.paused = true;
    app.processDisplayLists(rdram.data(), 0x100, 0, true);
    EXPECT_EQ(raisedBits, (std::vector<uint32_t>{State::InterruptDP, State::InterruptDP | State::InterruptSP}));

    // An RDP command buffer raises DP alone.
    raisedBits.clear();
    interruptBits = 0;
    app.processDisplayLists(rdram.data(), 0x100, 0x200, false);
    EXPECT_EQ(raisedBits, std::vector<uint32_t>{State::InterruptDP});
}

} // namespace application_keys_test
