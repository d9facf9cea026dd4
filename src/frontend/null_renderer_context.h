// The renderer context that stands in until the renderer exists: it reports a
// usable renderer and draws nothing.
#pragma once

#include <cstdint>

#include "oslayer/renderer_context.h"

namespace oslayer {
struct OSTask;
}

namespace zbc {

// Only the destructor is an operation of the OS layer's interface so far; the
// others are the interface's remaining operations with the results of a
// renderer that is set up and idle, ready to override them once the interface
// declares them (update_config waits for the graphics configuration type).
class NullRendererContext final : public oslayer::renderer::RendererContext {
public:
    ~NullRendererContext() override = default;

    bool is_valid() { return true; }
    int32_t get_setup_result() { return 0; }
    int32_t get_chosen_api() { return vulkan_api; }
    void set_present_early() {}
    void send_dl(const oslayer::OSTask*) {}
    void send_dummy_workload(uint32_t) {}
    void update_screen() {}
    void shutdown() {}
    uint32_t get_display_refresh_rate() { return 60; }
    float get_resolution_scale() { return 1.0f; }

private:
    // The OS layer's number for Vulkan, the API the window is made for.
    static constexpr int32_t vulkan_api = 2;
};

} // namespace zbc
