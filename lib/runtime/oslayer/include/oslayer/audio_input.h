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
