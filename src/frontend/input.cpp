#include "frontend/input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "game_controllers.h"

namespace zbc {

namespace {

// A controller axis must pass this magnitude before it moves the stick.
constexpr int stick_dead_zone = 4000;
// A trigger axis above this value presses Z.
constexpr int trigger_threshold = 8000;

struct StickStep {
    float x;
    float y;
};

// Indexed by BindingKind.
constexpr StickStep stick_steps[] = {
    {0.0f, 0.0f},  // button
    {0.0f, 1.0f},  // stick up
    {0.0f, -1.0f}, // stick down
    {-1.0f, 0.0f}, // stick left
    {1.0f, 0.0f},  // stick right
};

struct ControllerButtonMapping {
    SDL_GameControllerButton sdl_button;
    uint16_t console_button;
};

// Back, guide and the stick clicks stay unmapped; the C buttons come only
// from the keyboard.
constexpr ControllerButtonMapping controller_buttons[] = {
    {SDL_CONTROLLER_BUTTON_A, button_a},
    {SDL_CONTROLLER_BUTTON_B, button_b},
    {SDL_CONTROLLER_BUTTON_X, button_b},
    {SDL_CONTROLLER_BUTTON_Y, button_a},
    {SDL_CONTROLLER_BUTTON_START, button_start},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, button_l},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, button_r},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, button_dpad_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, button_dpad_down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, button_dpad_left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, button_dpad_right},
};

// The pads and pad_mutex: the main thread writes whole rebuilds, guest
// threads read single ports.
struct PadStore {
    std::mutex pad_mutex;
    // The keyboard always feeds port 0, even before the first rebuild.
    Pads pads{PadState{0, 0.0f, 0.0f, 1}};
    // Per port, the buttons that went down after the port's last read. On a
    // loaded machine the game's reads come up to a second apart, and a tap
    // let go before the next read would otherwise never reach the game.
    std::array<uint16_t, pad_count> unread_presses{};
};
PadStore pad_store;

// Main thread only.
std::vector<KeyBinding> keyboard_map;
// Main thread only: the buttons whose keys or controller buttons went down
// in the current round of events. SDL's state, read once the round is over,
// no longer shows one that was let go in the same round.
PadPresses pressed_in_round{};
// Main thread only: Return, taken by the front end in Alt+Return, from its
// key-down to its key-up; while it is, the rebuilds read a copy of the
// keyboard without it (its room kept for the next rebuild).
bool return_taken = false;
std::vector<uint8_t> game_keys;

void apply_keyboard(PadState& pad, std::span<const uint8_t> key_states, std::span<const KeyBinding> bindings) {
    float x = 0.0f;
    float y = 0.0f;
    for (const KeyBinding& binding : bindings) {
        const bool known_key = binding.scancode >= 0 && static_cast<size_t>(binding.scancode) < key_states.size();
        if (!known_key || key_states[binding.scancode] == 0) {
            continue;
        }
        pad.buttons |= binding.mask;
        const auto kind = static_cast<size_t>(binding.kind);
        if (kind < std::size(stick_steps)) {
            x += stick_steps[kind].x;
            y += stick_steps[kind].y;
        }
    }
    pad.stick_x = std::clamp(x, -1.0f, 1.0f);
    pad.stick_y = std::clamp(y, -1.0f, 1.0f);
}

// Axis values are not clamped: -32768 reads just past -1, as the console's
// stick mapping expects to see from a full deflection.
void apply_controller(PadState& pad, const ControllerReading& reading) {
    pad.connected = 1;
    for (const ControllerButtonMapping& mapping : controller_buttons) {
        if ((reading.pressed & (1u << mapping.sdl_button)) != 0) {
            pad.buttons |= mapping.console_button;
        }
    }
    if (reading.left_trigger > trigger_threshold || reading.right_trigger > trigger_threshold) {
        pad.buttons |= button_z;
    }
    if (std::abs(static_cast<int>(reading.left_x)) > stick_dead_zone) {
        pad.stick_x = static_cast<float>(reading.left_x / 32767.0);
    }
    // SDL's vertical axis grows downwards; the console's grows upwards.
    if (std::abs(static_cast<int>(reading.left_y)) > stick_dead_zone) {
        pad.stick_y = static_cast<float>(-(reading.left_y / 32767.0));
    }
}

} // namespace

const std::vector<KeyBinding>& default_key_bindings() {
    static const std::vector<KeyBinding> bindings{
        {SDL_SCANCODE_UP, button_dpad_up, BindingKind::button},
        {SDL_SCANCODE_DOWN, button_dpad_down, BindingKind::button},
        {SDL_SCANCODE_LEFT, button_dpad_left, BindingKind::button},
        {SDL_SCANCODE_RIGHT, button_dpad_right, BindingKind::button},
        {SDL_SCANCODE_W, 0, BindingKind::stick_up},
        {SDL_SCANCODE_S, 0, BindingKind::stick_down},
        {SDL_SCANCODE_A, 0, BindingKind::stick_left},
        {SDL_SCANCODE_D, 0, BindingKind::stick_right},
        {SDL_SCANCODE_X, button_a, BindingKind::button},
        {SDL_SCANCODE_C, button_b, BindingKind::button},
        {SDL_SCANCODE_Z, button_z, BindingKind::button},
        {SDL_SCANCODE_SPACE, button_a, BindingKind::button},
        {SDL_SCANCODE_RETURN, button_start, BindingKind::button},
        {SDL_SCANCODE_Q, button_l, BindingKind::button},
        {SDL_SCANCODE_E, button_r, BindingKind::button},
        {SDL_SCANCODE_I, button_c_up, BindingKind::button},
        {SDL_SCANCODE_K, button_c_down, BindingKind::button},
        {SDL_SCANCODE_J, button_c_left, BindingKind::button},
        {SDL_SCANCODE_L, button_c_right, BindingKind::button},
    };
    return bindings;
}

void rebuild_keyboard_map() {
    keyboard_map = default_key_bindings();
}

Pads build_pads(std::span<const uint8_t> key_states, std::span<const KeyBinding> bindings,
                std::span<const ControllerReading> controllers) {
    Pads pads{};
    pads[0].connected = 1;
    apply_keyboard(pads[0], key_states, bindings);
    const size_t controller_count = std::min(controllers.size(), pads.size());
    for (size_t port = 0; port < controller_count; ++port) {
        if (controllers[port].attached) {
            apply_controller(pads[port], controllers[port]);
        }
    }
    return pads;
}

void store_pads(const Pads& pads, const PadPresses& pressed_meanwhile) {
    std::lock_guard lock(pad_store.pad_mutex);
    for (size_t port = 0; port < pads.size(); ++port) {
        const uint16_t newly_down = pads[port].buttons & ~pad_store.pads[port].buttons;
        pad_store.unread_presses[port] |= newly_down | pressed_meanwhile[port];
    }
    pad_store.pads = pads;
}

void note_key_down(int32_t scancode) {
    for (const KeyBinding& binding : keyboard_map) {
        if (binding.scancode == scancode) {
            pressed_in_round[0] |= binding.mask;
        }
    }
}

void note_controller_button_down(int32_t instance_id, int button) {
    std::array<int32_t, pad_count> ids{};
    const size_t controller_count = open_controller_ids(ids);
    for (size_t port = 0; port < controller_count; ++port) {
        for (const ControllerButtonMapping& mapping : controller_buttons) {
            if (ids[port] == instance_id && mapping.sdl_button == button) {
                pressed_in_round[port] |= mapping.console_button;
            }
        }
    }
}

KeyCommand handle_key_event(int32_t scancode, bool down, bool repeat, bool alt_held) {
    if (!down) {
        if (scancode == SDL_SCANCODE_RETURN) {
            return_taken = false;
        }
        return KeyCommand::none;
    }
    if (scancode == SDL_SCANCODE_ESCAPE) {
        return KeyCommand::quit;
    }
    // A held key repeats its key-down: that is no new press, and only the
    // first one toggles.
    if (repeat) {
        return KeyCommand::none;
    }
    if (scancode == SDL_SCANCODE_RETURN && alt_held) {
        // Return is Start: given to the game as well, it would pause a match.
        return_taken = true;
        return KeyCommand::toggle_fullscreen;
    }
    note_key_down(scancode);
    return scancode == SDL_SCANCODE_F11 ? KeyCommand::toggle_fullscreen : KeyCommand::none;
}

void rebuild_pads(std::span<const uint8_t> key_states, std::span<const ControllerReading> controllers) {
    std::span<const uint8_t> keys = key_states;
    if (return_taken && key_states.size() > SDL_SCANCODE_RETURN) {
        game_keys.assign(key_states.begin(), key_states.end());
        game_keys[SDL_SCANCODE_RETURN] = 0;
        keys = game_keys;
    }
    store_pads(build_pads(keys, keyboard_map, controllers), pressed_in_round);
    pressed_in_round = {};
}

void update_pads() {
    int key_count = 0;
    const uint8_t* key_states = SDL_GetKeyboardState(&key_count);
    std::array<ControllerReading, pad_count> readings{};
    const size_t controller_count = read_open_controllers(readings);
    rebuild_pads({key_states, static_cast<size_t>(std::max(key_count, 0))}, {readings.data(), controller_count});
}

void poll_input() {}

bool get_pad_state(int port, uint16_t* buttons, float* stick_x, float* stick_y) {
    if (port < 0 || port >= pad_count) {
        return false;
    }
    std::lock_guard lock(pad_store.pad_mutex);
    const PadState& pad = pad_store.pads[port];
    if (buttons != nullptr) {
        *buttons = pad.buttons | pad_store.unread_presses[port];
        pad_store.unread_presses[port] = 0;
    }
    if (stick_x != nullptr) {
        *stick_x = pad.stick_x;
    }
    if (stick_y != nullptr) {
        *stick_y = pad.stick_y;
    }
    return true;
}

void set_rumble(int, bool) {}

uint64_t get_pad_device_info(int port) {
    if (port < 0 || port >= pad_count) {
        return 0;
    }
    std::lock_guard lock(pad_store.pad_mutex);
    return pad_store.pads[port].connected;
}

} // namespace zbc
