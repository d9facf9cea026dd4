// The renderer context that stands in until the renderer exists: it reports a
// usable renderer and draws nothing.
#pragma once

#include <cstdint>

#include "oslayer/renderer_context.h"

namespace zbc {

class NullRendererContext final : public oslayer::renderer::RendererContext {
public:
    bool is_valid() override { return true; }
    oslayer::renderer::SetupResult get_setup_result() override { return oslayer::renderer::SetupResult::success; }
    // The window is made for Vulkan.
    oslayer::renderer::GraphicsApi get_chosen_api() override { return oslayer::renderer::GraphicsApi::vulkan; }
    // Nothing to apply; like a real renderer it reports a change only when
    // there is one.
    bool update_config(const oslayer::renderer::GraphicsConfig& old_config,
                       const oslayer::renderer::GraphicsConfig& new_config) override {
        return !(old_config == new_config);
    }
    void set_present_early() override {}
    void send_dl(const oslayer::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_refresh_rate() override { return 60; }
    float get_resolution_scale() override { return 1.0f; }
};

} // namespace zbc
