// The work the Gfx Thread serves, pushed by guest threads, the VI Thread and
// configuration changes.
#pragma once

#include <cstdint>
#include <variant>

#include "oslayer/guest_records.h"
#include "oslayer/video_interface.h"

namespace oslayer {

struct SpTaskAction {
    OSTask task;
};
struct ScreenUpdateAction {
    ViRegisters registers;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    GuestAddress framebuffer;
};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction>;

void push_gfx_action(const GfxAction& action);

// Gfx Thread side of the latched registers and of the renderer's reports.
void latch_vi_registers(const ViRegisters& registers);
void store_renderer_reports(uint32_t display_refresh_rate, float resolution_scale);

} // namespace oslayer
