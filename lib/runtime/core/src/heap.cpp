#include "recomp/heap.h"

#include <bit>
#include <cstring>

namespace recomp {

namespace {

// Fragment headers and free links live in the arena; they are only ever read
// by the host, so they are plain host-order records.
struct FragmentHeader {
    uint32_t next;
    uint32_t prev;
    uint32_t size;
    uint8_t used;
    uint8_t padding[3];
};
static_assert(sizeof(FragmentHeader) == heap_header_size);

struct FreeLinks {
    uint32_t next_free;
    uint32_t prev_free;
};

uint8_t* arena_of(HeapInstance* heap) {
    return reinterpret_cast<uint8_t*>(heap);
}

FragmentHeader* fragment_at(HeapInstance* heap, uint32_t offset) {
    return reinterpret_cast<FragmentHeader*>(arena_of(heap) + offset);
}

FreeLinks* links_of(HeapInstance* heap, uint32_t offset) {
    return reinterpret_cast<FreeLinks*>(arena_of(heap) + offset + heap_header_size);
}

void push_free(HeapInstance* heap, uint32_t offset) {
    uint32_t bin = heap_bin_for_size(fragment_at(heap, offset)->size);
    FreeLinks* links = links_of(heap, offset);
    links->prev_free = 0;
    links->next_free = heap->bins[bin];
    if (heap->bins[bin] != 0) {
        links_of(heap, heap->bins[bin])->prev_free = offset;
    }
    heap->bins[bin] = offset;
    heap->non_empty_bins |= 1u << bin;
}

void unlink_free(HeapInstance* heap, uint32_t offset) {
    uint32_t bin = heap_bin_for_size(fragment_at(heap, offset)->size);
    FreeLinks* links = links_of(heap, offset);
    if (links->prev_free != 0) {
        links_of(heap, links->prev_free)->next_free = links->next_free;
    } else {
        heap->bins[bin] = links->next_free;
    }
    if (links->next_free != 0) {
        links_of(heap, links->next_free)->prev_free = links->prev_free;
    }
    links->next_free = 0;
    links->prev_free = 0;
    if (heap->bins[bin] == 0) {
        heap->non_empty_bins &= ~(1u << bin);
    }
}

void* fail_allocation(HeapInstance* heap) {
    heap->diagnostics.out_of_memory_count++;
    return nullptr;
}

// A pointer handed to free must be the body of a live fragment whose neighbours
// point back at it; anything else (a stray guest address, a second free) would
// corrupt the chains.
bool is_live_block(HeapInstance* heap, const void* pointer, uint32_t& offset_out) {
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    const uint8_t* arena = arena_of(heap);
    uint64_t end = (uint64_t)heap_first_fragment + heap->diagnostics.capacity;
    if (p < arena + heap_first_fragment + heap_header_size || p >= arena + end) {
        return false;
    }
    uint64_t offset = (uint64_t)(p - arena) - heap_header_size;
    if (offset % heap_alignment != 0) {
        return false;
    }
    FragmentHeader* fragment = fragment_at(heap, (uint32_t)offset);
    if (!fragment->used || fragment->size < heap_min_fragment || fragment->size % heap_min_fragment != 0 ||
        offset + fragment->size > end) {
        return false;
    }
    if (fragment->prev == 0 ? offset != heap_first_fragment : fragment_at(heap, fragment->prev)->next != offset) {
        return false;
    }
    if (fragment->next != 0 &&
        (fragment->next != offset + fragment->size || fragment_at(heap, fragment->next)->prev != offset)) {
        return false;
    }
    offset_out = (uint32_t)offset;
    return true;
}

} // namespace

uint32_t heap_bin_for_size(uint32_t size) {
    return (uint32_t)std::bit_width(size / heap_min_fragment) - 1;
}

HeapFragment read_heap_fragment(const HeapInstance* heap, uint32_t offset) {
    auto* h = const_cast<HeapInstance*>(heap);
    const FragmentHeader* header = fragment_at(h, offset);
    const FreeLinks* links = links_of(h, offset);
    return {header->next, header->prev, header->size, header->used, links->next_free, links->prev_free};
}

HeapInstance* mod_heap_init(void* arena, uint32_t size) {
    if (arena == nullptr || reinterpret_cast<uintptr_t>(arena) % heap_alignment != 0 || size < heap_min_arena) {
        return nullptr;
    }
    auto* heap = static_cast<HeapInstance*>(arena);
    std::memset(heap, 0, sizeof(*heap));

    uint64_t capacity = size - heap_first_fragment;
    if (capacity > heap_max_fragment) {
        capacity = heap_max_fragment;
    }
    capacity &= ~(uint64_t)(heap_min_fragment - 1);
    heap->diagnostics.capacity = (uint32_t)capacity;

    FragmentHeader* first = fragment_at(heap, heap_first_fragment);
    *first = FragmentHeader{0, 0, (uint32_t)capacity, 0, {}};
    push_free(heap, heap_first_fragment);
    return heap;
}

void* mod_heap_alloc(HeapInstance* heap, uint32_t amount) {
    if (amount == 0) {
        return nullptr;
    }
    HeapDiagnostics& diag = heap->diagnostics;
    if (amount > diag.peak_request_size) {
        diag.peak_request_size = amount;
    }
    if (amount > diag.capacity - heap_header_size) {
        return fail_allocation(heap);
    }

    uint32_t fragment_size = std::bit_ceil(amount + heap_header_size);
    if (fragment_size < heap_min_fragment) {
        fragment_size = heap_min_fragment;
    }
    uint32_t first_bin = heap_bin_for_size(fragment_size);
    uint32_t suitable = heap->non_empty_bins & (~0u << first_bin);
    if (suitable == 0) {
        return fail_allocation(heap);
    }

    uint32_t bin = (uint32_t)std::countr_zero(suitable);
    uint32_t offset = heap->bins[bin];
    unlink_free(heap, offset);

    FragmentHeader* fragment = fragment_at(heap, offset);
    uint32_t leftover = fragment->size - fragment_size;
    fragment->size = fragment_size;
    if (leftover >= heap_min_fragment) {
        uint32_t rest_offset = offset + fragment_size;
        FragmentHeader* rest = fragment_at(heap, rest_offset);
        *rest = FragmentHeader{fragment->next, offset, leftover, 0, {}};
        if (fragment->next != 0) {
            fragment_at(heap, fragment->next)->prev = rest_offset;
        }
        fragment->next = rest_offset;
        push_free(heap, rest_offset);
    }

    fragment->used = 1;
    diag.allocated += fragment->size;
    if (diag.allocated > diag.peak_allocated) {
        diag.peak_allocated = diag.allocated;
    }
    return arena_of(heap) + offset + heap_header_size;
}

bool mod_heap_free(HeapInstance* heap, void* pointer) {
    if (pointer == nullptr) {
        return true;
    }
    uint32_t offset;
    if (!is_live_block(heap, pointer, offset)) {
        return false;
    }
    FragmentHeader* fragment = fragment_at(heap, offset);
    fragment->used = 0;
    heap->diagnostics.allocated -= fragment->size;

    uint32_t prev_offset = fragment->prev;
    uint32_t next_offset = fragment->next;
    bool prev_joins = prev_offset != 0 && !fragment_at(heap, prev_offset)->used;
    bool next_joins = next_offset != 0 && !fragment_at(heap, next_offset)->used;

    uint32_t merged_offset = offset;
    if (next_joins) {
        FragmentHeader* next = fragment_at(heap, next_offset);
        unlink_free(heap, next_offset);
        fragment->size += next->size;
        next->size = 0;
        fragment->next = next->next;
        if (fragment->next != 0) {
            fragment_at(heap, fragment->next)->prev = offset;
        }
    }
    if (prev_joins) {
        FragmentHeader* prev = fragment_at(heap, prev_offset);
        unlink_free(heap, prev_offset);
        prev->size += fragment->size;
        fragment->size = 0;
        prev->next = fragment->next;
        if (prev->next != 0) {
            fragment_at(heap, prev->next)->prev = prev_offset;
        }
        merged_offset = prev_offset;
    }
    push_free(heap, merged_offset);
    return true;
}

} // namespace recomp
