// find_function_for_vram sits behind every indirect call of translated code.
// It is measured over a table the size of the game's (1,237 entries), beside
// a plain std::unordered_map as the reference.
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "recomp/function_map.h"
#include "recomp/sections.h"

namespace {

constexpr size_t entry_count = 1237;

void bench_target(uint8_t*, recomp_context*) {}

struct Table {
    std::vector<recomp::FunctionEntry> entries;
    std::vector<int32_t> probes;
    recomp::SectionEntry section{};

    Table() {
        std::mt19937 rng(42);
        uint32_t offset = 0;
        for (size_t i = 0; i < entry_count; i++) {
            entries.push_back({bench_target, offset, 0x40});
            // Game functions are 4-byte aligned with sizes from a few words to
            // a few hundred.
            offset += 8 + 4 * (rng() % 180);
        }
        for (size_t i = 0; i < 4096; i++) {
            probes.push_back((int32_t)(0x80000400u + entries[rng() % entry_count].offset));
        }
        section = {0x1000, 0x80000400, offset, entries.data(), entries.size(), nullptr, 0, 0};
        recomp::register_sections({&section, 1, 1}, {nullptr, 0});
        recomp::init_overlays();
        recomp::map_rom_sections(0x1000, 0x80000400, 0x100000);
    }
};

Table& table() {
    static Table instance;
    return instance;
}

void BM_FindFunctionForVram(benchmark::State& state) {
    const std::vector<int32_t>& probes = table().probes;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_function_for_vram(probes[i]));
        i = (i + 1) & (probes.size() - 1);
    }
}
BENCHMARK(BM_FindFunctionForVram);

void BM_UnorderedMapReference(benchmark::State& state) {
    std::unordered_map<int32_t, recomp_func_t*> map;
    for (const recomp::FunctionEntry& e : table().entries) {
        map[(int32_t)(0x80000400u + e.offset)] = e.function;
    }
    const std::vector<int32_t>& probes = table().probes;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(probes[i])->second);
        i = (i + 1) & (probes.size() - 1);
    }
}
BENCHMARK(BM_UnorderedMapReference);

} // namespace
