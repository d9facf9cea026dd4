// A cartridge for tests of routines that read the ROM: an image of test bytes
// that the runtime's PI replacement reads (osPiStartDma_recomp), and recording
// fakes of the game's two ROM loaders, `rom_dma_read` and `pi_dma_transfer`,
// installed at their guest addresses (the one of rom_dma_read also at its
// linked entry, for its direct callers).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zbc::test {

// One transfer that a fake loader was asked for.
struct RomTransfer {
    uint32_t rom;
    uint32_t ram;
    uint32_t count;
    // 0 reads the cartridge into RAM; rom_dma_read always reads.
    uint32_t direction;
};

class FakeCartridge {
public:
    static constexpr uint32_t rom_dma_read_vram = 0x80006D98;
    static constexpr uint32_t pi_dma_transfer_vram = 0x80006B0C;
    // The per-frame DMA byte count that both loaders add to.
    static constexpr uint32_t dma_byte_count = 0x801D2090;

    // An image of size bytes, filled with a pattern unlike zero so that a
    // read from the wrong place shows.
    explicit FakeCartridge(size_t size = 0x100000);
    // Takes the image back from the runtime if it was given to it.
    ~FakeCartridge();
    FakeCartridge(const FakeCartridge&) = delete;
    FakeCartridge& operator=(const FakeCartridge&) = delete;

    // Puts bytes into the image at a cartridge offset (the image grows to hold them).
    FakeCartridge& place(uint32_t offset, std::span<const uint8_t> bytes);
    std::span<const uint8_t> image() const { return image_; }
    // The image byte at offset, as a read past the end gives it (zero).
    uint8_t byte(uint32_t offset) const;

    // Makes the image the runtime's ROM, read by the PI replacement. Call it
    // after placing everything.
    void use_as_runtime_rom();

    // Installs the fakes of rom_dma_read (a0 ROM address, a1 RAM, a2 count)
    // and pi_dma_transfer (a3 direction besides). Both copy from the image
    // (low 28 bits of the ROM address; bytes past its end read as zero) into
    // guest memory at once, add the count to the per-frame DMA byte count and
    // record the transfer. A range leaving guest memory is recorded and moves
    // nothing, as the PI replacement drops it; a cartridge write fails the
    // test. Direct callers of rom_dma_read reach its fake too.
    void install_rom_loaders();
    const std::vector<RomTransfer>& transfers() const { return transfers_; }

private:
    void transfer(uint8_t* rdram, RomTransfer request);

    std::vector<uint8_t> image_;
    std::vector<RomTransfer> transfers_;
    bool given_to_runtime_ = false;
};

} // namespace zbc::test
