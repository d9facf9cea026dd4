// The framebuffer renderer's CPU cost per draw call: one workload of N draw
// calls converted, uploaded and recorded, on a device without a GPU and a
// command list that keeps nothing, so that only the renderer's own work is
// measured. Also counts the heap allocations of one frame once the records
// have grown to the workload: a steady frame must make none.
#include <benchmark/benchmark.h>

#include "framebuffer_renderer_fixture.h"
#include "allocation_counter.h"
#include "null_command_list.h"

namespace {

using namespace Prism;

class DiscardingCommandList : public zbc::test::NullCommandList {
public:
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override { draws++; }
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override { draws++; }

    uint64_t draws = 0;
};

// A workload whose draws change pipeline, scissor and depth mode now and
// then, as a game's do, with rectangles between the triangles.
void buildWorkload(zbc::test::FramebufferRendererFixture& fixture, uint32_t drawCount) {
    Projection* perspective = &fixture.addProjection(ProjectionType::Perspective);
    for (uint32_t i = 0; i < drawCount; i++) {
        if (i % 64 == 32) {
            perspective = &fixture.addProjection(ProjectionType::Rectangle);
        } else if (i % 64 == 0 && i > 0) {
            perspective = &fixture.addProjection(ProjectionType::Perspective);
        }
        DrawCall call = zbc::test::FramebufferRendererFixture::fullDraw(2);
        call.callIndex = i;
        call.faceIndexStart = i * 6;
        call.rawVertexStart = i * 6;
        call.renderParams.omL = (i % 8 == 0) ? (3u << 10) : (1u << 5);
        call.renderParams.ccL = i % 3;
        if (i % 5 == 0) {
            call.scissor = zbc::test::pixels(0, 0, 160, 240);
        }
        perspective->addDrawCall(call);
    }
}

void forgetWrites(DescriptorSetDefinition* definition) {
    if (definition != nullptr) {
        static_cast<zbc::test::RecordingDescriptorSet&>(*definition->descriptorSet).writes.clear();
    }
}

void forgetDescriptorWrites(FramebufferRenderer& renderer) {
    forgetWrites(renderer.sharedSet.get());
    forgetWrites(renderer.textureSet.get());
    forgetWrites(renderer.vertexTestZSet.get());
    for (FramebufferRenderer::FramebufferRecord& record : renderer.framebufferRecords) {
        forgetWrites(record.depthReadSet.get());
        forgetWrites(record.depthWriteSet.get());
    }
}

void FramebufferRendererFrame(benchmark::State& state) {
    const uint32_t drawCount = uint32_t(state.range(0));
    auto fixture = std::make_unique<zbc::test::FramebufferRendererFixture>();
    auto discarding = std::make_unique<DiscardingCommandList>();
    DiscardingCommandList* list = discarding.get();
    fixture->worker.commandList = std::move(discarding);
    buildWorkload(*fixture, drawCount);
    const std::vector<BufferUploader*> noUploaders;
    auto frame = [&] {
        // The fake descriptor sets keep every write; a real set keeps none.
        forgetDescriptorWrites(fixture->renderer);
        fixture->convert();
        fixture->renderer.endFramebuffers(&fixture->worker, &fixture->workload.drawBuffers, &fixture->workload.outputBuffers);
        fixture->renderer.recordSetup(&fixture->worker, noUploaders, nullptr, nullptr);
        for (uint32_t i = 0; i < fixture->renderer.framebufferRecordCount; i++) {
            fixture->renderer.recordFramebuffer(&fixture->worker, i);
        }
        fixture->renderer.waitForUploaders();
        fixture->renderer.advanceFrame();
    };
    // The first frames grow the records and the upload buffers.
    frame();
    frame();
    zbc::test::start_counting_allocations();
    frame();
    const uint64_t steadyAllocations = zbc::test::allocations_since_start();
    zbc::test::stop_counting_allocations();
    for (auto _ : state) {
        frame();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * drawCount);
    state.counters["allocationsPerFrame"] = double(steadyAllocations);
    state.counters["drawsRecorded"] = double(list->draws) / double(state.iterations() + 3);
    if (steadyAllocations != 0) {
        state.SkipWithError("a steady frame allocated on the heap");
    }
}

BENCHMARK(FramebufferRendererFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
