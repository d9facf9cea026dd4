#include "frontend/platform_callbacks.h"

#include <cstdlib>
#include <system_error>

#include "frontend/audio_output.h"
#include "frontend/game_record.h"
#include "frontend/input.h"
#include "frontend/window.h"
#include "frontend/prism_context.h"
#include "oslayer/audio_input.h"
#include "oslayer/renderer_context.h"
#include "oslayer/video_interface.h"
#include "rsp/rsp.h"
#include "zbc/game/section_table.h"

namespace zbc {

namespace {

// This game's only non-graphics tasks are its audio tasks.
recomp::RspUcodeFunc* const audio_microcode = aspMain;

// The game's video-mode record in its data.
constexpr oslayer::GuestAddress initial_vi_mode = 0x800A8110;

// Threads created at the priorities of the console's PI and VI managers.
struct ManagerThreadName {
    int32_t priority;
    const char* name;
};
constexpr ManagerThreadName manager_thread_names[] = {
    {150, "PIMGR"},
    {254, "VIMGR"},
};

void queue_audio_samples(int16_t* samples, size_t sample_count) {
    queue_game_samples(samples, sample_count);
}

size_t audio_frames_remaining() {
    return static_cast<size_t>(get_queued_frames());
}

} // namespace

std::filesystem::path resolve_data_directory() {
    // An empty value counts as unset, as it does for the XDG folders: a
    // variable set from an unset one (ZBC_DATA_DIR=$DIR) would otherwise put
    // the ROM copy and the saves in whatever folder the program started in.
    if (const char* configured = std::getenv("ZBC_DATA_DIR"); configured != nullptr && *configured != '\0') {
        return configured;
    }
    // Without a working directory the folder is relative to whatever the
    // process's directory turns out to be.
    std::error_code error;
    return std::filesystem::current_path(error) / "zbc_data";
}

std::string make_thread_name(const oslayer::OSThread* thread) {
    std::string name = "[ZBC] ";
    for (const ManagerThreadName& manager : manager_thread_names) {
        if (thread->priority == manager.priority) {
            return name + manager.name;
        }
    }
    return name + "id" + std::to_string(thread->id) + "p" + std::to_string(thread->priority);
}

oslayer::renderer::GraphicsConfig default_graphics_config() {
    oslayer::renderer::GraphicsConfig config;
    config.developer_mode = false;
    config.resolution_mode = 2;
    config.window_mode = 0;
    config.spare_option = 0;
    config.graphics_api = (int32_t)oslayer::renderer::GraphicsApi::vulkan;
    config.aspect_mode = 0;
    config.antialiasing = 2;
    config.refresh_rate_mode = 1;
    config.color_format = 0;
    config.refresh_rate_target = 0;
    config.resolution_multiplier = 1;
    return config;
}

void set_section_table() {
    game::register_section_table();
}

recomp::RspUcodeFunc* get_rsp_microcode(const oslayer::OSTask* task) {
    return task->type == oslayer::task_type_audio ? audio_microcode : nullptr;
}

void set_initial_vi_mode(uint8_t* rdram, recomp_context*) {
    oslayer::osViSetMode(rdram, initial_vi_mode);
}

void prepare_game_start(uint8_t* rdram, recomp_context* ctx) {
    set_initial_vi_mode(rdram, ctx);
    oslayer::pace_controller_reads_by_frame(frame_thread_record, frame_retrace_message);
}

std::unique_ptr<oslayer::renderer::RendererContext> frontend_create_render_context(uint8_t* rdram,
                                                                                   oslayer::WindowHandle window,
                                                                                   bool developer_mode) {
    return create_prism_context(rdram, window, developer_mode);
}

FrontendCallbacks build_frontend_callbacks() {
    rebuild_keyboard_map();
    // Without a display nothing plays, and what the audio start says where
    // there is no sound device either would come first.
    require_a_display();
    init_audio_output();
    oslayer::renderer::set_graphics_config(default_graphics_config());

    FrontendCallbacks callbacks{};
    callbacks.renderer = {frontend_create_render_context, nullptr};
    callbacks.gfx = {init_sdl, create_game_window, pump_sdl_events};
    callbacks.audio = {queue_audio_samples, audio_frames_remaining, set_game_sample_rate};
    callbacks.input = {poll_input, get_pad_state, set_rumble, get_pad_device_info};
    callbacks.events = {nullptr, nullptr};
    callbacks.error = {show_error_message_box};
    return callbacks;
}

} // namespace zbc
