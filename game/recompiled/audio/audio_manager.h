// The audio manager's records at their fixed guest addresses.
#pragma once

#include "audio/audio_records.h"

namespace zbc::game::audio {

constexpr uint32_t audio_frame_counter = 0x8007DF40;
constexpr uint32_t audio_output_enabled = 0x8007DF4C;
constexpr uint32_t audio_reset_counter = 0x8007DF4D;
constexpr uint32_t audio_event_callback = 0x8007DF50;

constexpr uint32_t command_lists = 0x800C30F0;
constexpr uint32_t audio_task_records = 0x800C30F8;
constexpr uint32_t task_record_bytes = 88;
constexpr uint32_t ai_buffers = 0x800C31A8;

constexpr uint32_t sample_dma_queue = 0x800C31B8, sample_dma_queue_slots = 0x800C31D0;
constexpr uint32_t sample_dma_io_records = 0x800C32D0;
constexpr uint32_t sample_cache_built = 0x800C38D0;
constexpr uint32_t sample_cache_used = 0x800C38D4, sample_cache_free = 0x800C38D8;
constexpr uint32_t sample_cache_entries = 0x800C38E0;
constexpr uint32_t sample_dma_count = 0x800C3DE0;
constexpr uint32_t audio_dma_callback_vram = 0x800054E0;

constexpr uint32_t audio_heap_record = 0x800CCB90;
constexpr uint32_t audio_heap_base = 0x80200000, audio_heap_length = 0x80000;
constexpr uint32_t song_buffer = 0x800DB234;
constexpr uint32_t synth_record = 0x800DC778;
constexpr uint32_t sound_bank = 0x800E5154;
constexpr uint32_t rom_dma_queue = 0x800E4800, rom_dma_queue_slot = 0x800E7758;

struct SampleCacheEntry {
    AudioLink link;
    uint32_t rom_start;
    uint32_t last_used;
    uint32_t buffer;
};
static_assert(sizeof(SampleCacheEntry) == 20);

} // namespace zbc::game::audio
