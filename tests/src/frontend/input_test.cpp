#include "frontend/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <thread>
#include <vector>

namespace zbc {
namespace {

struct KeyboardSnapshot {
    std::array<uint8_t, SDL_NUM_SCANCODES> pressed{};

    KeyboardSnapshot(std::initializer_list<SDL_Scancode> keys) {
        for (SDL_Scancode key : keys) {
            pressed[key] = 1;
        }
    }
};

Pads pads_from_keys(std::initializer_list<SDL_Scancode> keys) {
    const KeyboardSnapshot keyboard(keys);
    return build_pads(keyboard.pressed, default_key_bindings(), {});
}

ControllerReading idle_controller() {
    return ControllerReading{true, 0, 0, 0, 0, 0};
}

uint32_t sdl_button(SDL_GameControllerButton button) {
    return 1u << button;
}

TEST(KeyboardMap, HoldsTheNineteenBindingsInOrder) {
    const std::vector<KeyBinding> expected{
        {SDL_SCANCODE_UP, 0x0800, BindingKind::button},   {SDL_SCANCODE_DOWN, 0x0400, BindingKind::button},
        {SDL_SCANCODE_LEFT, 0x0200, BindingKind::button}, {SDL_SCANCODE_RIGHT, 0x0100, BindingKind::button},
        {SDL_SCANCODE_W, 0, BindingKind::stick_up},       {SDL_SCANCODE_S, 0, BindingKind::stick_down},
        {SDL_SCANCODE_A, 0, BindingKind::stick_left},     {SDL_SCANCODE_D, 0, BindingKind::stick_right},
        {SDL_SCANCODE_X, 0x8000, BindingKind::button},    {SDL_SCANCODE_C, 0x4000, BindingKind::button},
        {SDL_SCANCODE_Z, 0x2000, BindingKind::button},    {SDL_SCANCODE_SPACE, 0x8000, BindingKind::button},
        {SDL_SCANCODE_RETURN, 0x1000, BindingKind::button}, {SDL_SCANCODE_Q, 0x0020, BindingKind::button},
        {SDL_SCANCODE_E, 0x0010, BindingKind::button},    {SDL_SCANCODE_I, 0x0008, BindingKind::button},
        {SDL_SCANCODE_K, 0x0004, BindingKind::button},    {SDL_SCANCODE_J, 0x0002, BindingKind::button},
        {SDL_SCANCODE_L, 0x0001, BindingKind::button},
    };
    const std::vector<KeyBinding>& bindings = default_key_bindings();
    ASSERT_EQ(bindings.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bindings[i].scancode, expected[i].scancode);
        EXPECT_EQ(bindings[i].mask, expected[i].mask);
        EXPECT_EQ(bindings[i].kind, expected[i].kind);
    }
}

struct KeyCase {
    const char* name;
    std::initializer_list<SDL_Scancode> keys;
    uint16_t buttons;
    float stick_x;
    float stick_y;
};

TEST(KeyboardPad, KeysGiveButtonsAndAClampedStick) {
    const KeyCase cases[] = {
        {"nothing held", {}, 0, 0.0f, 0.0f},
        {"space and X are both A", {SDL_SCANCODE_SPACE, SDL_SCANCODE_X}, 0x8000, 0.0f, 0.0f},
        {"C buttons", {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L}, 0x000F, 0.0f, 0.0f},
        {"start, Z, L, R", {SDL_SCANCODE_RETURN, SDL_SCANCODE_Z, SDL_SCANCODE_Q, SDL_SCANCODE_E}, 0x3030, 0.0f, 0.0f},
        {"arrows are the d-pad", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, 0x0A00, 0.0f, 0.0f},
        {"W and S cancel out", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0.0f, 0.0f},
        {"W and A go up-left", {SDL_SCANCODE_W, SDL_SCANCODE_A}, 0, -1.0f, 1.0f},
        {"S and D go down-right", {SDL_SCANCODE_S, SDL_SCANCODE_D}, 0, 1.0f, -1.0f},
        {"all four stick keys", {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D}, 0, 0.0f, 0.0f},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Pads pads = pads_from_keys(c.keys);
        EXPECT_EQ(pads[0].buttons, c.buttons);
        EXPECT_EQ(pads[0].stick_x, c.stick_x);
        EXPECT_EQ(pads[0].stick_y, c.stick_y);
    }
}

TEST(KeyboardPad, DoubledStickBindingsStillClampToOne) {
    struct Case {
        BindingKind kind;
        float stick_x;
        float stick_y;
    };
    const Case cases[] = {
        {BindingKind::stick_up, 0.0f, 1.0f},
        {BindingKind::stick_down, 0.0f, -1.0f},
        {BindingKind::stick_left, -1.0f, 0.0f},
        {BindingKind::stick_right, 1.0f, 0.0f},
    };
    const KeyboardSnapshot keyboard{SDL_SCANCODE_W, SDL_SCANCODE_UP};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::vector<KeyBinding> bindings{{SDL_SCANCODE_W, 0, c.kind}, {SDL_SCANCODE_UP, 0, c.kind}};
        const Pads pads = build_pads(keyboard.pressed, bindings, {});
        EXPECT_EQ(pads[0].stick_x, c.stick_x);
        EXPECT_EQ(pads[0].stick_y, c.stick_y);
    }
}

TEST(KeyboardPad, OnlyPortZeroIsConnectedWithoutControllers) {
    const Pads pads = pads_from_keys({SDL_SCANCODE_X});
    EXPECT_EQ(pads[0].connected, 1);
    for (int port = 1; port < pad_count; ++port) {
        EXPECT_EQ(pads[port].connected, 0);
        EXPECT_EQ(pads[port].buttons, 0);
    }
}

struct ButtonCase {
    SDL_GameControllerButton sdl_button;
    uint16_t console_button;
};

TEST(ControllerPad, ButtonsMapToConsoleBits) {
    const ButtonCase cases[] = {
        {SDL_CONTROLLER_BUTTON_A, 0x8000},           {SDL_CONTROLLER_BUTTON_B, 0x4000},
        {SDL_CONTROLLER_BUTTON_X, 0x4000},           {SDL_CONTROLLER_BUTTON_Y, 0x8000},
        {SDL_CONTROLLER_BUTTON_START, 0x1000},       {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x0020},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x0010}, {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x0800},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x0400},   {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x0200},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x0100},  {SDL_CONTROLLER_BUTTON_BACK, 0},
        {SDL_CONTROLLER_BUTTON_GUIDE, 0},            {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.sdl_button));
        ControllerReading reading = idle_controller();
        reading.pressed = sdl_button(c.sdl_button);
        const ControllerReading controllers[] = {idle_controller(), reading};
        const Pads pads = build_pads({}, {}, controllers);
        EXPECT_EQ(pads[1].buttons, c.console_button);
        EXPECT_EQ(pads[1].connected, 1);
    }
}

struct TriggerCase {
    int16_t left;
    int16_t right;
    bool z;
};

TEST(ControllerPad, EitherTriggerAboveThresholdPressesZ) {
    const TriggerCase cases[] = {
        {8000, 0, false}, {0, 8000, false}, {8001, 0, true}, {0, 8001, true}, {32767, 32767, true},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        ControllerReading reading = idle_controller();
        reading.left_trigger = c.left;
        reading.right_trigger = c.right;
        const ControllerReading controllers[] = {reading};
        EXPECT_EQ(build_pads({}, {}, controllers)[0].buttons, c.z ? button_z : 0);
    }
}

struct AxisCase {
    int16_t value;
    float stick_x; // horizontal axis at value
    float stick_y; // vertical axis at value
};

TEST(ControllerPad, StickAxesHaveADeadZoneAndAreNotClamped) {
    const AxisCase cases[] = {
        {4000, 0.0f, 0.0f},
        {-4000, 0.0f, 0.0f},
        {4001, static_cast<float>(4001 / 32767.0), static_cast<float>(-4001 / 32767.0)},
        {-4001, static_cast<float>(-4001 / 32767.0), static_cast<float>(4001 / 32767.0)},
        {32767, 1.0f, -1.0f},
        // Fully left reads just below -1; fully up (SDL's -32768) just above 1.
        {-32768, static_cast<float>(-32768 / 32767.0), static_cast<float>(32768 / 32767.0)},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.value);
        ControllerReading horizontal = idle_controller();
        horizontal.left_x = c.value;
        ControllerReading vertical = idle_controller();
        vertical.left_y = c.value;
        const ControllerReading controllers[] = {horizontal, vertical};
        const Pads pads = build_pads({}, {}, controllers);
        EXPECT_EQ(pads[0].stick_x, c.stick_x);
        EXPECT_EQ(pads[0].stick_y, 0.0f);
        EXPECT_EQ(pads[1].stick_x, 0.0f);
        EXPECT_EQ(pads[1].stick_y, c.stick_y);
    }
}

TEST(SharedPortZero, KeyboardAndFirstControllerCombine) {
    const KeyboardSnapshot keyboard{SDL_SCANCODE_W, SDL_SCANCODE_D, SDL_SCANCODE_RETURN};
    ControllerReading reading = idle_controller();
    reading.pressed = sdl_button(SDL_CONTROLLER_BUTTON_A);
    reading.left_x = -20000; // outside the dead zone: overrides D
    reading.left_y = 3000;   // inside: W keeps the stick up
    const ControllerReading controllers[] = {reading};
    const Pads pads = build_pads(keyboard.pressed, default_key_bindings(), controllers);
    EXPECT_EQ(pads[0].buttons, button_start | button_a);
    EXPECT_EQ(pads[0].stick_x, static_cast<float>(-20000 / 32767.0));
    EXPECT_EQ(pads[0].stick_y, 1.0f);
}

TEST(ControllerPad, DetachedControllerLeavesItsPortDisconnected) {
    ControllerReading unplugged = idle_controller();
    unplugged.attached = false;
    unplugged.pressed = sdl_button(SDL_CONTROLLER_BUTTON_A);
    const ControllerReading controllers[] = {idle_controller(), unplugged, idle_controller()};
    const Pads pads = build_pads({}, {}, controllers);
    EXPECT_EQ(pads[1].connected, 0);
    EXPECT_EQ(pads[1].buttons, 0);
    EXPECT_EQ(pads[2].connected, 1);
}

TEST(PadCallbacks, PortsOutsideZeroToThreeReadNothing) {
    for (int port : {-1, 4, 1000}) {
        SCOPED_TRACE(port);
        uint16_t buttons = 0x1234;
        float x = 7.0f;
        float y = 8.0f;
        EXPECT_FALSE(get_pad_state(port, &buttons, &x, &y));
        EXPECT_EQ(buttons, 0x1234);
        EXPECT_EQ(x, 7.0f);
        EXPECT_EQ(y, 8.0f);
        EXPECT_EQ(get_pad_device_info(port), 0u);
    }
}

TEST(PadCallbacks, ReadStoredPadsAndReportControllersWithoutPaks) {
    Pads pads{};
    pads[0] = {button_a, 0.5f, -0.25f, 1};
    pads[2] = {button_l, -1.0f, 1.0f, 1};
    store_pads(pads);

    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(get_pad_state(2, &buttons, &x, &y));
    EXPECT_EQ(buttons, button_l);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, 1.0f);
    ASSERT_TRUE(get_pad_state(0, &buttons, nullptr, nullptr)); // optional outputs
    EXPECT_EQ(buttons, button_a);
    EXPECT_TRUE(get_pad_state(1, nullptr, nullptr, nullptr)); // an empty port still answers

    EXPECT_EQ(get_pad_device_info(0), 1u);
    EXPECT_EQ(get_pad_device_info(1), 0u);
    EXPECT_EQ(get_pad_device_info(2), 1u);
}

TEST(PadCallbacks, KeyboardPortIsConnectedBeforeTheFirstRebuild) {
    EXPECT_EQ(get_pad_device_info(0), 1u);
}

// One step on the stored pads: a rebuild that gives the port these buttons
// (with presses its round of events saw), or a read of the port that must see
// them; a read of the stick alone leaves the buttons unread.
struct PadStep {
    enum Kind { rebuild, read, read_stick } kind;
    int port;
    uint16_t buttons;
    uint16_t pressed_in_round = 0;
};

struct PadStepsCase {
    const char* name;
    std::vector<PadStep> steps;
};

// The game reads its pads seldom on a loaded machine; a press made between
// two reads reaches the next one, once, and a held button and a release
// read as the rebuilds have them.
TEST(PadPresses, APressBetweenTwoReadsReachesTheNextReadOnce) {
    using enum PadStep::Kind;
    const PadStepsCase cases[] = {
        {"a tap between two reads",
         {{read, 0, 0}, {rebuild, 0, button_start}, {rebuild, 0, 0}, {read, 0, button_start}, {read, 0, 0}}},
        {"a press the round's rebuild no longer shows",
         {{read, 0, 0}, {rebuild, 0, 0, button_start}, {read, 0, button_start}, {read, 0, 0}}},
        {"a button held across reads",
         {{rebuild, 0, button_a}, {read, 0, button_a}, {rebuild, 0, button_a}, {read, 0, button_a}}},
        {"a button held across a read and let go before the next",
         {{rebuild, 0, button_a}, {read, 0, button_a}, {rebuild, 0, button_a}, {rebuild, 0, 0}, {read, 0, 0}}},
        {"a held button let go and tapped again before the next read",
         {{rebuild, 0, button_b}, {read, 0, button_b}, {rebuild, 0, 0}, {rebuild, 0, button_b}, {rebuild, 0, 0},
          {read, 0, button_b}}},
        {"a tap on another port",
         {{rebuild, 2, button_z}, {rebuild, 2, 0}, {read, 0, 0}, {read, 2, button_z}, {read, 2, 0}}},
        {"a read of the stick alone",
         {{rebuild, 1, button_l}, {rebuild, 1, 0}, {read_stick, 1, 0}, {read, 1, button_l}}},
    };
    for (const PadStepsCase& c : cases) {
        SCOPED_TRACE(c.name);
        store_pads(Pads{});
        for (int port = 0; port < pad_count; ++port) {
            uint16_t unread = 0;
            get_pad_state(port, &unread, nullptr, nullptr);
        }
        Pads pads{};
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const PadStep& step = c.steps[i];
            if (step.kind == rebuild) {
                pads[step.port].buttons = step.buttons;
                PadPresses pressed{};
                pressed[step.port] = step.pressed_in_round;
                store_pads(pads, pressed);
            } else if (step.kind == read_stick) {
                float x = 1.0f;
                ASSERT_TRUE(get_pad_state(step.port, nullptr, &x, nullptr));
            } else {
                uint16_t buttons = 0xDEAD;
                ASSERT_TRUE(get_pad_state(step.port, &buttons, nullptr, nullptr));
                EXPECT_EQ(buttons, step.buttons);
            }
        }
    }
}

TEST(PadMutex, ReaderNeverSeesHalfARebuild) {
    Pads pressed{};
    for (PadState& pad : pressed) {
        pad = {0xFFFF, 1.0f, 1.0f, 1};
    }
    const Pads released{};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            store_pads(i % 2 == 0 ? pressed : released);
        }
        done = true;
    });
    int torn = 0;
    do {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        get_pad_state(3, &buttons, &x, &y);
        const bool all_pressed = buttons == 0xFFFF && x == 1.0f && y == 1.0f;
        // The buttons of a released rebuild may carry the presses made since
        // the last read.
        const bool all_released = x == 0.0f && y == 0.0f;
        torn += all_pressed || all_released ? 0 : 1;
    } while (!done);
    writer.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
} // namespace zbc
