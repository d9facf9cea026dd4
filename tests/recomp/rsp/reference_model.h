// A plain scalar model of the RSP vector unit and of the audio microcode's
// signal commands, written lane by lane from the arithmetic rules, to check
// the SIMD microcode against. DMEM here is a plain big-endian byte array and
// the accumulator a sign-extended 64-bit integer per lane.
#pragma once

#include <array>
#include <cstdint>

namespace zbc::test::rspref {

using Vec = std::array<int16_t, 8>;

struct Unit {
    std::array<Vec, 32> vr{};
    std::array<int64_t, 8> acc{}; // 48-bit, sign-extended
    uint8_t vcoh = 0, vcol = 0, vcch = 0, vccl = 0;
};

enum class Op { vmulf, vmacf, vmudl, vmudm, vmadm, vmudn, vmadn, vmudh, vmadh, vadd, vaddc, vsub, vand, vxor, vge, vlt };

int selected_lane(int e, int lane);
int64_t wrap48(int64_t value);
void execute(Unit& unit, Op op, int vd, int vs, int vt, int e);
void vsar(Unit& unit, int vd, int e);

uint16_t acc_high(int64_t acc);
uint16_t acc_middle(int64_t acc);
uint16_t acc_low(int64_t acc);

// The RSP around the unit: DMEM and the guest memory the DMA reaches.
struct Rsp {
    uint8_t dmem[0x1000]{};
    Unit unit;
    uint8_t* rdram = nullptr;

    uint8_t& byte(uint32_t address) { return dmem[address & 0xFFF]; }
    uint16_t u16(uint32_t address) { return (uint16_t)(byte(address) << 8 | byte(address + 1)); }
    uint32_t u32(uint32_t address) { return (uint32_t)u16(address) << 16 | u16(address + 2); }
    void set_u16(uint32_t address, uint16_t v) { byte(address) = (uint8_t)(v >> 8); byte(address + 1) = (uint8_t)v; }

    uint8_t reg_byte(int reg, uint32_t b) const;
    void set_reg_byte(int reg, uint32_t b, uint8_t value);

    void lqv(int vt, int e, uint32_t a);
    void sqv(int vt, int e, uint32_t a);
    void lrv(int vt, int e, uint32_t a);
    void ldv(int vt, int e, uint32_t a);
    void sdv(int vt, int e, uint32_t a);
    void lsv(int vt, int e, uint32_t a);
    void ssv(int vt, int e, uint32_t a);
    void mtc2(int vt, int e, uint32_t value);

    void dma_read(uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one);
    void dma_write(uint32_t dmem_address, uint32_t guest_address, uint32_t length_minus_one);

    // The signal commands and set volume, from their two command words.
    void adpcm(uint32_t w0, uint32_t w1);
    void resample(uint32_t w0, uint32_t w1);
    void envmix(uint32_t w0, uint32_t w1);
    void mix(uint32_t w0, uint32_t w1);
    void set_volume(uint32_t w0, uint32_t w1);

    // The whole task as the game's lists use it: the list at DMEM 0xFF0 with
    // its size at 0xFF4, walked in chunks of 40 commands, with the game's
    // command numbers (no dispatch table).
    void run_task();
    void command(uint32_t w0, uint32_t w1);
};

} // namespace zbc::test::rspref
