#include "fake_cartridge.h"

#include <gtest/gtest.h>

#include "guest_call.h"
#include "recomp.h"
#include "recomp/guest_memory.h"
#include "recomp/rom_image.h"

namespace zbc::test {

FakeCartridge::FakeCartridge(size_t size) : image_(size) {
    for (size_t i = 0; i < size; i++) {
        image_[i] = (uint8_t)(i * 7 + 0x5A);
    }
}

FakeCartridge::~FakeCartridge() {
    if (given_to_runtime_) {
        recomp::set_rom_contents({});
    }
}

FakeCartridge& FakeCartridge::place(uint32_t offset, std::span<const uint8_t> bytes) {
    if (image_.size() < (size_t)offset + bytes.size()) {
        image_.resize((size_t)offset + bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), image_.begin() + offset);
    return *this;
}

uint8_t FakeCartridge::byte(uint32_t offset) const {
    return offset < image_.size() ? image_[offset] : 0;
}

void FakeCartridge::use_as_runtime_rom() {
    std::vector<uint8_t> copy = image_;
    recomp::set_rom_contents(std::move(copy));
    given_to_runtime_ = true;
}

void FakeCartridge::install_rom_loaders() {
    install_entry_fake(rom_dma_read_vram).behaves([this](uint8_t* rdram, recomp_context* ctx) {
        transfer(rdram, {(uint32_t)ctx->r4, (uint32_t)ctx->r5, (uint32_t)ctx->r6, 0});
    });
    install_fake(pi_dma_transfer_vram).behaves([this](uint8_t* rdram, recomp_context* ctx) {
        transfer(rdram, {(uint32_t)ctx->r4, (uint32_t)ctx->r5, (uint32_t)ctx->r6, (uint32_t)ctx->r7});
    });
}

void FakeCartridge::transfer(uint8_t* rdram, RomTransfer request) {
    transfers_.push_back(request);
    if (request.direction != 0) {
        ADD_FAILURE() << "a cartridge write of " << request.count << " bytes";
        return;
    }
    if (!recomp::guest_range_usable(request.ram, request.count)) {
        // Dropped, as the runtime's PI replacement drops such a transfer.
        return;
    }
    uint32_t offset = request.rom & 0x0FFFFFFF;
    for (uint32_t i = 0; i < request.count; i++) {
        recomp::guest_write_u8(rdram, request.ram + i, byte(offset + i));
    }
    uint32_t counted = recomp::guest_read_u32(rdram, dma_byte_count);
    recomp::guest_write_u32(rdram, dma_byte_count, counted + request.count);
}

} // namespace zbc::test
