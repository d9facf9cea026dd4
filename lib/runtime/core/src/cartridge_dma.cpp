#include "recomp/cartridge_dma.h"

#include <cstdio>

#include "oslayer/errors.h"
#include "oslayer/message_queues.h"
#include "recomp/game.h"
#include "recomp/guest_memory.h"
#include "recomp/rom_image.h"
#include "recomp/save_storage.h"

namespace recomp {

namespace {

constexpr uint32_t sram_window_start = 0x08000000;
constexpr uint32_t sram_window_end = 0x0FFFFFFF;

[[noreturn]] void rom_write_requested(const char* func) {
    oslayer::fatal_error("ROM DMA write unimplemented", __FILE__, __LINE__, func);
}

void check_sram_allowed() {
    if (!sram_allowed()) {
        oslayer::fatal_error("Attempted to use SRAM saving with other save type", __FILE__, __LINE__, "do_dma");
    }
}

// A transfer whose guest side leaves usable guest memory would fault the
// host; the console's bus would drop it, so it is dropped here with a warning.
bool dma_range_usable(gpr ram_address, uint32_t count) {
    if (guest_range_usable((uint32_t)ram_address, count)) {
        return true;
    }
    std::fprintf(stderr, "[WARN] PI DMA of 0x%X bytes at guest address 0x%08X leaves guest memory, ignored\n", count,
                 (uint32_t)ram_address);
    return false;
}

void send_completion(uint32_t mq) {
    oslayer::enqueue_external_message(mq, 0, false, oslayer::EventKind::pi);
}

} // namespace

void read_rom_to_rdram(uint8_t* rdram, gpr ram_address, uint32_t offset, uint32_t count) {
    if (!dma_range_usable(ram_address, count)) {
        return;
    }
    size_t copied = copy_rom_to_rdram(rdram, ram_address, cartridge_rom_base + offset, count);
    if (copied < count) {
        // A patched image may be shorter than the game expects; the guest
        // gets defined bytes instead of whatever the buffer held before.
        std::fprintf(stderr,
                     "[WARN] PI DMA read past the end of the ROM image (0x%zX bytes): 0x%X bytes from offset 0x%08X, "
                     "the missing bytes read as zero\n",
                     get_rom().size(), count, offset);
        for (size_t i = copied; i < count; i++) {
            guest_write_u8(rdram, (uint32_t)ram_address + (uint32_t)i, 0);
        }
    }
}

void do_dma(uint8_t* rdram, uint32_t mq, gpr ram_address, uint32_t physical_address, uint32_t count,
            uint32_t direction) {
    bool read = direction == dma_direction_read;
    if (physical_address > sram_window_end) {
        if (!read) {
            rom_write_requested("do_dma");
        }
        read_rom_to_rdram(rdram, ram_address, physical_address - cartridge_rom_base, count);
    } else if (physical_address < sram_window_start) {
        std::fprintf(stderr, read ? "[WARN] PI DMA read from unknown region, phys address 0x%08X\n"
                                  : "[WARN] PI DMA write to unknown region, phys address 0x%08X\n",
                     physical_address);
        return;
    } else {
        check_sram_allowed();
        gpr ram = (gpr)(int64_t)(int32_t)ram_address;
        if (!dma_range_usable(ram, count)) {
            // Nothing moved; the completion still comes, as the game waits for it.
        } else if (read) {
            save_read_rdram(rdram, ram, physical_address - sram_window_start, count);
        } else {
            save_write_rdram(rdram, ram, physical_address - sram_window_start, count);
        }
    }
    send_completion(mq);
}

} // namespace recomp

RECOMP_FUNC void osPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx) {
    if ((uint32_t)ctx->r6 != recomp::dma_direction_read) {
        recomp::rom_write_requested("osPiStartDma_recomp");
    }
    // The bus address with bit 28 set, less the cartridge base.
    uint32_t offset = (uint32_t)ctx->r7 & 0x0FFFFFFF;
    gpr ram_address = (gpr)(int64_t)(int32_t)recomp::guest_stack_word(rdram, ctx, 16);
    uint32_t count = recomp::guest_stack_word(rdram, ctx, 20);
    uint32_t mq = recomp::guest_stack_word(rdram, ctx, 24);
    recomp::read_rom_to_rdram(rdram, ram_address, offset, count);
    recomp::send_completion(mq);
    ctx->r2 = 0;
}

RECOMP_FUNC void osEPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t handle = (uint32_t)ctx->r4;
    uint32_t io_message = (uint32_t)ctx->r5;
    uint32_t mq = recomp::guest_read_u32(rdram, io_message + 4);
    gpr ram_address = (gpr)(int64_t)(int32_t)recomp::guest_read_u32(rdram, io_message + 8);
    uint32_t device_address = recomp::guest_read_u32(rdram, io_message + 12);
    uint32_t size = recomp::guest_read_u32(rdram, io_message + 16);
    uint32_t base = recomp::guest_read_u32(rdram, handle + 12);
    recomp::do_dma(rdram, mq, ram_address, (base | device_address) & 0x1FFFFFFF, size, (uint32_t)ctx->r6);
    ctx->r2 = 0;
}
