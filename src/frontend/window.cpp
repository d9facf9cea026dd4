#include "frontend/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <semaphore>
#include <string>
#include <thread>

#include "frontend/input.h"
#include "oslayer/errors.h"
#include "recomp/game.h"
#include "recomp/host_thread.h"
#include "recomp/log_text.h"
#include "rhi/window_system.h"
#include "window_system.h"

namespace zbc {

namespace {

struct GameWindow {
    // Written once on the main thread; error boxes may read it from any thread.
    std::atomic<SDL_Window*> window{nullptr};
    // The thread that made the window, the one that reads its events; written
    // before the window.
    std::thread::id maker;
    // Main thread only.
    bool fullscreen = false;
    // The window's place and size before full screen. Without a window
    // manager SDL leaves the X window where it was but takes the screen's
    // size as the window's, and keeps that size after full screen ends.
    int windowed_x = 0;
    int windowed_y = 0;
    int windowed_width = game_window_width;
    int windowed_height = game_window_height;
};
GameWindow game_window_state;

// Set by the signal handler, read by the event pump.
volatile std::sig_atomic_t quit_signal_flag = 0;
// Set once the user has asked to quit, by a quit signal or by closing the
// game window: a box shown after that would wait for nobody.
std::atomic<bool> quit_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set by a signal handler");

// Boxes up at the same time, each shown by a thread of its own (the threads
// that report errors at once: the main thread, the Game Start Thread, the
// save thread, the renderer's start). A further box waits until one closes.
constexpr int boxes_up_at_once = 4;
// A slot claimed by a thread about to fork its box's process.
constexpr pid_t box_slot_claimed = -1;

// What the program shares with the processes SDL forks to show boxes (below):
// one slot per box up, free (0), claimed, or holding the box's process; and
// whether a quit has come. Mapped before the first box, never unmapped.
struct SharedBoxState {
    std::atomic<pid_t> processes[boxes_up_at_once] = {};
    std::atomic<int> quit{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used by a signal handler");
std::atomic<SharedBoxState*> shared_box_state{nullptr};

// Ends the process of every box that is up: each box returns as if closed,
// and each thread that waited for one goes on to the quit. A box forked after
// this ends at once.
void close_error_boxes_for_quit() {
    SharedBoxState* boxes = shared_box_state.load();
    if (boxes == nullptr) {
        return;
    }
    boxes->quit.store(1);
    for (std::atomic<pid_t>& slot : boxes->processes) {
        if (const pid_t process = slot.load(); process > 0) {
            kill(process, SIGKILL);
        }
    }
}

// The line that names a quit signal's sender, built in a signal handler:
// only async-signal-safe calls, no allocation.
class SignalLine {
public:
    void add(const char* text) {
        while (*text != '\0') {
            put(*text++);
        }
    }
    void add(long number) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = char('0' + number % 10);
            number /= 10;
        } while (number > 0 && count < int(sizeof digits));
        while (count > 0) {
            put(digits[--count]);
        }
    }
    // The name the system gives the process, with any control byte shown as
    // '?': a process may name itself anything.
    void add_process_name(pid_t process) {
        char path[40] = "/proc/";
        SignalLine path_text;
        path_text.add(long(process));
        path_text.add("/comm");
        std::memcpy(path + 6, path_text.text, size_t(path_text.length));
        path[6 + path_text.length] = '\0';
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            add("(ended)");
            return;
        }
        char name[32];
        const ssize_t length = read(fd, name, sizeof name);
        close(fd);
        put('(');
        for (ssize_t i = 0; i < length && name[i] != '\n'; i++) {
            const unsigned char byte = static_cast<unsigned char>(name[i]);
            put(byte < 0x20 || byte == 0x7F ? '?' : name[i]);
        }
        put(')');
    }
    void write_out() const { (void)!write(STDERR_FILENO, text, size_t(length)); }

private:
    void put(char c) {
        if (length < int(sizeof text)) {
            text[length++] = c;
        }
    }
    char text[160] = {};
    int length = 0;
};

const char* quit_signal_name(int signal_number) {
    switch (signal_number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGHUP";
    }
}

// One line for the quit signal that ends the program: which one, and who
// sent it. A process that sent it is named by its pid (the system gives it
// for kill and its kin); the kernel sends SIGINT for a terminal's Ctrl+C and
// SIGHUP for its closing.
void say_quit_signal(int signal_number, const siginfo_t* info) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) {
        return;
    }
    SignalLine line;
    line.add("Quitting on ");
    line.add(quit_signal_name(signal_number));
    if (info != nullptr && info->si_code <= 0) {
        line.add(", sent by process ");
        line.add(long(info->si_pid));
        line.add(" ");
        line.add_process_name(info->si_pid);
    } else if (signal_number == SIGINT) {
        line.add(", sent by the terminal (Ctrl+C)");
    } else if (signal_number == SIGHUP) {
        line.add(", sent by the terminal as it closed");
    } else {
        line.add(", sent by the system");
    }
    line.add(".\n");
    line.write_out();
}

// A box keeps the thread that shows it until the user closes it, often the
// main thread, whose event pump then never reads a quit, or a thread the quit
// waits for. So a quit that comes while boxes are up does not wait for them:
// a fatal error's box ends the program at once, with the status that error
// gives (its own line says why); any other box is closed and the quit goes
// on. Safe in a signal handler.
void end_or_close_error_boxes_for_quit() {
    oslayer::end_if_fatal_exit_pending();
    quit_asked.store(true);
    close_error_boxes_for_quit();
}

extern "C" void note_quit_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    oslayer::end_if_fatal_exit_pending();
    say_quit_signal(signal_number, info);
    quit_signal_flag = 1;
    end_or_close_error_boxes_for_quit();
    // Any step of the start's preparations can take many seconds on a busy
    // machine (a ROM read, SDL's start, the window), and none of them has
    // anything a quit must wait for.
    if (recomp::start_preparations_running()) {
        _exit(0);
    }
    errno = saved_errno;
}

// SDL start-up failures end the process at once: nothing exists yet that
// needs saving or unwinding.
[[noreturn]] void exit_after_sdl_failure(const char* call) {
    std::fprintf(stderr, "%s failed: %s\n", call, SDL_GetError());
    std::fflush(stdout);
    std::_Exit(1);
}

// What an environment variable holds, quoted and escaped, or that it is not
// set.
std::string environment_value_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return "not set";
    }
    // Appended piece by piece: GCC 12 reports an impossible overlap
    // (-Wrestrict) in the inlined insert of a chain of + that starts with a
    // literal, once this source shares a unit with others in Release builds.
    std::string text = "\"";
    text += recomp::log_text(value);
    text += '"';
    return text;
}

// what_sdl_did is empty when the program's own check found no display.
[[noreturn]] void exit_without_a_display(const std::string& what_sdl_did = "") {
    std::fprintf(stderr,
                 "No display could be opened (DISPLAY is %s, WAYLAND_DISPLAY is %s%s): Zorvane Blokko Crucibles needs "
                 "a desktop session, or a virtual X server such as Xvfb.\n",
                 environment_value_text("DISPLAY").c_str(), environment_value_text("WAYLAND_DISPLAY").c_str(),
                 what_sdl_did.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

// SDL's drivers that show nothing, which it falls back to when no display
// takes its connection.
constexpr const char* drivers_without_a_display[] = {"offscreen", "dummy"};

bool is_driver_without_a_display(const char* driver) {
    return driver != nullptr && std::any_of(std::begin(drivers_without_a_display), std::end(drivers_without_a_display),
                                            [&](const char* name) { return std::strcmp(driver, name) == 0; });
}

bool video_driver_chosen_by_user() {
    return std::getenv("SDL_VIDEODRIVER") != nullptr;
}

void toggle_fullscreen() {
    SDL_Window* window = game_window_state.window.load();
    GameWindow& state = game_window_state;
    state.fullscreen = !state.fullscreen;
    if (state.fullscreen) {
        SDL_GetWindowPosition(window, &state.windowed_x, &state.windowed_y);
        SDL_GetWindowSize(window, &state.windowed_width, &state.windowed_height);
    }
    // A refusal leaves the window as it was; the next toggle tries again.
    SDL_SetWindowFullscreen(window, state.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!state.fullscreen) {
        SDL_SetWindowSize(window, state.windowed_width, state.windowed_height);
        SDL_SetWindowPosition(window, state.windowed_x, state.windowed_y);
    }
}

void handle_key(const SDL_KeyboardEvent& key) {
    const KeyCommand command = handle_key_event(key.keysym.scancode, key.type == SDL_KEYDOWN, key.repeat != 0,
                                                (key.keysym.mod & KMOD_ALT) != 0);
    switch (command) {
    case KeyCommand::quit:
        recomp::request_exit();
        break;
    case KeyCommand::toggle_fullscreen:
        toggle_fullscreen();
        break;
    case KeyCommand::none:
        break;
    }
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        // The window system's request to close the window: its close button,
        // or another program that asks it as a window manager does.
        std::fprintf(stderr, "The game window was asked to close; quitting.\n");
        end_or_close_error_boxes_for_quit();
        recomp::request_exit();
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handle_key(event.key);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        note_controller_button_down(event.cbutton.which, event.cbutton.button);
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        rescan_controllers();
        break;
    case SDL_SYSWMEVENT:
        if (is_destruction_of(event, game_window_state.window.load())) {
            quit_for_lost_game_window();
        }
        break;
    default:
        break;
    }
}

// SDL shows a box from a process of its own, forked by the thread that asks
// for it and waited for there. Killed, the program would leave that process
// behind, holding its X connection: the box's process is told to end with the
// thread that forked it, which lives until the program ends.
thread_local bool showing_box = false;
// The shared slot of the box this thread shows; -1 when it has none.
thread_local int box_slot = -1;
std::atomic<pid_t> box_owner{0};
// The forking thread's signal mask, kept while the quit signals are held over
// the fork of a box's process.
thread_local sigset_t mask_before_box_fork;

// A session's end (SIGTERM), a terminal's Ctrl+C (SIGINT) and the closing of
// the terminal the game was started from (SIGHUP) all ask for the same quit.
constexpr int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t quit_signal_set() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : quit_signals) {
        sigaddset(&signals, signal_number);
    }
    return signals;
}

// A quit signal that reached the box's process before it dropped the
// program's handler would run that handler there, fatal exit line and all:
// the signals wait, blocked, until the child has the default action.
void hold_quit_signals_over_box_fork() {
    if (showing_box) {
        const sigset_t quit_signals = quit_signal_set();
        pthread_sigmask(SIG_BLOCK, &quit_signals, &mask_before_box_fork);
    }
}

void release_quit_signals_after_box_fork() {
    if (showing_box) {
        pthread_sigmask(SIG_SETMASK, &mask_before_box_fork, nullptr);
    }
}

void end_box_process_with_the_program() {
    // The child is a copy of the forking thread, flags included.
    if (!showing_box) {
        return;
    }
    // The box's process is no part of the program: a terminal's Ctrl+C, which
    // reaches the whole process group, just ends it, while the program's own
    // handler makes the quit (and writes a fatal exit's line) once.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (const int signal_number : quit_signals) {
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
            current.sa_sigaction == note_quit_signal) {
            sigaction(signal_number, &default_action, nullptr);
        }
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have ended before the line above took effect.
    if (getppid() != box_owner.load()) {
        _exit(1);
    }
    SharedBoxState* boxes = shared_box_state.load();
    if (boxes != nullptr && box_slot >= 0) {
        boxes->processes[box_slot].store(getpid());
        // A quit that came before the line above found no process to end.
        if (boxes->quit.load() != 0) {
            _exit(1);
        }
    }
    pthread_sigmask(SIG_SETMASK, &mask_before_box_fork, nullptr);
}

// A free slot for this thread's box; -1 when there is no shared page. The
// caller holds one of the boxes_up_at_once turns, so a slot is free.
int claim_box_slot() {
    SharedBoxState* boxes = shared_box_state.load();
    if (boxes == nullptr) {
        return -1;
    }
    for (int slot = 0; slot < boxes_up_at_once; slot++) {
        pid_t free_slot = 0;
        if (boxes->processes[slot].compare_exchange_strong(free_slot, box_slot_claimed)) {
            return slot;
        }
    }
    return -1;
}

void free_box_slot(int slot) {
    if (SharedBoxState* boxes = shared_box_state.load(); boxes != nullptr && slot >= 0) {
        boxes->processes[slot].store(0);
    }
}

} // namespace

void require_a_display() {
    if (!video_driver_chosen_by_user() && !a_display_answers()) {
        exit_without_a_display();
    }
}

oslayer::GfxData init_sdl() {
    // Without a display SDL would start a driver that shows nothing and fail
    // at the window with a reason that speaks of Vulkan. A driver the user
    // chose is left to SDL.
    require_a_display();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        exit_after_sdl_failure("SDL_Init");
    }
    end_the_display_check();
    // A display that answered the check can still refuse SDL's own
    // connection (a server at its limit of clients, or one that went away).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!video_driver_chosen_by_user() && is_driver_without_a_display(driver)) {
        exit_without_a_display(std::string("; SDL reached neither and fell back to its ") + driver + " driver");
    }
    rescan_controllers();
    return nullptr;
}

oslayer::WindowHandle create_game_window(oslayer::GfxData) {
    // Nothing has started yet that needs saving or stopping.
    expect_the_game_window([] {
        quit_for_lost_game_window();
        oslayer::end_program(0);
    });
    game_window_state.maker = std::this_thread::get_id();
    SDL_Window* window = SDL_CreateWindow(game_window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          game_window_width, game_window_height,
                                          SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        exit_after_sdl_failure("SDL_CreateWindow");
    }
    game_window_state.window.store(window);
    // Until the renderer presents, only the window system can tell that
    // another program destroyed the window.
    if (!listen_to_window_system(window)) {
        quit_for_lost_game_window();
    }
    return window;
}

void pump_sdl_events(oslayer::GfxData) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handle_event(event);
    }
    if (quit_signal_flag != 0) {
        recomp::request_exit();
    }
    update_pads();
}

// SDL turns SIGTERM and SIGINT into a quit only from its start-up on, which
// comes after the ROM import: a session's SIGTERM before that would end the
// program by the signal's default action. SDL leaves a handler that is
// already there in place, and leaves SIGHUP alone.
void install_quit_signal_handlers() {
    struct sigaction action {};
    action.sa_sigaction = note_quit_signal;
    // One quit signal at a time on a thread: a second one run over the first
    // would wait there for the end that the first is making.
    action.sa_mask = quit_signal_set();
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const int signal_number : quit_signals) {
        struct sigaction inherited {};
        // Started by nohup, the program is to outlive its terminal.
        if (signal_number == SIGHUP && sigaction(SIGHUP, nullptr, &inherited) == 0 &&
            inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
    pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

bool quit_signal_received() {
    return quit_signal_flag != 0;
}

namespace {

void show_box_on_this_thread(const std::string& text) {
    static std::counting_semaphore<boxes_up_at_once> box_turns{boxes_up_at_once};
    box_turns.acquire();
    // The user has asked to quit: nobody waits for the box.
    if (!quit_asked.load()) {
        box_slot = claim_box_slot();
        box_owner = getpid();
        showing_box = true;
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, game_title, text.c_str(), game_window_state.window.load());
        showing_box = false;
        free_box_slot(box_slot);
        box_slot = -1;
    }
    box_turns.release();
}

// A box holds the thread that shows it, and on the thread that made the
// window nothing would read the window's events meanwhile: a close of the
// window would wait, unseen, until the box is closed. There the box is shown
// from a thread of its own while this one takes the quits (a close, a window
// destroyed by another program) as they come; the other events wait for the
// pump.
void show_box_taking_the_windows_quits(const std::string& text) {
    std::atomic<bool> closed{false};
    recomp::HostThread box = recomp::start_host_thread("Error Box", [&] {
        show_box_on_this_thread(text);
        closed.store(true);
    });
    constexpr auto look_interval = std::chrono::milliseconds(10);
    while (!closed.load()) {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0 ||
               SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT) > 0) {
            handle_event(event);
        }
        std::this_thread::sleep_for(look_interval);
    }
    box.join();
}

} // namespace

void show_error_message_box(const std::string& text) {
    static std::once_flag watch_installed;
    std::call_once(watch_installed, [] {
        void* page = mmap(nullptr, sizeof(SharedBoxState), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) {
            shared_box_state = new (page) SharedBoxState;
        }
        pthread_atfork(hold_quit_signals_over_box_fork, release_quit_signals_after_box_fork,
                       end_box_process_with_the_program);
    });
    if (game_window_state.window.load() != nullptr && std::this_thread::get_id() == game_window_state.maker) {
        show_box_taking_the_windows_quits(text);
    } else {
        show_box_on_this_thread(text);
    }
}

oslayer::WindowHandle game_window() {
    return game_window_state.window.load();
}

bool is_fullscreen() {
    return game_window_state.fullscreen;
}

void quit_for_lost_game_window() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        std::fprintf(stderr, "The game window no longer exists (its Vulkan surface was lost); quitting.\n");
    }
    end_or_close_error_boxes_for_quit();
    recomp::request_exit();
}

bool game_window_exists(oslayer::WindowHandle window) {
    return Prism::windowSystemHas(static_cast<SDL_Window*>(window));
}

void close_game_window() {
    if (SDL_Window* window = game_window_state.window.exchange(nullptr)) {
        destroy_window(window);
    }
    game_window_state.fullscreen = false;
}

} // namespace zbc
