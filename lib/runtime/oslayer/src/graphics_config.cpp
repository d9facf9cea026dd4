// The one graphics configuration shared by the front end and the renderer,
// and what the renderer reported after the latest screen update.
#include <atomic>
#include <mutex>

#include "gfx_actions.h"
#include "oslayer/events.h"
#include "oslayer/renderer_context.h"

namespace oslayer {

namespace {

struct GraphicsState {
    std::mutex config_mutex;
    renderer::GraphicsConfig config;
    std::atomic<uint32_t> display_refresh_rate{60};
    std::atomic<float> resolution_scale{1.0f};
};

GraphicsState& graphics_state() {
    // Never destroyed: the Gfx Thread reads it until the process ends.
    static GraphicsState* state = new GraphicsState();
    return *state;
}

} // namespace

void store_renderer_reports(uint32_t display_refresh_rate, float resolution_scale) {
    graphics_state().display_refresh_rate = display_refresh_rate;
    graphics_state().resolution_scale = resolution_scale;
}

namespace renderer {

void set_graphics_config(const GraphicsConfig& config) {
    GraphicsState& state = graphics_state();
    std::lock_guard lock{state.config_mutex};
    state.config = config;
    // Queued under the mutex, so actions reach the Gfx Thread in the order of
    // the changes.
    queue_update_config_action();
}

GraphicsConfig get_graphics_config() {
    GraphicsState& state = graphics_state();
    std::lock_guard lock{state.config_mutex};
    return state.config;
}

uint32_t target_frame_rate(uint32_t game_rate) {
    GraphicsConfig config = get_graphics_config();
    switch (config.refresh_rate_mode) {
        case 1: return current_display_refresh_rate();
        case 2: return (uint32_t)config.refresh_rate_target;
        default: return game_rate;
    }
}

uint32_t current_display_refresh_rate() { return graphics_state().display_refresh_rate; }
float current_resolution_scale() { return graphics_state().resolution_scale; }

} // namespace renderer

} // namespace oslayer
