// The audio interface and the controllers: thin calls into the front end's
// audio and input callback groups, with the console's records and error
// numbers.
#pragma once

#include <cstdint>

#include "oslayer/guest_records.h"

namespace oslayer {

// A pad as the host hands it over (host byte order).
struct OSContPad {
    uint16_t button;
    int8_t stick_x;
    int8_t stick_y;
    uint8_t errno_;
    uint8_t padding;
};
static_assert(sizeof(OSContPad) == 6);

constexpr uint8_t cont_no_response_error = 8;
constexpr int32_t pfs_err_no_pack = 1;
constexpr int32_t pfs_err_contrfail = 4;
constexpr int32_t pfs_err_invalid = 5;
constexpr int32_t pfs_err_device = 11;

// Audio.
void osAiSetFrequency(uint32_t rate);
void osAiSetNextBuffer(uint8_t* rdram, GuestAddress buffer, uint32_t byte_count);
uint32_t osAiGetLength();
uint32_t audio_sample_rate();
// Audio start-up of preinit: 48000 Hz.
void init_audio();

// Controllers. Status arrays are guest arrays of 4-byte OSContStatus records.
int32_t osContInit(uint8_t* rdram, GuestAddress mq, uint8_t* bit_pattern, GuestAddress status);
int32_t osContStartQuery(GuestAddress mq);
void osContGetQuery(uint8_t* rdram, GuestAddress status);
int32_t osContStartReadData(GuestAddress mq);
void osContGetReadData(OSContPad* pads);
int32_t osContSetCh(uint8_t count);
int32_t cont_reset_noop(GuestAddress mq, GuestAddress status);

// Paces the controller reads by the game's frames. From then on a read that
// osContStartReadData starts completes (its SI message is sent) only when
// frame_thread takes retrace_message in a blocking receive: the retrace the
// thread's next frame of game logic starts on. The game works out which
// buttons are newly pressed by comparing one read with the one before, and a
// frame takes them from the last read before it; with several retraces to a
// frame (a machine that draws a few frames a second) a press would be newly
// pressed on a read no frame looked at. Paced, there is one read per frame,
// just before it, as on the console at full speed. Set before the game's
// threads start; a frame_thread of 0 completes every read at once.
void pace_controller_reads_by_frame(GuestAddress frame_thread, uint32_t retrace_message);
// Called by osRecvMesg on the running guest thread after a blocking receive
// of message: completes the read that waits for this frame's start.
void complete_controller_read_at_frame_start(uint8_t* rdram, uint32_t message);

// Rumble; pfs is the guest address of the OSPfs record.
int32_t osMotorInit(uint8_t* rdram, GuestAddress mq, GuestAddress pfs, int32_t channel);
int32_t osMotorStart(uint8_t* rdram, GuestAddress pfs);
int32_t osMotorStop(uint8_t* rdram, GuestAddress pfs);
int32_t __osMotorAccess(uint8_t* rdram, GuestAddress pfs, uint32_t flag);

// A stick position (each axis -1 to 1) on the console's octagonal gate.
struct StickPosition {
    int8_t x;
    int8_t y;
};
StickPosition map_stick_to_octagon(float x, float y);

} // namespace oslayer
