// The inspector on a headless ImGui context: which events it takes, its
// frame bracket without a window or a Vulkan device, its settings file and
// the text of a back-end failure.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "imgui_platform/imgui_compat.h"
#include "lineplot/line_plot.h"
#include "recording_device.h"
#include "tools/inspector.h"

namespace {

class HeadlessInspector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Inspector test", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        sharedSettingsWritten = lastWrite(sharedSettingsFile);
    }
    void TearDown() override {
        inspector.reset();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_Quit();
        EXPECT_EQ(lastWrite(sharedSettingsFile), sharedSettingsWritten) << "a test wrote " << sharedSettingsFile;
    }

    // D3D12 in the configuration's numbering: no drawing back end.
    void setup(SDL_Window* sdlWindow, int32_t api = 0) {
        inspector = std::make_unique<Prism::Inspector>();
        inspector->setup(nullptr, nullptr, api, sdlWindow);
        // Until the program names one, ImGui's settings file is this name in
        // the working folder, which every test of the executable shares
        // while they run side by side: one would read it while another
        // writes it.
        ImGui::GetIO().IniFilename = nullptr;
    }

    static std::optional<std::filesystem::file_time_type> lastWrite(const char* path) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(path, error);
        return error ? std::nullopt : std::optional(time);
    }

    static constexpr const char* sharedSettingsFile = "imgui.ini";
    std::optional<std::filesystem::file_time_type> sharedSettingsWritten;

    SDL_Window* window = nullptr;
    std::unique_ptr<Prism::Inspector> inspector;
};

struct EventRow {
    const char* name;
    uint32_t type;
    bool wantsKeyboard;
    bool wantsMouse;
    bool answer;
};

TEST_F(HeadlessInspector, HandleEventAnswersImGuisWishForTheKindOfEvent) {
    setup(window);
    const EventRow rows[] = {
        {"KeyDownWanted", SDL_KEYDOWN, true, false, true},
        {"KeyDownNotWanted", SDL_KEYDOWN, false, true, false},
        {"KeyUpWanted", SDL_KEYUP, true, false, true},
        {"KeyUpNotWanted", SDL_KEYUP, false, true, false},
        {"MotionWanted", SDL_MOUSEMOTION, false, true, true},
        {"MotionNotWanted", SDL_MOUSEMOTION, true, false, false},
        {"ButtonDownWanted", SDL_MOUSEBUTTONDOWN, false, true, true},
        {"ButtonDownNotWanted", SDL_MOUSEBUTTONDOWN, true, false, false},
        {"ButtonUpWanted", SDL_MOUSEBUTTONUP, false, true, true},
        {"WheelWanted", SDL_MOUSEWHEEL, false, true, true},
        {"WheelNotWanted", SDL_MOUSEWHEEL, true, false, false},
        // Taken by the back end, never claimed.
        {"WindowEvent", SDL_WINDOWEVENT, true, true, false},
        {"TextInput", SDL_TEXTINPUT, true, true, false},
        // Not taken at all.
        {"ControllerButton", SDL_CONTROLLERBUTTONDOWN, true, true, false},
        {"Quit", SDL_QUIT, true, true, false},
    };
    for (const EventRow& row : rows) {
        SCOPED_TRACE(row.name);
        ImGuiIO& io = ImGui::GetIO();
        io.WantCaptureKeyboard = row.wantsKeyboard;
        io.WantCaptureMouse = row.wantsMouse;
        SDL_Event event{};
        event.type = row.type;
        event.key.keysym.scancode = SDL_SCANCODE_A;
        event.button.button = SDL_BUTTON_LEFT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        EXPECT_EQ(inspector->handleEvent(&event), row.answer);
    }
}

// A window over the cursor makes ImGui want the mouse, and a key event while
// an input field is active makes it want the keyboard: the flags the answers
// come from are ImGui's own.
TEST_F(HeadlessInspector, AWindowUnderTheCursorTakesTheMouse) {
    setup(window);
    const auto frame = [&] {
        inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(200, 200));
        ImGui::Begin("Game editor");
        ImGui::End();
        inspector->endFrame();
    };
    ImGui::GetIO().DisplaySize = ImVec2(640, 480);
    SDL_WarpMouseInWindow(window, 50, 50);
    frame();
    ImGui::GetIO().MousePos = ImVec2(50, 50);
    frame();
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    const bool over = ImGui::GetIO().WantCaptureMouse;
    EXPECT_EQ(inspector->handleEvent(&wheel), over);
}

TEST_F(HeadlessInspector, WithoutAWindowTheFrameBracketRunsAndNoEventIsTaken) {
    setup(nullptr);
    ImGui::GetIO().DisplaySize = ImVec2(320, 240);
    // A new window shows from its second frame.
    for (int frame = 0; frame < 2; frame++) {
        inspector->newFrame();
        ImGui::Begin("Game editor");
        ImGui::Text("frame");
        ImGui::End();
        inspector->endFrame();
    }
    ASSERT_NE(ImGui::GetDrawData(), nullptr);
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    ImGui::GetIO().WantCaptureKeyboard = true;
    EXPECT_FALSE(inspector->handleEvent(&event));
    // The plot context exists with the ImGui one.
    EXPECT_NE(LinePlot::currentContext(), nullptr);
    inspector->shutdown();
    EXPECT_EQ(LinePlot::currentContext(), nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(HeadlessInspector, AnotherGraphicsAPIGetsNoVulkanObjectsAndDrawsNothing) {
    for (int32_t api : {0, 2}) {
        SCOPED_TRACE(api);
        setup(window, api);
        EXPECT_EQ(inspector->vulkanObjects, nullptr);
        inspector->newFrame();
        ImGui::Begin("Game editor");
        ImGui::End();
        inspector->endFrame();
        zbc::test::RecordingCommandList commandList;
        inspector->draw(&commandList);
        EXPECT_TRUE(commandList.commands.empty());
        inspector.reset();
    }
}

TEST_F(HeadlessInspector, TheSettingsFileNameOutlivesTheTextItCameFrom) {
    setup(window);
    {
        std::string path = "/home/user/.config/prism/prism-imgui.ini";
        inspector->setIniFilename(path);
        path.assign(path.size(), 'x');
    }
    EXPECT_STREQ(ImGui::GetIO().IniFilename, "/home/user/.config/prism/prism-imgui.ini");
    EXPECT_EQ(ImGui::GetIO().IniFilename, Prism::Inspector::iniFilename.c_str());
}

TEST_F(HeadlessInspector, NewFrameHoldsTheFrameMutexUntilEndFrame) {
    setup(window);
    inspector->newFrame();
    EXPECT_FALSE(inspector->frameMutex.try_lock());
    inspector->endFrame();
    ASSERT_TRUE(inspector->frameMutex.try_lock());
    inspector->frameMutex.unlock();
}

TEST(InspectorVulkanResult, AFailureIsPrintedAndSuccessIsNot) {
    testing::internal::CaptureStderr();
    Prism::Inspector::checkVulkanResult(VK_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    Prism::Inspector::checkVulkanResult(VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n");
}

} // namespace
