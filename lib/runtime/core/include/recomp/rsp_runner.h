// Runs the RSP tasks that are not graphics (the game's audio tasks) on the
// host, through the translated microcode that the front end's lookup names.
#pragma once

#include <array>
#include <cstdint>

#include "recomp/configuration.h"

namespace recomp {

// Stores the front end's microcode lookup (before the OS layer starts).
void set_rsp_callbacks(const RspMicrocodeCallbacks& callbacks);

// The RSP callback group's init: fills the vector unit's tables.
void init_rsp_tables();
// The RSP callback group's run_task: true when the task ran to its normal end.
bool run_rsp_task(uint8_t* rdram, const oslayer::OSTask* task);

// The vector unit's reciprocal and inverse-square-root tables.
const std::array<uint16_t, 512>& rsp_reciprocal_table();
const std::array<uint16_t, 512>& rsp_inverse_sqrt_table();

} // namespace recomp
