// The heap for mods: a constant-time allocator that lives entirely inside
// guest memory, above the game's RAM and the loaded mod code. Free fragments
// sit in 32 power-of-two bins; every link is a 32-bit offset from the arena's
// start, so the heap is position-independent.
#pragma once

#include <cstdint>

#include "recomp.h"

namespace recomp {

constexpr uint32_t heap_alignment = 16;
constexpr uint32_t heap_min_fragment = 32;
constexpr uint64_t heap_max_fragment = 1ull << 31;
constexpr uint32_t heap_bin_count = 32;
constexpr uint32_t heap_min_arena = 192;

struct HeapDiagnostics {
    uint32_t capacity;
    uint32_t allocated;
    uint32_t peak_allocated;
    uint32_t peak_request_size;
    uint64_t out_of_memory_count;
};

struct HeapInstance {
    uint32_t bins[heap_bin_count];
    uint32_t non_empty_bins;
    HeapDiagnostics diagnostics;
};
static_assert(sizeof(HeapInstance) == 160);

struct HeapFragment {
    uint32_t next;
    uint32_t prev;
    uint32_t size;
    uint8_t used;
    // Free fragments link their bin's list in the first 8 bytes of their body.
    uint32_t next_free;
    uint32_t prev_free;
};

constexpr uint32_t heap_header_size = 16;
constexpr uint32_t heap_first_fragment = 160;

// Returns the control block, or null without touching memory when the arena is
// null, not 16-byte aligned or smaller than 192 bytes.
HeapInstance* mod_heap_init(void* arena, uint32_t size);
// A block of at least amount bytes aligned to 16, or null.
void* mod_heap_alloc(HeapInstance* heap, uint32_t amount);
// Returns a block to the heap; null is ignored. A pointer that is not a live
// block of this heap is left alone and false is returned.
bool mod_heap_free(HeapInstance* heap, void* pointer);

// Fragment and bin views for checks and diagnostics.
HeapFragment read_heap_fragment(const HeapInstance* heap, uint32_t offset);
uint32_t heap_bin_for_size(uint32_t size);

// The runtime's heap for mods, placed in guest memory from the first address
// after the loaded mod code up to the end of the 512 MiB. False when the mod
// code leaves no room for it.
bool init_recomp_heap(uint8_t* rdram, uint32_t start_vram);
void* recomp_heap_alloc(uint8_t* rdram, uint32_t amount);
void recomp_heap_free(uint8_t* rdram, void* pointer);
// The heap's control block, or null when there is none.
HeapInstance* recomp_heap_instance(uint8_t* rdram);
// Registers recomp_alloc and recomp_free as base exports for mods.
void register_heap_exports();
// Forgets the heap (tests only).
void reset_recomp_heap();

} // namespace recomp

extern "C" void recomp_alloc(uint8_t* rdram, recomp_context* ctx);
extern "C" void recomp_free(uint8_t* rdram, recomp_context* ctx);
