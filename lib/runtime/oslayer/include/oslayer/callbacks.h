// The callback groups through which the front end, the renderer and the
// runtime plug into the OS layer, handed over once by recomp::start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "oslayer/guest_records.h"

namespace oslayer {

struct OSTask;

// The platform window; the layer only passes it through.
using WindowHandle = void*;
// The front end's graphics data, opaque to everyone else.
using GfxData = void*;

namespace renderer {

class RendererContext;

struct Callbacks {
    std::unique_ptr<RendererContext> (*create_render_context)(uint8_t* rdram, WindowHandle window,
                                                              bool developer_mode);
    std::string (*get_graphics_api_name)(int32_t api);
};

} // namespace renderer

struct RspCallbacks {
    void (*init)();
    bool (*run_task)(uint8_t* rdram, const OSTask* task);
};

struct AudioCallbacks {
    void (*queue_samples)(int16_t* samples, size_t sample_count);
    size_t (*get_frames_remaining)();
    void (*set_frequency)(uint32_t sample_rate);
};

struct InputCallbacks {
    void (*poll_input)();
    bool (*get_input)(int port, uint16_t* buttons, float* stick_x, float* stick_y);
    void (*set_rumble)(int port, bool on);
    // Device kind in the low 32 bits (0 none, 1 controller), accessory kind in
    // the high 32 bits (0 none, 1 rumble pak).
    uint64_t (*get_connected_device_info)(int port);
};

struct GfxCallbacks {
    GfxData (*create_gfx)();
    WindowHandle (*create_window)(GfxData gfx_data);
    void (*update_gfx)(GfxData gfx_data);
};

struct EventsCallbacks {
    void (*vi_callback)();
    void (*gfx_init_callback)();
};

struct ErrorHandlingCallbacks {
    void (*show_error_message)(const std::string& text);
};

struct ThreadsCallbacks {
    std::string (*get_game_thread_name)(const OSThread* thread);
};

// Must run before preinit, while no thread of this layer exists. The gfx
// group belongs to recomp::start and is not kept here.
void set_callbacks(const RspCallbacks& rsp, const renderer::Callbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks& gfx, const EventsCallbacks& events,
                   const ErrorHandlingCallbacks& error_handling, const ThreadsCallbacks& threads);

// The registered groups (null fields where unset).
const RspCallbacks& rsp_callbacks();
const renderer::Callbacks& renderer_callbacks();
const AudioCallbacks& audio_callbacks();
const InputCallbacks& input_callbacks();
const EventsCallbacks& events_callbacks();
const ErrorHandlingCallbacks& error_handling_callbacks();
const ThreadsCallbacks& threads_callbacks();

// Starts the layer on the Game Start Thread, once, before the game boots. A
// quit while the renderer starts ends it early, with the layer's other
// threads not started.
void preinit(uint8_t* rdram, WindowHandle window);

// Starts the event threads (the first thing preinit does after marking the
// Game Start Thread); false when a quit came before they were ready.
bool init_events(uint8_t* rdram, WindowHandle window);

// The renderer group's callback, which is mandatory.
std::unique_ptr<renderer::RendererContext> create_render_context(uint8_t* rdram, WindowHandle window,
                                                                 bool developer_mode);
// The renderer group's name of a graphics API, or the layer's own names.
std::string get_graphics_api_name(int32_t api);

// What the replacements of the console's boot calls do.
void os_noop();

} // namespace oslayer
