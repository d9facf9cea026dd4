// The string and memory routines of the C library compiled into the game.
// Where the game works a word at a time, the word's first byte in string order
// is its most significant byte.
#include "sdk/translated.h"

namespace {

using namespace zbc::game;

bool word_has_zero_byte(uint32_t word) {
    return ((word - 0x01010101u) & ~word & 0x80808080u) != 0;
}

bool aligned_alike(uint32_t a, uint32_t b) {
    return ((a ^ b) & 3) == 0;
}

// The first string's word up to and including its first zero byte; the mask
// clears every byte behind it.
uint32_t mask_through_first_zero(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (((word >> shift) & 0xFF) == 0) {
            return ~((1u << shift) - 1);
        }
    }
    return 0xFFFFFFFFu;
}

} // namespace

RECOMP_FUNC void game_strlen(uint8_t* rdram, recomp_context* ctx) {
    uint32_t start = arg0(ctx);
    uint32_t end = start;
    while (recomp::guest_read_u8(rdram, end) != 0) {
        end++;
    }
    set_result(ctx, end - start);
}

RECOMP_FUNC void game_strchr(uint8_t* rdram, recomp_context* ctx) {
    uint32_t at = arg0(ctx);
    uint8_t wanted = (uint8_t)arg1(ctx);
    for (;; at++) {
        uint8_t c = recomp::guest_read_u8(rdram, at);
        if (c == wanted) {
            set_result(ctx, at);
            return;
        }
        if (c == 0) {
            set_result(ctx, 0);
            return;
        }
    }
}

RECOMP_FUNC void game_strcmp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint32_t b = arg1(ctx);
    bool words = aligned_alike(a, b);
    // Bytes one by one: all the way when the alignments differ, else up to the
    // first string's word boundary.
    while (!words || (a & 3) != 0) {
        uint8_t ca = recomp::guest_read_u8(rdram, a);
        uint8_t cb = recomp::guest_read_u8(rdram, b);
        if (ca != cb || ca == 0) {
            set_result(ctx, (uint32_t)ca - (uint32_t)cb);
            return;
        }
        a++;
        b++;
    }
    for (;; a += 4, b += 4) {
        uint32_t wa = recomp::guest_read_u32(rdram, a);
        uint32_t wb = recomp::guest_read_u32(rdram, b);
        if (wa == wb) {
            if (word_has_zero_byte(wa)) {
                set_result(ctx, 0);
                return;
            }
            continue;
        }
        uint32_t mask = mask_through_first_zero(wa);
        set_result(ctx, (wa & mask) - (wb & mask));
        return;
    }
}

RECOMP_FUNC void game_strcpy(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint32_t to = destination;
    uint32_t from = arg1(ctx);
    if (aligned_alike(to, from)) {
        for (; (from & 3) != 0; from++, to++) {
            uint8_t c = recomp::guest_read_u8(rdram, from);
            recomp::guest_write_u8(rdram, to, c);
            if (c == 0) {
                set_result(ctx, destination);
                return;
            }
        }
        for (;; from += 4, to += 4) {
            uint32_t word = recomp::guest_read_u32(rdram, from);
            if (word_has_zero_byte(word)) {
                break;
            }
            recomp::guest_write_u32(rdram, to, word);
        }
    }
    // Nothing behind the terminator is written.
    for (;; from++, to++) {
        uint8_t c = recomp::guest_read_u8(rdram, from);
        recomp::guest_write_u8(rdram, to, c);
        if (c == 0) {
            break;
        }
    }
    set_result(ctx, destination);
}

RECOMP_FUNC void game_memcpy(uint8_t* rdram, recomp_context* ctx) {
    uint32_t destination = arg0(ctx);
    uint32_t source = arg1(ctx);
    uint32_t count = arg2(ctx);
    for (uint32_t i = 0; i < count; i++) {
        recomp::guest_write_u8(rdram, destination + i, recomp::guest_read_u8(rdram, source + i));
    }
    set_result(ctx, destination);
}

RECOMP_FUNC void game_bzero(uint8_t* rdram, recomp_context* ctx) {
    uint32_t at = arg0(ctx);
    int32_t length = (int32_t)arg1(ctx);
    if (length <= 0) {
        return;
    }
    uint32_t end = at + (uint32_t)length;
    if (length >= 12) {
        for (; (at & 3) != 0; at++) {
            recomp::guest_write_u8(rdram, at, 0);
        }
        for (; end - at >= 4; at += 4) {
            recomp::guest_write_u32(rdram, at, 0);
        }
    }
    for (; at != end; at++) {
        recomp::guest_write_u8(rdram, at, 0);
    }
}

RECOMP_FUNC void game_bcopy(uint8_t* rdram, recomp_context* ctx) {
    uint32_t source = arg0(ctx);
    uint32_t destination = arg1(ctx);
    uint32_t length = arg2(ctx);
    set_result(ctx, destination);
    if (length == 0 || source == destination) {
        return;
    }
    bool forward = destination < source || destination >= source + length;
    bool by_words = length >= 16 && aligned_alike(source, destination);
    if (forward) {
        uint32_t i = 0;
        if (by_words) {
            for (; ((source + i) & 3) != 0; i++) {
                recomp::guest_write_u8(rdram, destination + i, recomp::guest_read_u8(rdram, source + i));
            }
            for (; length - i >= 4; i += 4) {
                recomp::guest_write_u32(rdram, destination + i, recomp::guest_read_u32(rdram, source + i));
            }
        }
        for (; i < length; i++) {
            recomp::guest_write_u8(rdram, destination + i, recomp::guest_read_u8(rdram, source + i));
        }
        return;
    }
    // The destination overlaps the source's tail: copy from the end.
    uint32_t left = length;
    if (by_words) {
        for (; ((source + left) & 3) != 0; left--) {
            recomp::guest_write_u8(rdram, destination + left - 1, recomp::guest_read_u8(rdram, source + left - 1));
        }
        for (; left >= 4; left -= 4) {
            recomp::guest_write_u32(rdram, destination + left - 4, recomp::guest_read_u32(rdram, source + left - 4));
        }
    }
    for (; left > 0; left--) {
        recomp::guest_write_u8(rdram, destination + left - 1, recomp::guest_read_u8(rdram, source + left - 1));
    }
}

RECOMP_FUNC void game_bcmp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t a = arg0(ctx);
    uint32_t b = arg1(ctx);
    uint32_t length = arg2(ctx);
    uint32_t i = 0;
    if (length >= 16 && aligned_alike(a, b)) {
        for (; ((a + i) & 3) != 0; i++) {
            if (recomp::guest_read_u8(rdram, a + i) != recomp::guest_read_u8(rdram, b + i)) {
                set_result(ctx, 1);
                return;
            }
        }
        for (; length - i >= 4; i += 4) {
            if (recomp::guest_read_u32(rdram, a + i) != recomp::guest_read_u32(rdram, b + i)) {
                set_result(ctx, 1);
                return;
            }
        }
    }
    for (; i < length; i++) {
        if (recomp::guest_read_u8(rdram, a + i) != recomp::guest_read_u8(rdram, b + i)) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}
