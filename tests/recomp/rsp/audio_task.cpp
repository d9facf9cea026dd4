#include "audio_task.h"

#include "recomp.h"
#include "rsp/dmem.h"

namespace zbc::test {

namespace {
constexpr uint16_t dispatch_entries[16] = {
    0x10EC, 0x139C, 0x119C, 0x1A64, 0x11C8, 0x17EC, 0x1208, 0x10EC,
    0x10EC, 0x127C, 0x1348, 0x1248, 0x1C84, 0x12D4, 0x10EC, 0x1384,
};
} // namespace

void write_dispatch_table() {
    for (uint32_t n = 0; n < 16; n++) {
        rsp::dmem_write_u16(2 * n, dispatch_entries[n]);
    }
}

void randomise_microcode_data(std::mt19937& rng) {
    for (uint32_t a = 0; a < 0xF80; a++) {
        rsp::dmem_write_u8(a, (uint8_t)rng());
    }
    write_dispatch_table();
}

void write_plain_constants() {
    auto lanes = [](uint32_t address, std::initializer_list<uint16_t> values) {
        for (uint16_t v : values) {
            rsp::dmem_write_u16(address, v);
            address += 2;
        }
    };
    lanes(0x20, {0xF000, 0x0F00, 0x00F0, 0x000F, 1, 0x10, 0x100, 0x1000});
    lanes(0x30, {1, 2, 3, 4, 5, 6, 7, 8});
    lanes(0x40, {1, 1, 1, 1, 1, 1, 1, 1});
    lanes(0x50, {0, 32, 2, 0x800, 8, 0x7FFF, 0, 0});
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t lane = 0; lane < 8; lane++) {
            rsp::dmem_write_u16(0x60 + 16 * k + 2 * lane, (lane % 4) == k ? 1 : 0);
        }
    }
    lanes(0xA0, {0x2000, 0x4000, 0x6000, 0x8000, 0xA000, 0xC000, 0xE000, 0xFFFF});
}

void place_audio_list(uint8_t* rdram, const std::vector<AudioCommandWords>& list) {
    uint32_t at = audio_list_vram;
    for (const AudioCommandWords& command : list) {
        recomp::guest_write_u32(rdram, at, command.w0);
        recomp::guest_write_u32(rdram, at + 4, command.w1);
        at += 8;
    }
    rsp::dmem_write_u32(0xFF0, audio_list_vram & 0xFFFFFF);
    rsp::dmem_write_u32(0xFF4, (uint32_t)list.size() * 8);
}

namespace {

constexpr uint32_t voices = 16;
constexpr uint32_t samples_vram = 0x80300000, codebooks_vram = 0x80310000;
constexpr uint32_t adpcm_states = synthetic_records_vram, resample_states = adpcm_states + 0x1000;
constexpr uint32_t envelope_states = adpcm_states + 0x2000;
// Buffer offsets from the main buffer.
constexpr uint32_t dry_left = 0x4E0, dry_right = 0x650, wet_left = 0x7C0, wet_right = 0x930;
constexpr uint32_t decoded = 0x170, frame_bytes = 0x170;

// Sample data, codebooks, cleared voice records and the resample table.
void plant_voice_data(uint8_t* rdram, std::mt19937& rng) {
    for (uint32_t i = 0; i < voices * 0x1000; i++) {
        // Headers and nibbles alike: scales and predictors stay in range
        // often enough for the decoder to see every path.
        recomp::guest_write_u8(rdram, samples_vram + i, (uint8_t)(rng() & 0x7F));
    }
    for (uint32_t i = 0; i < voices * 0x100; i += 2) {
        recomp::guest_write_u16(rdram, codebooks_vram + i, (uint16_t)((int)(rng() % 0x1000) - 0x800));
    }
    for (uint32_t i = 0; i < 0x3000; i++) {
        recomp::guest_write_u8(rdram, adpcm_states + i, 0);
    }
    // A coefficient table that sums to about one.
    for (uint32_t entry = 0; entry < 64; entry++) {
        const uint16_t taps[4] = {(uint16_t)(entry * 32), (uint16_t)(0x7000 - entry * 64), (uint16_t)(0x1000 + entry * 16),
                                  (uint16_t)(0x100 + entry)};
        for (uint32_t t = 0; t < 4; t++) rsp::dmem_write_u16(0xB0 + 8 * entry + 2 * t, taps[t]);
    }
}

} // namespace

std::vector<AudioCommandWords> synthetic_frame_list(uint8_t* rdram, std::mt19937& rng) {
    constexpr uint32_t audio_frames = 3;
    plant_voice_data(rdram, rng);

    std::vector<AudioCommandWords> list;
    for (uint32_t frame = 0; frame < audio_frames; frame++) {
        for (uint32_t buffer : {dry_left, dry_right, wet_left, wet_right}) {
            list.push_back(audio_command(cmd_clear, buffer, frame_bytes));
        }
        for (uint32_t v = 0; v < voices; v++) {
            uint32_t start = frame == 0 ? 1u : 0u;
            list.push_back(audio_command(cmd_load_codebook, 0x100, (codebooks_vram + v * 0x100) & 0xFFFFFF));
            list.push_back(audio_command(cmd_load, 108 << 12, (samples_vram + v * 0x1000 + frame * 112) & 0xFFFFFF));
            list.push_back(audio_command(cmd_adpcm, (adpcm_states + 32 * v) & 0xFFFFFF, start << 28 | 0x170 << 16 | decoded));
            uint32_t pitch = 0x6000 + v * 0x300;
            list.push_back(audio_command(cmd_resample, (resample_states + 16 * v) & 0xFFFFFF,
                                         start << 30 | pitch << 14 | (decoded + 32) << 2));
            list.push_back(audio_command(cmd_set_volume, 0x00'0000 | (0x4000 + v * 0x100), 0x0000'8000));
            list.push_back(audio_command(cmd_set_volume, 0x04'0000 | (0x3000 + v * 0x100), 0xFFFF'8000));
            list.push_back(audio_command(cmd_set_volume, 0x06'0000 | (0x2000 + v * 0x80), 0x6000'2000));
            list.push_back(audio_command(cmd_envmix, start << 16 | (0x2800 + v * 0x40),
                                         (envelope_states + 80 * v) & 0xFFFFFF));
        }
        list.push_back(audio_command(cmd_mix, 0x4000, wet_left << 16 | dry_left));
        list.push_back(audio_command(cmd_mix, 0x4000, wet_right << 16 | dry_right));
        list.push_back(audio_command(cmd_interleave, 0, 0));
        list.push_back(audio_command(cmd_save, 2 * frame_bytes << 12, (synthetic_output_vram + frame * 0x300) & 0xFFFFFF));
    }
    return list;
}

namespace {

// The reverb's delay line and its transfers, which split where the line wraps.
struct DelayLine {
    uint32_t base = reverb_line_vram;
    uint32_t length = reverb_line_bytes / 2; // samples
    uint32_t input = reverb_line_vram;

    uint32_t end() const { return base + 2 * length; }

    void transfer(std::vector<AudioCommandWords>& list, AudioCommand command, uint32_t p, uint32_t buffer,
                  uint32_t bytes) const {
        if (p < base) p += 2 * length;
        if (end() < p + bytes) {
            list.push_back(audio_command(command, ((end() - p) & 0xFFE) << 12 | (buffer & 0xFFF), p & 0xFFFFFF));
            list.push_back(audio_command(command, ((((p + bytes - end()) >> 1) << 13) & 0xFFE000) |
                                                      ((buffer + ((end() - p) & ~1u)) & 0xFFF),
                                         base & 0xFFFFFF));
        } else {
            list.push_back(audio_command(command, (bytes & 0xFFE) << 12 | (buffer & 0xFFF), p & 0xFFFFFF));
        }
    }
    void load(std::vector<AudioCommandWords>& list, uint32_t p, uint32_t buffer, uint32_t samples) const {
        transfer(list, cmd_load, p, buffer, 2 * samples);
    }
    void save(std::vector<AudioCommandWords>& list, uint32_t p, uint32_t buffer) const {
        transfer(list, cmd_save, p, buffer, frame_bytes);
    }
};

struct ReverbSection {
    uint32_t input_tap, output_tap; // samples behind the input pointer
    uint16_t feedforward, feedback, gain;
    bool modulated, filtered;
};

constexpr ReverbSection reverb_sections[] = {
    {0, 0x1F0, 0x2000, 0xE000, 0x3000, false, false},
    {0x1F0, 0x468, 0x1800, 0xE800, 0x2800, false, true},
    {0x468, 0x8A0, 0x2000, 0xF000, 0x2000, true, false},
    {0x8A0, 0xF48, 0x1000, 0xF800, 0x1800, false, false},
};
constexpr uint32_t work_a = 0x000, work_b = 0x170, modulated_input = 0x2E0;
constexpr uint32_t reverb_resample_state = synthetic_records_vram + 0x2800;
constexpr uint32_t lowpass_coefficients = synthetic_records_vram + 0x2900;

void reverb_chunk(std::vector<AudioCommandWords>& list, DelayLine& line, uint32_t chunk, int32_t& modulated_delta) {
    list.push_back(audio_command(cmd_mix, 0xDA83, wet_left << 16 | wet_left));
    list.push_back(audio_command(cmd_mix, 0x5A82, wet_right << 16 | wet_left));
    line.save(list, line.input, wet_left);
    list.push_back(audio_command(cmd_clear, wet_right, frame_bytes));
    uint32_t a = work_a, b = work_b, previous_output = 0;
    for (const ReverbSection& section : reverb_sections) {
        uint32_t in = line.input - 2 * section.input_tap, out = line.input - 2 * section.output_tap;
        if (in == previous_output) {
            std::swap(a, b);
        } else {
            line.load(list, in, a, 184);
        }
        if (section.modulated) {
            // A slow wobble of the tap: a few samples more or fewer per chunk.
            uint32_t count = 184 + (chunk & 1 ? 3 : 0) - (chunk == 2 ? 2 : 0);
            uint32_t p = line.input + 2 * (modulated_delta - section.output_tap);
            uint32_t align = p & 6;
            line.load(list, p - align, modulated_input, count + ((p & 7) >> 1));
            uint32_t pitch = 0x8000 - (chunk & 1 ? 0x80 : 0) + (chunk == 2 ? 0x60 : 0);
            list.push_back(audio_command(cmd_resample, reverb_resample_state & 0xFFFFFF,
                                         (modulated_input | align) << 2 | (pitch & 0xFFFF) << 14 | ((b >> 8) & 3) |
                                             (chunk == 0 ? 1u : 0u) << 30));
            modulated_delta += (int32_t)count - 184;
        } else {
            line.load(list, out, b, 184);
        }
        if (section.feedforward != 0) {
            list.push_back(audio_command(cmd_mix, section.feedforward, a << 16 | b));
            if (!section.modulated && !section.filtered) line.save(list, out, b);
        }
        if (section.feedback != 0) {
            list.push_back(audio_command(cmd_mix, section.feedback, b << 16 | a));
            line.save(list, in, a);
        }
        if (section.filtered) {
            // The pole filter after it is left out: the microcode's table runs
            // it as the loop head, which costs nothing but walks one entry
            // further, and the scalar model walks the list as listed.
            list.push_back(audio_command(cmd_load_codebook, 32, lowpass_coefficients & 0xFFFFFF));
        }
        if (!section.modulated) line.save(list, out, b);
        if (section.gain != 0) list.push_back(audio_command(cmd_mix, section.gain, b << 16 | wet_right));
        previous_output = line.input + 2 * section.output_tap;
    }
    line.input += frame_bytes;
    if (line.end() < line.input) line.input -= 2 * line.length;
    list.push_back(audio_command(cmd_move, wet_right, wet_left << 16 | frame_bytes));
}

} // namespace

std::vector<AudioCommandWords> game_frame_list(uint8_t* rdram, std::mt19937& rng) {
    constexpr uint32_t chunks = game_frame_samples / 184;
    plant_voice_data(rdram, rng);
    for (uint32_t i = 0; i < reverb_line_bytes; i += 2) {
        recomp::guest_write_u16(rdram, reverb_line_vram + i, (uint16_t)((int)(rng() % 0x2000) - 0x1000));
    }
    for (uint32_t i = 0; i < 0x40; i += 2) {
        recomp::guest_write_u16(rdram, lowpass_coefficients + i, (uint16_t)(rng() % 0x4000));
    }

    DelayLine line;
    // Past the middle of the line, so the frame's saves wrap round its end.
    line.input = reverb_line_vram + reverb_line_bytes - 0x400;
    int32_t modulated_delta = 0;
    uint32_t resample_carry[voices] = {};
    std::vector<AudioCommandWords> list;
    for (uint32_t chunk = 0; chunk < chunks; chunk++) {
        list.push_back(audio_command(cmd_clear, dry_left, 2 * frame_bytes));
        list.push_back(audio_command(cmd_clear, wet_left, 2 * frame_bytes));
        for (uint32_t v = 0; v < voices; v++) {
            // Pitches from about 0.6 to 1.6: samples recorded at 22 to 32 kHz,
            // played an octave round their root.
            uint32_t pitch = 0x4C00 + v * 0x680;
            uint32_t wanted = 184 * pitch + resample_carry[v];
            uint32_t samples = wanted >> 15;
            resample_carry[v] = wanted & 0x7FFF;
            uint32_t frames = (samples + 4 + 15) / 16;
            uint32_t start = chunk == 0 && v % 4 == 0 ? 1u : 0u;
            uint32_t sample_address = samples_vram + v * 0x1000 + (chunk * frames * 9) % 0xE00;
            list.push_back(audio_command(cmd_load_codebook, 0x100, (codebooks_vram + v * 0x100) & 0xFFFFFF));
            list.push_back(audio_command(cmd_load, ((frames * 9 + (sample_address & 7) + 8) & 0xFF8) << 12,
                                         (sample_address & ~7u) & 0xFFFFFF));
            list.push_back(audio_command(cmd_adpcm, (adpcm_states + 32 * v) & 0xFFFFFF,
                                         start << 28 | (frames * 32) << 16 | (sample_address & 7) << 12 | decoded));
            list.push_back(audio_command(cmd_resample, (resample_states + 16 * v) & 0xFFFFFF,
                                         start << 30 | pitch << 14 | (decoded + 32) << 2));
            if (start != 0) {
                list.push_back(audio_command(cmd_set_volume, 0x00'0000 | (0x4000 + v * 0x100), 0x0000'8000));
                list.push_back(audio_command(cmd_set_volume, 0x06'0000 | (0x2000 + v * 0x80), 0x6000'2000));
                list.push_back(audio_command(cmd_set_volume, 0x04'0000 | (0x3000 + v * 0x100), 0xFFFF'8000));
            }
            list.push_back(audio_command(cmd_envmix, start << 16 | (start != 0 ? 0x2800 + v * 0x40 : 0),
                                         (envelope_states + 80 * v) & 0xFFFFFF));
        }
        reverb_chunk(list, line, chunk, modulated_delta);
        list.push_back(audio_command(cmd_mix, 0x7FFF, wet_left << 16 | dry_left));
        list.push_back(audio_command(cmd_mix, 0x7FFF, wet_right << 16 | dry_right));
        list.push_back(audio_command(cmd_interleave, 0, 0));
        list.push_back(audio_command(cmd_save, 2 * frame_bytes << 12, (synthetic_output_vram + chunk * 0x2E0) & 0xFFFFFF));
    }
    return list;
}

std::vector<uint8_t> dmem_bytes() {
    std::vector<uint8_t> bytes(0x1000);
    for (uint32_t a = 0; a < 0x1000; a++) {
        bytes[a] = rsp::dmem_read_u8(a);
    }
    return bytes;
}

void set_dmem_bytes(const std::vector<uint8_t>& bytes) {
    for (uint32_t a = 0; a < 0x1000; a++) {
        rsp::dmem_write_u8(a, bytes[a]);
    }
}

} // namespace zbc::test
