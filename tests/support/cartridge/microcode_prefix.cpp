#include "microcode_prefix.h"

// The library's own default secret and primes.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hle/gbi.h"

namespace zbc::cartridge {

namespace {

constexpr size_t stripe_bytes = 64;
constexpr size_t short_input = 240;
constexpr size_t secret_bytes = XXH_SECRET_DEFAULT_SIZE;
constexpr size_t stripes_per_block = (secret_bytes - stripe_bytes) / 8;
constexpr size_t block_bytes = stripe_bytes * stripes_per_block;
const uint8_t* const secret = XXH3_kSecret;

using Accumulators = std::array<uint64_t, 8>;

uint64_t read_le64(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
    return value;
}

void write_le64(uint8_t* bytes, uint64_t value) {
    std::memcpy(bytes, &value, 8);
}

void accumulate_stripe(Accumulators& acc, const uint8_t* stripe, const uint8_t* key) {
    for (size_t lane = 0; lane < 8; lane++) {
        const uint64_t value = read_le64(stripe + 8 * lane);
        const uint64_t keyed = value ^ read_le64(key + 8 * lane);
        acc[lane ^ 1] += value;
        acc[lane] += (keyed & 0xFFFFFFFF) * (keyed >> 32);
    }
}

void scramble(Accumulators& acc) {
    const uint8_t* key = secret + secret_bytes - stripe_bytes;
    for (size_t lane = 0; lane < 8; lane++) {
        uint64_t value = acc[lane];
        value ^= value >> 47;
        value ^= read_le64(key + 8 * lane);
        acc[lane] = value * XXH_PRIME32_1;
    }
}

// The accumulators of the long hash over the whole input, before they are
// merged.
Accumulators long_hash_accumulators(const std::vector<uint8_t>& input) {
    Accumulators acc{XXH_PRIME32_3, XXH_PRIME64_1, XXH_PRIME64_2, XXH_PRIME64_3,
                     XXH_PRIME64_4, XXH_PRIME32_2, XXH_PRIME64_5, XXH_PRIME32_1};
    const size_t blocks = (input.size() - 1) / block_bytes;
    for (size_t block = 0; block < blocks; block++) {
        for (size_t stripe = 0; stripe < stripes_per_block; stripe++) {
            accumulate_stripe(acc, input.data() + block * block_bytes + stripe * stripe_bytes, secret + 8 * stripe);
        }
        scramble(acc);
    }
    const size_t stripes = (input.size() - 1 - blocks * block_bytes) / stripe_bytes;
    for (size_t stripe = 0; stripe < stripes; stripe++) {
        accumulate_stripe(acc, input.data() + blocks * block_bytes + stripe * stripe_bytes, secret + 8 * stripe);
    }
    accumulate_stripe(acc, input.data() + input.size() - stripe_bytes, secret + secret_bytes - stripe_bytes - 7);
    return acc;
}

// The merged value that the final avalanche turns into hash.
uint64_t before_avalanche(uint64_t hash) {
    hash ^= hash >> 32;
    // The inverse of the avalanche's odd multiplier modulo 2^64 (Newton's iteration).
    const uint64_t multiplier = 0x165667919E3779F9ull;
    uint64_t inverse = multiplier;
    for (int i = 0; i < 6; i++) {
        inverse *= 2 - multiplier * inverse;
    }
    hash *= inverse;
    return hash ^ (hash >> 37);
}

} // namespace

std::vector<uint8_t> bytes_with_xxh3(size_t length, uint64_t hash) {
    if (length <= short_input + 2 * stripe_bytes) {
        throw std::invalid_argument("a steered prefix needs more than 368 bytes");
    }
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; i++) {
        bytes[i] = (uint8_t)(i * 13 + (i >> 7));
    }
    // Two stripes of the last block that the final overlapping stripe does
    // not reach: inside a block every stripe only adds to the accumulators,
    // so their share can be chosen after the rest is known.
    const size_t blocks = (length - 1) / block_bytes;
    const size_t stripes = (length - 1 - blocks * block_bytes) / stripe_bytes;
    if (stripes < 3) {
        throw std::invalid_argument("the last block is too short to steer");
    }
    const size_t first_free = stripes - 3;
    uint8_t* stripe_a = bytes.data() + blocks * block_bytes + first_free * stripe_bytes;
    uint8_t* stripe_b = stripe_a + stripe_bytes;
    const uint8_t* key_a = secret + 8 * first_free;
    const uint8_t* key_b = key_a + 8;
    std::memset(stripe_a, 0, 2 * stripe_bytes);
    Accumulators without = long_hash_accumulators(bytes);
    // What the zero stripes added, taken back out.
    Accumulators zero_share{};
    const uint8_t zeros[stripe_bytes] = {};
    accumulate_stripe(zero_share, zeros, key_a);
    accumulate_stripe(zero_share, zeros, key_b);
    for (size_t lane = 0; lane < 8; lane++) {
        without[lane] -= zero_share[lane];
    }

    // Targets: pairs 1 to 3 merge to zero, pair 0 to the value that the
    // avalanche turns into hash (a multiplier of 1 passes it through).
    Accumulators target{};
    uint64_t merged = length * XXH_PRIME64_1;
    const uint8_t* merge_key = secret + XXH_SECRET_MERGEACCS_START;
    for (size_t pair = 1; pair < 4; pair++) {
        target[2 * pair] = read_le64(merge_key + 16 * pair);
        target[2 * pair + 1] = read_le64(merge_key + 16 * pair + 8);
    }
    target[0] = read_le64(merge_key) ^ 1;
    target[1] = read_le64(merge_key + 8) ^ (before_avalanche(hash) - merged);

    // Lane i of a stripe adds its value to accumulator i^1 and the product of
    // the halves of value^key to accumulator i. Stripe a's values keep the
    // key's high half (product 0) and choose the low half, stripe b's keep
    // the key's low half and choose the high half: together any sum.
    for (size_t lane = 0; lane < 8; lane++) {
        const uint64_t needed = target[lane ^ 1] - without[lane ^ 1];
        const uint64_t ka = read_le64(key_a + 8 * lane), kb = read_le64(key_b + 8 * lane);
        const uint64_t low_b = kb & 0xFFFFFFFF;
        const uint64_t low_a = (needed - low_b) & 0xFFFFFFFF;
        const uint64_t carry = (low_a + low_b) >> 32;
        const uint64_t high_b = ((needed >> 32) - (ka >> 32) - carry) & 0xFFFFFFFF;
        write_le64(stripe_a + 8 * lane, (ka & 0xFFFFFFFF00000000ull) | low_a);
        write_le64(stripe_b + 8 * lane, (high_b << 32) | low_b);
    }
    if (XXH3_64bits(bytes.data(), bytes.size()) != hash) {
        throw std::logic_error("steering the hash of a " + std::to_string(length) + "-byte block failed");
    }
    return bytes;
}

namespace {

const Prism::MicrocodeHashRow& row_of(const std::vector<Prism::MicrocodeHashRow>& table,
                                      const Prism::MicrocodeDescriptor* build, const char* segment) {
    for (const Prism::MicrocodeHashRow& row : table) {
        if (row.candidates.size() == 1 && row.candidates[0] == build) {
            return row;
        }
    }
    throw std::invalid_argument(std::string("no ") + segment + " hash of its own for microcode " + build->name);
}

} // namespace

IdentifiedMicrocode identified_microcode(std::string_view build_name) {
    for (const Prism::MicrocodeDescriptor& build : Prism::microcodeDescriptors) {
        if (build.name == build_name) {
            const Prism::MicrocodeHashRow& text = row_of(Prism::textHashTable, &build, "text");
            const Prism::MicrocodeHashRow& data = row_of(Prism::dataHashTable, &build, "data");
            return {bytes_with_xxh3(text.size, text.hash), bytes_with_xxh3(data.size, data.hash)};
        }
    }
    throw std::invalid_argument("no microcode build named " + std::string(build_name));
}

void plant_identified_microcode(Cartridge& rom, uint32_t text_vram, uint32_t data_vram, std::string_view build_name) {
    const IdentifiedMicrocode microcode = identified_microcode(build_name);
    // Guest memory holds each word in host byte order; the cartridge holds it big-endian.
    const auto plant = [&rom](uint32_t vram, const std::vector<uint8_t>& block) {
        for (size_t i = 0; i + 4 <= block.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, block.data() + i, 4);
            rom.code_u32(vram + (uint32_t)i, word);
        }
    };
    plant(text_vram, microcode.text);
    plant(data_vram, microcode.data);
}

} // namespace zbc::cartridge
