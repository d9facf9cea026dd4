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
    lanes(0x50, {0, 32, 1, 0x800, 8, 0x7FFF, 0, 0});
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
