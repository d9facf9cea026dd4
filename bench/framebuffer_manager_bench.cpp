// Once per display list the framebuffer manager hashes the RDRAM of every
// framebuffer it knows to find the CPU's writes. Measured side by side: the
// manager's check over a typical frame's framebuffers (a 320 x 240 colour
// image, its depth image and a small rendered-to texture), and raw XXH3 over
// the same bytes, the floor it is compared to.
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <vector>

#include "frame/framebuffer_manager.h"

namespace {

struct FramebufferCase {
    uint32_t address;
    uint8_t siz;
    uint32_t width;
    uint32_t height;
};

const FramebufferCase framebuffers[] = {
    {0x100000, 2, 320, 240},
    {0x200000, 2, 320, 240},
    {0x300000, 2, 64, 64},
};

std::vector<uint8_t> makeRDRAM() {
    std::vector<uint8_t> rdram(0x400000);
    for (size_t i = 0; i < rdram.size(); i++) {
        rdram[i] = uint8_t(i * 131 + (i >> 9));
    }
    return rdram;
}

int64_t totalBytes() {
    int64_t bytes = 0;
    for (const FramebufferCase& c : framebuffers) {
        bytes += int64_t((c.width << c.siz) >> 1) * c.height;
    }
    return bytes;
}

void BM_FramebufferChangeCheck(benchmark::State& state) {
    std::vector<uint8_t> rdram = makeRDRAM();
    const Prism::RDRAMMemory memory{rdram.data(), rdram.size()};
    Prism::FramebufferManager manager;
    for (const FramebufferCase& c : framebuffers) {
        Prism::Framebuffer& framebuffer = *manager.getOrCreate(c.address, c.siz, c.width, c.height);
        framebuffer.hashedSize = framebuffer.imageRowBytes(c.width) * c.height;
    }
    manager.hashFramebuffers(memory);
    std::vector<Prism::Framebuffer*> changed;
    for (auto _ : state) {
        manager.findChangedFramebuffers(memory, changed, false);
        benchmark::DoNotOptimize(changed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalBytes());
}
BENCHMARK(BM_FramebufferChangeCheck);

void BM_RawXXH3OfTheSameBytes(benchmark::State& state) {
    std::vector<uint8_t> rdram = makeRDRAM();
    for (auto _ : state) {
        for (const FramebufferCase& c : framebuffers) {
            benchmark::DoNotOptimize(XXH3_64bits(rdram.data() + c.address, ((c.width << c.siz) >> 1) * c.height));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * totalBytes());
}
BENCHMARK(BM_RawXXH3OfTheSameBytes);

} // namespace
