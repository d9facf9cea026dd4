// The front end's pads read by the game's controller thread while the
// game's frames span several retraces: every press reaches exactly one frame
// of game logic, however many retraces a frame takes.
#include <SDL.h>

#include <array>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/input.h"
#include "oslayer/audio_input.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t controller_init_vram = 0x80004870;
constexpr uint32_t controller_thread_start_vram = 0x80005110;
constexpr uint32_t sched_add_client_vram = 0x80000708;
constexpr uint32_t sched_broadcast_vram = 0x800007F0;
constexpr uint32_t pad_cur = 0x800DC760;
constexpr uint32_t pressed_raw = 0x800CCC38;

// What happens at the front end between two retraces.
struct Event {
    enum Kind {
        key_down,        // a key goes down and stays down
        key_up,          // it is let go
        key_repeat,      // the keyboard's auto-repeat of a held key
        key_tap_in_round, // down and up within one round of events
        alt_return_down, // Return with Alt held
        button_down,     // game controller 0's A button
        button_up,
        focus_lost, // SDL lets go of every key
    };
    // The event comes after this retrace and before the next one; retraces
    // are counted from the case's start, and frame f starts on retrace f * k
    // for k retraces to a frame.
    std::function<int(int k)> after_retrace;
    Kind kind;
    SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
};

struct PressCase {
    const char* name;
    std::vector<Event> events;
    uint16_t button;
    std::set<int> newly_pressed_in; // frames
    std::set<int> held_in;          // frames
};

constexpr int frames_a_case = 6;

// A retrace in the middle of frame f (its start when a frame is one retrace).
int middle_of(int f, int k) {
    return f * k + k / 2;
}

std::vector<PressCase> press_cases() {
    using enum Event::Kind;
    const SDL_Scancode down_key = SDL_SCANCODE_DOWN;
    const SDL_Scancode start_key = SDL_SCANCODE_RETURN;
    return {
        {"a tap between two reads",
         {{[](int k) { return middle_of(1, k); }, key_down, down_key},
          {[](int k) { return middle_of(1, k); }, key_up, down_key}},
         button_dpad_down,
         {2},
         {2}},
        {"a tap within one round of events",
         {{[](int k) { return middle_of(1, k); }, key_tap_in_round, start_key}},
         button_start,
         {2},
         {2}},
        {"a tap across a read",
         {{[](int k) { return k; }, key_down, down_key}, {[](int k) { return k + 1; }, key_up, down_key}},
         button_dpad_down,
         {2},
         {2}},
        {"a tap across a frame's start",
         {{[](int k) { return 2 * k - 1; }, key_down, down_key}, {[](int k) { return 2 * k; }, key_up, down_key}},
         button_dpad_down,
         {2},
         {2}},
        {"two taps in one frame",
         {{[](int k) { return k; }, key_down, start_key},
          {[](int k) { return k; }, key_up, start_key},
          {[](int k) { return 2 * k - 1; }, key_down, start_key},
          {[](int k) { return 2 * k - 1; }, key_up, start_key}},
         button_start,
         {2},
         {2}},
        {"a hold over three frames and its release",
         {{[](int k) { return middle_of(1, k); }, key_down, down_key},
          {[](int k) { return middle_of(4, k); }, key_up, down_key}},
         button_dpad_down,
         {2},
         {2, 3, 4}},
        {"an auto-repeat after a read",
         {{[](int k) { return middle_of(1, k); }, key_down, down_key},
          {[](int k) { return 2 * k; }, key_repeat, down_key},
          {[](int k) { return 2 * k; }, key_up, down_key}},
         button_dpad_down,
         {2},
         {2}},
        {"a controller button",
         {{[](int k) { return middle_of(2, k); }, button_down}, {[](int k) { return middle_of(3, k); }, button_up}},
         button_a,
         {3},
         {3}},
        {"a focus change while held",
         {{[](int k) { return middle_of(0, k); }, key_down, start_key},
          {[](int k) { return middle_of(2, k); }, focus_lost}},
         button_start,
         {1},
         {1, 2}},
        {"a press and a focus change before the next frame",
         {{[](int k) { return middle_of(1, k); }, key_down, start_key},
          {[](int k) { return middle_of(1, k); }, focus_lost}},
         button_start,
         {2},
         {2}},
        {"Alt+Return, which the front end takes",
         {{[](int k) { return middle_of(1, k); }, alt_return_down}, {[](int k) { return middle_of(3, k); }, key_up, start_key}},
         button_start,
         {},
         {}},
    };
}

// What one frame of game logic saw of a button, at its start and at every
// retrace while it ran.
struct FrameSight {
    std::set<bool> newly_pressed;
    std::set<bool> held;
};

class PadFrames : public SystemTest, public ::testing::WithParamInterface<int> {
protected:
    PadFrames() {
        os.callbacks.input.get_connected_device_info = get_pad_device_info;
        os.callbacks.input.get_input = get_pad_state;
        os.callbacks.input.poll_input = poll_input;
        os.callbacks.input.set_rumble = set_rumble;
        rebuild_keyboard_map();
    }

    std::array<uint8_t, SDL_NUM_SCANCODES> keys{};
    ControllerReading controller{};
    uint32_t retrace_message = 0;
    uint32_t frame_queue = 0;

    // The game's start as its main thread makes it, with this program's
    // thread as the main thread, waiting for retraces on a queue of one slot.
    void start_game_threads() {
        controller.attached = true;
        rebuild();
        retrace_message = os.alloc(4);
        set_u16(retrace_message, 1);
        oslayer::pace_controller_reads_by_frame(oslayer::current_guest_thread(), retrace_message);
        call(controller_init_vram);
        call(controller_thread_start_vram, {scheduler_record});
        frame_queue = os.create_queue(1);
        call(sched_add_client_vram, {scheduler_record, os.alloc(8), frame_queue});
    }

    void rebuild() { rebuild_pads(keys, {&controller, 1}); }

    void apply(const Event& event) {
        using enum Event::Kind;
        switch (event.kind) {
        case key_down:
            keys[event.key] = 1;
            handle_key_event(event.key, true, false, false);
            break;
        case key_up:
            keys[event.key] = 0;
            handle_key_event(event.key, false, false, false);
            break;
        case key_repeat:
            handle_key_event(event.key, true, true, false);
            break;
        case key_tap_in_round:
            handle_key_event(event.key, true, false, false);
            handle_key_event(event.key, false, false, false);
            break;
        case alt_return_down:
            keys[SDL_SCANCODE_RETURN] = 1;
            keys[SDL_SCANCODE_LALT] = 1;
            EXPECT_EQ(handle_key_event(SDL_SCANCODE_RETURN, true, false, true), KeyCommand::toggle_fullscreen);
            break;
        case button_down:
            controller.pressed |= 1u << SDL_CONTROLLER_BUTTON_A;
            break;
        case button_up:
            controller.pressed &= ~(1u << SDL_CONTROLLER_BUTTON_A);
            break;
        case focus_lost:
            for (size_t key = 0; key < keys.size(); ++key) {
                if (keys[key] != 0) {
                    keys[key] = 0;
                    handle_key_event(static_cast<int32_t>(key), false, false, false);
                }
            }
            break;
        }
        rebuild();
    }

    // One retrace as the game's scheduler hands it to its clients. On a
    // frame's start the main thread takes it as its loop does: it drops the
    // retrace that came while the last frame was built, then waits.
    void retrace_to_clients(bool starts_a_frame) {
        if (starts_a_frame) {
            os.receive(frame_queue, 0); // without blocking
        }
        call(sched_broadcast_vram, {scheduler_record, retrace_message});
        if (starts_a_frame) {
            ASSERT_EQ(os.receive(frame_queue), retrace_message);
        }
    }

    // Plays one case over its frames, then lets everything go and plays two
    // idle frames so that the next case starts from rest.
    std::vector<FrameSight> play(const PressCase& press, int k) {
        std::vector<FrameSight> sights(frames_a_case);
        const int retraces = frames_a_case * k;
        for (int t = 0; t < retraces; ++t) {
            retrace_to_clients(t % k == 0);
            FrameSight& sight = sights[t / k];
            sight.newly_pressed.insert((u16(pressed_raw) & press.button) != 0);
            sight.held.insert((u16(pad_cur) & press.button) != 0);
            for (const Event& event : press.events) {
                if (event.after_retrace(k) == t) {
                    apply(event);
                }
            }
        }
        keys = {};
        controller.pressed = 0;
        handle_key_event(SDL_SCANCODE_RETURN, false, false, false);
        rebuild();
        for (int t = 0; t < 2 * k; ++t) {
            retrace_to_clients(t % k == 0);
        }
        return sights;
    }
};

std::string told(const std::set<bool>& seen) {
    if (seen.size() > 1) {
        return "changing within the frame";
    }
    return *seen.begin() ? "yes" : "no";
}

TEST_P(PadFrames, EachPressIsNewlyPressedInExactlyTheFrameStated) {
    const int k = GetParam();
    std::vector<std::string> failures;
    os.run_guest_program([&] {
        start_game_threads();
        for (const PressCase& press : press_cases()) {
            const std::vector<FrameSight> sights = play(press, k);
            for (int f = 0; f < frames_a_case; ++f) {
                const std::set<bool> pressed{press.newly_pressed_in.contains(f)};
                const std::set<bool> held{press.held_in.contains(f)};
                if (sights[f].newly_pressed != pressed || sights[f].held != held) {
                    std::ostringstream line;
                    line << press.name << ", " << k << " retraces a frame, frame " << f << ": newly pressed "
                         << told(sights[f].newly_pressed) << " (expected " << told(pressed) << "), held "
                         << told(sights[f].held) << " (expected " << told(held) << ")";
                    failures.push_back(line.str());
                }
            }
        }
    });
    for (const std::string& failure : failures) {
        ADD_FAILURE() << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(RetracesAFrame, PadFrames, ::testing::Values(1, 2, 7, 60));

} // namespace
} // namespace zbc::test
