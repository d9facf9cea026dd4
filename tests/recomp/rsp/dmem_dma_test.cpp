// Vector loads and stores touch exactly the bytes of their rules, DMEM wraps
// at 4096, and the DMA moves bytes between DMEM and guest memory with its
// address and length rules.
#include <random>

#include <gtest/gtest.h>

#include "audio_task.h"
#include "guest_memory_fixture.h"
#include "reference_model.h"
#include "rsp/dmem.h"
#include "rsp/vector_unit.h"

namespace {

using zbc::test::dmem_bytes;
using zbc::test::set_dmem_bytes;

std::vector<uint8_t> counting_dmem() {
    std::vector<uint8_t> bytes(0x1000);
    for (uint32_t a = 0; a < 0x1000; a++) bytes[a] = (uint8_t)(a * 7 + (a >> 8));
    return bytes;
}

std::array<uint8_t, 16> register_bytes_of(RspVectorUnit& vu, int reg) {
    std::array<uint8_t, 16> bytes;
    for (uint32_t b = 0; b < 16; b++) bytes[b] = rsp::register_byte(vu, reg, b);
    return bytes;
}

void fill_register(RspVectorUnit& vu, int reg, uint8_t value) {
    for (uint32_t b = 0; b < 16; b++) rsp::register_byte(vu, reg, b) = value;
}

TEST(VectorLoads, QuadLoadAtAnAlignedAddressIsBigEndianLanes) {
    set_dmem_bytes(counting_dmem());
    rsp::dmem_write_u32(0x500, 0x11223344);
    rsp::dmem_write_u32(0x504, 0x55667788);
    RspVectorUnit vu{};
    rsp::lqv(vu, 5, 0, 0x500);
    rsp::Lanes lanes = rsp::lanes_of(vu.vr[5]);
    EXPECT_EQ((uint16_t)lanes[0], 0x1122);
    EXPECT_EQ((uint16_t)lanes[1], 0x3344);
    EXPECT_EQ((uint16_t)lanes[3], 0x7788);
}

TEST(VectorLoads, QuadLoadStopsAtTheSixteenByteBoundary) {
    set_dmem_bytes(counting_dmem());
    RspVectorUnit vu{};
    fill_register(vu, 2, 0xEE);
    rsp::lqv(vu, 2, 0, 0x4F8);
    auto bytes = register_bytes_of(vu, 2);
    for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(bytes[b], rsp::dmem_read_u8(0x4F8 + b));
    for (uint32_t b = 8; b < 16; b++) EXPECT_EQ(bytes[b], 0xEE);
}

TEST(VectorStores, QuadStoreStopsAtTheSixteenByteBoundary) {
    set_dmem_bytes(counting_dmem());
    auto before = dmem_bytes();
    RspVectorUnit vu{};
    fill_register(vu, 2, 0xAB);
    rsp::sqv(vu, 2, 0, 0x4F8);
    auto after = dmem_bytes();
    for (uint32_t a = 0; a < 0x1000; a++) {
        EXPECT_EQ(after[a], a >= 0x4F8 && a < 0x500 ? 0xAB : before[a]) << std::hex << a;
    }
}

TEST(VectorLoads, RestLoadFillsTheTopBytesFromTheAlignedStart) {
    set_dmem_bytes(counting_dmem());
    RspVectorUnit vu{};
    fill_register(vu, 3, 0xEE);
    rsp::lrv(vu, 3, 0, 0x40E); // (A AND 15) = 14
    auto bytes = register_bytes_of(vu, 3);
    EXPECT_EQ(bytes[0], 0xEE);
    EXPECT_EQ(bytes[1], 0xEE);
    for (uint32_t b = 2; b < 16; b++) EXPECT_EQ(bytes[b], rsp::dmem_read_u8(0x400 + b - 2)) << b;
}

TEST(VectorLoads, EightByteLoadWrapsAtTheEndOfDmem) {
    set_dmem_bytes(counting_dmem());
    RspVectorUnit vu{};
    rsp::ldv(vu, 1, 0, 0xFFC);
    auto bytes = register_bytes_of(vu, 1);
    const uint32_t addresses[8] = {0xFFC, 0xFFD, 0xFFE, 0xFFF, 0x000, 0x001, 0x002, 0x003};
    for (uint32_t b = 0; b < 8; b++) EXPECT_EQ(bytes[b], rsp::dmem_read_u8(addresses[b]));
}

TEST(ScalarDmem, WordStoreAtAnUnalignedAddressWritesFourBytesBigEndian) {
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
    rsp::dmem_write_u32(0x0E, 0xA1B2C3D4);
    auto bytes = dmem_bytes();
    EXPECT_EQ(bytes[0x0D], 0);
    EXPECT_EQ(bytes[0x0E], 0xA1);
    EXPECT_EQ(bytes[0x11], 0xD4);
    EXPECT_EQ(bytes[0x12], 0);
    EXPECT_EQ(rsp::dmem_read_u32(0x0E), 0xA1B2C3D4u);
    rsp::dmem_write_u16(0xFFF, 0x1234);
    EXPECT_EQ(rsp::dmem_read_u8(0xFFF), 0x12);
    EXPECT_EQ(rsp::dmem_read_u8(0x000), 0x34);
}

// Every load and store at every alignment and byte index against the model.
TEST(VectorLoadsAndStores, MatchTheScalarModelAtAnyAddressAndIndex) {
    std::mt19937 rng(7);
    using Load = void (*)(RspVectorUnit&, int, int, uint32_t);
    using ModelLoad = void (zbc::test::rspref::Rsp::*)(int, int, uint32_t);
    const std::pair<Load, ModelLoad> operations[] = {
        {rsp::lqv, &zbc::test::rspref::Rsp::lqv}, {rsp::sqv, &zbc::test::rspref::Rsp::sqv},
        {rsp::lrv, &zbc::test::rspref::Rsp::lrv}, {rsp::ldv, &zbc::test::rspref::Rsp::ldv},
        {rsp::sdv, &zbc::test::rspref::Rsp::sdv}, {rsp::lsv, &zbc::test::rspref::Rsp::lsv},
        {rsp::ssv, &zbc::test::rspref::Rsp::ssv},
    };
    auto model = std::make_unique<zbc::test::rspref::Rsp>();
    for (auto [load, model_load] : operations) {
        for (int round = 0; round < 400; round++) {
            for (uint8_t& b : model->dmem) b = (uint8_t)rng();
            for (int16_t& lane : model->unit.vr[6]) lane = (int16_t)rng();
            uint32_t address = rng() % 0x1000;
            // Quad accesses at aligned addresses take the shuffle path.
            if (round % 4 == 0) address &= ~15u;
            int e = round % 3 == 0 ? 0 : (int)(rng() % 16);
            RspVectorUnit vu{};
            vu.vr[6] = rsp::vector_from_lanes(model->unit.vr[6]);
            set_dmem_bytes(std::vector<uint8_t>(model->dmem, model->dmem + 0x1000));
            load(vu, 6, e, address);
            ((*model).*model_load)(6, e, address);
            ASSERT_EQ(rsp::lanes_of(vu.vr[6]), model->unit.vr[6]) << "address " << address << " e " << e;
            ASSERT_EQ(dmem_bytes(), std::vector<uint8_t>(model->dmem, model->dmem + 0x1000));
        }
    }
}

// The whole-word path of the 8-byte store and its edges: word addresses up
// to the last eight bytes, the ones that wrap, and the byte addresses between.
TEST(VectorStores, EightByteStoreMatchesTheScalarModelAtWordAddressesAndTheEndOfDmem) {
    std::mt19937 rng(8);
    auto model = std::make_unique<zbc::test::rspref::Rsp>();
    for (int round = 0; round < 600; round++) {
        for (uint8_t& b : model->dmem) b = (uint8_t)rng();
        for (int16_t& lane : model->unit.vr[6]) lane = (int16_t)rng();
        uint32_t address = round % 3 == 0 ? 0xFF0 + rng() % 16 : (rng() % 0x1000) & ~3u;
        if (round % 5 == 0) address += 0x1000 * (rng() % 4);
        int e = round % 2 == 0 ? 0 : 8;
        RspVectorUnit vu{};
        vu.vr[6] = rsp::vector_from_lanes(model->unit.vr[6]);
        set_dmem_bytes(std::vector<uint8_t>(model->dmem, model->dmem + 0x1000));
        rsp::sdv(vu, 6, e, address);
        model->sdv(6, e, address);
        ASSERT_EQ(dmem_bytes(), std::vector<uint8_t>(model->dmem, model->dmem + 0x1000))
            << "address " << address << " e " << e;
    }
}

class Dma : public zbc::test::GuestTest {};

TEST_F(Dma, ReadCopiesLengthPlusOneBytesToAnUnalignedDmemAddress) {
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0xEE));
    for (uint32_t i = 0; i < 16; i++) mem.set_u8(0x80200000 + i, (uint8_t)(i + 1));
    rsp::dma_read(rdram(), 0x101, 0x200000, 4);
    auto bytes = dmem_bytes();
    EXPECT_EQ(bytes[0x100], 0xEE);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(bytes[0x101 + i], i + 1);
    EXPECT_EQ(bytes[0x106], 0xEE);
}

TEST_F(Dma, LengthRegisterOfAllOnesTransfersNothing) {
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0xEE));
    mem.fill(0x80200000, 64, 0x11);
    rsp::dma_read(rdram(), 0x100, 0x200000, 0xFFFFFFFF);
    EXPECT_EQ(dmem_bytes(), std::vector<uint8_t>(0x1000, 0xEE));
    rsp::dma_write(rdram(), 0x100, 0x200000, 0xFFFFFFFF);
    EXPECT_EQ(mem.read_be_bytes(0x80200000, 64), std::vector<uint8_t>(64, 0x11));
}

TEST_F(Dma, GuestAddressIsCutTo24BitsAndAlignedDownTo8) {
    for (uint32_t i = 0; i < 16; i++) mem.set_u8(0x80200000 + i, (uint8_t)(0x40 + i));
    for (uint32_t guest : {0x00200000u, 0x00200007u, 0xA0200003u, 0x7F200005u}) {
        set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
        rsp::dma_read(rdram(), 0x200, guest, 7);
        for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rsp::dmem_read_u8(0x200 + i), 0x40 + i) << std::hex << guest;
    }
}

TEST_F(Dma, TransfersWrapAroundTheEndOfDmem) {
    for (uint32_t i = 0; i < 8; i++) mem.set_u8(0x80200000 + i, (uint8_t)(0x60 + i));
    set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
    rsp::dma_read(rdram(), 0xFFC, 0x200000, 7);
    const uint32_t addresses[8] = {0xFFC, 0xFFD, 0xFFE, 0xFFF, 0x000, 0x001, 0x002, 0x003};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rsp::dmem_read_u8(addresses[i]), 0x60 + i);
    mem.fill(0x80300000, 8, 0);
    rsp::dma_write(rdram(), 0xFFC, 0x300000, 7);
    EXPECT_EQ(mem.read_be_bytes(0x80300000, 8), mem.read_be_bytes(0x80200000, 8));
}

TEST_F(Dma, WriteMatchesTheModelForAnyDmemAlignmentAndLength) {
    std::mt19937 rng(11);
    auto model = std::make_unique<zbc::test::rspref::Rsp>();
    model->rdram = rdram();
    for (int round = 0; round < 50; round++) {
        for (uint8_t& b : model->dmem) b = (uint8_t)rng();
        set_dmem_bytes(std::vector<uint8_t>(model->dmem, model->dmem + 0x1000));
        uint32_t dmem = rng() % 0x1000, length = rng() % 300;
        mem.fill(0x80400000, 320, 0);
        rsp::dma_write(rdram(), dmem, 0x400000, length);
        auto written = mem.read_be_bytes(0x80400000, 320);
        mem.fill(0x80400000, 320, 0);
        model->dma_write(dmem, 0x400000, length);
        EXPECT_EQ(written, mem.read_be_bytes(0x80400000, 320)) << dmem << " " << length;
    }
}

} // namespace
