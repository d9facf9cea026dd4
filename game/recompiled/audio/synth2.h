// The second, older synthesizer family of the game's code: a pull graph of
// filter units in guest memory (voice chains of sample loader, resampler and
// envelope mixer, an auxiliary bus, an optional reverb, a main bus and an
// output stage). Record layouts and command words shared by its routines.
#pragma once

#include "audio/audio_records.h"

namespace zbc::game::audio::synth2 {

constexpr uint32_t globals_pointer = 0x800A6E40;

// The synthesizer record.
namespace sy {
constexpr uint32_t players = 0, free_list = 4, alloc_list = 12, lame_list = 20, cur_samples = 28, out_samples = 32,
                   dma_new = 36, heap = 40, update_pool = 44, main_bus = 48, aux_bus = 52, output = 56,
                   voice_count = 60, aux_bus_count = 64, output_rate = 68, max_chunk = 72;
} // namespace sy

// The configuration.
namespace cf {
constexpr uint32_t voices = 4, updates = 8, dma_new = 16, heap = 20, output_rate = 24, fx_type = 28, fx_params = 32;
} // namespace cf

// The filter header every unit begins with.
namespace fl {
constexpr uint32_t source = 0, pull = 4, param = 8, inp = 12, outp = 14, type = 16;
constexpr uint32_t size = 20;
} // namespace fl

enum FilterType : uint32_t {
    type_loader = 0,
    type_resampler = 1,
    type_output = 3,
    type_envmix = 4,
    type_reverb = 5,
    type_aux_bus = 6,
    type_main_bus = 7,
};

enum Param : int32_t {
    param_source = 1,
    param_add_source = 2,
    param_add_update = 3,
    param_reset = 4,
    param_wave = 5,
    param_output = 6,
    param_pitch = 7,
    param_unity = 8,
    param_start = 9,
};

// A physical voice and its three units.
namespace pv {
constexpr uint32_t link = 0, owner = 8, control = 12, loader = 16, resampler = 88, envmix = 140, start_offset = 216;
constexpr uint32_t size = 220;
} // namespace pv

namespace up {
constexpr uint32_t next = 0, time = 4, type = 8, unity = 10, value = 12, ramp = 16, volume = 16, pan = 18,
                   fx_mix = 19, start_ramp = 20, wave = 24;
constexpr uint32_t size = 28;
} // namespace up

namespace ld {
constexpr uint32_t state = 20, loop_state = 24, loop_start = 28, loop_end = 32, loop_count = 36, wave = 40,
                   book_size = 44, dma = 48, dma_state = 52, sample = 56, lastsam = 60, first = 64, memin = 68;
constexpr uint32_t size = 72;
} // namespace ld

namespace rs {
constexpr uint32_t state = 20, ratio = 24, unity = 28, delta = 32, first = 36, zero_a = 40, zero_b = 44, motion = 48;
constexpr uint32_t size = 52;
} // namespace rs

namespace em {
constexpr uint32_t state = 20, pan = 24, volume = 26, cur_l = 28, cur_r = 30, dry = 32, wet = 34, rate_l_frac = 36,
                   rate_l = 38, target_l = 40, rate_r_frac = 42, rate_r = 44, target_r = 46, ramp_pos = 48,
                   ramp_len = 52, first = 56, updates = 60, updates_tail = 64, unused = 68, motion = 72;
constexpr uint32_t size = 76;
} // namespace em

namespace bus {
constexpr uint32_t source_count = 20, max_sources = 24, sources = 28;
constexpr uint32_t size = 32;
constexpr uint32_t aux_with_reverb = 76;
} // namespace bus

namespace st {
constexpr uint32_t dram = 20, first = 24;
constexpr uint32_t size = 28;
} // namespace st

namespace rv {
constexpr uint32_t base = 20, input = 24, length = 28, sections = 32, section_count = 36, param_fn = 40;
constexpr uint32_t size = 44;
} // namespace rv

// Command numbers of the family's older command layout.
enum Op : uint32_t {
    op_adpcm = 1,
    op_clear = 2,
    op_envmix = 3,
    op_load = 4,
    op_resample = 5,
    op_save = 6,
    op_segment = 7,
    op_set_buffers = 8,
    op_set_volume = 9,
    op_move = 10,
    op_load_table = 11,
    op_mix = 12,
    op_interleave = 13,
    op_pole = 14,
    op_set_loop = 15,
};

// DMEM buffers.
constexpr uint32_t dmem_decoded = 0x140, dmem_main_left = 0x440, dmem_main_right = 0x580, dmem_aux_left = 0x6C0,
                   dmem_aux_right = 0x800, dmem_work_a = 0x000, dmem_work_b = 0x140, dmem_rs_input = 0x280;

constexpr uint32_t command(Op op, uint32_t fields) {
    return (uint32_t)op << 24 | (fields & 0xFFFFFF);
}

} // namespace zbc::game::audio::synth2
