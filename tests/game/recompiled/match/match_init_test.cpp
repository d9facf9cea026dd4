#include "fake_cartridge.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t match_init_vram = 0x80009860;
constexpr uint32_t music_play = 0x800067C8;

// A whole match start on the real PI replacement and the real loaders; the
// music is a stand-in.
class MatchInit : public GameOsTest {
protected:
    FakeCartridge cartridge{0x140000};
    FakeFunction& music = install_entry_fake(music_play);
    // The message windows' reset gives window 0 its glyph buffer again.
    static constexpr uint32_t window0_glyph_buffer = 0x800DBD60 + 0x10;
    bool message_windows_reset() { return u32(window0_glyph_buffer) == 0x80173A40; }

    MatchInit() {
        plant_match_start_data(rdram());
        cartridge.use_as_runtime_rom();
    }

    void run() {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            call(match_init_vram);
        });
    }

    bool rom_at(uint32_t ram, uint32_t rom, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            if (u8(ram + i) != cartridge.byte(rom + i)) {
                ADD_FAILURE() << std::hex << "ram " << ram + i << " rom " << rom + i;
                return false;
            }
        }
        return true;
    }
};

TEST_F(MatchInit, ANormalMatchLoadsItsPalettesCharactersAndBackgrounds) {
    set_u8(game_active, 2);
    set_u8(0x801D7BAA, 1);
    set_u8(player_1 + 0x78, 9);
    set_u8(0x8015F620 - 0x10000 + 128 * 2, 0x5A); // past the two blocks: untouched
    run();
    EXPECT_EQ(u8(screen_phase), 2);
    EXPECT_EQ(u8(match_variant), 2);
    EXPECT_EQ(u8(0x801D7BAA), 0); // a roll never follows a roll
    EXPECT_LT(u8(0x801D7B7C), 7);
    ASSERT_EQ(music.call_count(), 1u);
    EXPECT_EQ(music.calls()[0].a0, 0x0Bu);
    EXPECT_FALSE(message_windows_reset());
    EXPECT_TRUE(rom_at(0x8014F620, 0x130440 + 0x300, 128));
    EXPECT_TRUE(rom_at(0x8014F620 + 128, 0x130440 + 0x500, 128));
    EXPECT_EQ(u8(0x8014F620 + 256), 0x5A);
    EXPECT_TRUE(rom_at(0x80150020, 0x131020, 32));
    EXPECT_TRUE(rom_at(0x80150040, 0x130F40 + 32 * 3, 32));
    EXPECT_TRUE(rom_at(0x80150060, 0x131040, 480));
    EXPECT_TRUE(rom_at(0x80150240, 0x131220, 32));
    EXPECT_TRUE(rom_at(0x80151C40, 0x120080 + 0x1000, 0x400));
    EXPECT_TRUE(rom_at(0x80152040, 0x120080 + 0x2400, 0x400));
    EXPECT_TRUE(rom_at(0x80152440, 0x12FFC0 + 32 * 3, 32));
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(u32(0x801D53C0 + 112 * i + 0x30), 0x80155000 + 0x100 * i) << i;
    }
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(u16(player_1 + 0x80 + 2 * k), 0x1100 + k);
        EXPECT_EQ(u16(player_2 + 0x80 + 2 * k), 0x1103 + k);
    }
    EXPECT_EQ(u8(player_1 + 0x66), 32);
    EXPECT_EQ(u8(player_1 + 0x78), 0);
    // game_active 2: the rows are the players' own.
    EXPECT_EQ(u8(player_1 + 0x5C), 6);
    EXPECT_EQ(u8(player_2 + 0x5C), 7);
    // One character actor per side, kind 44, its side in the word.
    for (uint32_t side = 0; side < 2; side++) {
        uint32_t list = side == 0 ? 0x801D6AA0 : 0x801D3520;
        bool found = false;
        for (uint32_t i = 0; i < 35; i++) {
            uint32_t a = list + 112 * i;
            if (u8(a + 0x28) == 1 && u8(a + 0x29) == 44) {
                EXPECT_EQ(u32(a + 0x44), side);
                found = true;
            }
        }
        EXPECT_TRUE(found) << side;
    }
}

TEST_F(MatchInit, TheComputerRows) {
    const struct {
        uint8_t active, stage;
        uint8_t row1, row2;
    } cases[] = {
        {1, 1, 1, 1}, {1, 0, 4, 4}, {1, 3, 4, 4}, {1, 4, 6, 7}, {0, 2, 8, 8}, {3, 2, 6, 7},
    };
    // One guest program: the OS layer boots once a test.
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.active) + " " + std::to_string(c.stage));
            set_u8(game_active, c.active);
            set_u8(match_stage, c.stage);
            set_u8(menu_special_flag, 0);
            set_u8(match_mode_flag, 0);
            set_u8(player_1 + 0x60, 6);
            set_u8(player_2 + 0x60, 7);
            call(match_init_vram);
            EXPECT_EQ(u8(player_1 + 0x5C), c.row1);
            EXPECT_EQ(u8(player_2 + 0x5C), c.row2);
            EXPECT_EQ(u8(player_1 + 0x60), c.active == 1 || c.active == 0 ? c.row1 : 6);
        }
    });
}

TEST_F(MatchInit, TheDemoMatchLoadsNoCharacters) {
    install_fake(0x8001D564); // actor_free, of the stage actors
    set_u8(match_stage, 7);
    set_u8(game_active, 1);
    set_u8(0x80151C40, 0x3C);
    run();
    EXPECT_EQ(u8(match_variant), 0);
    ASSERT_EQ(music.call_count(), 1u);
    EXPECT_EQ(music.calls()[0].a0, 15u);
    EXPECT_TRUE(message_windows_reset());
    EXPECT_EQ(u8(0x80151C40), 0x3C);
    EXPECT_EQ(u16(player_1 + 0x80), 0); // no button copy
    EXPECT_EQ(u8(player_1 + 0x5C), 8);
    EXPECT_EQ(u8(player_2 + 0x60), 8);
}

TEST_F(MatchInit, TwoPlayerSceneryUsesTwoBackgroundsSharingOnePalette) {
    set_u8(player_1 + 0x5A, 2);
    set_u8(player_2 + 0x5A, 2);
    set_u8(player_1 + 0x64, 3);
    set_u8(player_2 + 0x65, 3);
    run();
    EXPECT_EQ(u32(0x801D53C0 + 0x30), 0x80150D80u);
    EXPECT_EQ(u32(0x801D53C0 + 112 + 0x30), 0x80150D80u);
    EXPECT_EQ(u8(player_1 + 0x64), 0);
    EXPECT_EQ(u8(player_2 + 0x65), 0);
}

} // namespace
} // namespace zbc::test
