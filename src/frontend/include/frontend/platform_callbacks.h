// What the front end plugs into the runtime and the OS layer besides input and
// audio output: the data folder, guest thread names, the translated code's
// section table, the RSP microcode lookup, the game's video mode at boot, the
// renderer context, and the assembly of the callback groups.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "oslayer/callbacks.h"
#include "oslayer/guest_records.h"
#include "oslayer/renderer_context.h"
#include "recomp.h"
#include "recomp/configuration.h"

namespace zbc {

// ZBC_DATA_DIR exactly as set (even when empty), else "zbc_data" under the
// current working directory; computed anew on every call.
std::filesystem::path resolve_data_directory();

// "[ZBC] " and the thread's role: PIMGR and VIMGR for the console's manager
// priorities, else id<id>p<priority>.
std::string make_thread_name(const oslayer::OSThread* thread);

// Hands the translated code's section table to the runtime.
void set_section_table();

// The translated microcode for an RSP task: audio tasks (type 2) only.
recomp::RspUcodeFunc* get_rsp_microcode(const oslayer::OSTask* task);

// The game's video mode at boot.
void set_initial_vi_mode(uint8_t* rdram, recomp_context* ctx);
// The game's on-init callback, before its first thread starts: the video mode,
// and its pads read once per frame of game logic, whatever the frame rate, so
// that every press made since the last read reaches the next frame.
void prepare_game_start(uint8_t* rdram, recomp_context* ctx);

// Created once on the Gfx Thread, which owns it.
std::unique_ptr<oslayer::renderer::RendererContext> frontend_create_render_context(uint8_t* rdram,
                                                                                   oslayer::WindowHandle window,
                                                                                   bool developer_mode);

// The graphics settings the front end starts with.
oslayer::renderer::GraphicsConfig default_graphics_config();

// The callback groups main copies into the start-up configuration.
struct FrontendCallbacks {
    oslayer::renderer::Callbacks renderer;
    oslayer::GfxCallbacks gfx;
    oslayer::AudioCallbacks audio;
    oslayer::InputCallbacks input;
    oslayer::EventsCallbacks events;
    oslayer::ErrorHandlingCallbacks error;
};

// Sets up the keyboard map, opens the audio output and stores the default
// graphics configuration, then returns the groups.
FrontendCallbacks build_frontend_callbacks();

} // namespace zbc
