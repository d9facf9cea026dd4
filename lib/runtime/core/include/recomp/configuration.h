// The start-up record that main fills and recomp::start reads.
#pragma once

#include <cstdint>

#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"
#include "recomp/version.h"

namespace recomp {

// A translated RSP microcode: runs the task whose microcode starts at
// ucode_addr and returns its exit reason (1 when its task list ended normally).
using RspUcodeFunc = int(uint8_t* rdram, uint32_t ucode_addr);

struct RspMicrocodeCallbacks {
    // The translated microcode for a task, or null when there is none.
    RspUcodeFunc* (*get_rsp_microcode)(const oslayer::OSTask* task);
};

struct Configuration {
    int32_t argc = 0;
    char** argv = nullptr;
    Version project_version;
    oslayer::WindowHandle window_handle = nullptr;
    RspMicrocodeCallbacks rsp_callbacks{};
    oslayer::renderer::Callbacks renderer_callbacks{};
    oslayer::AudioCallbacks audio_callbacks{};
    oslayer::InputCallbacks input_callbacks{};
    oslayer::GfxCallbacks gfx_callbacks{};
    oslayer::EventsCallbacks events_callbacks{};
    oslayer::ErrorHandlingCallbacks error_callbacks{};
    oslayer::ThreadsCallbacks threads_callbacks{};
    // Per event type, whether a message that finds the guest queue full is retried.
    oslayer::MessageRequeueFlags message_requeue_flags{};
};

// Runs the system: callback groups, mod scan, guest memory, the Game Start
// Thread, the command line and the main-thread loop. Returns true after
// shutdown; false at once, with the reason reported and no thread started,
// when the game's memory cannot be reserved.
[[nodiscard]] bool start(const Configuration& config);

} // namespace recomp
