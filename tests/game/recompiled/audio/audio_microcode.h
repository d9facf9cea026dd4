// The audio microcode's data for the game's audio tasks: the dispatch table,
// plain constants and a resample filter whose taps sum to about one, placed
// in guest memory where the task names it; and a task record's run through
// the translated microcode as the RSP task runner runs it.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_task.h"
#include "oslayer/guest_records.h"
#include "recomp/guest_memory.h"
#include "recomp/rsp_runner.h"
#include "rsp/dmem.h"
#include "rsp/rsp.h"

namespace zbc::test {

// Where the game's audio task records name the microcode data.
inline constexpr uint32_t game_microcode_data = 0x800A82B0;

inline void plant_audio_microcode_data(uint8_t* rdram) {
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
    write_dispatch_table();
    write_plain_constants();
    for (uint32_t entry = 0; entry < 64; entry++) {
        const uint16_t taps[4] = {(uint16_t)(entry * 32), (uint16_t)(0x7000 - entry * 64),
                                  (uint16_t)(0x1000 + entry * 16), (uint16_t)(0x100 + entry)};
        for (uint32_t t = 0; t < 4; t++) rsp::dmem_write_u16(0xB0 + 8 * entry + 2 * t, taps[t]);
    }
    std::vector<uint8_t> bytes = dmem_bytes();
    for (uint32_t i = 0; i < 0xF80; i++) recomp::guest_write_u8(rdram, game_microcode_data + i, bytes[i]);
    recomp::set_rsp_callbacks({[](const oslayer::OSTask*) -> recomp::RspUcodeFunc* { return aspMain; }});
}

// Runs an audio command list of `bytes` bytes at `list`.
inline bool run_audio_list(uint8_t* rdram, uint32_t list, uint32_t bytes) {
    oslayer::OSTask task{};
    task.type = 2;
    task.ucode = 0x8006D570;
    task.ucode_data = game_microcode_data;
    task.ucode_data_size = 0x800;
    task.data_ptr = list;
    task.data_size = bytes & ~7u;
    return recomp::run_rsp_task(rdram, &task);
}

// Interleaved 16-bit samples of a buffer in guest memory.
inline std::vector<int16_t> guest_samples(const uint8_t* rdram, uint32_t buffer, uint32_t count) {
    std::vector<int16_t> samples;
    for (uint32_t i = 0; i < count; i++) samples.push_back((int16_t)recomp::guest_read_u16(rdram, buffer + 2 * i));
    return samples;
}

inline double rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += (double)s * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / (double)samples.size());
}

} // namespace zbc::test
