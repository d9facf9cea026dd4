// The runtime's one heap for mods and the two functions exported to mod code.
#include <cstdio>

#include "oslayer/errors.h"
#include "recomp/guest_memory.h"
#include "recomp/heap.h"
#include "recomp/sections.h"

namespace recomp {

namespace {
// Offset of the arena from the start of guest memory; 0 while there is none.
uint32_t heap_offset = 0;
}

bool init_recomp_heap(uint8_t* rdram, uint32_t start_vram) {
    uint32_t offset = ((start_vram + (heap_alignment - 1)) & ~(heap_alignment - 1)) - 0x80000000u;
    // Mod code that reaches the end of the 512 MiB leaves no room: computed in
    // 32 bits the size would wrap and put the arena outside guest memory.
    if (offset > guest_accessible_size - heap_min_arena) {
        heap_offset = 0;
        char message[128];
        std::snprintf(message, sizeof(message),
                      "Mod code leaves no room for the recomp heap (heap start 0x%08X).", start_vram);
        oslayer::report_error(message);
        return false;
    }
    uint32_t size = (uint32_t)guest_accessible_size - offset;
    std::printf("Initializing recomp heap at offset 0x%08X with size 0x%08X\n", offset, size);
    heap_offset = offset;
    mod_heap_init(rdram + offset, size);
    return true;
}

HeapInstance* recomp_heap_instance(uint8_t* rdram) {
    if (heap_offset == 0) {
        return nullptr;
    }
    return reinterpret_cast<HeapInstance*>(rdram + heap_offset);
}

void* recomp_heap_alloc(uint8_t* rdram, uint32_t amount) {
    HeapInstance* heap = recomp_heap_instance(rdram);
    return heap == nullptr ? nullptr : mod_heap_alloc(heap, amount);
}

void recomp_heap_free(uint8_t* rdram, void* pointer) {
    HeapInstance* heap = recomp_heap_instance(rdram);
    if (pointer == nullptr) {
        return;
    }
    if (heap == nullptr || !mod_heap_free(heap, pointer)) {
        // The address comes from mod code; a bad one must not corrupt the heap.
        uint64_t guest = (uint64_t)(static_cast<uint8_t*>(pointer) - rdram) + 0x80000000u;
        std::fprintf(stderr, "[WARN] recomp_free: 0x%08X is not a live block of the recomp heap; ignored\n",
                     (uint32_t)guest);
    }
}

void register_heap_exports() {
    register_base_export("recomp_alloc", recomp_alloc);
    register_base_export("recomp_free", recomp_free);
}

void reset_recomp_heap() {
    heap_offset = 0;
}

} // namespace recomp

extern "C" void recomp_alloc(uint8_t* rdram, recomp_context* ctx) {
    void* block = recomp::recomp_heap_alloc(rdram, (uint32_t)ctx->r4);
    if (block == nullptr) {
        ctx->r2 = 0;
        return;
    }
    uint32_t guest = (uint32_t)(static_cast<uint8_t*>(block) - rdram) + 0x80000000u;
    ctx->r2 = (gpr)(int64_t)(int32_t)guest;
}

extern "C" void recomp_free(uint8_t* rdram, recomp_context* ctx) {
    uint32_t guest = (uint32_t)ctx->r4;
    if (guest == 0) {
        return;
    }
    recomp::recomp_heap_free(rdram, recomp::guest_host_address(rdram, guest));
}
