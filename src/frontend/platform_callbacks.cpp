#include "frontend/platform_callbacks.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#include "frontend/audio_output.h"
#include "frontend/input.h"
#include "frontend/window.h"
#include "null_renderer_context.h"
#include "rsp/rsp.h"
#include "zbc/game/section_table.h"

namespace zbc {

namespace {

constexpr uint32_t rsp_task_type_audio = 2;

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

void set_audio_frequency(uint32_t sample_rate) {
    set_game_sample_rate(sample_rate);
}

} // namespace

std::filesystem::path resolve_data_directory() {
    if (const char* configured = std::getenv("ZBC_DATA_DIR")) {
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

void set_section_table() {
    game::register_section_table();
}

recomp::RspUcodeFunc* get_rsp_microcode(const oslayer::OSTask* task) {
    // The task's first word is its type; guest words sit in host byte order.
    uint32_t type = 0;
    std::memcpy(&type, task, sizeof(type));
    return type == rsp_task_type_audio ? audio_microcode : nullptr;
}

void set_initial_vi_mode(uint8_t*, recomp_context*) {
    // INTEGRATION: the OS layer's video interface (osViSetMode) is not part of
    // this build yet. When it is, this calls it with initial_vi_mode.
}

std::unique_ptr<oslayer::renderer::RendererContext> frontend_create_render_context(uint8_t*, oslayer::WindowHandle,
                                                                                   bool) {
    return std::make_unique<NullRendererContext>();
}

FrontendCallbacks build_frontend_callbacks() {
    rebuild_keyboard_map();
    init_audio_output();
    // INTEGRATION: the OS layer's graphics configuration is not part of this
    // build yet. When it is, store the front end's defaults here with
    // oslayer::renderer::set_graphics_config: developer mode off, resolution
    // mode 2, window mode 0, spare option 0, graphics API 2, aspect mode 0,
    // antialiasing 2, refresh-rate mode 1, colour format 0, refresh-rate
    // target 0, resolution multiplier 1.

    FrontendCallbacks callbacks{};
    callbacks.renderer = {frontend_create_render_context, nullptr};
    callbacks.gfx = {init_sdl, create_game_window, pump_sdl_events};
    callbacks.audio = {queue_audio_samples, audio_frames_remaining, set_audio_frequency};
    callbacks.input = {poll_input, get_pad_state, set_rumble, get_pad_device_info};
    callbacks.events = {nullptr, nullptr};
    callbacks.error = {show_error_message_box};
    return callbacks;
}

} // namespace zbc
