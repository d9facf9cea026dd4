// The renderer as the OS layer sees it: one abstract context, created on the
// Gfx Thread by the front end's callback and owned by that thread, and the
// graphics settings that the user, the front end and the renderer share.
#pragma once

#include <cstdint>

namespace oslayer {
struct OSTask;
}

namespace oslayer::renderer {

// Numbering of graphics APIs shared with the renderer and the front end.
enum class GraphicsApi : int32_t { automatic = 0, d3d12 = 1, vulkan = 2, metal = 3 };

// Results of setting the renderer up.
enum class SetupResult : int32_t {
    success = 0,
    dynamic_library_error = 1,
    invalid_graphics_api = 2,
    graphics_api_failure = 3,
    graphics_device_not_found = 4,
};

// The graphics settings, copied field by field (never the virtual-table part).
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;
    GraphicsConfig() = default;
    GraphicsConfig(const GraphicsConfig&) = default;
    GraphicsConfig& operator=(const GraphicsConfig&) = default;
    bool operator==(const GraphicsConfig&) const = default;

    bool developer_mode = false;
    int32_t resolution_mode = 0;       // 0 base x multiplier, 1 twice that, 2 automatic
    int32_t window_mode = 0;           // 0 windowed, 1 fullscreen
    int32_t spare_option = 0;
    int32_t graphics_api = 0;          // GraphicsApi; values other than 1 and 2 mean automatic
    int32_t aspect_mode = 0;           // 0 the game's, 1 expand, 2 manual
    int32_t antialiasing = 0;          // 0 none, 1 two, 2 four, 3 eight samples
    int32_t refresh_rate_mode = 0;     // 0 the game's rate, 1 the display's, 2 refresh_rate_target
    int32_t color_format = 0;          // 0 automatic, 1 high precision, 2 standard
    int32_t refresh_rate_target = 0;
    int32_t resolution_multiplier = 0; // below 1 counts as 1
};

// Implemented by the front end; every operation runs on the Gfx Thread.
class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool is_valid() = 0;
    virtual SetupResult get_setup_result() = 0;
    virtual GraphicsApi get_chosen_api() = 0;
    // True when the new configuration was applied.
    virtual bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    virtual void set_present_early() = 0;
    // Processes the display list of a graphics task; the copy lives only
    // during the call.
    virtual void send_dl(const OSTask* task) = 0;
    virtual void send_dummy_workload(uint32_t framebuffer) = 0;
    // Presents according to the latched video-interface registers (get_vi_regs).
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t get_display_refresh_rate() = 0;
    virtual float get_resolution_scale() = 0;
};

// The global configuration: set copies every field in and asks the Gfx Thread
// to pass the change on; get returns a copy. Both from any thread.
void set_graphics_config(const GraphicsConfig& config);
GraphicsConfig get_graphics_config();

// The frame rate to aim for given the game's own rate.
uint32_t target_frame_rate(uint32_t game_rate);
// What the renderer reported after the latest screen update.
uint32_t current_display_refresh_rate();
float current_resolution_scale();

} // namespace oslayer::renderer
