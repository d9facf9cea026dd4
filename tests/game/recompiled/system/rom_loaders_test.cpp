#include <regex>
#include <vector>

#include "death.h"
#include "recomp/rom_image.h"
#include "system_fixture.h"

namespace zbc::test {
namespace {

constexpr uint32_t rom_dma_read_vram = 0x80006D98;
constexpr uint32_t pi_dma_transfer_vram = 0x80006B0C;
constexpr uint32_t overlay_load_vram = 0x80006C20;
constexpr uint32_t frame_dma_bytes = 0x801D2090;
constexpr uint32_t pi_dma_queue = 0x800E4800;
constexpr uint32_t rom_size = 0x4000;

struct Request {
    uint32_t size;
    uint32_t offset;
    bool operator==(const Request&) const = default;
};

// The loaders on a small synthetic cartridge: every byte tells its offset.
class RomLoaders : public SystemTest {
protected:
    RomLoaders() {
        std::vector<uint8_t> rom(rom_size);
        for (uint32_t i = 0; i < rom_size; i++) {
            rom[i] = (uint8_t)(i * 7 + i / 251);
        }
        rom_ = rom;
        recomp::set_rom_contents(std::move(rom));
    }
    ~RomLoaders() override { recomp::set_rom_contents({}); }

    void run(std::function<void()> body) {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_dma_queue, 0x800E7758, 1);
            body();
        });
    }

    // Every request that reads from beyond the image reports itself (size
    // and offset) on standard error: the cartridge side of each request.
    static std::vector<Request> requests(const std::string& log) {
        std::vector<Request> found;
        std::regex line("0x([0-9A-F]+) bytes from offset 0x([0-9A-F]+)");
        for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
            found.push_back({(uint32_t)std::stoul((*it)[1], nullptr, 16), (uint32_t)std::stoul((*it)[2], nullptr, 16)});
        }
        return found;
    }

    std::vector<uint8_t> rom_;
};

TEST_F(RomLoaders, SplitTransfersIntoPiecesOfAtMost4096Bytes) {
    const uint32_t beyond = 0x100000;
    const struct {
        uint32_t size;
        std::vector<Request> requests;
        uint32_t last_piece;
    } cases[] = {
        {4096, {{0x1000, beyond}}, 4096},
        {4097, {{0x1000, beyond}, {0x1, beyond + 0x1000}}, 1},
        {8192, {{0x1000, beyond}, {0x1000, beyond + 0x1000}}, 4096},
        {1, {{0x1, beyond}}, 1},
        {0, {}, 0},
    };
    run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.size);
            recomp::guest_write_u32(rdram(), frame_dma_bytes, 100);
            testing::internal::CaptureStderr();
            call(rom_dma_read_vram, {beyond, 0x80300000, c.size});
            std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(requests(log), c.requests) << log;
            EXPECT_EQ(recomp::guest_read_u32(rdram(), frame_dma_bytes), 100 + c.last_piece)
                << "adds the last piece's size";
        }
    });
}

TEST_F(RomLoaders, ReadCopiesTheRomBytesAcrossPieces) {
    run([&] { call(pi_dma_transfer_vram, {0x0F00, 0x80300001, 0x1201, 0x100}); });
    for (uint32_t i = 0; i < 0x1201; i++) {
        ASSERT_EQ(recomp::guest_read_u8(rdram(), 0x80300001 + i), rom_[0x0F00 + i]) << i;
    }
    EXPECT_EQ(recomp::guest_read_u8(rdram(), 0x80300001 + 0x1201), 0) << "nothing past the transfer";
}

TEST_F(RomLoaders, TransferLeavingGuestMemoryIsRefusedUnwritten) {
    const struct {
        uint32_t ram, size;
    } cases[] = {{0x9FFFF000, 0x2000}, {0xA0000000, 0x10}, {0x7FFFFFF0, 0x20}, {0x80000000, 0xFFFFFFFF}};
    run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.ram);
            recomp::guest_write_u32(rdram(), frame_dma_bytes, 0);
            recomp::guest_write_u32(rdram(), 0x9FFFF000, 0x11223344);
            testing::internal::CaptureStderr();
            call(rom_dma_read_vram, {0x0, c.ram, c.size});
            std::string log = testing::internal::GetCapturedStderr();
            char expected[160];
            std::snprintf(expected, sizeof(expected),
                          "[WARN] ROM transfer of 0x%X bytes at guest address 0x%08X leaves guest memory, refused\n",
                          c.size, c.ram);
            EXPECT_EQ(log, expected);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), 0x9FFFF000), 0x11223344u) << "no piece written";
            EXPECT_EQ(recomp::guest_read_u32(rdram(), frame_dma_bytes), 0u);
        }
    });
}

TEST_F(RomLoaders, OverlayLoadReadsTheSegmentAndClearsItsBss) {
    uint32_t descriptor = 0x80310000;
    run([&] {
        for (uint32_t i = 0; i < 0x40; i++) {
            recomp::guest_write_u8(rdram(), 0x80320000 + i, 0xAA);
        }
        for (uint32_t i = 0; i < 0x80; i++) {
            recomp::guest_write_u8(rdram(), 0x80304000 + i, 0xBB);
        }
        // The segment goes to its RAM destination, not to its text start.
        GuestTable(rdram(), descriptor)
            .u32(0x100).u32(0x180)           // ROM range
            .u32(0x80300000)                 // RAM destination
            .u32(0x80304000).u32(0x80304040) // text
            .u32(0x80304040).u32(0x80304080) // data
            .u32(0x80320008).u32(0x80320030); // BSS
        call(overlay_load_vram, {descriptor});
    });
    for (uint32_t i = 0; i < 0x80; i++) {
        ASSERT_EQ(recomp::guest_read_u8(rdram(), 0x80300000 + i), rom_[0x100 + i]) << i;
        ASSERT_EQ(recomp::guest_read_u8(rdram(), 0x80304000 + i), 0xBB) << i;
    }
    for (uint32_t i = 0; i < 0x40; i++) {
        bool cleared = i >= 8 && i < 0x30;
        EXPECT_EQ(recomp::guest_read_u8(rdram(), 0x80320000 + i), cleared ? 0 : 0xAA) << i;
    }
}

TEST_F(RomLoaders, OverlayBssLeavingGuestMemoryIsRefused) {
    uint32_t descriptor = 0x80310000;
    std::string log;
    run([&] {
        GuestTable(rdram(), descriptor).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0x9FFFFF00).u32(0xA0000100);
        testing::internal::CaptureStderr();
        call(overlay_load_vram, {descriptor});
        log = testing::internal::GetCapturedStderr();
    });
    EXPECT_EQ(log, "[WARN] Overlay BSS clear of 0x200 bytes at guest address 0x9FFFFF00 leaves guest memory, refused\n");
}

// The game never writes to the cartridge; the DMA replacement ends the
// program on a write request.
TEST_F(RomLoaders, CartridgeWriteIsFatal) {
    EXPECT_EXIT(run([&] { call(0x80006EA0, {0x80300000, 0x100, 16}); }), testing::ExitedWithCode(1),
                fatal_error_pattern("ROM DMA write unimplemented", "osPiStartDma_recomp", "cartridge_dma.cpp"));
}

} // namespace
} // namespace zbc::test
