#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics_fixture.h"
#include "hle_replay.h"

namespace {

using namespace zbc::test;
using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t object = 0x80340000, sprite_set = 0x80341000, other = 0x80342000;
constexpr uint32_t sine_table = 0x800A6360, s2d_bg_init = 0x80066D30;
constexpr uint32_t tlut_address = 0x80355500;

Words words_of(const std::vector<DisplayCommand>& commands) {
    Words words;
    for (const DisplayCommand& command : commands) {
        words.push_back({command.w0, command.w1});
    }
    return words;
}

Words joined(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A record whose every byte differs, so copies show where they came from.
void fill_pattern(GuestMemory& mem, uint32_t address, uint32_t count, uint8_t seed) {
    for (uint32_t i = 0; i < count; i++) {
        mem.set_u8(address + i, (uint8_t)(seed + 7 * i));
    }
}

class GraphicsObjectTest : public GameTest {
protected:
    GraphicsObjectTest() {
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::frame_index, 0);
    }
    Words written() { return words_of(drawn(rdram())); }
};

class BgObjectQueue : public GraphicsObjectTest {
protected:
    void make_object(uint8_t draw_kind, uint8_t format, uint8_t alpha) {
        fill_pattern(mem, object, 52, 0x11);
        mem.set_u8(object + 0x16, format);
        mem.set_u8(object + 0x2A, draw_kind);
        mem.set_u8(object + 0x2E, 1);
        mem.set_u8(object + 0x2F, alpha);
        mem.set_u32(object + 0x30, tlut_address);
    }
};

struct BgCase {
    const char* name;
    uint8_t draw_kind;
    uint8_t format;
    uint8_t alpha;
};

const BgCase bg_cases[] = {
    {"CopyRgba", 0, 0, 0x80},        {"CopyColourIndexed", 0, 2, 0x80},
    {"OpaqueRgba", 1, 0, 0x80},      {"OpaqueColourIndexed", 1, 2, 0x80},
    {"TranslucentRgba", 2, 0, 0x5A}, {"TranslucentColourIndexed", 2, 2, 0xC3},
    {"TranslucentAlphaZero", 2, 0, 0}, {"KindThreeRgba", 3, 0, 0x80},
    {"KindSevenColourIndexed", 7, 2, 0x80},
};

TEST_F(BgObjectQueue, CommandWordsByDrawKindAndImageFormat) {
    for (const BgCase& c : bg_cases) {
        SCOPED_TRACE(c.name);
        make_object(c.draw_kind, c.format, c.alpha);
        mem.set_u32(gfx::dl_head, gfx::display_list);
        mem.set_u32(gfx::frame_index, 1);
        mem.set_u32(gfx::bg_frame_count, 3);
        call(gfx::bg_object_queue, {object});

        const uint32_t copy = gfx::bg_frame_records + gfx::bg_frame_half + 40 * 3;
        const Words tlut_load = {{0xBA000E02, 0x00008000}, {0xFD100000, tlut_address}, {0xE8000000, 0},
                                 {0xF5000100, 0x07000000}, {0xE6000000, 0},          {0xF0000000, 0x073FC000},
                                 {0xE7000000, 0}};
        const Words draws[] = {
            {{0xB900031D, 0x00000000}, {0xBA001402, 0x00200000}, {0x02000000, copy}},
            {{0xB900031D, 0x0F0A4000}, {0xBA001402, 0x00000000}, {0x01000000, copy}},
            {{0xFA000000, 0xFFFFFF00u | c.alpha}, {0xFC119623, 0xFF2FFFFF}, {0xB900031D, 0x00404240},
             {0xBA001402, 0x00000000}, {0x01000000, copy}},
        };
        bool ci = c.format == 2;
        Words expected = joined({{{0x06000000, 0x80079870}},
                                 ci ? tlut_load : Words{},
                                 c.draw_kind <= 2 ? draws[c.draw_kind] : Words{},
                                 ci ? Words{{0xBA000E02, 0}} : Words{},
                                 {{0xBA001402, 0}}});
        EXPECT_EQ(written(), expected);
        // Every kind takes its slot, drawn or not.
        EXPECT_EQ(mem.u32(gfx::bg_frame_count), 4u);
        EXPECT_EQ(mem.read_be_bytes(copy, 40), mem.read_be_bytes(object, 40));
    }
}

TEST_F(BgObjectQueue, TheDisplayListNamesTheCommands) {
    make_object(0, 2, 0);
    call(gfx::bg_object_queue, {object});
    EXPECT_EQ(command_names(drawn(rdram())),
              (std::vector<std::string>{"display_list", "set_other_mode_h", "texture_image", "tile_sync", "set_tile",
                                        "load_sync", "load_palette", "pipe_sync", "set_other_mode_l",
                                        "set_other_mode_h", "background_copy", "set_other_mode_h",
                                        "set_other_mode_h"}));
    // Interpreted by the renderer's 2D table.
    const HLEReplay replay = replay_display_list(rdram(), gfx::display_list, mem.u32(gfx::dl_head));
    EXPECT_TRUE(replay.unknown.empty());
    EXPECT_EQ(replay.commands, 13u);
    // The background copy's strips and palette load.
    EXPECT_GE(replay.loads, 1u);
}

TEST_F(BgObjectQueue, AnInvisibleObjectWritesNothing) {
    make_object(1, 2, 0x80);
    mem.set_u8(object + 0x2E, 0);
    mem.set_u32(gfx::bg_frame_count, 2);
    fill_pattern(mem, gfx::bg_frame_records + 80, 40, 0x99);
    call(gfx::bg_object_queue, {object});
    EXPECT_EQ(mem.u32(gfx::bg_frame_count), 2u);
    EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
    EXPECT_EQ(mem.u8(gfx::bg_frame_records + 80), 0x99);
}

TEST_F(BgObjectQueue, ConsecutiveObjectsTakeConsecutiveSlotsOfTheFramesHalf) {
    make_object(1, 0, 0x80);
    for (uint32_t n = 0; n < 3; n++) {
        mem.set_u8(object, (uint8_t)n);
        call(gfx::bg_object_queue, {object});
    }
    std::vector<DisplayCommand> commands = drawn(rdram());
    std::vector<int64_t> records;
    for (const DisplayCommand& command : commands) {
        if (command.name == "background_1cycle") {
            records.push_back(command["address"]);
        }
    }
    EXPECT_EQ(records, (std::vector<int64_t>{0x801D99F0, 0x801D9A18, 0x801D9A40}));
    for (uint32_t n = 0; n < 3; n++) {
        EXPECT_EQ(mem.u8(0x801D99F0 + 40 * n), n);
    }
}

TEST_F(BgObjectQueue, ARecordPastTheHalfsCapacityIsDroppedNotWrittenIntoTheOtherHalf) {
    make_object(1, 2, 0x80);
    mem.set_u32(gfx::bg_frame_count, 75);
    // Record 0 of half 1, which the previous frame's display list still names.
    fill_pattern(mem, gfx::bg_frame_records + gfx::bg_frame_half, 40, 0x99);
    call(gfx::bg_object_queue, {object});
    EXPECT_EQ(mem.u32(gfx::bg_frame_count), 75u);
    EXPECT_EQ(mem.u32(gfx::dl_head), gfx::display_list);
    EXPECT_EQ(mem.u8(gfx::bg_frame_records + gfx::bg_frame_half), 0x99);
    // The 75th still fits.
    mem.set_u32(gfx::bg_frame_count, 74);
    call(gfx::bg_object_queue, {object});
    EXPECT_EQ(mem.u32(gfx::bg_frame_count), 75u);
    EXPECT_EQ(mem.u8(gfx::bg_frame_records + 40 * 74), 0x11);
    EXPECT_EQ(mem.u8(gfx::bg_frame_records + gfx::bg_frame_half), 0x99);
}

class ObjSpriteQueue : public GraphicsObjectTest {};

TEST_F(ObjSpriteQueue, WritesThirteenCommandsOverCopiesInTheFramesHalf) {
    fill_pattern(mem, sprite_set, 96, 0x21);
    mem.set_u32(gfx::frame_index, 1);
    mem.set_u32(gfx::obj_frame_count, 5);
    call(gfx::obj_sprite_queue, {sprite_set});
    const uint32_t slot = gfx::obj_frame_half + 24 * 5;
    const uint32_t s = gfx::obj_frame_sprites + slot, m = gfx::obj_frame_mtxs + slot;
    const uint32_t i = gfx::obj_frame_images + slot, t = gfx::obj_frame_tluts + slot;
    EXPECT_EQ(written(), (Words{{0xBA001402, 0},
                                {0x06000000, 0x80079870},
                                {0xBA000C02, 0},
                                {0xB1000000, 0},
                                {0xB900031D, 0x0F0A4000},
                                {0xBA000E02, 0x00008000},
                                {0xC1000017, t},
                                {0xC1000017, i},
                                {0x05170000, m},
                                {0x04000000, s},
                                {0xBA000E02, 0},
                                {0x06000000, 0x800797B0},
                                {0x06000000, 0x800797A8}}));
    EXPECT_EQ(mem.u32(gfx::obj_frame_count), 6u);
    const uint32_t copies[] = {s, m, i, t};
    for (uint32_t part = 0; part < 4; part++) {
        EXPECT_EQ(mem.read_be_bytes(copies[part], 24), mem.read_be_bytes(sprite_set + 24 * part, 24)) << part;
    }
}

TEST_F(ObjSpriteQueue, TheSeventySeventhOfAFrameIsDropped) {
    fill_pattern(mem, sprite_set, 96, 0x21);
    for (uint32_t n = 0; n < 76; n++) {
        call(gfx::obj_sprite_queue, {sprite_set});
    }
    EXPECT_EQ(mem.u32(gfx::obj_frame_count), 76u);
    uint32_t head = mem.u32(gfx::dl_head);
    EXPECT_EQ(head, gfx::display_list + 76 * 13 * 8);
    // The 77th would write its copies into half 1.
    fill_pattern(mem, gfx::obj_frame_sprites + gfx::obj_frame_half, 24, 0x99);
    call(gfx::obj_sprite_queue, {sprite_set});
    EXPECT_EQ(mem.u32(gfx::obj_frame_count), 76u);
    EXPECT_EQ(mem.u32(gfx::dl_head), head);
    EXPECT_EQ(mem.u8(gfx::obj_frame_sprites + gfx::obj_frame_half), 0x99);
}

class ObjectRotation : public GameTest {
protected:
    // A quarter wave whose last entry is the largest 16-bit result and whose
    // others tell the indices apart.
    ObjectRotation() {
        for (uint32_t i = 0; i < 1024; i++) {
            mem.set_u16(sine_table + 2 * i, (uint16_t)(i * 32));
        }
        mem.set_u16(sine_table + 2 * 1022, 0x7FFE);
        mem.set_u16(sine_table + 2 * 1023, 0x7FFF);
    }
};

TEST_F(ObjectRotation, AnglesGiveTheDoubledCosineAndSineWithExactOnes) {
    const struct {
        uint32_t angle;
        int32_t c, s;
    } cases[] = {
        {0x0000, 0x10000, 0},              // cos 0x7FFF
        {0x4000, 0, 0x10000},              // sin 0x7FFF
        {0x8000, -0x10000, 0},             // cos -0x7FFF
        {0xC000, 0, -0x10000},             // sin -0x7FFF
        {0x14000, 0, 0x10000},             // only the low 16 bits count
        {0x0010, 0xFFFC, 64},              // 0x7FFE doubled stays
        {0x0100, 2 * (0x3EF * 32), 2 * (0x10 * 32)},
    };
    constexpr uint32_t mtx = 0x80340000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        mem.set_u32(mtx + 16, 0x12345678);
        mem.set_u32(mtx + 20, 0x9ABCDEF0);
        call(gfx::objmtx_set_rotation, {mtx, c.angle});
        EXPECT_EQ(mem.s32(mtx + 0), c.c);
        EXPECT_EQ(mem.s32(mtx + 4), -c.s);
        EXPECT_EQ(mem.s32(mtx + 8), c.s);
        EXPECT_EQ(mem.s32(mtx + 12), c.c);
        EXPECT_EQ(mem.u32(mtx + 16), 0x12345678u);
        EXPECT_EQ(mem.u32(mtx + 20), 0x9ABCDEF0u);
    }
}

class BgObjectInit : public GraphicsObjectTest {};

TEST_F(BgObjectInit, TemplateCopyWorksAtEveryAlignment) {
    fill_pattern(mem, gfx::bg_templates + 40 * 5, 40, 0x31);
    for (uint32_t misalign = 0; misalign < 4; misalign++) {
        SCOPED_TRACE(misalign);
        uint32_t destination = object + misalign;
        fill_pattern(mem, object, 64, 0xA0);
        std::vector<uint8_t> before = mem.read_be_bytes(destination, 56);
        uint8_t byte_before = mem.u8(destination - 1);
        call(gfx::bg_object_from_template, {destination, 5});
        std::vector<uint8_t> after = mem.read_be_bytes(destination, 56);
        std::vector<uint8_t> expected = before;
        std::vector<uint8_t> record = mem.read_be_bytes(gfx::bg_templates + 40 * 5, 40);
        std::copy(record.begin(), record.end(), expected.begin());
        expected[0x2A] = 1;
        expected[0x2E] = 1;
        expected[0x30] = 0x80, expected[0x31] = 0x1C, expected[0x32] = 0xDC, expected[0x33] = 0xC8;
        EXPECT_EQ(after, expected);
        EXPECT_EQ(mem.u8(destination - 1), byte_before);
    }
}

TEST_F(BgObjectInit, FullScreenObjectOfAOneCycleKindGetsUnitScales) {
    for (uint8_t kind : {1, 2, 9}) {
        SCOPED_TRACE(kind);
        fill_pattern(mem, object, 52, 0x41);
        mem.set_u8(object + 0x2A, kind);
        mem.set_u8(object + 0x2E, 0);
        std::vector<uint8_t> before = mem.read_be_bytes(object, 52);
        call(gfx::bg_object_init, {object});
        EXPECT_EQ(mem.u16(object + 0x00), 0);
        EXPECT_EQ(mem.u16(object + 0x02), 0x500);
        EXPECT_EQ(mem.u16(object + 0x04), 0);
        EXPECT_EQ(mem.u16(object + 0x06), 0x500);
        EXPECT_EQ(mem.u16(object + 0x08), 0);
        EXPECT_EQ(mem.u16(object + 0x0A), 0x3C0);
        EXPECT_EQ(mem.u16(object + 0x0C), 0);
        EXPECT_EQ(mem.u16(object + 0x0E), 0x3C0);
        EXPECT_EQ(mem.u32(object + 0x10), 0x80103040u);
        EXPECT_EQ(mem.u16(object + 0x14), 0xFFF4);
        EXPECT_EQ(mem.u8(object + 0x16), 0);
        EXPECT_EQ(mem.u8(object + 0x17), 2);
        EXPECT_EQ(mem.u16(object + 0x18), 0);
        EXPECT_EQ(mem.u16(object + 0x1A), 0);
        EXPECT_EQ(mem.u16(object + 0x1C), 0x400);
        EXPECT_EQ(mem.u16(object + 0x1E), 0x400);
        EXPECT_EQ(mem.u32(object + 0x20), 0u);
        EXPECT_EQ(mem.u8(object + 0x2E), 1);
        // The copy kind's last texture-memory fields and the embedder's bytes stay.
        std::vector<uint8_t> after = mem.read_be_bytes(object, 52);
        for (uint32_t offset = 0x24; offset < 52; offset++) {
            if (offset != 0x2E) {
                EXPECT_EQ(after[offset], before[offset]) << offset;
            }
        }
    }
}

TEST_F(BgObjectInit, ACopyModeObjectGetsItsTextureMemoryFieldsFromTheImage) {
    fill_pattern(mem, object, 52, 0x41);
    mem.set_u8(object + 0x2A, 0);
    call(gfx::bg_object_init, {object});
    // The same head, set up by hand, through the SDK's own initialiser.
    fill_pattern(mem, other, 52, 0x77);
    std::vector<uint8_t> head = mem.read_be_bytes(object, 0x1C);
    mem.write_be_bytes(other, head);
    call(s2d_bg_init, {other});
    EXPECT_EQ(mem.read_be_bytes(object + 0x1C, 12), mem.read_be_bytes(other + 0x1C, 12));
    EXPECT_NE(mem.read_be_bytes(object + 0x1C, 12), std::vector<uint8_t>(12, 0));
    EXPECT_EQ(mem.u8(object + 0x2E), 1);
}

TEST_F(BgObjectInit, ObjectSpriteTemplatesFillTheFourDestinations) {
    const uint32_t tables[] = {0x80081C70, 0x80081E08, 0x80081FB8, 0x80082150};
    for (uint32_t part = 0; part < 4; part++) {
        fill_pattern(mem, tables[part] + 24 * 16, 24, (uint8_t)(0x10 * part + 3));
    }
    // The slots of the frame's arrays, at odd places, or the parts of one set.
    const uint32_t destinations[] = {0x80343001, 0x80344002, 0x80345003, 0x80346000};
    call(gfx::obj_sprite_from_template, {16, destinations[0], destinations[1], destinations[2], destinations[3]});
    for (uint32_t part = 0; part < 4; part++) {
        EXPECT_EQ(mem.read_be_bytes(destinations[part], 24), mem.read_be_bytes(tables[part] + 24 * 16, 24)) << part;
    }
}

} // namespace
