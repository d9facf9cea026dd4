// The frame state over a small RDRAM, with writers of the guest records the
// RSP and RDP read: fixed-point matrices, viewports, vertices and lights, in
// guest memory's layout (32-bit words in host order).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "frame/state.h"
#include "hle/guest_record.h"
#include "state_fixture.h"

namespace hle_test {

// Guest matrix rows (the axes, then the translation) as the RSP stores them.
inline Prism::Mat4 GuestRows(const float (&rows)[4][4]) {
    Prism::Mat4 m;
    memcpy(&m, rows, sizeof(m));
    return m;
}

class HLETest : public frame_test::StateTest {
protected:
    // Geometry-mode bits of the F3DEX2 family.
    static constexpr uint32_t CullFront = 0x200;
    static constexpr uint32_t CullBack = 0x400;
    static constexpr uint32_t CullBoth = 0x600;
    static constexpr uint8_t MatrixProjection = 0x04;
    static constexpr uint8_t MatrixLoad = 0x02;
    static constexpr uint8_t MatrixPush = 0x01;

    HLETest() {
        Prism::RSP& rsp = *state->rsp;
        rsp.cullBothMask = CullBoth;
        rsp.cullFrontMask = CullFront;
        rsp.mtxProjection = MatrixProjection;
        rsp.mtxLoad = MatrixLoad;
        rsp.mtxPush = MatrixPush;
        state->rdp->reset();
    }

    uint8_t* at(uint32_t address) { return rdram.data() + address; }

    void putU16(uint32_t address, uint32_t offset, uint16_t value) { Prism::setGuestU16(at(address), offset, value); }
    void putU8(uint32_t address, uint32_t offset, uint8_t value) { Prism::setGuestU8(at(address), offset, value); }
    void putWord(uint32_t address, uint32_t value) { memcpy(at(address), &value, 4); }

    void putMatrix(uint32_t address, const float (&rows)[4][4]) {
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const int32_t fixed = int32_t(std::lround(double(rows[r][c]) * 65536.0));
                putU16(address, uint32_t(r * 4 + c) * 2, uint16_t(uint32_t(fixed) >> 16));
                putU16(address, 32 + uint32_t(r * 4 + c) * 2, uint16_t(fixed & 0xFFFF));
            }
        }
    }

    void putIdentity(uint32_t address) {
        const float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        putMatrix(address, rows);
    }

    void putViewport(uint32_t address, int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t values[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) {
            putU16(address, i * 2, uint16_t(values[i]));
        }
    }

    void putVertex(uint32_t address, int16_t x, int16_t y, int16_t z, int16_t s, int16_t t, uint32_t rgba) {
        putU16(address, 0, uint16_t(x));
        putU16(address, 2, uint16_t(y));
        putU16(address, 4, uint16_t(z));
        putU16(address, 6, 0);
        putU16(address, 8, uint16_t(s));
        putU16(address, 10, uint16_t(t));
        putWord(address + 12, rgba);
    }

    // Colour r, g, b, kc; its copy and kl; direction (or position) bytes.
    void putLight(uint32_t address, uint32_t color, uint32_t copy, int8_t dx, int8_t dy, int8_t dz) {
        putWord(address, color);
        putWord(address + 4, copy);
        putWord(address + 8, 0);
        putWord(address + 12, 0);
        putU8(address, 8, uint8_t(dx));
        putU8(address, 9, uint8_t(dy));
        putU8(address, 10, uint8_t(dz));
    }

    Prism::DrawData& data() { return workload().drawData; }
};

} // namespace hle_test
