// What the renderer application derives from the machine: the texture cache's
// replacement pool and the worker thread counts.
#include <gtest/gtest.h>

#include "app/application.h"

namespace {

using namespace Prism;

TEST(TexturePoolLimit, TwoThirdsOfVideoMemoryButHalfAGigabyteOnSmallDevices) {
    struct Row {
        uint64_t videoMemory;
        uint64_t limit;
    };
    const Row rows[] = {
        {0x100000000ull, 2863311530ull},
        {0x20000000ull, 0x20000000ull},
        {0, 0x20000000ull},
        // Just below 1.5 GiB when doubled: still small, though two thirds would be less.
        {0x2FFFFFFFull, 0x20000000ull},
        {0x40000000ull, 0x2AAAAAAAull},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(texturePoolLimit(row.videoMemory), row.limit) << row.videoMemory;
    }
}

TEST(WorkerThreadCounts, HalvesForCompilationAllButTwoForUberShadersAQuarterForStreams) {
    struct Row {
        uint32_t threads;
        WorkerThreadCounts counts;
    };
    const Row rows[] = {
        {1, {1, 1, 1}},
        {2, {1, 1, 1}},
        {3, {1, 1, 1}},
        {4, {2, 2, 1}},
        {16, {8, 14, 4}},
    };
    for (const Row& row : rows) {
        const WorkerThreadCounts counts = workerThreadCounts(row.threads);
        EXPECT_EQ(counts.compilation, row.counts.compilation) << row.threads;
        EXPECT_EQ(counts.uberShader, row.counts.uberShader) << row.threads;
        EXPECT_EQ(counts.textureStream, row.counts.textureStream) << row.threads;
    }
}

} // namespace
