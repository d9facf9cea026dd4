#include "oslayer/callbacks.h"

#include <array>

#include "oslayer/audio_input.h"
#include "oslayer/errors.h"
#include "oslayer/renderer_context.h"
#include "oslayer/threads.h"
#include "oslayer/time.h"

namespace oslayer {

namespace {

// Written once by set_callbacks before any thread of the layer exists, read
// without locks afterwards.
struct CallbackGroups {
    RspCallbacks rsp;
    renderer::Callbacks renderer;
    AudioCallbacks audio;
    InputCallbacks input;
    EventsCallbacks events;
    ErrorHandlingCallbacks error_handling;
    ThreadsCallbacks threads;
};

CallbackGroups callback_groups{};

constexpr std::array<const char*, 4> graphics_api_names{"Auto", "D3D12", "Vulkan", "Metal"};

} // namespace

void set_callbacks(const RspCallbacks& rsp, const renderer::Callbacks& renderer, const AudioCallbacks& audio,
                   const InputCallbacks& input, const GfxCallbacks&, const EventsCallbacks& events,
                   const ErrorHandlingCallbacks& error_handling, const ThreadsCallbacks& threads) {
    callback_groups.rsp = rsp;
    callback_groups.renderer = renderer;
    callback_groups.audio = audio;
    callback_groups.input = input;
    callback_groups.events = events;
    callback_groups.error_handling = error_handling;
    callback_groups.threads = threads;
}

const RspCallbacks& rsp_callbacks() { return callback_groups.rsp; }
const renderer::Callbacks& renderer_callbacks() { return callback_groups.renderer; }
const AudioCallbacks& audio_callbacks() { return callback_groups.audio; }
const InputCallbacks& input_callbacks() { return callback_groups.input; }
const EventsCallbacks& events_callbacks() { return callback_groups.events; }
const ErrorHandlingCallbacks& error_handling_callbacks() { return callback_groups.error_handling; }
const ThreadsCallbacks& threads_callbacks() { return callback_groups.threads; }

void preinit(uint8_t* rdram, WindowHandle window) {
    mark_start_thread();
    if (!init_events(rdram, window)) {
        return;
    }
    start_timer_thread(rdram);
    init_audio();
    start_thread_reaper();
}

std::unique_ptr<renderer::RendererContext> create_render_context(uint8_t* rdram, WindowHandle window,
                                                                 bool developer_mode) {
    if (callback_groups.renderer.create_render_context == nullptr) {
        fatal_error("[Error] The mandatory render callback `create_render_context` was not registered", __FILE__,
                    __LINE__, "create_render_context");
    }
    return callback_groups.renderer.create_render_context(rdram, window, developer_mode);
}

std::string get_graphics_api_name(int32_t api) {
    if (callback_groups.renderer.get_graphics_api_name != nullptr) {
        return callback_groups.renderer.get_graphics_api_name(api);
    }
    if (api < 0 || (size_t)api >= graphics_api_names.size()) {
        return "[Unknown graphics API]";
    }
    return graphics_api_names[(size_t)api];
}

void os_noop() {}

} // namespace oslayer
