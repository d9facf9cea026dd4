#include "fake_cartridge.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t save_buffer = 0x80173A40, save_buffer_end = 0x80199240;
constexpr uint32_t framebuffer_0 = 0x8036A000, framebuffer_1 = 0x8036A000 + 153600;

class ScreenRoutines : public MatchTest {};

TEST_F(ScreenRoutines, ScreenCopyWritesExactlyTheSaveBufferFromTheFramesBuffer) {
    for (uint32_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        uint32_t framebuffer = index == 0 ? framebuffer_0 : framebuffer_1;
        for (uint32_t i = 0; i < 153600; i += 4) {
            mem.set_u32(framebuffer + i, (index + 1) << 28 | i);
        }
        mem.fill(save_buffer - 16, 153600 + 32, 0xC3);
        mem.set_u32(frame_index, index);
        call(screen_copy_to_buffer);
        for (uint32_t a = save_buffer - 16; a < save_buffer; a++) {
            ASSERT_EQ(mem.u8(a), 0xC3) << std::hex << a;
        }
        for (uint32_t i = 0; i < 153600; i += 4) {
            ASSERT_EQ(mem.u32(save_buffer + i), (index + 1) << 28 | i) << i;
        }
        for (uint32_t a = save_buffer_end; a < save_buffer_end + 16; a++) {
            ASSERT_EQ(mem.u8(a), 0xC3) << std::hex << a;
        }
    }
}

TEST_F(ScreenRoutines, SceneRecordsClearZeroesBothActorListsAndTheBackgrounds) {
    struct Range {
        uint32_t start, size;
    };
    const Range cleared[] = {{0x801D3520, 3920}, {0x801D6AA0, 3920}, {0x801D20A8, 112},
                             {0x801D89A0, 112},  {0x801D9908, 224},  {0x801D53C0, 448}};
    for (const Range& r : cleared) {
        mem.fill(r.start - 8, r.size + 16, 0x77);
    }
    call(scene_records_clear);
    for (const Range& r : cleared) {
        SCOPED_TRACE(testing::Message() << std::hex << r.start);
        EXPECT_EQ(mem.u8(r.start - 1), 0x77);
        EXPECT_EQ(mem.u8(r.start + r.size), 0x77);
        for (uint32_t i = 0; i < r.size; i++) {
            ASSERT_EQ(mem.u8(r.start + i), 0) << i;
        }
    }
}

TEST_F(ScreenRoutines, ScreenDarkenAppendsThreeCommandsWithTheLowByteAsAlpha) {
    const struct {
        uint32_t a0, alpha;
    } cases[] = {{0x1FF, 0xFF}, {0x80, 0x80}, {0x12345600, 0}};
    uint32_t at = display_list;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a0);
        EXPECT_EQ(v0(call(screen_darken, {c.a0})), at + 24);
        const uint32_t expected[] = {0x06000000, 0x80086D70, 0xFA000000, c.alpha, 0xF65003C0, 0};
        for (uint32_t i = 0; i < 6; i++) {
            EXPECT_EQ(mem.u32(at + 4 * i), expected[i]) << i;
        }
        at += 24;
        EXPECT_EQ(mem.u32(dl_head), at);
    }
}

TEST_F(ScreenRoutines, SpritePaletteSetCopiesFromTheSetIntoSlotsFrom24) {
    constexpr uint32_t set_data = 0x80380000, slots = 0x801CCDB0;
    mem.set_u32(0x8007F40C + 4 * 3, set_data);
    for (uint32_t i = 0; i < 8 * 16; i++) {
        mem.set_u16(set_data + 2 * i, (uint16_t)(0x1000 + i));
    }
    mem.fill(slots, 48 * 32, 0);
    call(sprite_palette_set, {3, 2, 0, 2});
    for (uint32_t i = 0; i < 32; i++) {
        ASSERT_EQ(mem.u16(slots + 24 * 32 + 2 * i), 0x1000 + 32 + i) << i;
    }
    EXPECT_EQ(mem.u16(slots + 23 * 32 + 30), 0);
    EXPECT_EQ(mem.u16(slots + 26 * 32), 0);

    // A slot offset and a first palette read as signed bytes.
    mem.set_u32(0x8007F40C - 4, set_data + 0x100);
    call(sprite_palette_set, {0xFF, 0xFE, 0xFF, 1});
    for (uint32_t i = 0; i < 16; i++) {
        ASSERT_EQ(mem.u16(slots + 23 * 32 + 2 * i), 0x1000 + 96 + i) << i;
    }
}

// The ROM on the real OS layer, read through the PI replacement.
class RomPalettes : public GameOsTest {
protected:
    FakeCartridge cartridge{0x140000};
};

TEST_F(RomPalettes, PaletteLoadRomReads32BytesFromTheRomsPaletteTable) {
    std::vector<uint8_t> bytes(32 * 4);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = (uint8_t)(0x60 + i);
    }
    cartridge.place(0x12FC80, bytes);
    cartridge.use_as_runtime_rom();
    for (uint32_t a = 0x80380000 - 4; a < 0x80380000 + 0x44; a++) {
        recomp::guest_write_u8(rdram(), a, 0xEE);
    }
    auto bytes_at = [&](uint32_t at, size_t count) {
        std::vector<uint8_t> read;
        for (size_t i = 0; i < count; i++) {
            read.push_back(recomp::guest_read_u8(rdram(), at + (uint32_t)i));
        }
        return read;
    };
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
        call(palette_load_rom, {0x80380000, 0});
        call(palette_load_rom, {0x80380020, 3});
    });
    EXPECT_EQ(bytes_at(0x80380000, 32), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32));
    EXPECT_EQ(bytes_at(0x80380020, 32), std::vector<uint8_t>(bytes.begin() + 96, bytes.begin() + 128));
    EXPECT_EQ(bytes_at(0x80380000 - 1, 1)[0], 0xEE);
    EXPECT_EQ(bytes_at(0x80380040, 1)[0], 0xEE);
}

} // namespace
} // namespace zbc::test
