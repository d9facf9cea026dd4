#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "recomp/rom_image.h"
#include "rom_builder.h"

namespace {

using zbc::test::GuestTest;

class RomImage : public GuestTest {
protected:
    RomImage() {
        std::vector<uint8_t> image = zbc::test::RomBuilder{0x2000}.big_endian();
        recomp::set_rom_contents(std::move(image));
    }
    ~RomImage() override { recomp::set_rom_contents({}); }
};

TEST(RomImageContents, SetTakesOverTheVectorAndLeavesItEmpty) {
    std::vector<uint8_t> image{1, 2, 3, 4};
    recomp::set_rom_contents(std::move(image));
    EXPECT_TRUE(image.empty());
    std::span<const uint8_t> rom = recomp::get_rom();
    EXPECT_EQ(std::vector<uint8_t>(rom.begin(), rom.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
    recomp::set_rom_contents({});
    EXPECT_TRUE(recomp::get_rom().empty());
}

TEST_F(RomImage, AWordCopiedFromTheCartridgeReadsBigEndian) {
    EXPECT_EQ(recomp::copy_rom_to_rdram(rdram(), 0xFFFFFFFF80100000ull, 0x10000000, 4), 4u);
    EXPECT_EQ(mem.u32(0x80100000), 0x80371240u);
}

TEST_F(RomImage, CopyStopsAtTheEndOfTheImage) {
    mem.fill(0x80200000, 0x20, 0xEE);
    EXPECT_EQ(recomp::copy_rom_to_rdram(rdram(), 0x80200000, 0x10000000 + 0x2000 - 8, 0x20), 8u);
    std::span<const uint8_t> rom = recomp::get_rom();
    EXPECT_EQ(mem.read_be_bytes(0x80200000, 8), std::vector<uint8_t>(rom.end() - 8, rom.end()));
    EXPECT_EQ(mem.read_be_bytes(0x80200008, 0x18), std::vector<uint8_t>(0x18, 0xEE)) << "nothing past the image";
}

TEST_F(RomImage, AddressesOutsideTheImageCopyNothing) {
    mem.fill(0x80200000, 4, 0xEE);
    EXPECT_EQ(recomp::copy_rom_to_rdram(rdram(), 0x80200000, 0x0FFFFFFC, 4), 0u) << "below the cartridge";
    EXPECT_EQ(recomp::copy_rom_to_rdram(rdram(), 0x80200000, 0x10002000, 4), 0u) << "past the end";
    EXPECT_EQ(mem.u32(0x80200000), 0xEEEEEEEEu);
}

} // namespace
