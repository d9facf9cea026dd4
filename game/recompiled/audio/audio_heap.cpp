// The audio library's memory primitives: a bump heap that never frees, the
// intrusive doubly linked lists that voices and cache entries move along, a
// byte copy and the report routine of the library's internal checks.
#include "audio/audio_records.h"

using namespace zbc::game;
using namespace zbc::game::audio;

#define HEAP(field) AUDIO_FIELD(AudioHeap, field)
#define LINK(field) AUDIO_FIELD(AudioLink, field)

RECOMP_FUNC void audio_heap_init(uint8_t* rdram, recomp_context* ctx) {
    uint32_t heap = arg0(ctx);
    uint32_t start = arg1(ctx);
    uint32_t pad = 16 - (start & 15);
    // The length is kept as given, so a region off a 16-byte boundary gets an
    // end up to 15 bytes past the region itself.
    uint32_t base = pad != 16 ? start + pad : start;
    write_u32(rdram, heap + HEAP(base), base);
    write_u32(rdram, heap + HEAP(len), arg2(ctx));
    write_u32(rdram, heap + HEAP(count), 0);
    write_u32(rdram, heap + HEAP(cur), base);
}

RECOMP_FUNC void audio_heap_alloc(uint8_t* rdram, recomp_context* ctx) {
    uint32_t heap = arg2(ctx);
    uint32_t count = arg3(ctx);
    uint32_t size = read_u32(rdram, (uint32_t)ctx->r29 + 16);
    uint32_t bytes = (count * size + 15) & ~15u;
    uint32_t cur = read_u32(rdram, heap + HEAP(cur));
    uint32_t end = read_u32(rdram, heap + HEAP(base)) + read_u32(rdram, heap + HEAP(len));
    if (cur + bytes > end) {
        set_result(ctx, 0);
        return;
    }
    write_u32(rdram, heap + HEAP(cur), cur + bytes);
    set_result(ctx, cur);
}

RECOMP_FUNC void audio_list_insert(uint8_t* rdram, recomp_context* ctx) {
    uint32_t node = arg0(ctx);
    uint32_t after = arg1(ctx);
    uint32_t next = read_u32(rdram, after + LINK(next));
    write_u32(rdram, node + LINK(next), next);
    write_u32(rdram, node + LINK(prev), after);
    if (next != 0) {
        write_u32(rdram, next + LINK(prev), node);
    }
    write_u32(rdram, after + LINK(next), node);
}

RECOMP_FUNC void audio_list_remove(uint8_t* rdram, recomp_context* ctx) {
    uint32_t node = arg0(ctx);
    uint32_t next = read_u32(rdram, node + LINK(next));
    uint32_t prev = read_u32(rdram, node + LINK(prev));
    // The node keeps its own links.
    if (next != 0) {
        write_u32(rdram, next + LINK(prev), prev);
    }
    if (prev != 0) {
        write_u32(rdram, prev + LINK(next), next);
    }
}

RECOMP_FUNC void audio_copy_bytes(uint8_t* rdram, recomp_context* ctx) {
    uint32_t src = arg0(ctx);
    uint32_t dst = arg1(ctx);
    int32_t n = (int32_t)arg2(ctx);
    if (n <= 0) {
        return;
    }
    // A copy that would leave guest memory is refused before any byte moves.
    checked(src, (uint32_t)n);
    checked(dst, (uint32_t)n);
    // Upward one byte at a time: an overlapping destination above the source
    // repeats the leading bytes, as on the console.
    for (int32_t i = 0; i < n; i++) {
        recomp::guest_write_u8(rdram, dst + (uint32_t)i, recomp::guest_read_u8(rdram, src + (uint32_t)i));
    }
}

// The library's failed internal checks land here; this build ignores them.
ZBC_EMPTY_ROUTINE(func_800621E0)
