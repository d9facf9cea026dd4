// The four console controller pads, fed by the keyboard and up to four SDL
// game controllers. The main thread rebuilds them after every round of SDL
// events; guest threads read them through the input callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zbc {

// Console button bits, as the game reads them from its pad records.
constexpr uint16_t button_a = 0x8000;
constexpr uint16_t button_b = 0x4000;
constexpr uint16_t button_z = 0x2000;
constexpr uint16_t button_start = 0x1000;
constexpr uint16_t button_dpad_up = 0x0800;
constexpr uint16_t button_dpad_down = 0x0400;
constexpr uint16_t button_dpad_left = 0x0200;
constexpr uint16_t button_dpad_right = 0x0100;
constexpr uint16_t button_l = 0x0020;
constexpr uint16_t button_r = 0x0010;
constexpr uint16_t button_c_up = 0x0008;
constexpr uint16_t button_c_down = 0x0004;
constexpr uint16_t button_c_left = 0x0002;
constexpr uint16_t button_c_right = 0x0001;

constexpr int pad_count = 4;

struct PadState {
    uint16_t buttons;
    float stick_x; // about -1 (left) to 1 (right)
    float stick_y; // about -1 (down) to 1 (up)
    uint8_t connected;
};

using Pads = std::array<PadState, pad_count>;

enum class BindingKind : int32_t {
    button = 0,
    stick_up = 1,
    stick_down = 2,
    stick_left = 3,
    stick_right = 4,
};

struct KeyBinding {
    int32_t scancode; // SDL scancode
    uint16_t mask;
    BindingKind kind;
};

// One game controller's inputs as SDL reports them, read once per rebuild.
struct ControllerReading {
    bool attached;
    uint32_t pressed; // bit n set while SDL game-controller button n is down
    int16_t left_x;
    int16_t left_y;   // grows downwards, as SDL reports it
    int16_t left_trigger;
    int16_t right_trigger;
};

// The keyboard bindings of port 0, in the order they are applied.
const std::vector<KeyBinding>& default_key_bindings();
// Replaces the active keyboard map with the default bindings.
void rebuild_keyboard_map();

// The pads that one snapshot of the keyboard (a pressed flag per scancode) and
// of the open controllers (entry i feeds port i) produce.
Pads build_pads(std::span<const uint8_t> key_states, std::span<const KeyBinding> bindings,
                std::span<const ControllerReading> controllers);

// Buttons per port.
using PadPresses = std::array<uint16_t, pad_count>;

// Publishes a complete rebuild: a reader sees either all of it or none. A
// button that goes down here (against the rebuild before) or is named in
// pressed_meanwhile is kept for the port's next read, which sees it down even
// when a later rebuild has it up again; a button held across a read and let
// go afterwards is up in the next read, as the rebuild has it.
void store_pads(const Pads& pads, const PadPresses& pressed_meanwhile = {});

// The keys and game-controller buttons that went down in the current round
// of SDL events (main thread): the round's rebuild keeps them for the next
// read, also when SDL's state no longer has them down by then. A controller
// is named by SDL's joystick instance id; one that is not open, and keys and
// buttons that are not bound, change nothing.
void note_key_down(int32_t scancode);
void note_controller_button_down(int32_t instance_id, int button);

// What a key event asks of the front end itself.
enum class KeyCommand {
    none,
    quit,              // Esc
    toggle_fullscreen, // F11, Alt+Return
};

// One key event of the game window (main thread). A key-down is a press for
// the game (see note_key_down) unless it is an auto-repeat, or a combination
// the front end takes for itself: Return with Alt held is no Start from its
// key-down until its key-up, even where the keyboard state has it down.
KeyCommand handle_key_event(int32_t scancode, bool down, bool repeat, bool alt_held);

// Closes the open game controllers and opens the first four again in SDL's
// device order (main thread only).
void rescan_controllers();
// Rebuilds the four pads from one snapshot of the keyboard (a pressed flag
// per scancode) and the open controllers, with the round's key-downs, and
// publishes them (main thread).
void rebuild_pads(std::span<const uint8_t> key_states, std::span<const ControllerReading> controllers);
// The same from SDL's current keyboard and controller state.
void update_pads();

// Input callbacks. The out-pointers of get_pad_state are optional; a port
// outside 0 to 3 returns false and writes nothing. A read of the buttons
// takes the presses kept for the port (see store_pads).
void poll_input();
bool get_pad_state(int port, uint16_t* buttons, float* stick_x, float* stick_y);
// Rumble has no effect: no port reports a rumble pak.
void set_rumble(int port, bool on);
// Device kind in the low 32 bits (1 controller, 0 none); the accessory kind in
// the high 32 bits is always 0, as no pak is emulated.
uint64_t get_pad_device_info(int port);

} // namespace zbc
