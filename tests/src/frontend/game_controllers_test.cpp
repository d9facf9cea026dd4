// Controllers here are SDL virtual joysticks, so the whole path from SDL's
// device list to the pad records runs without hardware.
#include <SDL.h>
#include <gtest/gtest.h>

#include "frontend/input.h"
#include "frontend/window.h"

namespace zbc {
namespace {

class GameControllers : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        rebuild_keyboard_map();
        // No press an earlier test made is left unread.
        store_pads(Pads{});
        for (int port = 0; port < pad_count; ++port) {
            buttons_of(port);
        }
    }

    void TearDown() override {
        while (SDL_NumJoysticks() > 0) {
            SDL_JoystickDetachVirtual(0);
        }
        rescan_controllers(); // closes what is still open
        SDL_Quit();
    }

    // Returns the new device's instance id.
    static SDL_JoystickID attach(SDL_JoystickType type) {
        const int index = SDL_JoystickAttachVirtual(type, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        return SDL_JoystickGetDeviceInstanceID(index);
    }

    static void press(SDL_JoystickID id, SDL_GameControllerButton button) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, 1), 0) << SDL_GetError();
    }

    static void release(SDL_JoystickID id, SDL_GameControllerButton button) {
        ASSERT_EQ(SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(id), button, 0), 0) << SDL_GetError();
    }

    static void tilt(SDL_JoystickID id, SDL_GameControllerAxis axis, int16_t value) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), axis, value), 0) << SDL_GetError();
    }

    // What one pass of the event pump does to the pads.
    static void pump() {
        SDL_GameControllerUpdate();
        update_pads();
    }

    static uint16_t buttons_of(int port) {
        uint16_t buttons = 0;
        EXPECT_TRUE(get_pad_state(port, &buttons, nullptr, nullptr));
        return buttons;
    }
};

TEST_F(GameControllers, FirstFourOfFiveAreOpenedInDeviceOrder) {
    SDL_JoystickID ids[5];
    for (SDL_JoystickID& id : ids) {
        id = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    }
    rescan_controllers();
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(SDL_GameControllerFromInstanceID(ids[i]), nullptr) << i;
    }
    EXPECT_EQ(SDL_GameControllerFromInstanceID(ids[4]), nullptr);

    press(ids[3], SDL_CONTROLLER_BUTTON_START);
    pump();
    for (int port = 0; port < pad_count; ++port) {
        EXPECT_EQ(get_pad_device_info(port), 1u) << port;
    }
    EXPECT_EQ(buttons_of(3), button_start);
    EXPECT_EQ(buttons_of(2), 0);
}

TEST_F(GameControllers, JoystickThatIsNotAControllerTakesNoPort) {
    attach(SDL_JOYSTICK_TYPE_WHEEL);
    const SDL_JoystickID controller = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    rescan_controllers();
    press(controller, SDL_CONTROLLER_BUTTON_B);
    pump();
    EXPECT_EQ(buttons_of(0), button_b);
    EXPECT_EQ(get_pad_device_info(1), 0u);
}

TEST_F(GameControllers, StickReachesThePadOutsideTheDeadZone) {
    const SDL_JoystickID controller = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    rescan_controllers();
    tilt(controller, SDL_CONTROLLER_AXIS_LEFTX, 4001);
    tilt(controller, SDL_CONTROLLER_AXIS_LEFTY, 4000);
    tilt(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 9000);
    pump();
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 1.0f;
    ASSERT_TRUE(get_pad_state(0, &buttons, &x, &y));
    EXPECT_EQ(buttons, button_z);
    EXPECT_EQ(x, static_cast<float>(4001 / 32767.0));
    EXPECT_EQ(y, 0.0f);
}

TEST_F(GameControllers, UnpluggedControllerLeavesItsPortUntilTheRescan) {
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    const SDL_JoystickID second = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    rescan_controllers();
    press(second, SDL_CONTROLLER_BUTTON_A);
    pump();
    EXPECT_EQ(get_pad_device_info(1), 1u);

    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0) << SDL_GetError(); // the first one
    pump();
    EXPECT_EQ(get_pad_device_info(0), 1u); // the keyboard still feeds port 0
    EXPECT_EQ(get_pad_device_info(1), 1u);
    EXPECT_EQ(buttons_of(1), button_a);

    rescan_controllers();
    pump();
    EXPECT_EQ(buttons_of(0), button_a); // ports follow SDL's current order
    EXPECT_EQ(get_pad_device_info(1), 0u);
}

// A button pressed and let go within one round of events, as a loaded
// machine's late round takes them, reaches the next read once: the
// controller's state has it up again by the time the pads are rebuilt.
TEST_F(GameControllers, AButtonTappedWithinOneRoundOfEventsReachesTheNextRead) {
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    const SDL_JoystickID second = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    rescan_controllers();
    pump_sdl_events(nullptr);
    ASSERT_EQ(buttons_of(1), 0);
    press(second, SDL_CONTROLLER_BUTTON_START);
    SDL_GameControllerUpdate(); // its press event
    release(second, SDL_CONTROLLER_BUTTON_START);
    SDL_GameControllerUpdate(); // its release event
    pump_sdl_events(nullptr);
    EXPECT_EQ(buttons_of(0), 0);
    EXPECT_EQ(buttons_of(1), button_start);
    EXPECT_EQ(buttons_of(1), 0);
}

TEST_F(GameControllers, APressOfAControllerThatIsNotOpenChangesNoPort) {
    const SDL_JoystickID unopened = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    note_controller_button_down(unopened, SDL_CONTROLLER_BUTTON_A);
    update_pads();
    for (int port = 0; port < pad_count; ++port) {
        EXPECT_EQ(buttons_of(port), 0) << port;
    }
}

TEST_F(GameControllers, UnpluggedControllerReadsAsNotConnected) {
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    rescan_controllers();
    pump();
    ASSERT_EQ(get_pad_device_info(1), 1u);
    ASSERT_EQ(SDL_JoystickDetachVirtual(1), 0) << SDL_GetError();
    pump();
    EXPECT_EQ(get_pad_device_info(1), 0u);
}

} // namespace
} // namespace zbc
