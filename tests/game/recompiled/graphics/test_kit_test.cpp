// The shared graphics test kit itself: the ROM loader fakes, the sound
// request fakes and the game's truncation, as later tests rely on them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "float_conversion.h"
#include "graphics_fixture.h"
#include "sound_fakes.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAre;

class TestKit : public GameTest {};

TEST_F(TestKit, TheRomLoaderFakesCopyFromTheCartridgeAndCountTheBytes) {
    FakeCartridge cartridge(0x100);
    cartridge.place(0x80, std::vector<uint8_t>{1, 2, 3, 4, 5});
    cartridge.install_rom_loaders();
    mem.set_u32(FakeCartridge::dma_byte_count, 10);
    call(FakeCartridge::rom_dma_read_vram, {0x10000081, 0x80300001, 3});
    call(FakeCartridge::pi_dma_transfer_vram, {0xFE, 0x80300010, 4, 0});
    EXPECT_EQ(mem.read_be_bytes(0x80300001, 3), (std::vector<uint8_t>{2, 3, 4}));
    // Past the end of the image the bytes read as zero.
    EXPECT_EQ(mem.read_be_bytes(0x80300010, 4),
              (std::vector<uint8_t>{cartridge.byte(0xFE), cartridge.byte(0xFF), 0, 0}));
    EXPECT_EQ(mem.u32(FakeCartridge::dma_byte_count), 17u);
    ASSERT_EQ(cartridge.transfers().size(), 2u);
    EXPECT_EQ(cartridge.transfers()[1].ram, 0x80300010u);
}

TEST_F(TestKit, SoundFakesRecordEveryRequestInOrder) {
    SoundFakes sound;
    call(0x8000637C, {54, 1});
    call(0x800067C8, {12});
    call(0x80006708);
    call(0x800064C0, {3});
    EXPECT_THAT(sound.requests(), ElementsAre(SoundRequest{SoundRoutine::sound_play_side, 54, 1},
                                              SoundRequest{SoundRoutine::music_play, 12},
                                              SoundRequest{SoundRoutine::sound_stop_effects},
                                              SoundRequest{SoundRoutine::sound_play, 3}));
    EXPECT_EQ(to_string(sound.requests()[0]), "sound_play_side(54, 1)");
}

TEST_F(TestKit, GameTruncationIsDefinedForEveryValue) {
    EXPECT_EQ(game_trunc(10.7), 10);
    EXPECT_EQ(game_trunc(-10.7), -10);
    EXPECT_EQ(game_trunc(-0.5f), 0);
    EXPECT_EQ(game_trunc(2147483647.9), 2147483647);
    EXPECT_EQ(game_trunc(2147483648.0), INT32_MIN);
    EXPECT_EQ(game_trunc(-2147483648.9), INT32_MIN);
    EXPECT_EQ(game_trunc(INFINITY), INT32_MIN);
    EXPECT_EQ(game_trunc(NAN), INT32_MIN);
    // The translated code's conversion agrees.
    EXPECT_EQ(TRUNC_W_D(INFINITY), game_trunc(INFINITY));
    EXPECT_EQ(TRUNC_W_S(-3.99f), game_trunc(-3.99f));
}

} // namespace
