#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "graphics_fixture.h"

namespace {

using namespace zbc::test;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr uint32_t stream_at = 0x80500000;
constexpr uint32_t output_at = 0x80600000;
constexpr uint16_t untouched = 0xDEAD;

class Lz16 : public GameTest {
protected:
    void plant_stream(uint32_t at, const std::vector<uint16_t>& units) {
        for (size_t i = 0; i < units.size(); i++) {
            mem.set_u16(at + 2 * (uint32_t)i, units[i]);
        }
    }

    void fill_output(uint32_t at, uint32_t units) {
        for (uint32_t i = 0; i < units; i++) {
            mem.set_u16(at + 2 * i, untouched);
        }
    }

    std::vector<uint16_t> units_at(uint32_t at, size_t count) const {
        std::vector<uint16_t> units;
        for (size_t i = 0; i < count; i++) {
            units.push_back(mem.u16(at + 2 * (uint32_t)i));
        }
        return units;
    }

    // Decompresses with the game's entry and returns the output up to the
    // first unit it left untouched.
    std::vector<uint16_t> decompress(const std::vector<uint16_t>& stream, uint32_t room = 0x2000) {
        plant_stream(stream_at, stream);
        fill_output(output_at, room);
        call(gfx::lz16_decompress, {stream_at, output_at});
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < room && mem.u16(output_at + 2 * i) != untouched; i++) {
            out.push_back(mem.u16(output_at + 2 * i));
        }
        return out;
    }
};

std::vector<uint16_t> fourteen_literals() {
    std::vector<uint16_t> units;
    for (uint16_t i = 0; i < 14; i++) {
        units.push_back((uint16_t)(0x0100 + i));
    }
    return units;
}

struct StreamCase {
    const char* name;
    std::vector<uint16_t> stream;
    std::vector<uint16_t> output;
};

std::vector<StreamCase> stream_cases() {
    std::vector<uint16_t> literals = fourteen_literals();
    std::vector<StreamCase> cases;
    cases.push_back({"EndMarkerFirstGivesNothing", {0x8000, 0x0000, 0x0000}, {}});

    StreamCase short_form{"ShortFormLengthOneDistanceOne", {0x4000, 0x1234, 0x0801}, {0x1234, 0x1234}};
    short_form.stream.insert(short_form.stream.end(), literals.begin(), literals.end());
    short_form.stream.insert(short_form.stream.end(), {0x8000, 0x0000, 0x0000});
    short_form.output.insert(short_form.output.end(), literals.begin(), literals.end());
    cases.push_back(short_form);

    cases.push_back({"LongFormRepeatsTheLastUnit",
                     {0x6000, 0x00AB, 0x0001, 0x0005, 0x0000, 0x0000},
                     {0x00AB, 0x00AB, 0x00AB, 0x00AB, 0x00AB, 0x00AB}});

    StreamCase longest_short{"ShortFormCopiesThirtyOneUnits", {0x3000, 0x0A0A, 0x0B0B, 0xF802, 0x0000, 0x0000}, {}};
    for (int i = 0; i < 33; i++) {
        longest_short.output.push_back(i % 2 == 0 ? 0x0A0A : 0x0B0B);
    }
    cases.push_back(longest_short);

    // Fifteen literals, the end marker as the 16th item, then a control unit
    // of literals that must never be read.
    StreamCase last_item{"EndMarkerInTheLastItemPosition", {0x0001}, {}};
    for (uint16_t i = 0; i < 15; i++) {
        last_item.stream.push_back((uint16_t)(0x0200 + i));
        last_item.output.push_back((uint16_t)(0x0200 + i));
    }
    last_item.stream.insert(last_item.stream.end(), {0x0000, 0x0000, 0x0000, 0x7777, 0x7777, 0x7777});
    cases.push_back(last_item);

    cases.push_back({"LengthZeroWithADistanceCopiesNothing",
                     {0x6000, 0x0042, 0x0001, 0x0000, 0x0000, 0x0000},
                     {0x0042}});
    // The empty copy does not end the stream: the literals after it follow.
    cases.push_back({"LengthZeroWithADistanceGoesOn",
                     {0x4800, 0x0042, 0x0001, 0x0000, 0x0043, 0x0044, 0x0000, 0x0000},
                     {0x0042, 0x0043, 0x0044}});
    return cases;
}

TEST_F(Lz16, DecodesTheEdgeCasesOfTheFormat) {
    for (const StreamCase& c : stream_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(decompress(c.stream), ElementsAreArray(c.output));
    }
}

// Pictures with runs, repeats near and far and noise, as images have them.
std::vector<uint16_t> picture_like(uint32_t seed, size_t size) {
    std::mt19937 random(seed);
    std::vector<uint16_t> units;
    while (units.size() < size) {
        switch (random() % 4) {
        case 0: // a run
            units.insert(units.end(), 1 + random() % 70, (uint16_t)random());
            break;
        case 1: // noise
            for (uint32_t n = 1 + random() % 20; n > 0; n--) {
                units.push_back((uint16_t)random());
            }
            break;
        default: // a repeat from up to 0x900 units back, some beyond the reach of a reference
            if (!units.empty()) {
                size_t distance = 1 + random() % std::min<size_t>(units.size(), 0x900);
                size_t start = units.size() - distance;
                for (uint32_t n = 1 + random() % 300; n > 0; n--) {
                    units.push_back(units[start++]);
                }
            }
            break;
        }
    }
    units.resize(size);
    return units;
}

TEST_F(Lz16, CompressedPicturesDecompressToThemselves) {
    for (uint32_t seed = 1; seed <= 12; seed++) {
        std::vector<uint16_t> picture = picture_like(seed, 1 + seed * 677);
        std::vector<uint16_t> stream = lz16_compress(picture);
        SCOPED_TRACE(seed);
        plant_stream(stream_at, stream);
        fill_output(output_at, (uint32_t)picture.size() + 1);
        call(gfx::lz16_decompress, {stream_at, output_at});
        EXPECT_EQ(units_at(output_at, picture.size()), picture);
        EXPECT_EQ(mem.u16(output_at + 2 * (uint32_t)picture.size()), untouched);
    }
}

TEST_F(Lz16, CompressedNoiseDecompressesToItself) {
    for (uint32_t seed = 1; seed <= 4; seed++) {
        std::mt19937 random(seed);
        std::vector<uint16_t> noise(500 * seed);
        for (uint16_t& unit : noise) {
            // Few values, so that short matches occur among the literals.
            unit = (uint16_t)(random() % (seed == 1 ? 65536 : 4 * seed));
        }
        SCOPED_TRACE(seed);
        plant_stream(stream_at, lz16_compress(noise));
        fill_output(output_at, (uint32_t)noise.size() + 1);
        call(gfx::lz16_decompress, {stream_at, output_at});
        EXPECT_EQ(units_at(output_at, noise.size()), noise);
        EXPECT_EQ(mem.u16(output_at + 2 * (uint32_t)noise.size()), untouched);
    }
}

TEST_F(Lz16, LongRunsUseTheLongForm) {
    std::vector<uint16_t> picture(0x12345 / 2, 0x5A5A);
    std::vector<uint16_t> stream = lz16_compress(picture);
    EXPECT_LT(stream.size(), 12u);
    plant_stream(stream_at, stream);
    call(gfx::lz16_decompress, {stream_at, output_at});
    EXPECT_EQ(units_at(output_at, picture.size()), picture);
}

TEST_F(Lz16, AReferenceBeforeTheOutputStopsWithAWarning) {
    fill_output(output_at - 16, 32);
    // A literal, then a copy from 2 units back, which lies before the output.
    plant_stream(stream_at, {0x6000, 0x1111, 0x1002, 0x0000, 0x0000});
    testing::internal::CaptureStderr();
    call(gfx::lz16_decompress, {stream_at, output_at});
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_THAT(warning, HasSubstr("[WARN] LZ16 stream at 0x80500000 copies from before the start of its output "
                                   "at 0x80600000"));
    EXPECT_THAT(units_at(output_at - 16, 8), ElementsAreArray(std::vector<uint16_t>(8, untouched)));
    EXPECT_EQ(mem.u16(output_at), 0x1111);
    EXPECT_EQ(mem.u16(output_at + 2), untouched);
}

TEST_F(Lz16, AStreamRunningOffGuestMemoryStopsThere) {
    // The last units of guest memory: two literals, and the stream goes on.
    constexpr uint32_t last = 0x9FFFFFFA;
    plant_stream(last, {0x0000, 0x0101, 0x0202});
    testing::internal::CaptureStderr();
    call(gfx::lz16_decompress, {last, output_at});
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN] LZ16 stream at 0x9FFFFFFA runs out of guest memory at 0xA0000000"));
    EXPECT_EQ(mem.u16(output_at), 0x0101);
    EXPECT_EQ(mem.u16(output_at + 2), 0x0202);
}

TEST_F(Lz16, OutputAtTheEndOfGuestMemoryStopsBeforeLeavingIt) {
    constexpr uint32_t last_unit = 0x9FFFFFFE;
    // A literal fills the last unit; the long copy after it has no room.
    plant_stream(stream_at, {0x4000, 0x1357, 0x0001, 0x0100, 0x0000, 0x0000});
    testing::internal::CaptureStderr();
    call(gfx::lz16_decompress, {stream_at, last_unit});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("writes past the 0x2 bytes of its output"));
    EXPECT_EQ(mem.u16(last_unit), 0x1357);
}

TEST_F(Lz16, AStreamOrOutputAtAnOddAddressIsRefused) {
    // The last halfword of guest memory at an odd address would reach past it.
    const struct {
        uint32_t src, dst;
    } cases[] = {{0x9FFFFFFD, output_at}, {stream_at, output_at + 1}};
    for (const auto& c : cases) {
        plant_stream(stream_at, {0x0000, 0x1111, 0x2222});
        fill_output(output_at, 4);
        testing::internal::CaptureStderr();
        call(gfx::lz16_decompress, {c.src, c.dst});
        char expected[128];
        std::snprintf(expected, sizeof(expected),
                      "[WARN] LZ16 stream at 0x%08X or its output at 0x%08X lies at an odd address, not decompressed\n",
                      c.src, c.dst);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        EXPECT_THAT(units_at(output_at, 4), ElementsAreArray(std::vector<uint16_t>(4, untouched)));
    }
}

class CompressedLoads : public Lz16 {
protected:
    FakeCartridge cartridge;
    CompressedLoads() { cartridge.install_rom_loaders(); }
};

TEST_F(CompressedLoads, RomLoadCompressedCopiesTheHeadAndDecompressesTheRest) {
    constexpr uint32_t rom = 0x00012340, head = 0x80700000, dst = 0x80710000;
    std::vector<uint16_t> picture = picture_like(7, 0x1800);
    std::vector<uint8_t> compressed = lz16_bytes(lz16_compress(picture));
    std::vector<uint8_t> head_bytes(512);
    for (size_t i = 0; i < head_bytes.size(); i++) {
        head_bytes[i] = (uint8_t)(i * 3 + 1);
    }
    cartridge.place(rom, head_bytes).place(rom + 512, compressed);
    uint32_t size = (uint32_t)picture.size() * 2;
    uint32_t csize = (uint32_t)compressed.size();

    call(gfx::rom_load_compressed, {rom, head, dst, csize, size});

    ASSERT_EQ(cartridge.transfers().size(), 2u);
    EXPECT_EQ(cartridge.transfers()[0].rom, rom);
    EXPECT_EQ(cartridge.transfers()[0].ram, head);
    EXPECT_EQ(cartridge.transfers()[0].count, 512u);
    EXPECT_EQ(cartridge.transfers()[1].rom, rom + 512);
    EXPECT_EQ(cartridge.transfers()[1].ram, dst + size - csize + 512);
    EXPECT_EQ(cartridge.transfers()[1].count, csize);
    EXPECT_EQ(mem.read_be_bytes(head, 512), head_bytes);
    EXPECT_EQ(units_at(dst, picture.size()), picture);
    // The compressed bytes end 512 bytes past the picture and were not overrun.
    EXPECT_EQ(mem.read_be_bytes(dst + size + 512 - 16, 16),
              std::vector<uint8_t>(compressed.end() - 16, compressed.end()));
}

TEST_F(CompressedLoads, OutputPastTheStatedSizeStopsWithAWarning) {
    constexpr uint32_t rom = 0x00020000, head = 0x80700000, dst = 0x80710000;
    // A pattern that compresses well, so the input fits above the stated size.
    std::vector<uint16_t> picture;
    for (uint32_t k = 0; k < 0x400; k++) {
        picture.push_back((uint16_t)(k % 37 * 0x0101));
    }
    std::vector<uint8_t> compressed = lz16_bytes(lz16_compress(picture));
    cartridge.place(rom + 512, compressed);
    uint32_t stated = 0x200; // a quarter of what the stream writes
    uint32_t csize = (uint32_t)compressed.size();
    ASSERT_LT(csize, stated);
    fill_output(dst - 64, 32 + 256);

    testing::internal::CaptureStderr();
    call(gfx::rom_load_compressed, {rom, head, dst, csize, stated});
    char expected[160];
    std::snprintf(expected, sizeof(expected),
                  "[WARN] LZ16 stream at 0x%08X writes past the 0x200 bytes of its output at 0x80710000, "
                  "decompression stopped\n",
                  dst + stated - csize + 512);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    // Nothing before the output moved. The stream is 37 literals and one long
    // copy; the copy does not fit and is not written at all.
    EXPECT_THAT(units_at(dst - 64, 32), ElementsAreArray(std::vector<uint16_t>(32, untouched)));
    std::vector<uint16_t> prefix(picture.begin(), picture.begin() + 37);
    EXPECT_EQ(units_at(dst, 37), prefix);
    EXPECT_THAT(units_at(dst + 74, 219), ElementsAreArray(std::vector<uint16_t>(219, untouched)));
}

TEST_F(CompressedLoads, AnOutputAreaLeavingGuestMemoryIsRefused) {
    cartridge.place(0x30000 + 512, lz16_bytes(lz16_compress(picture_like(5, 64))));
    testing::internal::CaptureStderr();
    call(gfx::rom_load_compressed, {0x30000, 0x80700000, 0x9FFFFF00, 0x10, 0x1000});
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("[WARN] LZ16 output of 0x1000 bytes at 0x9FFFFF00 leaves guest memory, not decompressed"));
}

// The compressed bytes may fill the area and its 512-byte margin, no more:
// one byte more would start below the destination.
TEST_F(CompressedLoads, ACompressedSizeBeyondTheAreaAndItsMarginIsRefused) {
    constexpr uint32_t rom = 0x00040000, head = 0x80700000, dst = 0x80710000, size = 0x100;
    std::vector<uint8_t> compressed = lz16_bytes(lz16_compress(picture_like(3, 0x80)));
    compressed.resize(size + 512 + 1, 0x5A);
    cartridge.place(rom + 512, compressed);
    for (uint32_t csize : {size + 512, size + 512 + 1, 0xFFFFFFF0u}) {
        SCOPED_TRACE(csize);
        fill_output(dst - 64, 32);
        testing::internal::CaptureStderr();
        call(gfx::rom_load_compressed, {rom, head, dst, csize, size});
        std::string warning = testing::internal::GetCapturedStderr();
        if (csize == size + 512) {
            EXPECT_EQ(cartridge.transfers().back().ram, dst);
            continue;
        }
        char expected[128];
        std::snprintf(expected, sizeof(expected),
                      "[WARN] LZ16 block of 0x%X compressed bytes does not fit its 0x100-byte area at 0x80710000, "
                      "not loaded\n",
                      csize);
        EXPECT_EQ(warning, expected);
        EXPECT_EQ(cartridge.transfers().back().ram, head);
        EXPECT_THAT(units_at(dst - 64, 32), ElementsAreArray(std::vector<uint16_t>(32, untouched)));
    }
}

// rom_load_decompress waits for the PI replacement's message on the real OS layer.
class SpriteFrameLoads : public GameOsTest {
protected:
    FakeCartridge cartridge;
};

TEST_F(SpriteFrameLoads, OneBlockOfTwoKilobytesLandsSixteenBytesIntoTheDestination) {
    constexpr uint32_t rom = 0x00050000, dst = 0x80710000, pi_queue = 0x800E4800, pi_buffer = 0x800E7758;
    // Four literals and the end marker, then filler up to 2048 bytes that the
    // decoder never reads: the compressed bytes stay in place above the output.
    std::vector<uint16_t> units = {0x0000, 0x0A01, 0x0A02, 0x0A03, 0x0A04, 0x0A05, 0x0A06, 0x0A07, 0x0A08,
                                   0x0A09, 0x0A0A, 0x0A0B, 0x0A0C, 0x0A0D, 0x0A0E, 0x0A0F, 0x0A10, 0x8000,
                                   0x0000, 0x0000};
    while (units.size() < 1024) {
        units.push_back((uint16_t)(0xC000 + units.size()));
    }
    std::vector<uint8_t> compressed = lz16_bytes(units);
    cartridge.place(rom, compressed);
    cartridge.use_as_runtime_rom();
    for (uint32_t i = 0; i < 2100; i++) {
        recomp::guest_write_u8(rdram(), dst - 16 + i, 0xEE);
    }
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
        call(gfx::rom_load_decompress, {dst, rom, 1, 2048});
    });

    std::vector<uint8_t> placed(2048);
    recomp::guest_read_bytes(rdram(), dst + 16, placed.data(), placed.size());
    std::vector<uint8_t> expected = compressed;
    // The first 16 bytes of the destination are the output; the compressed
    // bytes from dst + 16 were read before anything overwrote them.
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(recomp::guest_read_u16(rdram(), dst + 2 * i), 0x0A01 + i) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(placed.begin() + 16, placed.end()),
              std::vector<uint8_t>(expected.begin() + 16, expected.end()));
    EXPECT_EQ(recomp::guest_read_u8(rdram(), dst - 1), 0xEE);
    EXPECT_EQ(recomp::guest_read_u8(rdram(), dst + 2064), 0xEE);
}

} // namespace
