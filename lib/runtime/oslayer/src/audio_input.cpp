// The audio interface and the controllers on the front end's callbacks.
#include "oslayer/audio_input.h"

#include <algorithm>
#include <cmath>

#include "oslayer/callbacks.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"

namespace oslayer {

namespace {

constexpr uint32_t default_sample_rate = 48000;
constexpr uint32_t max_controllers = 4;
// The audio length reported without a front end to ask.
constexpr uint32_t length_without_callback = 100;

// Written and read only by guest threads (and preinit before they exist).
uint32_t sample_rate = default_sample_rate;
int32_t controller_count = 0;

// Written before the game's threads start; read by guest threads.
struct ReadPacing {
    GuestAddress frame_thread = 0;
    uint32_t retrace_message = 0;
    // A read was started and its completion waits for the next frame.
    bool read_waiting = false;
};
ReadPacing read_pacing;

// OSPfs fields used here.
constexpr uint32_t pfs_status = 0x00;
constexpr uint32_t pfs_queue = 0x04;
constexpr uint32_t pfs_channel = 0x08;
constexpr uint32_t pfs_activebank = 0x65;
constexpr uint32_t pfs_motor_initialized = 0x08;

constexpr uint32_t device_none = 0;
constexpr uint32_t device_controller = 1;
constexpr uint32_t accessory_none = 0;
constexpr uint32_t accessory_rumble_pak = 1;
constexpr uint16_t controller_type = 5;

uint32_t device_kind(uint64_t info) { return (uint32_t)info; }
uint32_t accessory_kind(uint64_t info) { return (uint32_t)(info >> 32); }

// Fills the 4-byte status records of every served port.
void fill_controller_status(uint8_t* rdram, GuestAddress status, uint8_t* bit_pattern) {
    auto device_info = input_callbacks().get_connected_device_info;
    for (int32_t port = 0; port < controller_count; port++) {
        GuestAddress record = status + 4 * (uint32_t)port;
        uint64_t info = device_info != nullptr ? device_info(port) : 0;
        if (device_info == nullptr || device_kind(info) == device_none) {
            recomp::guest_write_u8(rdram, record + 3, cont_no_response_error);
            continue;
        }
        recomp::guest_write_u8(rdram, record + 3, 0);
        recomp::guest_write_u8(rdram, record + 2, accessory_kind(info) != accessory_none ? 1 : 0);
        recomp::guest_write_u16(rdram, record, device_kind(info) == device_controller ? controller_type : 0);
        if (bit_pattern != nullptr) {
            *bit_pattern |= (uint8_t)(1u << port);
        }
    }
}

int32_t motor_access(uint8_t* rdram, GuestAddress pfs, bool on) {
    if ((recomp::guest_read_u32(rdram, pfs + pfs_status) & pfs_motor_initialized) == 0) {
        return pfs_err_invalid;
    }
    if (input_callbacks().set_rumble != nullptr) {
        input_callbacks().set_rumble((int)recomp::guest_read_u32(rdram, pfs + pfs_channel), on);
    }
    return 0;
}

} // namespace

void osAiSetFrequency(uint32_t rate) {
    if (audio_callbacks().set_frequency != nullptr) {
        audio_callbacks().set_frequency(rate);
    }
    sample_rate = rate;
}

void osAiSetNextBuffer(uint8_t* rdram, GuestAddress buffer, uint32_t byte_count) {
    if (byte_count > 1 && audio_callbacks().queue_samples != nullptr) {
        audio_callbacks().queue_samples(reinterpret_cast<int16_t*>(recomp::guest_host_address(rdram, buffer)),
                                        byte_count / 2);
    }
}

uint32_t osAiGetLength() {
    auto frames_remaining = audio_callbacks().get_frames_remaining;
    // Stereo frames of two 16-bit samples.
    uint32_t bytes = frames_remaining != nullptr ? (uint32_t)(frames_remaining() * 4) : length_without_callback;
    // One video frame of samples, held back so the game stays ahead.
    uint32_t one_video_frame = (uint32_t)((float)(sample_rate / 60) * (2 * 0.5f));
    return bytes > one_video_frame ? bytes - one_video_frame : 0;
}

uint32_t audio_sample_rate() { return sample_rate; }

void init_audio() {
    if (audio_callbacks().set_frequency != nullptr) {
        audio_callbacks().set_frequency(default_sample_rate);
    }
    sample_rate = default_sample_rate;
}

int32_t osContInit(uint8_t* rdram, GuestAddress, uint8_t* bit_pattern, GuestAddress status) {
    *bit_pattern = 0;
    controller_count = (int32_t)max_controllers;
    fill_controller_status(rdram, status, bit_pattern);
    return 0;
}

int32_t osContStartQuery(GuestAddress) {
    send_si_message();
    return 0;
}

void osContGetQuery(uint8_t* rdram, GuestAddress status) {
    fill_controller_status(rdram, status, nullptr);
}

int32_t osContStartReadData(GuestAddress) {
    if (input_callbacks().poll_input != nullptr) {
        input_callbacks().poll_input();
    }
    if (read_pacing.frame_thread != 0) {
        read_pacing.read_waiting = true;
    } else {
        send_si_message();
    }
    return 0;
}

void pace_controller_reads_by_frame(GuestAddress frame_thread, uint32_t retrace_message) {
    read_pacing = {frame_thread, retrace_message, false};
}

void complete_controller_read_at_frame_start(uint8_t* rdram, uint32_t message) {
    if (!read_pacing.read_waiting || message != read_pacing.retrace_message ||
        current_guest_thread() != read_pacing.frame_thread) {
        return;
    }
    read_pacing.read_waiting = false;
    send_si_message();
    // Delivered now, so that the controller thread, which outranks the frame
    // thread, reads the pads before the frame's logic runs.
    drain_external_messages(rdram);
}

void osContGetReadData(OSContPad* pads) {
    auto get_input = input_callbacks().get_input;
    for (int32_t port = 0; port < controller_count; port++) {
        uint16_t buttons = 0;
        float x = 0.0f;
        float y = 0.0f;
        if (get_input != nullptr && get_input(port, &buttons, &x, &y)) {
            StickPosition stick = map_stick_to_octagon(x, y);
            pads[port].button = buttons;
            pads[port].stick_x = stick.x;
            pads[port].stick_y = stick.y;
            pads[port].errno_ = 0;
        } else {
            pads[port].errno_ = cont_no_response_error;
        }
    }
}

int32_t osContSetCh(uint8_t count) {
    controller_count = std::min<int32_t>(count, (int32_t)max_controllers);
    return 0;
}

int32_t cont_reset_noop(GuestAddress, GuestAddress) { return 0; }

int32_t osMotorInit(uint8_t* rdram, GuestAddress mq, GuestAddress pfs, int32_t channel) {
    recomp::guest_write_u32(rdram, pfs + pfs_queue, mq);
    recomp::guest_write_u32(rdram, pfs + pfs_channel, (uint32_t)channel);
    recomp::guest_write_u8(rdram, pfs + pfs_activebank, 0xFF);
    recomp::guest_write_u32(rdram, pfs + pfs_status, 0);
    auto device_info = input_callbacks().get_connected_device_info;
    if (device_info == nullptr) {
        return pfs_err_contrfail;
    }
    uint64_t info = device_info(channel);
    if (device_kind(info) != device_controller) {
        return pfs_err_contrfail;
    }
    if (accessory_kind(info) == accessory_none) {
        return pfs_err_no_pack;
    }
    if (accessory_kind(info) != accessory_rumble_pak) {
        return pfs_err_device;
    }
    recomp::guest_write_u32(rdram, pfs + pfs_status, pfs_motor_initialized);
    return 0;
}

int32_t osMotorStart(uint8_t* rdram, GuestAddress pfs) { return motor_access(rdram, pfs, true); }
int32_t osMotorStop(uint8_t* rdram, GuestAddress pfs) { return motor_access(rdram, pfs, false); }
int32_t __osMotorAccess(uint8_t* rdram, GuestAddress pfs, uint32_t flag) {
    return motor_access(rdram, pfs, flag != 0);
}

StickPosition map_stick_to_octagon(float x, float y) {
    float magnitude = std::min(std::sqrt(x * x + y * y), 1.0f);
    float angle = std::atan2(y, x);
    // The angle to the nearest axis, 0 to pi/4.
    float to_axis = std::fmod(angle + 6.2831855f, 1.5707964f);
    if (to_axis > 0.7853982f) {
        to_axis = 1.5707964f - to_axis;
    }
    float s = std::sin(angle);
    float c = std::cos(angle);
    // The gate's distance at this angle: axis points 82 units out, diagonal
    // points 69 units on each axis.
    float gate_angle = 3.1415927f - to_axis - 1.3941457f;
    float distance = (float)(80.72390081142709 / std::sin((double)gate_angle));
    return {(int8_t)(int32_t)(c * (distance * magnitude)), (int8_t)(int32_t)((distance * magnitude) * s)};
}

} // namespace oslayer
