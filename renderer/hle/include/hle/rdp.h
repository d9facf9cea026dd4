// The emulated RDP: colour, depth and texture images, tiles and texture
// memory with its loads, the mode, colour and scissor state with their
// stacks, and the rectangles and screen-space triangles it draws itself.
// Setters store the value and mark the draw attribute; the frame state copies
// changed values into the pending draw call.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "app/fixed_rect.h"
#include "hle/gbi.h"
#include "render/render_params.h"

namespace Prism {

class State;
struct FramebufferPair;
struct TMEMRange;

// A tile descriptor as the set-tile and set-tile-size commands leave it.
struct TileDescriptor {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    // In 64-bit words.
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    // Bit 0 mirror, bit 1 clamp.
    uint8_t cms = 0;
    uint8_t cmt = 0;
    // log2 of the wrap size; 0 for none.
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    // 10.2 fixed point; after a block load uls and ult are whole texels and
    // lrt holds dxt.
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

// The operands of a load command.
struct LoadTile {
    uint8_t tile = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;
};

struct TextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;

    bool operator==(const TextureImage&) const = default;
};

enum class LoadOperationKind : uint32_t { Tile = 0, Block = 1, TLUT = 2 };

// A TMEM load as the RDP recorded it.
struct LoadOperation {
    LoadOperationKind kind = LoadOperationKind::Tile;
    // The tile descriptor after the load's size update.
    TileDescriptor tile;
    LoadTile load;
    TextureImage texture;
};

struct ColorImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;

    bool operator==(const ColorImage&) const = default;
};

// Extended alignment of rectangles and scissors: an origin below 0x800 moves
// an x coordinate by origin/1024 of the colour image's width; 0x800 is none.
// Offsets are 10.2 fixed point.
struct ExtendedAlignment {
    uint16_t leftOrigin = 0x800;
    uint16_t rightOrigin = 0x800;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t rightOffset = 0;
    int32_t bottomOffset = 0;
    int32_t leftBound = INT32_MIN;
    int32_t topBound = INT32_MIN;
    int32_t rightBound = INT32_MAX;
    int32_t bottomBound = INT32_MAX;
};

struct PrimLOD {
    float fraction = 0.0f;
    float minimum = 0.0f;
};

// How applied loads store their words into TMEM: a word at a time, or with
// the processor's wide byte shuffles, which are taken at start wherever the
// processor has them. Both store the same bytes; a processor without the
// shuffles runs only the word stores, so the tests run the loads through each.
enum class TMEMStores : uint8_t { Words, WideShuffles };
TMEMStores tmemStores();
// False, with nothing changed, when the processor has no wide shuffles.
bool setTMEMStores(TMEMStores stores);

class RDP {
public:
    static constexpr uint32_t TileCount = 8;
    static constexpr uint32_t TMEMSize = 4096;
    static constexpr uint32_t TMEMWordCount = 512;
    static constexpr uint32_t StackDepth = 16;
    // The longest RDP command: a shaded, textured triangle with depth.
    static constexpr uint32_t MaxCommandWords = 22;

    explicit RDP(State* state);
    // Out of line: the load records are the workload's type.
    ~RDP();
    RDP(const RDP&) = delete;
    RDP& operator=(const RDP&) = delete;

    void reset();
    // Extended rectangle and scissor alignment back to none.
    void clearExtendedAlignment();
    // Takes the RDP-only command table from the State's interpreter.
    void setGBI();

    // Images and framebuffer tracking.
    uint32_t maskAddress(uint32_t address) const;
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void checkFramebufferPair();
    void checkFramebufferOverlap(uint32_t start, uint32_t end);
    // The pair that draws go into; one is started when the workload has none.
    FramebufferPair& currentFramebufferPair();

    // Tiles and loads.
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                 uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void applyLoadTile(const TileDescriptor& tile, const TextureImage& image, bool recordTime);
    void applyLoadBlock(const TileDescriptor& tile, const TextureImage& image, bool recordTime);
    void applyLoadTLUT(const TileDescriptor& tile, const TextureImage& image, bool recordTime);
    void checkFramebufferTileLoad(uint32_t tmemStart, uint32_t tmemWords, uint32_t mask, uint32_t start,
                                  uint32_t end, uint32_t texelPitch, uint32_t rows, bool rgba32, bool tryTileCopy);
    bool checkImageOverlap(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool hashTileImage(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t byte0,
                       uint8_t byte1, uint16_t word0, uint16_t word1, uint64_t& hash);

    // Modes and colours.
    void setOtherMode(uint32_t high, uint32_t low);
    void setCombine(uint64_t word);
    void setEnvColor(uint32_t rgba);
    void setPrimColor(uint32_t lodFraction, uint32_t minLevel, uint32_t rgba);
    void setPrimDepth(uint32_t z, uint32_t deltaZ);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setFillColor(uint32_t value);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB,
                  uint32_t widthB);
    void setExtendedFlagBit0(uint32_t v);
    void setExtendedFlagBits1(uint32_t v);
    void setExtendedFlagBit3(uint32_t v);

    // Scissor and alignment.
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void setScissorWithAlign(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                             const ExtendedAlignment& record);
    void setRectAlign(const ExtendedAlignment& record) { rectangleAlignment = record; }
    void setScissorAlign(const ExtendedAlignment& record) { scissorAlignment = record; }
    int32_t movedFromOrigin(int32_t x, uint16_t origin) const;

    // Stacks of the extended command set.
    void pushCombine();
    void popCombine();
    void pushEnvColor();
    void popEnvColor();
    void pushPrimColor();
    void popPrimColor();
    void pushBlendColor();
    void popBlendColor();
    void pushFogColor();
    void popFogColor();
    void pushFillColor();
    void popFillColor();
    void pushScissor();
    void popScissor();

    // Draws.
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                 int16_t dsdx, int16_t dtdy, bool flip);
    void texRectWithAlign(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                          int16_t dsdx, int16_t dtdy, bool flip, const ExtendedAlignment& record);
    void texRectRaw(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                    int16_t dtdy, bool flip);
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectWithAlign(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& record);
    // positions: 4 floats, coordinates: 2 floats, colours: 4 floats per vertex,
    // three vertices per triangle.
    void drawScreenTriangles(uint32_t count, const float* positions, const float* coordinates,
                             const float* colors, uint8_t tile, uint8_t levelsMinus1);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int32_t s, int32_t t, int32_t dsdx,
                  int32_t dtdy, bool flip, const ExtendedAlignment& record);
    // Extends the texture-coordinate bounds of the pending draw's tiles.
    void updateTileBounds(float s, float t);

    State* state;
    // The table of raw command buffers.
    GBI* rdpGBI = nullptr;
    // Length in 8-byte words of each command number.
    uint8_t commandWordCounts[256];
    // A command that the end of a command buffer cut off: the part that
    // arrived, and how many bytes the next buffer must still bring. Kept
    // across buffers, and across display lists.
    uint64_t pendingCommand[MaxCommandWords] = {};
    uint32_t pendingStoredBytes = 0;
    uint32_t pendingMissingBytes = 0;

    // Images.
    bool colorImageChanged = false;
    bool depthImageChanged = false;
    ColorImage colorImage;
    uint32_t depthImageAddress = 0;
    TextureImage textureImage;

    // Each stack's top is the plain field; the entries below it lie in the
    // stack array, entry size - 2 just under the top. The combine mode's low
    // word is the command's first word.
    uint64_t combine = 0;
    uint64_t combineStack[StackDepth] = {};
    int32_t combineStackSize = 1;
    FixedRect scissor;
    uint8_t scissorMode = 0;
    FixedRect scissorStack[StackDepth];
    uint8_t scissorModeStack[StackDepth] = {};
    int32_t scissorStackSize = 1;
    // The alignment origins the top scissor was set with.
    uint16_t scissorOrigins[2] = {0x800, 0x800};
    uint32_t fillColor = 0;
    uint32_t fillColorStack[StackDepth] = {};
    int32_t fillColorStackSize = 1;
    uint32_t otherModeLow = 0;
    uint32_t otherModeHigh = 0;
    float4 primColor;
    float4 primColorStack[StackDepth];
    PrimLOD primLOD;
    PrimLOD primLODStack[StackDepth];
    int32_t primColorStackSize = 1;
    float primDepthZ = 0.0f;
    float primDepthDeltaZ = 0.0f;
    float4 envColor;
    float4 envColorStack[StackDepth];
    int32_t envColorStackSize = 1;
    float4 fogColor;
    float4 fogColorStack[StackDepth];
    int32_t fogColorStackSize = 1;
    float4 blendColor;
    float4 blendColorStack[StackDepth];
    int32_t blendColorStackSize = 1;
    int32_t convertK[6] = {};
    float3 keyCenter;
    float3 keyScale;
    ExtendedAlignment rectangleAlignment;
    ExtendedAlignment scissorAlignment;
    // Bit 0 force upscale, bits 1-2 filtering override, bit 3 upscale LOD.
    uint32_t extendedFlags = 0;

    // Texture memory, bytes in guest order.
    uint8_t tmem[TMEMSize] = {};
    TileDescriptor tiles[TileCount];
    // The hash of the texture each tile samples now.
    uint64_t tileHashes[TileCount] = {};
    // The replacement texture a background rectangle draws with; 0 none.
    uint64_t tileReplacementHashes[TileCount] = {};
    // The last replayed load per TMEM word address, filled by the State.
    // 512 entries (a vector, as the record is the workload's).
    std::vector<LoadOperation> loadOperationsByTMEM;
    // Indices of the TMEM ranges of the tile copy being set up.
    std::vector<TMEMRange*> tileCopyRanges;

private:
    void setColor(float4& color, uint32_t rgba);
    void rectangleGeometry(const FixedRect& rect, int32_t s, int32_t t, int32_t dsdx, int32_t dtdy, bool flip,
                           const FixedRect& scissorTop);
    void addBounds(FramebufferPair& pair, const FixedRect& rect);
    void warnLoad(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void warnPixelSizeMismatch(const char* load, uint8_t tile);
};

} // namespace Prism
