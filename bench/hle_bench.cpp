// The display-list emulation's hot paths, each beside the plain loop that
// does the same arithmetic or copying without the emulation around it:
// vertex processing against a bare transform of the same vertices, and TMEM
// loads against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/guest_record.h"
#include "hle/commands.h"
#include "hle/interpreter.h"

namespace {

constexpr uint32_t RDRAMBytes = 0x100000;
constexpr uint32_t MeshAt = 0x10000;
constexpr uint32_t MatrixAt = 0x1000;
constexpr uint32_t ViewportAt = 0x1100;
constexpr uint32_t TextureAt = 0x40000;
// Vertices per load, as a game's mesh lists load them.
constexpr uint32_t LoadSize = 32;
constexpr uint32_t MeshLoads = 64;
// Loads between workload resets, so the arrays stay a frame's size.
constexpr uint32_t LoadsPerFrame = 512;

struct Machine {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(RDRAMBytes);
    uint32_t miInterrupt = 0;
    std::unique_ptr<Prism::WorkloadQueue> queue = std::make_unique<Prism::WorkloadQueue>();
    Prism::Interpreter interpreter;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::UserConfiguration userConfig;
    std::unique_ptr<Prism::State> state;

    Machine() {
        state = std::make_unique<Prism::State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.workloadQueue = queue.get();
        externals.emulatorConfig = &emulatorConfig;
        externals.userConfig = &userConfig;
        state->setup(externals);
    }

    void putU16(uint32_t address, uint32_t offset, uint16_t value) {
        Prism::setGuestU16(rdram.data() + address, offset, value);
    }
};

// A perspective projection and a mesh of LoadSize x MeshLoads vertices.
void prepareMesh(Machine& m) {
    const int32_t fixed[16] = {0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0x10000, 0, 0, 0x8000, 0};
    for (uint32_t i = 0; i < 16; i++) {
        m.putU16(MatrixAt, i * 2, uint16_t(uint32_t(fixed[i]) >> 16));
        m.putU16(MatrixAt, 32 + i * 2, uint16_t(fixed[i] & 0xFFFF));
    }
    const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    for (uint32_t i = 0; i < 8; i++) {
        m.putU16(ViewportAt, i * 2, uint16_t(viewport[i]));
    }
    for (uint32_t v = 0; v < LoadSize * MeshLoads; v++) {
        const uint32_t at = MeshAt + v * 16;
        m.putU16(at, 0, uint16_t(int16_t(v % 97) - 48));
        m.putU16(at, 2, uint16_t(int16_t(v % 89) - 44));
        m.putU16(at, 4, uint16_t(int16_t(v % 31) + 8));
        m.putU16(at, 8, uint16_t(v * 32));
        m.putU16(at, 10, uint16_t(v * 16));
    }
    Prism::RSP& rsp = *m.state->rsp;
    rsp.mtxProjection = 4;
    rsp.mtxLoad = 2;
    rsp.setViewport(ViewportAt);
    rsp.matrix(MatrixAt, 4 | 2);
    rsp.matrix(MatrixAt, 2);
    rsp.setTexture(0, 0, 1, 0x8000, 0x8000);
}

void BM_ProcessVertices(benchmark::State& bench) {
    Machine m;
    prepareMesh(m);
    Prism::RSP& rsp = *m.state->rsp;
    uint32_t loads = 0;
    for (auto _ : bench) {
        rsp.setVertex(MeshAt + (loads % MeshLoads) * LoadSize * 16, LoadSize, 0);
        if (++loads % LoadsPerFrame == 0) {
            m.queue->writeWorkload().resetDrawData();
        }
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * LoadSize);
}
BENCHMARK(BM_ProcessVertices);

// The same transform, viewport mapping and texture scaling over the same
// vertices, written to plain arrays.
void BM_PlainTransformLoop(benchmark::State& bench) {
    Machine m;
    prepareMesh(m);
    const Prism::RSP& rsp = *m.state->rsp;
    Prism::Mat4 mvp = rsp.viewProjMatrices[0] * rsp.modelViewStack[0];
    const Prism::RSPViewportEntry viewport = rsp.viewportStack[0];
    std::vector<Prism::Vec4> clip(LoadSize);
    std::vector<Prism::Vec4> screen(LoadSize);
    std::vector<float> tc(LoadSize * 2);
    uint32_t loads = 0;
    for (auto _ : bench) {
        const uint8_t* mesh = m.rdram.data() + MeshAt + (loads++ % MeshLoads) * LoadSize * 16;
        for (uint32_t i = 0; i < LoadSize; i++) {
            const uint8_t* v = mesh + i * 16;
            const float x = Prism::guestS16(v, 0);
            const float y = Prism::guestS16(v, 2);
            const float z = Prism::guestS16(v, 4);
            const Prism::Vec4 c = mvp[0] * x + mvp[1] * y + mvp[2] * z + mvp[3];
            clip[i] = c;
            screen[i] = {c.x / c.w * viewport.scale.x + viewport.translate.x,
                         -c.y / c.w * viewport.scale.y + viewport.translate.y,
                         c.z / c.w * viewport.scale.z + viewport.translate.z, 0.0f};
            tc[i * 2] = float(Prism::guestS16(v, 8) * 0x8000) / float(1 << 21);
            tc[i * 2 + 1] = float(Prism::guestS16(v, 10) * 0x8000) / float(1 << 21);
        }
        benchmark::DoNotOptimize(clip.data());
        benchmark::DoNotOptimize(screen.data());
        benchmark::DoNotOptimize(tc.data());
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * LoadSize);
}
BENCHMARK(BM_PlainTransformLoop);

// Loads of 4 KiB as rows of 128 bytes: tiles of each texel size (the odd
// rows land swapped), the same bytes as one block, the block stepping rows
// through dxt (so every other row is swapped), and a 256-entry palette.
// Applied as the full sync applies them.
struct LoadCase {
    const char* name;
    Prism::LoadOperationKind kind;
    uint8_t siz;
    uint16_t imageWidth;
    uint16_t lrs;
    uint16_t lrt;
    uint16_t line;
    uint16_t tmem;
    uint32_t sourceBytes;
};
const LoadCase loadCases[] = {
    {"tile4", Prism::LoadOperationKind::Tile, 0, 256, 255 << 2, 31 << 2, 16, 0, 4096},
    {"tile8", Prism::LoadOperationKind::Tile, 1, 128, 127 << 2, 31 << 2, 16, 0, 4096},
    {"tile16", Prism::LoadOperationKind::Tile, 2, 64, 63 << 2, 31 << 2, 16, 0, 4096},
    {"tile32", Prism::LoadOperationKind::Tile, 3, 32, 31 << 2, 31 << 2, 8, 0, 4096},
    {"block", Prism::LoadOperationKind::Block, 2, 64, 2047, 0, 0, 0, 4096},
    {"blockRows", Prism::LoadOperationKind::Block, 2, 64, 2047, 2048 / 16, 0, 0, 4096},
    {"tlut", Prism::LoadOperationKind::TLUT, 0, 64, 255 << 2, 0, 0, 256, 512},
};
constexpr int64_t LoadCaseCount = int64_t(std::size(loadCases));

void BM_TMEMLoad(benchmark::State& bench) {
    Machine m;
    const LoadCase& c = loadCases[bench.range(0)];
    bench.SetLabel(c.name);
    for (uint32_t i = 0; i < 8192; i++) {
        m.rdram[TextureAt + i] = uint8_t(i * 13 + 5);
    }
    Prism::RDP& rdp = *m.state->rdp;
    const uint8_t imageSiz = c.kind == Prism::LoadOperationKind::TLUT ? 2 : c.siz;
    rdp.setTextureImage(0, imageSiz, c.imageWidth, TextureAt);
    Prism::TileDescriptor tile;
    tile.fmt = 0;
    tile.siz = c.siz;
    tile.line = c.line;
    tile.tmem = c.tmem;
    tile.lrs = c.lrs;
    tile.lrt = c.lrt;
    for (auto _ : bench) {
        switch (c.kind) {
        case Prism::LoadOperationKind::Tile:
            rdp.applyLoadTile(tile, rdp.textureImage, false);
            break;
        case Prism::LoadOperationKind::Block:
            rdp.applyLoadBlock(tile, rdp.textureImage, false);
            break;
        case Prism::LoadOperationKind::TLUT:
            rdp.applyLoadTLUT(tile, rdp.textureImage, false);
            break;
        }
        benchmark::DoNotOptimize(rdp.tmem);
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * c.sourceBytes);
}
BENCHMARK(BM_TMEMLoad)->DenseRange(0, LoadCaseCount - 1);

void BM_MemcpySameBytes(benchmark::State& bench) {
    Machine m;
    const LoadCase& c = loadCases[bench.range(0)];
    bench.SetLabel(c.name);
    uint8_t tmem[4096];
    for (auto _ : bench) {
        memcpy(tmem, m.rdram.data() + TextureAt, c.sourceBytes);
        benchmark::DoNotOptimize(tmem);
    }
    bench.SetBytesProcessed(int64_t(bench.iterations()) * c.sourceBytes);
}
BENCHMARK(BM_MemcpySameBytes)->DenseRange(0, LoadCaseCount - 1);

constexpr uint32_t FrameListAt = 0x20000;
constexpr uint32_t ObjectRecordAt = 0x1200;

void putCommand(Machine& m, uint32_t& at, uint32_t w0, uint32_t w1) {
    memcpy(m.rdram.data() + at, &w0, 4);
    memcpy(m.rdram.data() + at + 4, &w1, 4);
    at += 8;
}

// A 2D frame of 2,000 commands as the game writes them: per sprite a pipe
// sync, a tile, a tile size, an object texture load and a texture rectangle
// with its two followers; the frame opens with the images and a fill.
uint32_t buildSpriteFrame(Machine& m) {
    uint32_t at = FrameListAt;
    putCommand(m, at, 0xFF10013F, 0x00080000);
    putCommand(m, at, 0xED000000, 0x005003C0);
    putCommand(m, at, 0xEF300000, 0);
    putCommand(m, at, 0xF6500ED0, 0);
    putCommand(m, at, 0xEF200000, 0);
    // Two records of a 32 x 32 16-bit object texture, loaded as one block;
    // their flags alternate the status word, so no load is skipped.
    for (uint32_t r = 0; r < 2; r++) {
        const uint32_t record = ObjectRecordAt + r * 0x20;
        const uint32_t words[6] = {0x00001033, TextureAt, 0, 0, 1 - r, 1};
        for (uint32_t w = 0; w < 6; w++) {
            memcpy(m.rdram.data() + record + w * 4, &words[w], 4);
        }
        m.putU16(record, 10, 0x1FF);
        m.putU16(record, 12, 0x100);
    }
    const uint32_t commandsPerSprite = 8;
    const uint32_t sprites = (2000 - 6) / commandsPerSprite;
    for (uint32_t i = 0; i < sprites; i++) {
        const uint32_t x = (i * 24) % 280;
        const uint32_t y = (i * 16) % 200;
        putCommand(m, at, 0xE7000000, 0);
        putCommand(m, at, 0xF5100800, 0);
        putCommand(m, at, 0xF2000000, 0x0007C07C);
        putCommand(m, at, 0xC1000017, ObjectRecordAt + (i & 1) * 0x20);
        putCommand(m, at, 0xE4000000 | (((x + 32) << 2) << 12) | ((y + 32) << 2), ((x << 2) << 12) | (y << 2));
        putCommand(m, at, 0xB4000000, 0);
        putCommand(m, at, 0xB3000000, 0x10000400);
        putCommand(m, at, 0xE6000000, 0);
    }
    putCommand(m, at, 0xB8000000, 0);
    return (at - FrameListAt) / 8;
}

void BM_InterpretSpriteFrame(benchmark::State& bench) {
    Machine m;
    Prism::GBI& table = m.interpreter.gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX)];
    table.family = Prism::GBIFamily::S2DEX;
    Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
    Prism::setupS2DEX(table);
    m.interpreter.setState(m.state.get());
    m.interpreter.currentGBI = &table;
    m.state->rsp->setGBI(table);
    const uint32_t commands = buildSpriteFrame(m);
    uint8_t* start = m.rdram.data() + FrameListAt;
    for (auto _ : bench) {
        m.queue->writeWorkload().reset();
        m.state->resetDrawCall();
        m.state->rsp->reset();
        std::fill(std::begin(m.state->rsp->objectLoadStatus), std::end(m.state->rsp->objectLoadStatus), 0u);
        m.interpreter.processDisplayLists(FrameListAt, start);
    }
    bench.SetItemsProcessed(int64_t(bench.iterations()) * commands);
}
BENCHMARK(BM_InterpretSpriteFrame)->Unit(benchmark::kMicrosecond);

} // namespace
