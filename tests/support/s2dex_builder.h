// Writes display lists of the 2D sprite microcode into guest memory the way
// the game's graphics routines do (words in host order, as guest memory keeps
// them), with the object-texture and background records they point to, so
// tests can interpret a frame like the game's.
#pragma once

#include <cstdint>
#include <vector>

namespace zbc::test {

struct BackgroundRecord {
    uint16_t imageX = 0;
    // 10.2.
    uint16_t imageWidth = 0;
    int16_t frameX = 0;
    uint16_t frameWidth = 0;
    uint16_t imageY = 0;
    uint16_t imageHeight = 0;
    int16_t frameY = 0;
    uint16_t frameHeight = 0;
    uint32_t imageAddress = 0;
    uint16_t loadWord = 0;
    uint8_t format = 0;
    uint8_t pixelSize = 0;
    uint16_t palette = 0;
    uint16_t flip = 0;
    // The copy's unused word and strip height, or the scaled form's scales.
    uint16_t word28 = 0;
    uint16_t word30 = 0;
    int32_t imageYOrigin = 0;
};

class S2DEXListBuilder {
public:
    // Commands go to rdram from address on.
    S2DEXListBuilder(std::vector<uint8_t>& rdram, uint32_t address);

    uint32_t address() const { return cursor; }
    void command(uint32_t w0, uint32_t w1);

    // RDP commands.
    void setColorImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setScissor(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry);
    void setOtherMode(uint32_t high, uint32_t low);
    void setCombine(uint32_t w0Low24, uint32_t w1);
    void setFillColor(uint32_t color);
    void fillRectangle(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry);
    void setTextureImage(uint8_t format, uint8_t size, uint16_t width, uint32_t address);
    void setTile(uint8_t tile, uint8_t format, uint8_t size, uint16_t line, uint16_t tmem, uint8_t palette);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadTLUT(uint8_t tile, uint16_t entries);
    // 0xE4 with the two commands that carry s, t and the steps.
    void textureRectangle(uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry, uint8_t tile, int16_t s, int16_t t,
                          int16_t dsdx, int16_t dtdy);
    void pipeSync();
    void loadSync();
    void fullSync();

    // 2D microcode commands.
    void objectRenderMode(uint32_t mode);
    void objectTextureLoad(uint32_t recordAddress);
    void backgroundCopy(uint32_t recordAddress);
    void scaledBackground(uint32_t recordAddress);
    // The object-sprite commands 0x04 and 0x05 that the game emits.
    void spriteCommand(uint8_t opcode, uint32_t w1);
    void end();

    // Records.
    void writeObjectTexture(uint32_t address, uint32_t type, uint32_t image, uint16_t tmem, uint16_t size,
                            uint16_t line, uint16_t statusId, uint32_t flag, uint32_t mask);
    void writeBackground(uint32_t address, const BackgroundRecord& record);

private:
    void putWord(uint32_t address, uint32_t value);
    void putHalf(uint32_t address, uint16_t value);
    void putByte(uint32_t address, uint8_t value);

    std::vector<uint8_t>& rdram;
    uint32_t cursor;
};

} // namespace zbc::test
