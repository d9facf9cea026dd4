#include "game_controllers.h"

#include <SDL.h>

#include <vector>

namespace zbc {

namespace {

// Used only on the main thread, like everything else that touches SDL events.
std::vector<SDL_GameController*> open_controllers;

ControllerReading read_controller(SDL_GameController* controller) {
    ControllerReading reading{};
    reading.attached = SDL_GameControllerGetAttached(controller) == SDL_TRUE;
    if (!reading.attached) {
        return reading;
    }
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX && button < 32; ++button) {
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0) {
            reading.pressed |= 1u << button;
        }
    }
    reading.left_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    reading.left_y = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    reading.left_trigger = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    reading.right_trigger = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return reading;
}

} // namespace

void rescan_controllers() {
    for (SDL_GameController* controller : open_controllers) {
        SDL_GameControllerClose(controller);
    }
    open_controllers.clear();

    const int joystick_count = SDL_NumJoysticks();
    for (int index = 0; index < joystick_count && open_controllers.size() < pad_count; ++index) {
        if (SDL_IsGameController(index) != SDL_TRUE) {
            continue;
        }
        if (SDL_GameController* controller = SDL_GameControllerOpen(index)) {
            open_controllers.push_back(controller);
        }
    }
}

size_t open_controller_ids(std::span<int32_t, pad_count> ids) {
    size_t count = 0;
    for (SDL_GameController* controller : open_controllers) {
        ids[count++] = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    }
    return count;
}

size_t read_open_controllers(std::span<ControllerReading, pad_count> readings) {
    size_t count = 0;
    for (SDL_GameController* controller : open_controllers) {
        readings[count++] = read_controller(controller);
    }
    return count;
}

} // namespace zbc
