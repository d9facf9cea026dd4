#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;


// Frames of the bank: 0 one tile, 1 two tiles across with an origin, 2 one
// tile of another palette, 3 forty tiles.
const std::vector<FrameSpec> small_frames = {
    {1, 1, 1, 5}, {2, 2, 1, 5, 10, 4}, {1, 1, 1, 9}, {40, 8, 5, 3}, {2, 1, 2, 5, 3, 6},
};

// The words every flush with entries begins and ends with.
const std::vector<std::pair<uint32_t, uint32_t>> preamble = {
    {0xE7000000, 0x00000000}, {0xBA001402, 0x00000000}, {0xBA001301, 0x00000000}, {0xBA000E02, 0x00008000}};
const std::vector<std::pair<uint32_t, uint32_t>> postamble = {{0xFCFFFFFF, 0xFFFCF279}, {0xB900031D, 0x0F0A7008}};

std::vector<std::pair<uint32_t, uint32_t>> words(const std::vector<DisplayCommand>& commands, size_t from,
                                                 size_t count) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t i = from; i < from + count && i < commands.size(); i++) {
        out.emplace_back(commands[i].w0, commands[i].w1);
    }
    return out;
}

class DrawList : public GameTest {
protected:
    FakeCartridge cartridge;
    SpriteBankFixture bank{rdram(), cartridge, small_frames};

    DrawList() {
        plant_sprite_constants(rdram());
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::frame_index, 0);
        mem.set_u32(gfx::drawlist_sp, gfx::drawlist_sp);
        mem.set_u32(gfx::drawlist_count, 0);
    }

    // Entry n shows image at (x, y) from image_ram + 64 blocks * n.
    uint32_t preloaded(uint32_t n, uint32_t image, int32_t x, int32_t y) {
        uint32_t e = gfx::entry(n);
        bank.entry(e, image, x, y);
        mem.set_u32(e + 0x18, 1);
        mem.set_u32(e + 0x1C, ram_of(n));
        return e;
    }
    static uint32_t ram_of(uint32_t n) { return gfx::image_ram + 64 * tile * n; }

    void push(uint32_t e) { call(gfx::drawlist_push, {e}); }
};

TEST_F(DrawList, AnEmptyFlushWritesNothing) {
    call(gfx::drawlist_flush);
    EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
}

TEST_F(DrawList, PushCopiesTheEntryIntoTheFramesHalfAndStacksIt) {
    mem.set_u32(gfx::frame_index, 1);
    uint32_t e = gfx::entry(0);
    GuestTable(rdram(), e).u32(0x80300808).u16(0xFFFF).u16(1).u32(0xFFFFFFF6).u32(17).f32(1.5f).f32(0.25f)
        .u32(1).u32(0x80321000).u32(7).u32(0x12345680);
    push(e);
    uint32_t slot = gfx::entries + 1240;
    EXPECT_EQ(mem.read_be_bytes(slot, 40), mem.read_be_bytes(e, 40));
    EXPECT_EQ(mem.u32(gfx::drawlist_count), 1u);
    EXPECT_EQ(mem.u32(gfx::drawlist_sp), gfx::drawlist_sp - 4);
    EXPECT_EQ(mem.u32(gfx::drawlist_sp - 4), slot);
}

TEST_F(DrawList, TheThirtySecondPushChangesNothing) {
    for (uint32_t n = 0; n < 32; n++) {
        preloaded(n, 0, (int32_t)n, 0);
        mem.set_u32(gfx::entry(n) + 0x1C, gfx::image_ram + tile * n);
        push(gfx::entry(n));
    }
    EXPECT_EQ(mem.u32(gfx::drawlist_count), 31u);
    EXPECT_EQ(mem.u32(gfx::drawlist_sp), gfx::drawlist_sp - 31 * 4);
    // The other frame's half, where a 32nd slot would lie, is untouched.
    EXPECT_EQ(mem.u32(gfx::entries + 1240), 0u);

    call(gfx::drawlist_flush);
    std::vector<int64_t> textures = tile_textures(drawn(rdram()));
    ASSERT_EQ(textures.size(), 31u);
    EXPECT_EQ(textures.front(), gfx::image_ram + tile * 30);
    EXPECT_EQ(textures.back(), gfx::image_ram);
    EXPECT_EQ(mem.u32(gfx::drawlist_count), 0u);
    EXPECT_EQ(mem.u32(gfx::drawlist_sp), gfx::drawlist_sp);
}

TEST_F(DrawList, EntriesAreDrawnLastPushedFirstBetweenThePreambleAndThePostamble) {
    push(preloaded(0, 0, 10, 10)); // A
    push(preloaded(1, 0, 20, 20)); // B
    push(preloaded(2, 0, 30, 30)); // C
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    EXPECT_THAT(tile_textures(commands), ElementsAre(ram_of(2), ram_of(1), ram_of(0)));
    EXPECT_EQ(words(commands, 0, 4), preamble);
    EXPECT_EQ(words(commands, commands.size() - 2, 2), postamble);
}

TEST_F(DrawList, APreloadedEntryCostsNoBudget) {
    push(preloaded(0, 3, 0, 0)); // forty blocks, more than a whole flush may stream
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    // 5 x 4 of its 8 x 5 tiles are on the screen.
    EXPECT_EQ(texture_rectangles(commands).size(), 20u);
    EXPECT_EQ(mem.s32(gfx::block_budget), 31);
    EXPECT_EQ(mem.u32(gfx::stream_ptr), gfx::stream_buffers);
    EXPECT_EQ(cartridge.transfers().size(), 0u);
}

TEST_F(DrawList, AMirroredPreloadedFrameRunsItsColumnsRightToLeft) {
    uint32_t e = preloaded(0, 1, 150, 40); // two tiles across, origin (10, 4)
    mem.set_u16(e + 4, 1);
    push(e);
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    std::vector<TextureRectangle> rectangles = texture_rectangles(commands);
    ASSERT_EQ(rectangles.size(), 2u);
    // First column at x + origin_x - 64 = 96, the next 64 to the left.
    EXPECT_EQ(rectangles[0].x, 96 * 4);
    EXPECT_EQ(rectangles[1].x, 32 * 4);
    EXPECT_EQ(rectangles[0].y, 36 * 4);
    for (const TextureRectangle& r : rectangles) {
        EXPECT_EQ(r.s, 63 << 5);
        EXPECT_EQ(r.dsdx, -1024);
        EXPECT_EQ(r.dtdy, 1024);
    }
    EXPECT_THAT(tile_textures(commands), ElementsAre(ram_of(0), ram_of(0) + tile));
}

TEST_F(DrawList, AFrameFlippedTopToBottomRunsItsRowsUpward) {
    uint32_t e = preloaded(0, 4, 50, 150); // one column, two rows, origin (3, 6)
    mem.set_u16(e + 6, 1);
    push(e);
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    std::vector<TextureRectangle> rectangles = texture_rectangles(commands);
    ASSERT_EQ(rectangles.size(), 2u);
    // First row at y + origin_y - 64 = 92, the next 64 above.
    EXPECT_EQ(rectangles[0].y, 92 * 4);
    EXPECT_EQ(rectangles[1].y, 28 * 4);
    EXPECT_EQ(rectangles[0].x, 47 * 4);
    for (const TextureRectangle& r : rectangles) {
        EXPECT_EQ(r.t, 63 << 5);
        EXPECT_EQ(r.dsdx, 1024);
        EXPECT_EQ(r.dtdy, -1024);
    }
    EXPECT_THAT(tile_textures(commands), ElementsAre(ram_of(0), ram_of(0) + tile));
}

TEST_F(DrawList, TheTextureAdvancesPastCulledTiles) {
    // Two tiles across from -70 (origin 10): the first lies wholly left of
    // the screen, the second shows from texel 6 on.
    push(preloaded(0, 1, -60, 40));
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    std::vector<TextureRectangle> rectangles = texture_rectangles(commands);
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_EQ(rectangles[0].s, 6 << 5);
    EXPECT_THAT(tile_textures(commands), ElementsAre(ram_of(0) + tile));
}

TEST_F(DrawList, ThePaletteIsLoadedOnceForConsecutiveTilesOfOneSlot) {
    push(preloaded(0, 0, 0, 0));  // palette 5
    push(preloaded(1, 1, 80, 0)); // palette 5, two tiles
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    ASSERT_EQ(count_named(commands, "load_palette"), 1u);
    EXPECT_EQ(commands[4].name, "texture_image");
    EXPECT_EQ(commands[4]["address"], gfx::palettes + 32 * 5);
    EXPECT_EQ(words(commands, 5, 5),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0xE8000000, 0}, {0xF5000100, 0x07000000},
                                                          {0xE6000000, 0}, {0xF0000000, 0x0703C000},
                                                          {0xE7000000, 0}}));
}

TEST_F(DrawList, AnotherSlotInBetweenLoadsAgain) {
    push(preloaded(0, 0, 0, 0));   // palette 5
    push(preloaded(1, 2, 80, 0));  // palette 9
    push(preloaded(2, 0, 160, 0)); // palette 5
    call(gfx::drawlist_flush);
    std::vector<int64_t> loads;
    for (const DisplayCommand& c : drawn(rdram())) {
        if (c.name == "texture_image" && c["format"] == 0) {
            loads.push_back(c["address"]);
        }
    }
    EXPECT_THAT(loads, ElementsAre(gfx::palettes + 32 * 5, gfx::palettes + 32 * 9, gfx::palettes + 32 * 5));
}

TEST_F(DrawList, ATranslucentEntrySetsItsBlendBeforeEveryTile) {
    uint32_t e = preloaded(0, 1, 100, 50); // two tiles
    mem.set_u32(e + 0x20, 1);
    mem.set_u32(e + 0x24, 0x12345680);
    push(e);
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    size_t rectangles = 0;
    for (size_t i = 0; i < commands.size(); i++) {
        if (commands[i].name != "texture_rectangle") {
            continue;
        }
        rectangles++;
        ASSERT_GE(i, 3u);
        EXPECT_EQ(words(commands, i - 3, 3),
                  (std::vector<std::pair<uint32_t, uint32_t>>{
                      {0xFA000000, 0x80808080}, {0xFC119623, 0xFF2FFFFF}, {0xB900031D, 0x00404240}}));
    }
    EXPECT_EQ(rectangles, 2u);
}

TEST_F(DrawList, AnOpaqueEntryRestoresTheDecalBlendBeforeEveryTile) {
    push(preloaded(0, 1, 100, 50));
    call(gfx::drawlist_flush);
    std::vector<DisplayCommand> commands = drawn(rdram());
    size_t rectangles = 0;
    for (size_t i = 0; i < commands.size(); i++) {
        if (commands[i].name == "texture_rectangle") {
            rectangles++;
            EXPECT_EQ(words(commands, i - 2, 2), postamble);
        }
    }
    EXPECT_EQ(rectangles, 2u);
}

struct TileCase {
    const char* name;
    int32_t x, y;
    bool flip_x, flip_y;
    bool drawn;
    TextureRectangle expected;
};

// Corners in quarter pixels, s and t in 10.5, steps in 5.10.
const TileCase tile_cases[] = {
    {"Inside", 10, 20, false, false, true, {40, 80, 296, 336, 0, 0, 0, 1024, 1024}},
    {"LeftEdgeHasWidthZero", -64, 0, false, false, true, {0, 0, 0, 256, 0, 64 << 5, 0, 1024, 1024}},
    {"LeftOfTheEdgeIsCulled", -65, 0, false, false, false, {}},
    {"PartlyLeft", -20, 0, false, false, true, {0, 0, 44 * 4, 256, 0, 20 << 5, 0, 1024, 1024}},
    {"RightClipTwentyWide", 300, 0, false, false, true, {1200, 0, 1280, 256, 0, 0, 0, 1024, 1024}},
    {"RightClipMirroredStartsAtTexel63", 300, 0, true, false, true, {1200, 0, 1280, 256, 0, 63 << 5, 0, -1024, 1024}},
    {"LastColumn", 319, 0, false, false, true, {1276, 0, 1280, 256, 0, 0, 0, 1024, 1024}},
    {"RightOfTheScreenIsCulled", 320, 0, false, false, false, {}},
    {"TopEdgeHasHeightZero", 0, -64, false, false, true, {0, 0, 256, 0, 0, 0, 64 << 5, 1024, 1024}},
    {"AboveIsCulled", 0, -65, false, false, false, {}},
    {"BottomClipMirrored", 0, 200, false, true, true, {0, 800, 256, 960, 0, 0, 63 << 5, 1024, -1024}},
    {"LastRow", 0, 239, false, false, true, {0, 956, 256, 960, 0, 0, 0, 1024, 1024}},
    {"BelowIsCulled", 0, 240, false, false, false, {}},
    // The game leaves the mirrored start of a zero-width tile at -1 texel.
    {"LeftEdgeMirrored", -64, 0, true, false, true, {0, 0, 0, 256, 0, -32, 0, -1024, 1024}},
};

TEST_F(DrawList, TilesAreCulledAndClippedToTheScreen) {
    for (const TileCase& c : tile_cases) {
        SCOPED_TRACE(c.name);
        uint32_t e = gfx::entry(0);
        bank.entry(e, 0, 0, 0);
        mem.set_u16(e + 4, c.flip_x);
        mem.set_u16(e + 6, c.flip_y);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::palette_slot, 5);
        mem.set_u32(gfx::tlut_loaded, 5);
        call(gfx::sprite_tile_draw, {(uint32_t)c.x, (uint32_t)c.y, 0x80321000, e});
        std::vector<DisplayCommand> commands = drawn(rdram());
        if (!c.drawn) {
            EXPECT_TRUE(commands.empty());
            continue;
        }
        std::vector<TextureRectangle> rectangles = texture_rectangles(commands);
        ASSERT_EQ(rectangles.size(), 1u);
        const TextureRectangle& r = rectangles[0];
        const TextureRectangle& x = c.expected;
        EXPECT_EQ(std::vector<int64_t>({r.x, r.y, r.x_end, r.y_end, r.s, r.t, r.dsdx, r.dtdy}),
                  std::vector<int64_t>({x.x, x.y, x.x_end, x.y_end, x.s, x.t, x.dsdx, x.dtdy}));
        EXPECT_THAT(tile_textures(commands), ElementsAre(0x80321000));
    }
}

TEST_F(DrawList, TheTileLoadIsTheFullCommandSequence) {
    uint32_t e = gfx::entry(0);
    bank.entry(e, 0, 0, 0);
    mem.set_u32(gfx::palette_slot, 5);
    mem.set_u32(gfx::tlut_loaded, 5);
    call(gfx::sprite_tile_draw, {0, 0, 0x80321000, e});
    EXPECT_EQ(words(drawn(rdram()), 0, 7), (std::vector<std::pair<uint32_t, uint32_t>>{
                                                {0xFD500000, 0x80321000}, {0xF5500000, 0x07000000},
                                                {0xE6000000, 0}, {0xF3000000, 0x073FF200},
                                                {0xE7000000, 0}, {0xF5400800, 0}, {0xF2000000, 0x000FC0FC}}));
}

TEST_F(DrawList, InitEmptiesTheListAndRestoresTheFirst48PaletteSlots) {
    for (uint32_t i = 0; i < 48 * 16; i++) {
        mem.set_u16(gfx::initial_palettes + 2 * i, (uint16_t)(0x8000 | i));
    }
    mem.fill(gfx::palettes, 49 * 32, 0x33);
    mem.set_u32(gfx::drawlist_count, 7);
    mem.set_u32(gfx::drawlist_sp, gfx::drawlist_sp - 28);
    call(gfx::drawlist_init);
    EXPECT_EQ(mem.u32(gfx::drawlist_count), 0u);
    EXPECT_EQ(mem.u32(gfx::drawlist_sp), gfx::drawlist_sp);
    EXPECT_EQ(mem.read_be_bytes(gfx::palettes, 48 * 32), mem.read_be_bytes(gfx::initial_palettes, 48 * 32));
    EXPECT_EQ(mem.u32(gfx::palettes + 48 * 32), 0x33333333u);
    // The queue at 800CA1A8 holds one message in its buffer at 800CA1D8.
    EXPECT_EQ(mem.u32(0x800CA1A8 + 0x10), 1u);
    EXPECT_EQ(mem.u32(0x800CA1A8 + 0x14), 0x800CA1D8u);
}

TEST_F(DrawList, PaletteCopyCopiesSixteenColoursPerPaletteAndNothingForNoPalettes) {
    constexpr uint32_t src = 0x80330000, dst = 0x80331000;
    for (uint32_t i = 0; i < 64; i++) {
        mem.set_u16(src + 2 * i, (uint16_t)(0x100 + i));
    }
    for (uint32_t count : {0u, 0xFFFFFFFFu}) {
        mem.fill(dst, 128, 0x77);
        call(gfx::palette_copy, {src, dst, count});
        EXPECT_EQ(mem.u32(dst), 0x77777777u) << count;
    }
    mem.fill(dst, 128, 0x77);
    call(gfx::palette_copy, {src, dst, 2});
    EXPECT_EQ(mem.read_be_bytes(dst, 64), mem.read_be_bytes(src, 64));
    EXPECT_EQ(mem.u16(dst + 64), 0x7777);
}

TEST_F(DrawList, SetImagePointsTheEntryAtTheBanksImageRecord) {
    call(gfx::sprite_set_image, {gfx::entry(3), gfx::bank_number, 2});
    EXPECT_EQ(mem.u32(gfx::entry(3)), gfx::images + 16);
}

// Streamed frames come from the ROM through the PI replacement, whose message
// the loader waits for on the real OS layer.
class StreamedSprites : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
    FakeCartridge cartridge;

    StreamedSprites() {
        plant_sprite_constants(rdram());
        recomp::guest_write_u32(rdram(), gfx::dl_head, gfx::display_list);
        recomp::guest_write_u32(rdram(), gfx::drawlist_sp, gfx::drawlist_sp);
    }

    void run(const std::function<void()>& body) {
        cartridge.use_as_runtime_rom();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            body();
        });
    }

    std::vector<uint16_t> units_at(uint32_t at, size_t count) {
        std::vector<uint16_t> units;
        for (size_t i = 0; i < count; i++) {
            units.push_back(recomp::guest_read_u16(rdram(), at + 2 * (uint32_t)i));
        }
        return units;
    }
};

TEST_F(StreamedSprites, FramesThatPassTheBlockBudgetAreSkippedAndLaterOnesStillFit) {
    // 0: 19 blocks in a row, 1: 20 blocks, 2: 12 blocks.
    SpriteBankFixture bank(rdram(), cartridge, {{19, 19, 1, 1}, {20, 5, 4, 2}, {12, 4, 3, 3}});
    for (uint32_t n = 0; n < 3; n++) {
        bank.entry(gfx::entry(n), n, 0, 0);
    }
    run([&] {
        for (uint32_t n = 0; n < 3; n++) {
            call(gfx::drawlist_push, {gfx::entry(n)});
        }
        call(gfx::drawlist_flush);
    });
    std::vector<int64_t> expected;
    for (uint32_t k = 0; k < 12; k++) {
        expected.push_back(gfx::stream_buffers + tile * k);
    }
    // Five tiles of the 19 in a row lie on the screen.
    for (uint32_t k = 0; k < 5; k++) {
        expected.push_back(gfx::stream_buffers + tile * (12 + k));
    }
    EXPECT_THAT(tile_textures(drawn(rdram())), ElementsAreArray(expected));
    EXPECT_EQ(units_at(gfx::stream_buffers, 12 * 1024), frame_picture(2, 12));
    EXPECT_EQ(units_at(gfx::stream_buffers + 12 * tile, 19 * 1024), frame_picture(0, 19));
    EXPECT_EQ(recomp::guest_read_u32(rdram(), gfx::block_budget), 0u);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), gfx::stream_ptr), gfx::stream_buffers + 31 * tile);
}

// A streamed entry compares its scales with the streamed path's own unit
// scale, not the preloaded path's.
TEST_F(StreamedSprites, TheStreamedPathComparesWithItsOwnUnitScale) {
    SpriteBankFixture bank(rdram(), cartridge, {{2, 2, 1, 4}});
    GuestTable(rdram(), gfx::unit_scale_streamed).u64(double_bits(2.0)).u64(double_bits(1.0));
    bank.entry(gfx::entry(0), 0, 40, 40);
    recomp::guest_write_f32(rdram(), gfx::entry(0) + 0x10, 2.0f);
    recomp::guest_write_f32(rdram(), gfx::entry(0) + 0x14, 2.0f);
    run([&] {
        call(gfx::drawlist_push, {gfx::entry(0)});
        call(gfx::drawlist_flush);
    });
    std::vector<TextureRectangle> r = texture_rectangles(drawn(rdram()));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].x_end - r[0].x, 256) << "drawn unscaled";
}

TEST_F(StreamedSprites, TheSecondHalfStreamsIntoTheSecondBuffer) {
    SpriteBankFixture bank(rdram(), cartridge, {{2, 2, 1, 4}});
    bank.entry(gfx::entry(0), 0, 40, 40);
    recomp::guest_write_u32(rdram(), gfx::frame_index, 1);
    run([&] {
        call(gfx::drawlist_push, {gfx::entry(0)});
        call(gfx::drawlist_flush);
    });
    uint32_t buffer = gfx::stream_buffers + gfx::stream_buffer_size;
    EXPECT_THAT(tile_textures(drawn(rdram())), ElementsAre(buffer, buffer + tile));
    EXPECT_EQ(units_at(buffer, 2 * 1024), frame_picture(0, 2));
}

TEST_F(StreamedSprites, PreloadedFramesLeaveTheWholeBudgetToStreamedOnes) {
    SpriteBankFixture bank(rdram(), cartridge, {{31, 31, 1, 1}, {6, 3, 2, 2}});
    bank.entry(gfx::entry(0), 0, 0, 0);
    bank.entry(gfx::entry(1), 1, 0, 100);
    recomp::guest_write_u32(rdram(), gfx::entry(1) + 0x18, 1);
    recomp::guest_write_u32(rdram(), gfx::entry(1) + 0x1C, gfx::image_ram);
    run([&] {
        call(gfx::drawlist_push, {gfx::entry(0)});
        call(gfx::drawlist_push, {gfx::entry(1)});
        call(gfx::drawlist_flush);
    });
    std::vector<int64_t> textures = tile_textures(drawn(rdram()));
    ASSERT_EQ(textures.size(), 6u + 5u);
    EXPECT_EQ(textures[0], gfx::image_ram);
    EXPECT_EQ(textures[6], gfx::stream_buffers);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), gfx::block_budget), 0u);
}

TEST_F(StreamedSprites, LoadImageDecompressesTheFrameOfTheSameNumberIntoTheEntrysRam) {
    SpriteBankFixture bank(rdram(), cartridge, {{1, 1, 1, 1}, {3, 3, 1, 2}});
    uint32_t e = gfx::entry(0);
    recomp::guest_write_u32(rdram(), e + 0x1C, gfx::image_ram);
    run([&] {
        call(gfx::sprite_load_image, {e, gfx::bank_number, 1});
        call(gfx::sprite_frame_load, {0, gfx::image_ram + 0x10000, gfx::bank_number});
    });
    EXPECT_EQ(recomp::guest_read_u32(rdram(), e), gfx::images + 8);
    EXPECT_EQ(recomp::guest_read_u32(rdram(), e + 0x18), 0u);
    EXPECT_EQ(units_at(gfx::image_ram, 3 * 1024), frame_picture(1, 3));
    EXPECT_EQ(units_at(gfx::image_ram + 0x10000, 1024), frame_picture(0, 1));
}

} // namespace
