#include "frontend/window.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "frontend/input.h"
#include "hang_guard.h"
#include "recomp/game.h"
#include "run_program.h"
#include "window_system.h"
#include "x_window.h"

// Xlib's macros (None, Bool, ...) clash with names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zbc::test {
// Found by the test framework's messages through the type's namespace.
static std::ostream& operator<<(std::ostream& out, const XWindowGeometry& place) {
    return out << place.width << "x" << place.height << " at " << place.x << "," << place.y;
}
} // namespace zbc::test

namespace zbc {
namespace {

// SDL on the test's X server, the game window open, the exit flag clear.
class GameWindow : public testing::Test {
protected:
    GameWindow() {
        recomp::reset_games();
        init_sdl();
        window_ = static_cast<SDL_Window*>(create_game_window(nullptr));
    }

    ~GameWindow() override {
        close_game_window();
        SDL_Quit();
        recomp::reset_games();
    }

    static SDL_Event key_down(SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE, bool repeat = false) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = modifiers;
        return event;
    }

    static SDL_Event key_up(SDL_Scancode scancode) {
        SDL_Event event = key_down(scancode);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        return event;
    }

    // What the game's next read of the keyboard's port sees.
    static uint16_t read_port_zero() {
        uint16_t buttons = 0xDEAD;
        EXPECT_TRUE(get_pad_state(0, &buttons, nullptr, nullptr));
        return buttons;
    }

    static void pump(std::initializer_list<SDL_Event> events) {
        for (SDL_Event event : events) {
            ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        }
        pump_sdl_events(nullptr);
    }

    bool window_fullscreen() const {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
    }

    SDL_Window* window_ = nullptr;
};

TEST_F(GameWindow, OpensCentredAt960By720ForVulkanResizableAndShown) {
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(game_window(), window_);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 720);
    const uint32_t flags = SDL_GetWindowFlags(window_);
    EXPECT_NE(flags & SDL_WINDOW_VULKAN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(window_)), "Zorvane Blokko Crucibles - Recompiled");
    EXPECT_FALSE(is_fullscreen());
}

// The window system's close request (the close button, or another program
// that asks as a window manager does) is a quit said in one line; Esc, the
// player's own key in the window, quits without one.
TEST_F(GameWindow, QuitAndEscapeRequestExit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    struct Case {
        const char* name;
        SDL_Event event;
        bool exits;
        const char* line;
    };
    const Case cases[] = {
        {"quit", quit, true, "The game window was asked to close; quitting.\n"},
        {"escape", key_down(SDL_SCANCODE_ESCAPE), true, ""},
        {"escape held", key_down(SDL_SCANCODE_ESCAPE, KMOD_NONE, true), true, ""},
        {"another key", key_down(SDL_SCANCODE_Q), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recomp::reset_games();
        testing::internal::CaptureStderr();
        pump({c.event});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(recomp::is_exit_requested(), c.exits);
    }
}

TEST_F(GameWindow, FullscreenKeysToggleOncePerPress) {
    struct Case {
        const char* name;
        std::initializer_list<SDL_Event> events;
        bool fullscreen;
    };
    const Case cases[] = {
        {"F11", {key_down(SDL_SCANCODE_F11)}, true},
        {"F11 held", {key_down(SDL_SCANCODE_F11), key_down(SDL_SCANCODE_F11, KMOD_NONE, true),
                      key_down(SDL_SCANCODE_F11, KMOD_NONE, true)}, true},
        {"F11 pressed twice", {key_down(SDL_SCANCODE_F11), key_down(SDL_SCANCODE_F11)}, false},
        {"left Alt+Return", {key_down(SDL_SCANCODE_RETURN, KMOD_LALT)}, true},
        {"right Alt+Return", {key_down(SDL_SCANCODE_RETURN, KMOD_RALT)}, true},
        {"Alt+Return held", {key_down(SDL_SCANCODE_RETURN, KMOD_LALT),
                             key_down(SDL_SCANCODE_RETURN, KMOD_LALT, true)}, true},
        {"Return alone", {key_down(SDL_SCANCODE_RETURN)}, false},
        {"Ctrl+Return", {key_down(SDL_SCANCODE_RETURN, KMOD_LCTRL)}, false},
        {"only repeats", {key_down(SDL_SCANCODE_F11, KMOD_NONE, true)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to a window for every case.
        if (is_fullscreen()) {
            pump({key_down(SDL_SCANCODE_F11)});
        }
        ASSERT_FALSE(is_fullscreen());
        ASSERT_FALSE(window_fullscreen());
        pump(c.events);
        EXPECT_EQ(is_fullscreen(), c.fullscreen);
        EXPECT_EQ(window_fullscreen(), c.fullscreen);
        EXPECT_FALSE(recomp::is_exit_requested());
    }
}

using WindowPlace = test::XWindowGeometry;

// Where SDL, and with it the swap chain, takes the window to be.
WindowPlace sdl_place(SDL_Window* window) {
    WindowPlace place;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.width, &place.height);
    return place;
}

// Where the window is on the X server: the area the picture fills. SDL's
// requests reach the server on a connection of their own, so this waits
// until the server shows the place expected (or a limit that only guards
// against a hang) and returns what it shows then.
std::optional<WindowPlace> x_place(const WindowPlace& expected) {
    test::XSession x;
    if (!x.connected()) {
        ADD_FAILURE() << "no X server";
        return std::nullopt;
    }
    const test::XWindowId window = x.find_window(game_window_title, getpid());
    std::optional<WindowPlace> place;
    test::eventually(
        [&] {
            place = x.geometry(window);
            return place == expected;
        },
        std::chrono::milliseconds(10));
    return place;
}

// Under an X server without a window manager (as in the tests) nothing
// resizes the window for full screen, yet SDL takes the screen's size for it
// and kept that size after full screen ended.
TEST_F(GameWindow, LeavingFullscreenGivesBackTheWindowsSizeAndPlace) {
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen), 0) << SDL_GetError();
    struct Case {
        const char* name;
        std::optional<WindowPlace> set_before;
        SDL_Scancode key;
        uint16_t modifiers;
    };
    const Case cases[] = {
        {"as opened, F11", std::nullopt, SDL_SCANCODE_F11, KMOD_NONE},
        {"moved and resized, F11", WindowPlace{screen.x + screen.w / 8 + 3, screen.y + screen.h / 8 + 5, 704, 528},
         SDL_SCANCODE_F11, KMOD_NONE},
        {"moved and resized, Alt+Return",
         WindowPlace{screen.x + screen.w / 5 + 7, screen.y + screen.h / 6 + 11, 592, 452}, SDL_SCANCODE_RETURN,
         KMOD_LALT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.set_before) {
            SDL_SetWindowSize(window_, c.set_before->width, c.set_before->height);
            SDL_SetWindowPosition(window_, c.set_before->x, c.set_before->y);
            pump({});
        }
        const WindowPlace before = sdl_place(window_);
        if (c.set_before) {
            ASSERT_EQ(before, *c.set_before);
        }
        ASSERT_EQ(x_place(before), before);

        pump({key_down(c.key, c.modifiers)});
        ASSERT_TRUE(window_fullscreen());
        pump({key_down(c.key, c.modifiers)});
        ASSERT_FALSE(window_fullscreen());

        EXPECT_EQ(sdl_place(window_), before);
        EXPECT_EQ(x_place(before), before);
        int drawable_width = 0;
        int drawable_height = 0;
        SDL_Vulkan_GetDrawableSize(window_, &drawable_width, &drawable_height);
        EXPECT_EQ(drawable_width, before.width);
        EXPECT_EQ(drawable_height, before.height);
    }
}

// The tests' key presses on the shared X server reach the window pressed into
// and no other. A key that went down on the server's own keyboard would stay
// down when its window went before the release (Esc ends the program), and
// SDL reads the server's held keys whenever a window takes the focus: another
// test's program whose window was shown meanwhile would read a held Esc and
// quit at once, without a line.
TEST_F(GameWindow, AKeyPressedIntoTheWindowReachesItAndNeverGoesDownOnTheServer) {
    test::XSession x;
    ASSERT_TRUE(x.connected());
    const test::XWindowId window = x.find_window(game_window_title, getpid());
    ASSERT_NE(window, 0u);
    // A key that neither the game nor the other tests' programs act on.
    const std::string key = "Scroll_Lock";
    std::atomic<bool> press_over{false};
    std::thread press([window, key, &press_over] {
        test::press_key(window, key, std::chrono::milliseconds(600));
        press_over = true;
    });
    std::vector<Uint32> seen;
    bool held_on_server = false;
    const auto read_events = [&] {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1) {
            if (event.key.keysym.scancode == SDL_SCANCODE_SCROLLLOCK) {
                seen.push_back(event.type);
            }
        }
        held_on_server = held_on_server || test::key_held_on_server(key);
    };
    test::eventually([&] {
        read_events();
        return press_over.load();
    }, std::chrono::milliseconds(5));
    press.join();
    // The release was sent before the press ended; SDL reads it on a pump.
    test::eventually([&] {
        read_events();
        return seen.size() >= 2;
    }, std::chrono::milliseconds(5));
    EXPECT_EQ(seen, (std::vector<Uint32>{SDL_KEYDOWN, SDL_KEYUP}));
    EXPECT_FALSE(held_on_server);
}

// A key pressed and let go within one round of events, as a loaded machine's
// late round takes them, reaches the game's next read of the pads once,
// though SDL's keyboard state never had it down when the pads were rebuilt.
TEST_F(GameWindow, AKeyTappedWithinOneRoundOfEventsReachesTheNextReadOnce) {
    rebuild_keyboard_map();
    pump({});
    read_port_zero(); // takes what an earlier test left unread
    pump({key_down(SDL_SCANCODE_RETURN), key_up(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(read_port_zero(), button_start);
    EXPECT_EQ(read_port_zero(), 0);
}

// What the front end takes for itself, and a held key's auto-repeat, is no
// press for the game: Alt+Return would pause a match, and a repeat that came
// after a read would hold a let-go key down for one more read.
TEST_F(GameWindow, KeysTheFrontEndTakesAndAutoRepeatsAreNoPresses) {
    rebuild_keyboard_map();
    struct Case {
        const char* name;
        std::initializer_list<SDL_Event> before_read;
        uint16_t first_read;
        std::initializer_list<SDL_Event> after_read;
        uint16_t second_read;
    };
    const Case cases[] = {
        {"Alt+Return", {key_down(SDL_SCANCODE_RETURN, KMOD_LALT)}, 0, {key_up(SDL_SCANCODE_RETURN)}, 0},
        {"Alt+Return held", {key_down(SDL_SCANCODE_RETURN, KMOD_RALT)}, 0,
         {key_down(SDL_SCANCODE_RETURN, KMOD_RALT, true), key_up(SDL_SCANCODE_RETURN)}, 0},
        {"Return after Alt+Return was let go", {key_down(SDL_SCANCODE_RETURN, KMOD_LALT), key_up(SDL_SCANCODE_RETURN)},
         0, {key_down(SDL_SCANCODE_RETURN), key_up(SDL_SCANCODE_RETURN)}, button_start},
        {"an auto-repeat after a read", {key_down(SDL_SCANCODE_DOWN)}, button_dpad_down,
         {key_down(SDL_SCANCODE_DOWN, KMOD_NONE, true), key_up(SDL_SCANCODE_DOWN)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (is_fullscreen()) {
            pump({key_down(SDL_SCANCODE_F11)});
        }
        pump({});
        read_port_zero(); // takes what an earlier case left unread
        pump(c.before_read);
        EXPECT_EQ(read_port_zero(), c.first_read);
        pump(c.after_read);
        EXPECT_EQ(read_port_zero(), c.second_read);
    }
}

// A tap into the window, sent as the tests send their keys, that comes and
// goes between two of the game's reads reaches the next one, once: on a
// loaded machine the reads come up to a second apart, and a player's quick
// tap would otherwise never reach the game.
TEST_F(GameWindow, ATapIntoTheWindowBetweenTwoReadsReachesTheNextReadOnce) {
    rebuild_keyboard_map();
    test::XSession x;
    ASSERT_TRUE(x.connected());
    const test::XWindowId window = x.find_window(game_window_title, getpid());
    ASSERT_NE(window, 0u);
    pump({});
    read_port_zero(); // takes what an earlier test left unread
    test::press_key(window, "Return", std::chrono::milliseconds(0));
    // A key sent after the tap has ended: once its press has come in, the
    // rounds of events have taken the tap's press and its release. The press
    // is watched as an event, not in SDL's key state, since SDL lets go of
    // every key the server does not hold when its window takes the focus,
    // which another test's window can hand it.
    std::atomic<bool> later_came{false};
    const SDL_EventFilter watch = [](void* came, SDL_Event* event) {
        if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == SDL_SCANCODE_SCROLLLOCK) {
            static_cast<std::atomic<bool>*>(came)->store(true);
        }
        return 1;
    };
    SDL_AddEventWatch(watch, &later_came);
    const test::HeldKey later(window, "Scroll_Lock");
    const bool came = test::eventually([&] {
        pump_sdl_events(nullptr);
        return later_came.load();
    });
    SDL_DelEventWatch(watch, &later_came);
    ASSERT_TRUE(came);
    ASSERT_EQ(SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_RETURN], 0);
    EXPECT_EQ(read_port_zero(), button_start);
    EXPECT_EQ(read_port_zero(), 0);
}

// Another X client destroys the window (as xdotool windowclose does) before
// anything has been drawn in it: the window system's answer says the window
// is gone, and its notice, read by the event pump, is a quit said in one
// line. The renderer noticing the loss later says nothing more. The limit
// only guards against a hang.
TEST_F(GameWindow, AWindowDestroyedByAnotherClientIsGoneAndAQuitSaidOnce) {
    test::XSession x;
    ASSERT_TRUE(x.connected());
    const test::XWindowId window = x.find_window(game_window_title, getpid());
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(game_window_exists(window_));
    pump({});
    ASSERT_FALSE(recomp::is_exit_requested());

    const test::ProgramResult destroyed = test::run_program("xdotool", {"windowclose", std::to_string(window)});
    ASSERT_EQ(destroyed.exit_status, 0) << destroyed.output;
    EXPECT_FALSE(game_window_exists(window_));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(test::eventually([] {
        pump_sdl_events(nullptr);
        return recomp::is_exit_requested();
    }));
    quit_for_lost_game_window();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The game window no longer exists (its Vulkan surface was lost); quitting.\n");
}

// The game window is found among other clients' windows of its title on the
// shared X server by its owner: one of another process is not it, one that
// names no process (SDL's message box) is taken by its title, and one that is
// gone by the time its owner is read is nobody's. The last is what another
// test's program closing its window meets, between the read of the title
// and the read of the owner; a find that took it destroyed a window that no
// longer existed.
TEST(XWindowOwner, AWindowIsItsOwnersAndOneThatIsGoneIsNobodys) {
    test::XSession x;
    ASSERT_TRUE(x.connected());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto make = [&](const char* title, std::optional<long> pid) {
        const Window window =
            XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 40, 30, 0, 0, 0);
        XStoreName(other, window, title);
        if (pid) {
            XChangeProperty(other, window, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&*pid), 1);
        }
        XSync(other, False);
        return window;
    };
    const std::string title = "Owner test " + std::to_string(getpid());
    const pid_t elsewhere = getpid() + 1;
    const Window another_process = make(title.c_str(), elsewhere);
    EXPECT_EQ(x.window_owner(another_process), std::optional<pid_t>(elsewhere));
    EXPECT_EQ(x.find_window(title, getpid()), 0u) << "another process's window taken as this one's";
    const Window no_process = make(title.c_str(), std::nullopt);
    EXPECT_EQ(x.window_owner(no_process), std::optional<pid_t>(0));
    EXPECT_EQ(x.find_window(title, getpid()), no_process);
    const Window ours = make(title.c_str(), getpid());
    XDestroyWindow(other, no_process);
    XSync(other, False);
    EXPECT_EQ(x.find_window(title, getpid()), ours);

    XDestroyWindow(other, ours);
    XSync(other, False);
    EXPECT_EQ(x.window_owner(ours), std::nullopt) << "a window that is gone taken as one that names no process";
    EXPECT_EQ(x.find_window(title, getpid()), 0u);
    XDestroyWindow(other, another_process);
    XCloseDisplay(other);
}

TEST(SdlStartUp, AFailedStartPrintsSdlsReasonAndExitsWith1) {
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            init_sdl();
        },
        testing::ExitedWithCode(1), "^SDL_Init failed: [^\n]+\n$");
}

TEST(SdlStartUp, AWindowThatCannotBeMadePrintsSdlsReasonAndExitsWith1) {
    // SDL's dummy video driver has no Vulkan, so it refuses the window.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            init_sdl();
            create_game_window(nullptr);
        },
        testing::ExitedWithCode(1), "^SDL_CreateWindow failed: [^\n]+\n$");
}

// The guard's action: how many times a making was taken as stuck.
std::atomic<int> stuck_makings{0};

void count_stuck_making() {
    stuck_makings++;
}

struct MakingCase {
    const char* name;
    // Whether one of the making's requests fails as about a missing window.
    bool request_fails;
    // When the window is made (the making ends); never, where the guard is
    // to act.
    std::optional<std::chrono::milliseconds> made_after;
    int stuck_makings;
};

// A making of the game window whose requests failed as about a missing
// window (another program destroyed it as it was made) and that then does
// not end (SDL may wait for good to see a window shown that is gone) is taken
// as stuck once, from the guard's own thread, a few seconds later. A making
// that ends is never taken as stuck, nor is a slow one whose requests all
// went through. The error is a fake one, handed to the handler in place.
TEST(GameWindowMaking, OnlyAMakingWithFailedRequestsThatDoesNotEndIsTakenAsStuck) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    using std::chrono::milliseconds;
    // Past the guard's limit, with time to spare for its thread.
    constexpr milliseconds past_the_limit{7000};
    const MakingCase cases[] = {
        {"failed requests, no window", true, std::nullopt, 1},
        // Late enough for the guard to be waiting for the end.
        {"failed requests, the window made a moment later", true, milliseconds{1000}, 0},
        {"no failed request, a slow making", false, past_the_limit, 0},
    };
    // The guard acts a few seconds after the failure; a minute is far more
    // than a loaded machine needs. No measure of speed.
    constexpr auto action_limit = std::chrono::seconds(60);
    for (const MakingCase& c : cases) {
        SCOPED_TRACE(c.name);
        stuck_makings = 0;
        expect_the_game_window(count_stuck_making);
        if (c.request_fails) {
            const XErrorHandler in_place = XSetErrorHandler(nullptr);
            XSetErrorHandler(in_place);
            ASSERT_NE(in_place, nullptr);
            XErrorEvent error{};
            error.type = 0;
            error.error_code = BadWindow;
            error.resourceid = 0x5e00001;
            EXPECT_EQ(in_place(nullptr, &error), 0);
        }
        if (c.made_after) {
            std::this_thread::sleep_for(*c.made_after);
        } else {
            const auto give_up = std::chrono::steady_clock::now() + action_limit;
            while (stuck_makings.load() == 0 && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(milliseconds{10});
            }
        }
        listen_to_window_system(nullptr);
        EXPECT_EQ(stuck_makings.load(), c.stuck_makings) << "times the making was taken as stuck";
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// SDL shows the box from a process it forks; a program killed while its box
// is up takes that process with it instead of leaving it on the X server.
TEST(ErrorMessageBox, TheBoxesProcessEndsWithAKilledProgram) {
    // Orphans come to this process, so the box's process can be watched.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        show_error_message_box("A box that nobody closes");
        _exit(0);
    }
    std::vector<pid_t> box;
    test::eventually(
        [&] {
            box = test::child_processes_of(program);
            return !box.empty();
        },
        std::chrono::milliseconds(10));
    kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_EQ(box.size(), 1u) << "SDL showed the box without a process of its own";

    pid_t ended = 0;
    test::eventually(
        [&] {
            ended = waitpid(box[0], &status, WNOHANG);
            return ended != 0;
        },
        std::chrono::milliseconds(10));
    if (ended == 0) {
        kill(box[0], SIGKILL);
        waitpid(box[0], &status, 0);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // How it ended varies: killed with the program, ended by its own check
    // when the program died before it had asked for that, or, now and then,
    // a short-lived process SDL forks before the box's own. It must not stay.
    EXPECT_EQ(ended, box[0]) << "the box's process outlived the program";
}

} // namespace
} // namespace zbc
