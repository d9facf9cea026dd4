// The open SDL game controllers: entry i feeds console port i.
#pragma once

#include <cstddef>
#include <span>

#include "frontend/input.h"

namespace zbc {

// Fills one reading per open controller, in port order, and returns how many.
size_t read_open_controllers(std::span<ControllerReading, pad_count> readings);
// Fills the SDL joystick instance id of each open controller, in port order,
// and returns how many.
size_t open_controller_ids(std::span<int32_t, pad_count> ids);

} // namespace zbc
