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

std::vector<AudioCommandWords> synthetic_frame_list(uint8_t* rdram, std::mt19937& rng) {
    constexpr uint32_t voices = 16, audio_frames = 3;
    constexpr uint32_t samples_vram = 0x80300000, codebooks_vram = 0x80310000;
    constexpr uint32_t adpcm_states = synthetic_records_vram, resample_states = adpcm_states + 0x1000;
    constexpr uint32_t envelope_states = adpcm_states + 0x2000;
    // Buffer offsets from the main buffer.
    constexpr uint32_t dry_left = 0x4E0, dry_right = 0x650, wet_left = 0x7C0, wet_right = 0x930;
    constexpr uint32_t decoded = 0x170, frame_bytes = 0x170;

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
