// Cartridge DMA: ROM reads through the game's DMA start and the DMA core, the
// SRAM window, unknown regions, completion messages and the fatal paths.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "guest_call.h"
#include "guest_memory_fixture.h"
#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"
#include "recomp/cartridge_dma.h"
#include "recomp/game.h"
#include "recomp/rom_image.h"
#include "recomp/save_storage.h"
#include "temp_dir.h"

namespace {

using namespace zbc::test;

constexpr uint32_t queue = 0x80300000;
constexpr uint32_t queue_messages = 0x80300100;
constexpr uint32_t destination = 0x80400000;
constexpr uint32_t io_message = 0x80300200;
constexpr uint32_t pi_handle = 0x80300300;

// A ROM whose byte k is k * 7 + 1 (mod 256).
std::vector<uint8_t> patterned_rom(size_t size) {
    std::vector<uint8_t> rom(size);
    for (size_t k = 0; k < size; k++) {
        rom[k] = (uint8_t)(k * 7 + 1);
    }
    return rom;
}

class CartridgeDma : public GuestTest {
protected:
    CartridgeDma() {
        std::vector<uint8_t> rom = patterned_rom(0x4000);
        recomp::set_rom_contents(std::move(rom));
        // Messages of an earlier test in this process find no queue and are dropped.
        oslayer::drain_external_messages(rdram());
        oslayer::osCreateMesgQueue(rdram(), queue, queue_messages, 8);
        oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    }

    // osPiStartDma_recomp as the game calls it.
    recomp_context pi_start_dma(uint32_t direction, uint32_t device_address, uint32_t ram, uint32_t count) {
        return call_function(rdram(), osPiStartDma_recomp, {0x80300400, 0, direction, device_address, ram, count, queue});
    }

    // The completion messages that reached the queue.
    int32_t delivered_messages() {
        oslayer::drain_external_messages(rdram());
        return oslayer::mesg_queue_count(oslayer::guest_record<oslayer::OSMesgQueue>(rdram(), queue));
    }

    std::vector<uint8_t> rom_bytes(size_t offset, size_t count) {
        auto rom = recomp::get_rom();
        return std::vector<uint8_t>(rom.begin() + (ptrdiff_t)offset, rom.begin() + (ptrdiff_t)(offset + count));
    }
};

TEST_F(CartridgeDma, BusAndOffsetFormsOfADeviceAddressReadTheSameBytes) {
    for (uint32_t device_address : {0x10001000u, 0x00001000u}) {
        mem.fill(destination, 0x40, 0);
        recomp_context ctx = pi_start_dma(0, device_address, destination, 0x40);
        EXPECT_EQ(mem.read_be_bytes(destination, 0x40), rom_bytes(0x1000, 0x40)) << std::hex << device_address;
        EXPECT_EQ(ctx.r2, 0u);
    }
    EXPECT_EQ(delivered_messages(), 2);
}

TEST_F(CartridgeDma, FourBytesFromOffsetZeroMakeTheFirstWordBigEndian) {
    pi_start_dma(0, 0x10000000, destination, 4);
    auto rom = recomp::get_rom();
    EXPECT_EQ(mem.u32(destination), (uint32_t)rom[0] << 24 | (uint32_t)rom[1] << 16 | (uint32_t)rom[2] << 8 | rom[3]);
}

TEST_F(CartridgeDma, ACountOfZeroCopiesNothingAndStillSendsItsMessage) {
    mem.fill(destination, 8, 0xEE);
    pi_start_dma(0, 0x10000000, destination, 0);
    EXPECT_EQ(mem.read_be_bytes(destination, 8), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(delivered_messages(), 1);
}

TEST_F(CartridgeDma, AReadPastTheEndOfTheImageReadsZerosAndWarnsOnce) {
    mem.fill(destination, 0x20, 0xEE);
    testing::internal::CaptureStderr();
    pi_start_dma(0, 0x10003FF0, destination, 0x20);
    std::string warning = testing::internal::GetCapturedStderr();
    std::vector<uint8_t> expected = rom_bytes(0x3FF0, 0x10);
    expected.resize(0x20, 0);
    EXPECT_EQ(mem.read_be_bytes(destination, 0x20), expected);
    EXPECT_EQ(warning.rfind("[WARN] ", 0), 0u) << warning;
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_EQ(delivered_messages(), 1);
}

TEST_F(CartridgeDma, AReadWhollyBeyondTheImageReadsZeros) {
    mem.fill(destination, 8, 0xEE);
    testing::internal::CaptureStderr();
    recomp::do_dma(rdram(), queue, destination, 0x1FFFFFF0, 8, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(mem.read_be_bytes(destination, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(delivered_messages(), 1);
}

TEST_F(CartridgeDma, UnknownRegionIsWarnedAboutAndSendsNoMessage) {
    struct Case {
        uint32_t direction;
        const char* warning;
    };
    for (Case c : {Case{0, "[WARN] PI DMA read from unknown region, phys address 0x05000000\n"},
                   Case{1, "[WARN] PI DMA write to unknown region, phys address 0x05000000\n"}}) {
        mem.fill(destination, 8, 0xEE);
        testing::internal::CaptureStderr();
        recomp::do_dma(rdram(), queue, destination, 0x05000000, 8, c.direction);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(mem.read_be_bytes(destination, 8), std::vector<uint8_t>(8, 0xEE));
    }
    EXPECT_EQ(delivered_messages(), 0);
}

// Transfers whose guest side leaves the usable 512 MiB would fault the host:
// they move nothing, warn, and still complete.
TEST_F(CartridgeDma, ATransferLeavingGuestMemoryMovesNothingAndStillCompletes) {
    struct Case {
        uint32_t ram;
        uint32_t count;
        const char* warning;
    };
    for (Case c : {
             Case{0x9FFFFFF8, 0x10, "[WARN] PI DMA of 0x10 bytes at guest address 0x9FFFFFF8 leaves guest memory, ignored\n"},
             Case{0xA0000000, 4, "[WARN] PI DMA of 0x4 bytes at guest address 0xA0000000 leaves guest memory, ignored\n"},
             Case{0x00000000, 4, "[WARN] PI DMA of 0x4 bytes at guest address 0x00000000 leaves guest memory, ignored\n"},
             Case{destination, 0xFFFFFFF0,
                  "[WARN] PI DMA of 0xFFFFFFF0 bytes at guest address 0x80400000 leaves guest memory, ignored\n"},
         }) {
        testing::internal::CaptureStderr();
        pi_start_dma(0, 0x10000000, c.ram, c.count);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    }
    EXPECT_EQ(delivered_messages(), 4);
}

TEST_F(CartridgeDma, ATransferEndingAtTheLastUsableByteIsDone) {
    pi_start_dma(0, 0x10000000, 0x9FFFFFF0, 0x10);
    EXPECT_EQ(mem.read_be_bytes(0x9FFFFFF0, 0x10), rom_bytes(0, 0x10));
}

TEST_F(CartridgeDma, HandleDmaCombinesTheHandleBaseWithTheDeviceAddress) {
    mem.set_u32(pi_handle + 12, 0xB0000000);
    mem.set_u32(io_message + 4, queue);
    mem.set_u32(io_message + 8, destination);
    mem.set_u32(io_message + 12, 0x00000200);
    mem.set_u32(io_message + 16, 0x10);
    recomp_context ctx = call_function(rdram(), osEPiStartDma_recomp, {pi_handle, io_message, 0});
    EXPECT_EQ(mem.read_be_bytes(destination, 0x10), rom_bytes(0x200, 0x10));
    EXPECT_EQ(ctx.r2, 0u);
    EXPECT_EQ(delivered_messages(), 1);
}

TEST_F(CartridgeDma, ACartridgeWriteEndsTheProcessWithItsMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pi_start_dma(1, 0x10001000, destination, 4), ::testing::ExitedWithCode(1),
                "^ROM DMA write unimplemented\n"
                "Exiting with exit status '1'\\. Function osPiStartDma_recomp, at file .*cartridge_dma\\.cpp:[0-9]+\n$");
    EXPECT_EXIT(recomp::do_dma(rdram(), queue, destination, 0x10001000, 4, 1), ::testing::ExitedWithCode(1),
                "^ROM DMA write unimplemented\n"
                "Exiting with exit status '1'\\. Function do_dma, at file .*cartridge_dma\\.cpp:[0-9]+\n$");
}

TEST_F(CartridgeDma, SramWithAnotherSaveTypeEndsTheProcess) {
    recomp::set_save_type(1);
    EXPECT_EXIT(recomp::do_dma(rdram(), queue, destination, 0x08000000, 4, 0), ::testing::ExitedWithCode(1),
                "^Attempted to use SRAM saving with other save type\n"
                "Exiting with exit status '1'\\. Function do_dma, at file .*cartridge_dma\\.cpp:[0-9]+\n$");
}

class SramWindow : public CartridgeDma {
protected:
    SramWindow() {
        recomp::set_config_path(temp.path());
        recomp::select_game("dma-test", "");
        recomp::set_save_type(3);
        recomp::start_save_thread(rdram());
    }
    ~SramWindow() override {
        recomp::request_exit();
        recomp::join_save_thread();
    }
    TempDir temp;
};

TEST_F(SramWindow, ATransferLeavingGuestMemoryMovesNothingAndStillCompletes) {
    for (uint32_t direction : {0u, 1u}) {
        testing::internal::CaptureStderr();
        recomp::do_dma(rdram(), queue, 0x9FFFFFFC, 0x08000000, 8, direction);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[WARN] PI DMA of 0x8 bytes at guest address 0x9FFFFFFC leaves guest memory, ignored\n");
    }
    EXPECT_EQ(delivered_messages(), 2);
}

TEST_F(SramWindow, WritesAndReadsGoToTheSaveBufferAtTheWindowOffset) {
    mem.write_be_bytes(destination, {1, 2, 3, 4, 5, 6});
    recomp::do_dma(rdram(), queue, destination, 0x08000100, 6, 1);
    mem.fill(destination + 0x100, 8, 0xEE);
    recomp::do_dma(rdram(), queue, destination + 0x100, 0x080000FF, 8, 0);
    EXPECT_EQ(mem.read_be_bytes(destination + 0x100, 8), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(delivered_messages(), 2);
}

} // namespace
