// The audio manager: the start-up of the game's audio, the thread that builds
// one audio frame per retrace and hands the previous frame's samples to the
// audio interface, the sample cache that serves the ADPCM loaders' reads of
// the cartridge, and the reset callback that silences the output after a
// console reset.
#include "audio/audio_manager.h"
#include "audio/synth.h"
#include "system/system_layout.h"

using namespace zbc::game;
using namespace zbc::game::audio;
using zbc::game::system::create_queue;
using zbc::game::system::message_block;
using zbc::game::system::receive_message;
using zbc::game::system::send_message;

#define CONFIG(field) AUDIO_FIELD(SynthConfig, field)
#define ENTRY(field) AUDIO_FIELD(SampleCacheEntry, field)
#define LINK(field) AUDIO_FIELD(AudioLink, field)

namespace {

constexpr uint32_t synth_config = 0x8007DEF0;
constexpr uint32_t thread_record = 0x800BAF40, thread_stack_top = 0x800BC0F0;
constexpr int32_t thread_id = 6, thread_priority = 70;
constexpr uint32_t audio_mgr_thread_vram = 0x80005B00;
constexpr uint32_t audio_reset_callback_vram = 0x80005348;
constexpr uint32_t sample_cache_new_vram = 0x80005680;
constexpr uint32_t frame_scheduler = 0x800CCE30;

constexpr uint32_t command_list_bytes = 0x2000;
constexpr uint32_t ai_buffer_bytes = 0x8000;
constexpr uint32_t song_buffer_bytes = 0x8000;
constexpr uint32_t dma_queue_slot_count = 64;
constexpr uint32_t io_record_bytes = 24;

// The sequence player's configuration: its effect tables, channel count and
// voice priority as start-up sets them.
constexpr uint32_t seqp_config = 0x800D2A48;
constexpr uint32_t effect_table = 0x8007ED50, effect_priority_table = 0x8007EF10;
constexpr int32_t output_rate = 44100;
constexpr int32_t channel_count = 32;
constexpr int16_t voice_priority = 12;

// The sound bank in the cartridge and its sample data.
constexpr uint32_t bank_rom = 0x6EFF00, bank_bytes = 0x2E00, bank_samples_rom = 0x6F2D00;
constexpr uint32_t current_bank = 0x800DC7D8, default_bank = 0x800E5150;

// The audio task record as the scheduler reads it.
constexpr uint32_t task_type = 0x10, task_boot = 0x18, task_boot_size = 0x1C, task_ucode = 0x20,
                   task_ucode_data = 0x28, task_ucode_data_size = 0x2C, task_dram_stack = 0x30,
                   task_dram_stack_size = 0x34, task_output = 0x38, task_output_size = 0x3C, task_data = 0x40,
                   task_data_size = 0x44, task_yield = 0x48, task_yield_size = 0x4C, task_done_queue = 0x50,
                   task_done_message = 0x54;
constexpr uint32_t audio_task_type = 2;
constexpr uint32_t boot_text = 0x8006D4A0, boot_text_size = 0xD0, microcode_text = 0x8006D570,
                   microcode_data = 0x800A82B0, microcode_data_size = 0x800;

// Messages of the frame scheduler and events of the reset callback.
constexpr int16_t message_retrace = 1, message_prenmi = 3;
constexpr int16_t event_retrace = 1, event_prenmi = 3;
constexpr uint8_t silence_after = 20;

// Frames are made of chunks of 184 samples: a long frame of four, a short
// one of three, so the queue stays near one frame ahead.
constexpr uint32_t long_frame = 736, short_frame = 552, short_frame_threshold = 184;

constexpr uint32_t cache_block_bytes = 1024;
constexpr uint32_t cache_entry_count = 64;
// An entry survives while used in this frame or one of the two before.
constexpr uint32_t cache_frames_kept = 2;

uint32_t call_result(recomp_func_t* routine, uint8_t* rdram, recomp_context* ctx, uint32_t a0 = 0, uint32_t a1 = 0,
                     uint32_t a2 = 0, uint32_t a3 = 0) {
    call_routine(routine, rdram, ctx, a0, a1, a2, a3);
    return (uint32_t)ctx->r2;
}

uint32_t audio_alloc(uint8_t* rdram, recomp_context* ctx, uint32_t bytes) {
    return heap_alloc(rdram, ctx, audio_heap_record, bytes);
}

void fill_task_record(uint8_t* rdram, uint32_t task) {
    write_u32(rdram, task + task_type, audio_task_type);
    write_u32(rdram, task + task_boot, boot_text);
    write_u32(rdram, task + task_boot_size, boot_text_size);
    write_u32(rdram, task + task_ucode, microcode_text);
    write_u32(rdram, task + task_ucode_data, microcode_data);
    write_u32(rdram, task + task_ucode_data_size, microcode_data_size);
    for (uint32_t field : {task_dram_stack, task_dram_stack_size, task_output, task_output_size, task_yield,
                           task_yield_size, task_done_message}) {
        write_u32(rdram, task + field, 0);
    }
}

// Frees every used entry not used in this frame or the two before it.
void age_sample_cache(uint8_t* rdram, recomp_context* ctx) {
    uint32_t now = read_u32(rdram, audio_frame_counter);
    for (uint32_t e = read_u32(rdram, sample_cache_used); e != 0;) {
        uint32_t next = read_u32(rdram, e + ENTRY(link) + LINK(next));
        if (read_u32(rdram, e + ENTRY(last_used)) + cache_frames_kept < now) {
            if (e == read_u32(rdram, sample_cache_used)) {
                write_u32(rdram, sample_cache_used, next);
            }
            call_routine(audio_list_remove, rdram, ctx, e);
            uint32_t free_head = read_u32(rdram, sample_cache_free);
            if (free_head != 0) {
                call_routine(audio_list_insert, rdram, ctx, e, free_head);
            } else {
                write_u32(rdram, e + ENTRY(link) + LINK(next), 0);
                write_u32(rdram, e + ENTRY(link) + LINK(prev), 0);
                write_u32(rdram, sample_cache_free, e);
            }
        }
        e = next;
    }
}

} // namespace

RECOMP_FUNC void sound_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    write_u32(rdram, seqp_config + 0x20, effect_table);
    write_u32(rdram, seqp_config + 0x24, effect_priority_table);
    call_routine(audio_system_init, rdram, ctx, seqp_config);
    call_routine(rom_dma_queue_create, rdram, ctx);
    call_routine(sound_bank_load, rdram, ctx, bank_rom, bank_bytes, bank_samples_rom);
}

RECOMP_FUNC void audio_system_init(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t config = arg0(ctx);
    write_u32(rdram, synth_config + CONFIG(output_rate), (uint32_t)output_rate);
    write_u32(rdram, config + 0x04, (uint32_t)channel_count);
    // A word: the player reads the voice priority from its low half (+0x0E).
    write_u32(rdram, config + 0x0C, (uint32_t)voice_priority);
    for (uint32_t at = audio_heap_base; at < audio_heap_base + audio_heap_length; at++) {
        write_u8(rdram, at, 0);
    }
    call_routine(audio_mgr_create, rdram, ctx, audio_heap_base, audio_heap_length, synth_config);
    call_routine(seqp_setup, rdram, ctx, config, song_buffer_bytes);
    call_routine(audio_set_event_callback, rdram, ctx, audio_reset_callback_vram);
}

RECOMP_FUNC void audio_set_event_callback(uint8_t* rdram, recomp_context* ctx) {
    uint32_t callback = arg0(ctx);
    uint32_t mask = call_result(osSetIntMask_recomp, rdram, ctx, 1);
    write_u32(rdram, audio_event_callback, callback);
    call_routine(osSetIntMask_recomp, rdram, ctx, mask);
}

RECOMP_FUNC void audio_reset_callback(uint8_t* rdram, recomp_context* ctx) {
    int16_t event = (int16_t)arg0(ctx);
    int32_t count = (int32_t)arg1(ctx);
    if (event == event_retrace && count == silence_after) {
        write_u8(rdram, audio_output_enabled, 0);
    }
}

RECOMP_FUNC void seqp_setup(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t config = arg0(ctx);
    uint32_t bytes = arg1(ctx);
    call_routine(seqp_create, rdram, ctx, config, bytes);
    write_u32(rdram, song_buffer, audio_alloc(rdram, ctx, bytes));
}

RECOMP_FUNC void song_buffer_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    uint32_t rom = arg0(ctx);
    uint32_t bytes = arg1(ctx);
    call_routine(pi_dma_transfer, rdram, ctx, rom, read_u32(rdram, song_buffer), (bytes + 1) & ~1u, 0);
}

RECOMP_FUNC void song_buffer_play(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    call_routine(seqp_play_song, rdram, ctx, read_u32(rdram, song_buffer));
}

RECOMP_FUNC void seqp_play_effect_call(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    seqp_play_effect(rdram, ctx);
}

RECOMP_FUNC void seqp_play_effect_ex_call(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    write_u32(rdram, frame.sp() + 16, read_u32(rdram, frame.caller_slot(16)));
    seqp_play_effect_ex(rdram, ctx);
}

RECOMP_FUNC void sound_bank_load(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t rom = arg0(ctx);
    uint32_t bytes = arg1(ctx);
    uint32_t samples = arg2(ctx);
    uint32_t bank = audio_alloc(rdram, ctx, bytes);
    write_u32(rdram, sound_bank, bank);
    call_routine(pi_dma_transfer, rdram, ctx, rom, bank, bytes, 0);
    call_routine(seqp_bank_init, rdram, ctx, bank, samples);
    write_u32(rdram, current_bank, bank);
    write_u32(rdram, default_bank, bank);
}

RECOMP_FUNC void rom_dma_queue_create(uint8_t* rdram, recomp_context* ctx) {
    create_queue(rdram, ctx, rom_dma_queue, rom_dma_queue_slot, 1);
}

RECOMP_FUNC void audio_mgr_create(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t base = arg0(ctx);
    uint32_t length = arg1(ctx);
    uint32_t config = arg2(ctx);
    write_u8(rdram, audio_output_enabled, 1);
    call_routine(audio_heap_init, rdram, ctx, audio_heap_record, base, length);
    for (uint32_t i = 0; i < 2; i++) {
        write_u32(rdram, command_lists + 4 * i, audio_alloc(rdram, ctx, command_list_bytes));
    }
    for (uint32_t i = 0; i < 3; i++) {
        write_u32(rdram, ai_buffers + 4 * i, audio_alloc(rdram, ctx, ai_buffer_bytes));
    }
    create_queue(rdram, ctx, sample_dma_queue, sample_dma_queue_slots, dma_queue_slot_count);
    write_u32(rdram, config + CONFIG(dma_new), sample_cache_new_vram);
    write_u32(rdram, config + CONFIG(heap), audio_heap_record);
    write_u32(rdram, config + CONFIG(output_rate),
              call_result(osAiSetFrequency_recomp, rdram, ctx, read_u32(rdram, config + CONFIG(output_rate))));
    call_routine(synth_init, rdram, ctx, synth_record, config);
    for (uint32_t i = 0; i < 2; i++) {
        fill_task_record(rdram, audio_task_records + task_record_bytes * i);
    }
    system::create_thread(rdram, ctx, thread_record, thread_id, audio_mgr_thread_vram, frame_scheduler,
                          thread_stack_top, thread_priority);
    call_routine(osStartThread_recomp, rdram, ctx, thread_record);
}

RECOMP_FUNC void audio_mgr_thread(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x80);
    uint32_t scheduler = arg0(ctx);
    uint32_t frame_queue = frame.sp() + 0x20;
    uint32_t frame_slots = frame_queue + 24;
    uint32_t reply_queue = frame_slots + 8 * 4;
    uint32_t reply_slot = reply_queue + 24;
    uint32_t client = reply_slot + 4;
    uint32_t received = client + 8;
    uint32_t command_count = received + 4;
    create_queue(rdram, ctx, frame_queue, frame_slots, 8);
    create_queue(rdram, ctx, reply_queue, reply_slot, 1);
    call_routine(sched_add_client, rdram, ctx, scheduler, client, frame_queue);
    uint32_t task_queue = call_result(sched_get_audio_queue, rdram, ctx, scheduler);

    uint32_t list = read_u32(rdram, command_lists);
    uint32_t task = audio_task_records;
    uint32_t ai_buffer = read_u32(rdram, ai_buffers);
    uint32_t ai_index = 0, list_index = 0;
    uint32_t last_count = 0, last_length = 0;
    bool short_frame_made = false;
    call_routine(sound_reset, rdram, ctx);

    for (;;) {
        receive_message(rdram, ctx, frame_queue, received, message_block);
        int16_t type = read_s16(rdram, read_u32(rdram, received));
        if (type == message_retrace) {
            if ((int32_t)call_result(osAiGetStatus_recomp, rdram, ctx) < 0) {
                short_frame_made = false;
                continue;
            }
            uint32_t remaining = call_result(osAiGetLength_recomp, rdram, ctx) >> 2;
            if (last_count != 0 && read_u8(rdram, audio_output_enabled) == 1) {
                call_routine(osAiSetNextBuffer_recomp, rdram, ctx, ai_buffer, last_length * 4);
                list = read_u32(rdram, command_lists + 4 * list_index);
                task = audio_task_records + task_record_bytes * list_index;
                ai_buffer = read_u32(rdram, ai_buffers + 4 * ai_index);
            }
            uint32_t length;
            if (short_frame_made || remaining < short_frame_threshold) {
                length = long_frame;
                short_frame_made = false;
            } else {
                length = short_frame;
                short_frame_made = true;
            }
            uint32_t output = physical_address(rdram, ctx, ai_buffer);
            uint32_t end = call_result(synth_audio_frame, rdram, ctx, list, command_count, output, length);
            last_count = read_u32(rdram, command_count);
            last_length = length;
            if (last_count != 0 && read_u8(rdram, audio_output_enabled) == 1) {
                write_u32(rdram, task + task_data, list);
                write_u32(rdram, task + task_data_size, (end - list) & ~7u);
                write_u32(rdram, task + task_done_queue, reply_queue);
                send_message(rdram, ctx, task_queue, task, message_block);
                age_sample_cache(rdram, ctx);
                write_u32(rdram, sample_dma_count, 0);
                write_u32(rdram, audio_frame_counter, read_u32(rdram, audio_frame_counter) + 1);
                receive_message(rdram, ctx, reply_queue, 0, message_block);
                ai_index = (ai_index + 1) % 3;
                list_index ^= 1;
            }
            uint32_t callback = read_u32(rdram, audio_event_callback);
            uint8_t counter = read_u8(rdram, audio_reset_counter);
            if (callback != 0 && counter != 0) {
                call_routine(guest_function(callback), rdram, ctx, (uint32_t)event_retrace, counter);
                write_u8(rdram, audio_reset_counter, (uint8_t)(counter + 1));
            }
        } else if (type == message_prenmi) {
            uint32_t callback = read_u32(rdram, audio_event_callback);
            uint8_t counter = read_u8(rdram, audio_reset_counter);
            if (callback != 0) {
                call_routine(guest_function(callback), rdram, ctx, (uint32_t)event_prenmi, counter);
            }
            write_u8(rdram, audio_reset_counter, (uint8_t)(read_u8(rdram, audio_reset_counter) + 1));
        }
    }
}

RECOMP_FUNC void sample_cache_new(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t state = arg0(ctx);
    if (read_u8(rdram, sample_cache_built) == 0) {
        write_u32(rdram, sample_cache_used, 0);
        write_u32(rdram, sample_cache_free, sample_cache_entries);
        write_u32(rdram, sample_cache_entries + ENTRY(link) + LINK(next), 0);
        write_u32(rdram, sample_cache_entries + ENTRY(link) + LINK(prev), 0);
        for (uint32_t i = 0; i < cache_entry_count; i++) {
            uint32_t e = sample_cache_entries + i * sizeof(SampleCacheEntry);
            if (i != 0) {
                call_routine(audio_list_insert, rdram, ctx, e, e - sizeof(SampleCacheEntry));
            }
            write_u32(rdram, e + ENTRY(buffer), audio_alloc(rdram, ctx, cache_block_bytes));
        }
        write_u8(rdram, sample_cache_built, 1);
    }
    write_u32(rdram, state, sample_cache_built);
    write_u32(rdram, sample_dma_count, 0);
    set_result(ctx, audio_dma_callback_vram);
}

RECOMP_FUNC void audio_dma_callback(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x30);
    uint32_t address = arg0(ctx);
    uint32_t length = arg1(ctx);
    uint32_t end = address + length;
    uint32_t before = 0;
    for (uint32_t e = read_u32(rdram, sample_cache_used); e != 0; e = read_u32(rdram, e + ENTRY(link) + LINK(next))) {
        uint32_t start = read_u32(rdram, e + ENTRY(rom_start));
        if (address < start) {
            break;
        }
        if (end <= start + cache_block_bytes) {
            write_u32(rdram, e + ENTRY(last_used), read_u32(rdram, audio_frame_counter));
            set_result(ctx, physical_address(rdram, ctx, read_u32(rdram, e + ENTRY(buffer)) + address - start));
            return;
        }
        before = e;
    }
    uint32_t e = read_u32(rdram, sample_cache_free);
    if (e == 0) {
        uint32_t first_used = read_u32(rdram, sample_cache_used);
        set_result(ctx, read_u32(rdram, first_used + ENTRY(buffer)) ^ 0x80000000u);
        return;
    }
    write_u32(rdram, sample_cache_free, read_u32(rdram, e + ENTRY(link) + LINK(next)));
    call_routine(audio_list_remove, rdram, ctx, e);
    if (before != 0) {
        call_routine(audio_list_insert, rdram, ctx, e, before);
    } else {
        uint32_t head = read_u32(rdram, sample_cache_used);
        write_u32(rdram, e + ENTRY(link) + LINK(next), head);
        write_u32(rdram, e + ENTRY(link) + LINK(prev), 0);
        if (head != 0) {
            write_u32(rdram, head + ENTRY(link) + LINK(prev), e);
        }
        write_u32(rdram, sample_cache_used, e);
    }
    uint32_t start = address & ~1u;
    uint32_t buffer = read_u32(rdram, e + ENTRY(buffer));
    write_u32(rdram, e + ENTRY(rom_start), start);
    write_u32(rdram, e + ENTRY(last_used), read_u32(rdram, audio_frame_counter));
    uint32_t count = read_u32(rdram, sample_dma_count);
    call_with_stack(osPiStartDma_recomp, rdram, ctx, sample_dma_io_records + io_record_bytes * count, 0, 0, start,
                    {buffer, cache_block_bytes, sample_dma_queue});
    write_u32(rdram, sample_dma_count, count + 1);
    set_result(ctx, physical_address(rdram, ctx, buffer) + (address & 1));
}

RECOMP_FUNC void sample_cache_age(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    age_sample_cache(rdram, ctx);
    write_u32(rdram, audio_frame_counter, read_u32(rdram, audio_frame_counter) + 1);
}
