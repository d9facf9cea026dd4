// The TMEM hash runs for every texture load of every frame. Measured side by
// side: hashTMEM over typical tiles, and raw XXH3 over the same bytes it
// covers (gathered beforehand), the floor it is compared to.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <vector>

#include "hle/tmem_hash.h"

namespace {

struct TileCase {
    Prism::TileDescriptor tile;
    uint16_t width;
    uint16_t height;
    int32_t tlut;
};

Prism::TileDescriptor makeTile(uint8_t fmt, uint8_t siz, uint16_t line) {
    Prism::TileDescriptor tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    return tile;
}

// 0: 32x32 16-bit, rows contiguous (one block). 1: the same with padded rows
// (row by row). 2: 64x32 8-bit colour-indexed with its palette.
const TileCase cases[] = {
    {makeTile(0, 2, 8), 32, 32, 0},
    {makeTile(0, 2, 9), 32, 32, 0},
    {makeTile(2, 1, 8), 64, 32, 2},
};

std::array<uint8_t, Prism::TMEMBytes> makeTMEM() {
    std::array<uint8_t, Prism::TMEMBytes> tmem;
    for (uint32_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 37 + 11);
    }
    return tmem;
}

// The bytes each case covers: the texels (and the palette: all of it, as
// the texels above use every entry), then the 12-byte trailer.
std::vector<uint8_t> coveredBytes(const std::array<uint8_t, Prism::TMEMBytes>& tmem, const TileCase& c) {
    std::vector<uint8_t> bytes;
    const uint32_t rowBytes = (uint32_t(c.width) << c.tile.siz) / 2;
    for (uint32_t row = 0; row < c.height; row++) {
        const uint32_t start = row * c.tile.line * 8;
        bytes.insert(bytes.end(), tmem.begin() + start, tmem.begin() + start + rowBytes);
    }
    if (c.tlut != 0) {
        bytes.insert(bytes.end(), tmem.begin() + 2048, tmem.end());
    }
    bytes.resize(bytes.size() + 12);
    return bytes;
}

void BM_HashTMEM(benchmark::State& state) {
    const auto tmem = makeTMEM();
    const TileCase& c = cases[state.range(0)];
    const size_t covered = coveredBytes(tmem, c).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prism::hashTMEM(tmem.data(), c.tile, c.width, c.height, c.tlut, 5));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(covered));
}
BENCHMARK(BM_HashTMEM)->DenseRange(0, 2);

void BM_RawXXH3SameBytes(benchmark::State& state) {
    const auto tmem = makeTMEM();
    const std::vector<uint8_t> bytes = coveredBytes(tmem, cases[state.range(0)]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(XXH3_64bits(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RawXXH3SameBytes)->DenseRange(0, 2);

} // namespace
