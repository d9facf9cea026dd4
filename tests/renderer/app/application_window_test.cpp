#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "app/application_window.h"

namespace {

using Prism::ApplicationWindow;

// The renderer in developer mode wants F1 and nothing else.
class KeyListener : public ApplicationWindow::Listener {
public:
    explicit KeyListener(bool developerMode) : developerMode(developerMode) {}
    bool usesEventFilter() override { return developerMode; }
    bool filterEvent(SDL_Event* event) override { return event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F1; }

    bool developerMode;
};

// The front end's filter, installed first; it drops everything it sees.
struct FrontEndFilter {
    int calls = 0;
    static int filter(void* userdata, SDL_Event*) {
        static_cast<FrontEndFilter*>(userdata)->calls++;
        return 0;
    }
};

SDL_Event keyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

class ApplicationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("Prism", 10, 20, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SetEventFilter(&FrontEndFilter::filter, &frontEnd);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // What SDL_PushEvent reports: 1 when the event was queued, 0 when a filter dropped it.
    int push(SDL_Keycode key) {
        SDL_Event event = keyDown(key);
        return SDL_PushEvent(&event);
    }

    SDL_Window* window = nullptr;
    FrontEndFilter frontEnd;
};

TEST_F(ApplicationWindowTest, SetupAdoptsTheFrontEndsWindow) {
    KeyListener listener(false);
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    EXPECT_EQ(appWindow.windowHandle, window);
    EXPECT_EQ(appWindow.sdlWindow, window);
    EXPECT_EQ(appWindow.listener, &listener);
}

TEST_F(ApplicationWindowTest, OutsideDeveloperModeNoFilterIsInstalled) {
    KeyListener listener(false);
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    appWindow.installEventFilter();
    EXPECT_FALSE(appWindow.filterInstalled);
    push(SDLK_F1);
    EXPECT_EQ(frontEnd.calls, 1);
}

TEST_F(ApplicationWindowTest, InDeveloperModeTheRendererSeesKeysFirst) {
    KeyListener listener(true);
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    appWindow.installEventFilter();
    appWindow.installEventFilter();
    ASSERT_TRUE(appWindow.filterInstalled);
    EXPECT_EQ(appWindow.previousFilterUserdata, &frontEnd);

    EXPECT_EQ(push(SDLK_F1), 0);
    EXPECT_EQ(frontEnd.calls, 0) << "F1 was consumed by the renderer";
    EXPECT_EQ(push(SDLK_a), 0);
    EXPECT_EQ(frontEnd.calls, 1) << "other keys reach the front end's filter";
}

TEST_F(ApplicationWindowTest, DestroyingTheWindowPutsThePreviousFilterBack) {
    auto listener = std::make_unique<KeyListener>(true);
    auto appWindow = std::make_unique<ApplicationWindow>();
    appWindow->setup(window, listener.get(), 0);
    appWindow->installEventFilter();
    appWindow.reset();
    listener.reset();

    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_TRUE);
    EXPECT_EQ(filter, &FrontEndFilter::filter);
    EXPECT_EQ(userdata, &frontEnd);
    // Would read the freed window and listener if the filter were still ours.
    push(SDLK_F1);
    EXPECT_EQ(frontEnd.calls, 1);
}

TEST_F(ApplicationWindowTest, AFilterInstalledLaterIsLeftInPlace) {
    KeyListener listener(true);
    FrontEndFilter later;
    {
        ApplicationWindow appWindow;
        appWindow.setup(window, &listener, 0);
        appWindow.installEventFilter();
        SDL_SetEventFilter(&FrontEndFilter::filter, &later);
    }
    SDL_EventFilter filter = nullptr;
    void* userdata = nullptr;
    ASSERT_EQ(SDL_GetEventFilter(&filter, &userdata), SDL_TRUE);
    EXPECT_EQ(userdata, &later);
}

TEST_F(ApplicationWindowTest, TheFirstMoveCheckReportsAMove) {
    KeyListener listener(false);
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    EXPECT_TRUE(appWindow.detectWindowMoved());
    EXPECT_FALSE(appWindow.detectWindowMoved());
    SDL_SetWindowPosition(window, 30, 40);
    EXPECT_TRUE(appWindow.detectWindowMoved());
}

TEST_F(ApplicationWindowTest, RefreshRateComesFromTheWindowsDisplay) {
    KeyListener listener(false);
    ApplicationWindow appWindow;
    appWindow.setup(window, &listener, 0);
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode), 0);
    appWindow.detectRefreshRate();
    EXPECT_EQ(appWindow.getRefreshRate(), uint32_t(mode.refresh_rate));
}

TEST_F(ApplicationWindowTest, AFailedDisplayQueryKeepsTheRefreshRate) {
    KeyListener listener(false);
    ApplicationWindow appWindow;
    appWindow.refreshRate = 75;
    testing::internal::CaptureStderr();
    appWindow.detectRefreshRate();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(appWindow.getRefreshRate(), 75u);
    EXPECT_EQ(errors.rfind("SDL_GetWindowDisplayIndex failed. Error: ", 0), 0u) << errors;
}

} // namespace
