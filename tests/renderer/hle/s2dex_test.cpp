// The 2D microcode's command table and the RDP commands in it: decoding of
// each command, a frame written like the game's, the object texture loads,
// both background commands and the extended set's switch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "hle/commands.h"
#include "hle_fixture.h"
#include "s2dex_builder.h"

namespace s2dex_commands {

using hle_test::HLETest;
using zbc::test::BackgroundRecord;
using zbc::test::S2DEXListBuilder;

constexpr uint32_t ListAt = 0x100;
constexpr uint32_t RecordAt = 0x800;
constexpr uint32_t ImageAt = 0x4000;
constexpr uint32_t FlagAt = 0x900;

class S2DEXTest : public HLETest {
protected:
    S2DEXTest() {
        Prism::GBI& table = interpreter.gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX)];
        table.family = Prism::GBIFamily::S2DEX;
        Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
        Prism::setupS2DEX(table);
        interpreter.setState(state.get());
        interpreter.currentGBI = &table;
        state->rsp->setGBI(table);
        state->rdp->setScissor(0, 0, 0, 320 << 2, 240 << 2);
    }

    void run() { interpreter.processDisplayLists(ListAt, at(ListAt)); }

    // A list of one command and the end.
    void runOne(uint32_t w0, uint32_t w1) {
        S2DEXListBuilder list(rdram, ListAt);
        list.command(w0, w1);
        list.end();
        run();
    }

    size_t draws() { return workload().drawCallCount + (state->drawCall.triangleCount > 0 ? 1 : 0); }
    size_t loads() { return data().loadOperations.size(); }
    Prism::RDP& rdp() { return *state->rdp; }
};

TEST_F(S2DEXTest, EachCommandDecodesItsFields) {
    struct Case {
        const char* name;
        uint32_t w0;
        uint32_t w1;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"ObjectRenderMode", 0xB1000000, 0x48, [this]() { EXPECT_EQ(state->rsp->objRenderMode, 0x48u); }},
        {"OtherModeLow", 0xB9000302, 0x00000008,
         [this]() { EXPECT_EQ(rdp().otherModeLow, 0x8u); }},
        {"OtherModeHigh", 0xBA001402, 0x00200000,
         [this]() { EXPECT_EQ(rdp().otherModeHigh, 0x00280CFFu); }},
        {"MoveWordSegment", 0xBC000C06, 0x00123400, [this]() { EXPECT_EQ(state->rsp->segments[3], 0x123400u); }},
        {"MoveWordFogIgnored", 0xBC000008, 0x01000000, [this]() { EXPECT_FALSE(state->rsp->fogChanged); }},
        {"RDPHalf1", 0xB4000000, 0xCAFE, [this]() { EXPECT_EQ(state->rdpHalf1, 0xCAFEu); }},
        {"RDPHalf2", 0xB3000000, 0xBEEF, [this]() { EXPECT_EQ(state->rdpHalf2, 0xBEEFu); }},
        {"SetTile", 0xF5500A10 | (1u << 19), 0x07A95A65,
         [this]() {
             const Prism::TileDescriptor& tile = rdp().tiles[7];
             EXPECT_EQ(tile.fmt, 2);
             EXPECT_EQ(tile.siz, 3);
             EXPECT_EQ(tile.line, 5);
             EXPECT_EQ(tile.tmem, 0x10);
             EXPECT_EQ(tile.palette, 0xA);
             EXPECT_EQ(tile.cmt, 2);
             EXPECT_EQ(tile.maskt, 5);
             EXPECT_EQ(tile.shiftt, 6);
             EXPECT_EQ(tile.cms, 2);
             EXPECT_EQ(tile.masks, 6);
             EXPECT_EQ(tile.shifts, 5);
         }},
        {"SetTileSize", 0xF2004008, 0x0207C03C,
         [this]() {
             const Prism::TileDescriptor& tile = rdp().tiles[2];
             EXPECT_EQ(tile.uls, 4);
             EXPECT_EQ(tile.ult, 8);
             EXPECT_EQ(tile.lrs, 0x7C);
             EXPECT_EQ(tile.lrt, 0x3C);
         }},
        {"FillRectangle", 0xF6140050, 0x00004008,
         [this]() { EXPECT_EQ(state->drawCall.rect, Prism::FixedRect(4, 8, 0x140, 0x50)); }},
        {"FillColor", 0xF7000000, 0xFFFE0001, [this]() { EXPECT_EQ(rdp().fillColor, 0xFFFE0001u); }},
        {"FogColor", 0xF8000000, 0xFF000000, [this]() { EXPECT_EQ(rdp().fogColor.x, 1.0f); }},
        {"BlendColor", 0xF9000000, 0x00FF0000, [this]() { EXPECT_EQ(rdp().blendColor.y, 1.0f); }},
        {"PrimColor", 0xFA000880, 0x000000FF,
         [this]() {
             EXPECT_EQ(rdp().primColor.w, 1.0f);
             EXPECT_EQ(rdp().primLOD.fraction, 0.5f);
             EXPECT_EQ(rdp().primLOD.minimum, 0.25f);
         }},
        {"EnvColor", 0xFB000000, 0x0000FF00, [this]() { EXPECT_EQ(rdp().envColor.z, 1.0f); }},
        {"Combine", 0xFC123456, 0x789ABCDE,
         [this]() { EXPECT_EQ(rdp().combine, 0x789ABCDEFC123456ull); }},
        {"Scissor", 0xED004008, 0x0250003C,
         [this]() {
             EXPECT_EQ(rdp().scissor, Prism::FixedRect(4, 8, 0x500, 0x3C));
             EXPECT_EQ(rdp().scissorMode, 2);
         }},
        {"PrimDepth", 0xEE000000, 0x7FFF0000, [this]() { EXPECT_EQ(rdp().primDepthZ, 1.0f); }},
        {"OtherModeThroughTheRDP", 0xEF302C00, 0x00504240,
         [this]() {
             EXPECT_EQ(rdp().otherModeHigh, 0x302C00u);
             EXPECT_EQ(rdp().otherModeLow, 0x504240u);
         }},
        {"Convert", 0xEC000000 | (0x1FFu << 13) | (0x12u << 4) | 0x3, 0xF8000000 | (5u << 18) | (6u << 9) | 7,
         [this]() {
             EXPECT_EQ(rdp().convertK[0], 0x1FF);
             EXPECT_EQ(rdp().convertK[1], 0x12);
             EXPECT_EQ(rdp().convertK[2], (3 << 5) | 0x1F);
             EXPECT_EQ(rdp().convertK[3], 5);
             EXPECT_EQ(rdp().convertK[4], 6);
             EXPECT_EQ(rdp().convertK[5], 7);
         }},
        {"KeyR", 0xEB000000, 0x0000FF33, [this]() { EXPECT_FLOAT_EQ(rdp().keyScale.x, 0.2f); }},
        {"KeyGB", 0xEA000000, 0xFF000033, [this]() { EXPECT_FLOAT_EQ(rdp().keyScale.z, 0.2f); }},
        {"ColorImageThroughTheSegments", 0xFF10013F, 0x01000100,
         [this]() {
             EXPECT_EQ(rdp().colorImage.address, 0x2100u);
             EXPECT_EQ(rdp().colorImage.width, 320);
             EXPECT_EQ(rdp().colorImage.siz, 2);
         }},
        {"TextureImageThroughTheSegments", 0xFD48001F, 0x01000000,
         [this]() {
             EXPECT_EQ(rdp().textureImage.address, 0x2000u);
             EXPECT_EQ(rdp().textureImage.fmt, 2);
             EXPECT_EQ(rdp().textureImage.siz, 1);
             EXPECT_EQ(rdp().textureImage.width, 32);
         }},
        {"DepthImageThroughTheSegments", 0xFE000000, 0x01000040,
         [this]() { EXPECT_EQ(rdp().depthImageAddress, 0x2040u); }},
        {"SpriteCommand04Skipped", 0x04123456, RecordAt,
         [this]() { EXPECT_FALSE(state->changeMask.anyChanged()); }},
        {"SpriteCommand05Skipped", 0x05123456, RecordAt,
         [this]() { EXPECT_FALSE(state->changeMask.anyChanged()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->rsp->setSegment(1, 0x2000);
        state->rsp->fogChanged = false;
        rdp().otherModeHigh = 0;
        state->changeMask.clearChanges();
        runOne(c.w0, c.w1);
        c.check();
    }
}

TEST_F(S2DEXTest, LoadCommandsRecordTheirLoads) {
    struct Case {
        const char* name;
        uint32_t w0;
        uint32_t w1;
        Prism::LoadOperationKind kind;
        uint8_t tile;
        uint16_t lrs;
        uint16_t lrt;
    };
    const Case cases[] = {
        {"LoadTile", 0xF4000000, 0x0507C03C, Prism::LoadOperationKind::Tile, 5, 0x7C, 0x3C},
        {"LoadBlock", 0xF3000000, 0x063FF100, Prism::LoadOperationKind::Block, 6, 0x3FF, 0x100},
        {"LoadTLUT", 0xF0000000, 0x0703C000, Prism::LoadOperationKind::TLUT, 7, 0x3C, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data().loadOperations.clear();
        runOne(c.w0, c.w1);
        ASSERT_EQ(loads(), 1u);
        const Prism::LoadOperation& op = data().loadOperations[0];
        EXPECT_EQ(op.kind, c.kind);
        EXPECT_EQ(op.load.tile, c.tile);
        EXPECT_EQ(op.load.lrs, c.lrs);
        EXPECT_EQ(op.load.lrt, c.lrt);
    }
}

TEST_F(S2DEXTest, TextureRectangleConsumesThreeCommands) {
    S2DEXListBuilder list(rdram, ListAt);
    list.textureRectangle(0, 0, 32 << 2, 16 << 2, 1, 64, 32, 1024, 1024);
    list.objectRenderMode(7);
    list.end();
    run();
    EXPECT_EQ(state->rsp->objRenderMode, 7u);
    EXPECT_EQ(data().triTcFloats.size(), 12u);
    EXPECT_EQ(data().triTcFloats[0], 2.0f);
    EXPECT_EQ(data().triTcFloats[1], 1.0f);
    // RDP half 1 and 2 never ran: their words are not stored.
    EXPECT_EQ(state->rdpHalf1, 0u);
    EXPECT_EQ(state->rdpHalf2, 0u);

    // Without RDP half 1 after it, 0xE4 does nothing and the next command runs.
    S2DEXListBuilder lone(rdram, ListAt);
    lone.command(0xE4000000, 0);
    lone.objectRenderMode(9);
    lone.end();
    run();
    EXPECT_EQ(state->rsp->objRenderMode, 9u);
    EXPECT_EQ(data().triTcFloats.size(), 12u);
}

TEST_F(S2DEXTest, ObjectTextureLoadFollowsItsStatusWord) {
    S2DEXListBuilder list(rdram, ListAt);
    // A block load (type 0x33) of a 16-bit image (size code 2 in bits 11-12):
    // size 0x1FF, line 0x100.
    list.writeObjectTexture(RecordAt, 0x00001033, ImageAt, 0x20, 0x1FF, 0x100, 4, 0x5, 0xF);
    list.objectTextureLoad(RecordAt);
    list.objectTextureLoad(RecordAt);
    list.end();
    run();
    ASSERT_EQ(loads(), 1u);
    EXPECT_EQ(state->rsp->objectLoadStatus[1], 0x5u);
    const Prism::LoadOperation& op = data().loadOperations[0];
    EXPECT_EQ(op.kind, Prism::LoadOperationKind::Block);
    EXPECT_EQ(op.load.tile, 7);
    EXPECT_EQ(op.load.lrs, 0x7FC);
    EXPECT_EQ(op.load.lrt, 0x100);
    EXPECT_EQ(op.texture.address, ImageAt);
    EXPECT_EQ(op.tile.siz, 2);
    EXPECT_EQ(op.tile.tmem, 0x20);

    // After the S2DEX2 reset the same load runs again.
    Prism::GBI& two = interpreter.gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX2)];
    Prism::setupS2DEX2(two);
    two.taskStartHook(state.get());
    EXPECT_EQ(state->rsp->objectLoadStatus[1], 0u);
    run();
    EXPECT_EQ(loads(), 2u);

    // Status ids past the four words name none: the load is ignored.
    S2DEXListBuilder past(rdram, ListAt);
    past.writeObjectTexture(RecordAt, 0x00001033, ImageAt, 0x20, 0x1FF, 0x100, 16, 0x5, 0xF);
    run();
    EXPECT_EQ(loads(), 2u);
}

TEST_F(S2DEXTest, BackgroundCopyDrawsOneStripPerStripHeight) {
    struct Case {
        const char* name;
        uint16_t stripHeight;
        size_t strips;
    };
    // 240 rows in strips of 16 rows; a strip height of 0 draws nothing.
    const Case cases[] = {{"SixteenRows", 64, 15}, {"ZeroHeight", 0, 0}, {"TallerThanTheImage", 1024, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();
        state->resetDrawCall();
        BackgroundRecord record;
        record.imageWidth = 320 << 2;
        record.frameWidth = 320 << 2;
        record.imageHeight = 960;
        record.frameHeight = 960;
        record.imageAddress = ImageAt;
        record.pixelSize = 2;
        record.word30 = c.stripHeight;
        S2DEXListBuilder list(rdram, ListAt);
        list.writeBackground(RecordAt, record);
        list.setOtherMode(0x00200000, 0);
        list.backgroundCopy(RecordAt);
        list.end();
        run();
        EXPECT_EQ(loads(), c.strips);
        EXPECT_EQ(data().triPosFloats.size(), c.strips * 6 * 4);
        EXPECT_EQ(rdp().tiles[7].line, 80);
        if (c.strips > 0) {
            EXPECT_EQ(data().loadOperations.back().load.ult, 14 * 64);
            EXPECT_EQ(state->drawCall.rect, Prism::FixedRect(0, 14 * 64, (320 << 2) - 1, 15 * 64 - 1));
        }
    }
}

TEST_F(S2DEXTest, ScaledBackgroundCutsTheImageIntoBands) {
    struct Case {
        const char* name;
        uint8_t format;
        uint8_t pixelSize;
        // Image and frame in 10.2 pixels; scales in 5.10.
        uint16_t imageWidth, imageHeight, frameWidth, frameHeight;
        uint16_t scaleW, scaleH;
        uint16_t line;
        size_t bands;
        int32_t rowsPerBand;
        // The last band's rectangle: the frame as far as the scale reaches.
        Prism::FixedRect lastBand;
    };
    const Case cases[] = {
        // At 1.0 a row of 320 texels takes 81 words (41 at 8 bits): six rows
        // a band, 40 bands; the frame is trimmed to the last whole pixel the
        // scale reaches, 1276 by 956 quarter pixels, the last band 5 rows.
        {"RGBA16", 0, 2, 320 << 2, 240 << 2, 320 << 2, 240 << 2, 0x400, 0x400, 81, 40, 6,
         Prism::FixedRect(0, 234 << 2, 1276, 956)},
        {"CI8", 2, 1, 320 << 2, 240 << 2, 320 << 2, 240 << 2, 0x400, 0x400, 41, 40, 6,
         Prism::FixedRect(0, 234 << 2, 1276, 956)},
        // Zoomed by 1024 / 682: the image would reach 1920 by 1440 quarter
        // pixels, so the whole frame is drawn. A screen row spans 6820/32
        // texels (55 words), nine rows a band, each band 13837/1024 screen
        // rows: 17 bands reach row 229, the 18th draws the last 11.
        {"Enlarged", 0, 2, 320 << 2, 240 << 2, 320 << 2, 240 << 2, 0x2AA, 0x2AA, 55, 18, 9,
         Prism::FixedRect(0, 229 << 2, 1280, 960)},
        // Halved: the image reaches 636 by 476 quarter pixels of the frame.
        // A screen row spans the whole image row (81 words), six rows a band,
        // three screen rows each: 39 bands reach row 117, the 40th draws 2.
        {"Halved", 0, 2, 320 << 2, 240 << 2, 320 << 2, 240 << 2, 0x800, 0x800, 81, 40, 6,
         Prism::FixedRect(0, 117 << 2, 636, 476)},
        // A 48x64 character squashed by 1.09 as the game draws it: the frame
        // 52 by 58 pixels at steps 1024 / 1.09 across and 1024 x 1.09 down.
        // 1525/32 texels a row (7 words), 36 rows a band of 33825/1024
        // screen rows: the second band draws rows 33..57.
        {"Squashed", 2, 1, 48 << 2, 64 << 2, 52 << 2, 58 << 2, 939, 1116, 7, 2, 36,
         Prism::FixedRect(0, 33 << 2, 52 << 2, 58 << 2)},
        // A row of 1001 words leaves no room for a band: nothing is drawn.
        {"WiderThanTMEM", 0, 2, 4000 << 2, 240 << 2, 4000 << 2, 240 << 2, 0x400, 0x400, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workload().reset();
        state->resetDrawCall();
        rdp().tiles[7] = Prism::TileDescriptor();
        BackgroundRecord record;
        record.imageWidth = c.imageWidth;
        record.frameWidth = c.frameWidth;
        record.imageHeight = c.imageHeight;
        record.frameHeight = c.frameHeight;
        record.imageAddress = ImageAt;
        record.format = c.format;
        record.pixelSize = c.pixelSize;
        record.word28 = c.scaleW;
        record.word30 = c.scaleH;
        S2DEXListBuilder list(rdram, ListAt);
        list.writeBackground(RecordAt, record);
        list.scaledBackground(RecordAt);
        list.end();
        run();
        EXPECT_EQ(rdp().tiles[7].line, c.line);
        EXPECT_EQ(data().triPosFloats.size(), c.bands * 6 * 4);
        EXPECT_EQ(loads(), c.bands);
        if (c.bands > 0) {
            EXPECT_EQ(data().loadOperations[0].load.lrt, c.rowsPerBand * 4 - 1);
            const uint32_t rowBytes = (uint32_t(c.imageWidth) * 8 / (512 >> c.pixelSize)) * 8;
            EXPECT_EQ(data().loadOperations[1].texture.address, ImageAt + uint32_t(c.rowsPerBand) * rowBytes);
            EXPECT_EQ(state->drawCall.rect, c.lastBand);
            EXPECT_EQ(state->drawCall.dsdx, int16_t(c.scaleW));
            EXPECT_EQ(state->drawCall.dtdy, int16_t(c.scaleH));
        }
    }
}

TEST_F(S2DEXTest, ScaledBackgroundOutsideTheScissorDoesNothing) {
    BackgroundRecord record;
    record.imageWidth = 64 << 2;
    record.frameWidth = 64 << 2;
    record.imageHeight = 64 << 2;
    record.frameHeight = 64 << 2;
    record.frameX = 400 << 2;
    record.imageAddress = ImageAt;
    record.pixelSize = 2;
    S2DEXListBuilder list(rdram, ListAt);
    list.writeBackground(RecordAt, record);
    list.scaledBackground(RecordAt);
    list.end();
    state->changeMask.clearChanges();
    run();
    EXPECT_EQ(loads(), 0u);
    EXPECT_FALSE(state->changeMask.anyChanged());
}

TEST_F(S2DEXTest, AFrameLikeTheGamesDecodesIntoDrawsAndLoads) {
    S2DEXListBuilder list(rdram, ListAt);
    list.setColorImage(0, 2, 320, 0x8000);
    list.setScissor(0, 0, 320 << 2, 240 << 2);
    list.setOtherMode(0x00300000, 0);
    list.setFillColor(0x00010001);
    list.fillRectangle(0, 0, (320 << 2) - 4, (240 << 2) - 4);
    list.pipeSync();
    list.setOtherMode(0x00200000, 0);
    list.objectRenderMode(0);
    list.writeObjectTexture(RecordAt, 0x00001033, ImageAt, 0, 0x1FF, 0x100, 0, 1, 1);
    list.objectTextureLoad(RecordAt);
    list.spriteCommand(0x04, RecordAt);
    list.spriteCommand(0x05, RecordAt);
    list.setTile(0, 0, 2, 8, 0, 0);
    list.setTileSize(0, 0, 0, 31 << 2, 31 << 2);
    list.textureRectangle(16 << 2, 16 << 2, 47 << 2, 47 << 2, 0, 0, 0, 4096, 1024);
    list.loadSync();
    BackgroundRecord copy;
    copy.imageWidth = 320 << 2;
    copy.frameWidth = 320 << 2;
    copy.imageHeight = 960;
    copy.frameHeight = 960;
    copy.imageAddress = ImageAt;
    copy.pixelSize = 2;
    copy.word30 = 64;
    list.writeBackground(RecordAt + 0x40, copy);
    list.backgroundCopy(RecordAt + 0x40);
    list.setTextureImage(0, 2, 16, ImageAt);
    list.setTile(7, 0, 2, 0, 0x100, 0);
    list.loadTLUT(7, 16);
    list.end();
    run();
    // Fill, sprite, 15 strips.
    EXPECT_EQ(draws(), 17u);
    ASSERT_EQ(loads(), 17u);
    EXPECT_EQ(data().loadOperations[0].kind, Prism::LoadOperationKind::Block);
    EXPECT_EQ(data().loadOperations[16].kind, Prism::LoadOperationKind::TLUT);
    EXPECT_EQ(workload().framebufferPairs[0].colorAddress, 0x8000u);
    EXPECT_EQ(workload().framebufferPairs[0].colorDrawArea, Prism::FixedRect(0, 0, (320 << 2) - 1, (240 << 2) - 1));
}

TEST_F(S2DEXTest, ExtendedSwitchModes) {
    struct Case {
        const char* name;
        uint32_t w0;
        uint32_t w1;
        uint8_t opcode;
        bool flagWritten;
    };
    const Case cases[] = {
        {"WriteFlag", 0x00525464, 0x00000000 | FlagAt, 0, true},
        {"Enable", 0x00525464, 0x100000DD, 0xDD, false},
        {"EnableWithZeroStaysOff", 0x00525464, 0x10000000, 0, false},
        {"OtherMagicIsANoOp", 0x00525465, 0x100000DD, 0, false},
        {"NothingForMode5", 0x00525464, 0x500000DD, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        interpreter.extendedOpcode = 0;
        putWord(FlagAt, 0);
        runOne(c.w0, c.w1);
        EXPECT_EQ(interpreter.extendedOpcode, c.opcode);
        uint32_t flag;
        memcpy(&flag, at(FlagAt), 4);
        EXPECT_EQ(flag, c.flagWritten ? 1u : 0u);
    }
    interpreter.extendedOpcode = 0xDD;
    runOne(0x00525464, 0x20000000);
    EXPECT_EQ(interpreter.extendedOpcode, 0);
}

TEST_F(S2DEXTest, ExtendedSwitchCallsAndBranches) {
    // The called list sets render mode 3 and ends; the caller continues.
    S2DEXListBuilder called(rdram, 0x600);
    called.objectRenderMode(3);
    called.end();
    S2DEXListBuilder list(rdram, ListAt);
    list.command(0x00525464, 0x30000600);
    list.objectRenderMode(state->rsp->objRenderMode + 10);
    list.end();
    state->rsp->objRenderMode = 0;
    run();
    EXPECT_EQ(state->rsp->objRenderMode, 10u);
    // A branch does not come back.
    S2DEXListBuilder branch(rdram, ListAt);
    branch.command(0x00525464, 0x40000600);
    branch.objectRenderMode(20);
    branch.end();
    run();
    EXPECT_EQ(state->rsp->objRenderMode, 3u);
}

TEST_F(S2DEXTest, FullSyncTurnsTheExtendedSetOffAndRaisesTheInterrupt) {
    interpreter.extendedOpcode = 0xDD;
    state->extendedRAMAddressing = true;
    state->rsp->viewportOrigin = 0x100;
    rdp().extendedFlags = 3;
    miInterrupt = 0;
    runOne(0xE9000000, 0);
    EXPECT_EQ(interpreter.extendedOpcode, 0);
    EXPECT_FALSE(state->extendedRAMAddressing);
    EXPECT_EQ(state->rsp->viewportOrigin, 0x800);
    EXPECT_EQ(rdp().extendedFlags, 0u);
    EXPECT_EQ(miInterrupt & Prism::State::InterruptDP, Prism::State::InterruptDP);
}

} // namespace s2dex_commands
