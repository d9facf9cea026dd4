#include "s2dex_builder.h"

#include <cstring>
#include <stdexcept>

namespace zbc::test {

namespace {

uint32_t field(uint32_t value, uint32_t shift, uint32_t bits) { return (value & ((1u << bits) - 1)) << shift; }

} // namespace

S2DEXListBuilder::S2DEXListBuilder(std::vector<uint8_t>& rdram, uint32_t address) : rdram(rdram), cursor(address) {}

void S2DEXListBuilder::putWord(uint32_t address, uint32_t value) {
    if (uint64_t(address) + 4 > rdram.size()) {
        throw std::out_of_range("display list past the end of RDRAM");
    }
    memcpy(rdram.data() + address, &value, 4);
}

void S2DEXListBuilder::putHalf(uint32_t address, uint16_t value) {
    memcpy(rdram.data() + (address ^ 2), &value, 2);
}

void S2DEXListBuilder::putByte(uint32_t address, uint8_t value) { rdram[address ^ 3] = value; }

void S2DEXListBuilder::command(uint32_t w0, uint32_t w1) {
    putWord(cursor, w0);
    putWord(cursor + 4, w1);
    cursor += 8;
}

void S2DEXListBuilder::setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    command(0xFF000000 | field(format, 21, 3) | field(size, 19, 2) | field(width - 1u, 0, 12), address);
}

void S2DEXListBuilder::setScissor(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry) {
    command(0xED000000 | field(ulx, 12, 12) | field(uly, 0, 12), field(lrx, 12, 12) | field(lry, 0, 12));
}

void S2DEXListBuilder::setOtherMode(uint32_t high, uint32_t low) { command(0xEF000000 | (high & 0xFFFFFF), low); }

void S2DEXListBuilder::setCombine(uint32_t w0Low24, uint32_t w1) { command(0xFC000000 | (w0Low24 & 0xFFFFFF), w1); }

void S2DEXListBuilder::setFillColor(uint32_t color) { command(0xF7000000, color); }

void S2DEXListBuilder::fillRectangle(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry) {
    command(0xF6000000 | field(lrx, 12, 12) | field(lry, 0, 12), field(ulx, 12, 12) | field(uly, 0, 12));
}

void S2DEXListBuilder::setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address) {
    command(0xFD000000 | field(format, 21, 3) | field(size, 19, 2) | field(width - 1u, 0, 12), address);
}

void S2DEXListBuilder::setTile(uint8_t tile, uint8_t format, uint8_t size, uint16_t line, uint16_t tmem,
                               uint8_t palette) {
    command(0xF5000000 | field(format, 21, 3) | field(size, 19, 2) | field(line, 9, 9) | field(tmem, 0, 9),
            field(tile, 24, 3) | field(palette, 20, 4));
}

void S2DEXListBuilder::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    command(0xF2000000 | field(uls, 12, 12) | field(ult, 0, 12), field(tile, 24, 3) | field(lrs, 12, 12) | field(lrt, 0, 12));
}

void S2DEXListBuilder::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    command(0xF3000000 | field(uls, 12, 12) | field(ult, 0, 12), field(tile, 24, 3) | field(lrs, 12, 12) | field(dxt, 0, 12));
}

void S2DEXListBuilder::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    command(0xF4000000 | field(uls, 12, 12) | field(ult, 0, 12), field(tile, 24, 3) | field(lrs, 12, 12) | field(lrt, 0, 12));
}

void S2DEXListBuilder::loadTLUT(uint8_t tile, uint16_t entries) {
    command(0xF0000000, field(tile, 24, 3) | field(uint32_t(entries - 1) << 2, 12, 12));
}

void S2DEXListBuilder::textureRectangle(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry, uint8_t tile,
                                        int16_t s, int16_t t, int16_t dsdx, int16_t dtdy) {
    command(0xE4000000 | field(lrx, 12, 12) | field(lry, 0, 12), field(tile, 24, 3) | field(ulx, 12, 12) | field(uly, 0, 12));
    command(0xB4000000, (uint32_t(uint16_t(s)) << 16) | uint16_t(t));
    command(0xB3000000, (uint32_t(uint16_t(dsdx)) << 16) | uint16_t(dtdy));
}

void S2DEXListBuilder::pipeSync() { command(0xE7000000, 0); }
void S2DEXListBuilder::loadSync() { command(0xE6000000, 0); }
void S2DEXListBuilder::fullSync() { command(0xE9000000, 0); }

void S2DEXListBuilder::objectRenderMode(uint32_t mode) { command(0xB1000000, mode); }

// The record is 24 bytes; the command carries the byte count less one.
void S2DEXListBuilder::objectTextureLoad(uint32_t recordAddress) { command(0xC1000017, recordAddress); }

void S2DEXListBuilder::backgroundCopy(uint32_t recordAddress) { command(0x02000000, recordAddress); }

void S2DEXListBuilder::scaledBackground(uint32_t recordAddress) { command(0x01000000, recordAddress); }

void S2DEXListBuilder::spriteCommand(uint8_t opcode, uint32_t w1) { command(uint32_t(opcode) << 24, w1); }

void S2DEXListBuilder::end() { command(0xB8000000, 0); }

void S2DEXListBuilder::writeObjectTexture(uint32_t address, uint32_t type, uint32_t image, uint16_t tmem,
                                          uint16_t size, uint16_t line, uint16_t statusId, uint32_t flag,
                                          uint32_t mask) {
    putWord(address, type);
    putWord(address + 4, image);
    putHalf(address + 8, tmem);
    putHalf(address + 10, size);
    putHalf(address + 12, line);
    putHalf(address + 14, statusId);
    putWord(address + 16, flag);
    putWord(address + 20, mask);
}

void S2DEXListBuilder::writeBackground(uint32_t address, const BackgroundRecord& r) {
    putWord(address + 36, 0);
    putHalf(address + 0, r.imageX);
    putHalf(address + 2, r.imageWidth);
    putHalf(address + 4, uint16_t(r.frameX));
    putHalf(address + 6, r.frameWidth);
    putHalf(address + 8, r.imageY);
    putHalf(address + 10, r.imageHeight);
    putHalf(address + 12, uint16_t(r.frameY));
    putHalf(address + 14, r.frameHeight);
    putWord(address + 16, r.imageAddress);
    putHalf(address + 20, r.loadWord);
    putByte(address + 22, r.format);
    putByte(address + 23, r.pixelSize);
    putHalf(address + 24, r.palette);
    putHalf(address + 26, r.flip);
    putHalf(address + 28, r.word28);
    putHalf(address + 30, r.word30);
    putWord(address + 32, uint32_t(r.imageYOrigin));
}

} // namespace zbc::test
