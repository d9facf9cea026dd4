// The renderer's frame path on the machine's Vulkan driver, wired as the
// application wires it, without a window: a frame state over its own RDRAM
// with the 2D microcode's command table, the workload queue with its threads,
// the raster shader cache, the texture cache and the shared queue state with
// its framebuffer and render-target managers, and a present queue whose thread
// does not run. Tests write display lists, interpret them, and read back the
// render targets the workload thread drew.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "app/present_queue.h"
#include "frame/buffer_uploader.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/commands.h"
#include "hle/interpreter.h"
#include "render/raster_shader_cache.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "textures/texture_cache.h"

namespace frame_test {

struct WorkloadRig {
    static constexpr uint64_t RDRAMSize = 0x200000;

    // Over guest memory of its own, or over memoryBytes bytes at memory.
    WorkloadRig(Prism::RenderInterface* renderInterface, Prism::RenderDevice* device, uint8_t* memory = nullptr,
                uint64_t memoryBytes = 0)
        : rdram(memory != nullptr ? 0 : RDRAMSize), device(device) {
        memoryBase = memory != nullptr ? memory : rdram.data();
        memorySize = memory != nullptr ? memoryBytes : rdram.size();
        shaderLibrary = std::make_unique<Prism::ShaderLibrary>(false, true);
        shaderLibrary->setupCommonShaders(renderInterface, device);
        shaderLibrary->setupMultisamplingShaders(renderInterface, device, multisampling);
        for (auto& uploader : uploaders) {
            uploader = std::make_unique<Prism::BufferUploader>(device);
        }
        using Type = Prism::RenderCommandListType;
        framebufferWorker = std::make_unique<Prism::RenderWorker>(device, "Framebuffer Graphics", Type::DIRECT);
        textureDirectWorker = std::make_unique<Prism::RenderWorker>(device, "Texture Direct", Type::DIRECT);
        textureCopyWorker = std::make_unique<Prism::RenderWorker>(device, "Texture Copy", Type::COPY);
        workloadWorker = std::make_unique<Prism::RenderWorker>(device, "Workload Graphics", Type::DIRECT);
        readbackWorker = std::make_unique<Prism::RenderWorker>(device, "Readback", Type::DIRECT);
        rasterShaderCache = std::make_unique<Prism::RasterShaderCache>(1, 2);
        rasterShaderCache->setup(device, Prism::RenderShaderFormat::SPIRV, shaderLibrary.get(), multisampling);
        textureCache = std::make_unique<Prism::TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(), 1,
                                                             shaderLibrary.get());
        shared.framebufferManager = &framebufferManager;
        shared.renderTargetManager = &renderTargetManager;
        shared.pushUserConfig(userConfig, false);

        queue = std::make_unique<Prism::WorkloadQueue>();
        Prism::WorkloadQueueExternals workloadExternals;
        workloadExternals.device = device;
        workloadExternals.worker = workloadWorker.get();
        workloadExternals.extraUploader = uploaders[3].get();
        workloadExternals.matchingUploader = uploaders[4].get();
        workloadExternals.tileUploader = uploaders[5].get();
        workloadExternals.sharedQueueState = &shared;
        workloadExternals.rasterShaderCache = rasterShaderCache.get();
        workloadExternals.textureCache = textureCache.get();
        workloadExternals.shaderLibrary = shaderLibrary.get();
        queue->setup(workloadExternals);

        state = std::make_unique<Prism::State>(memoryBase, memorySize, &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.device = device;
        externals.framebufferGraphicsWorker = framebufferWorker.get();
        externals.shaderLibrary = shaderLibrary.get();
        for (uint32_t i = 0; i < 3; i++) {
            externals.bufferUploaders[i] = uploaders[i].get();
        }
        externals.workloadQueue = queue.get();
        // Its thread does not run: a test presents an entry by hand.
        presentQueue = std::make_unique<Prism::PresentQueue>();
        presentWorker = std::make_unique<Prism::RenderWorker>(device, "Present Graphics", Type::DIRECT);
        presentQueue->ext.sharedQueueState = &shared;
        presentQueue->ext.presentGraphicsWorker = presentWorker.get();
        presentQueue->ext.shaderLibrary = shaderLibrary.get();
        externals.presentQueue = presentQueue.get();
        externals.sharedQueueState = &shared;
        externals.rasterShaderCache = rasterShaderCache.get();
        externals.textureCache = textureCache.get();
        externals.emulatorConfig = &emulatorConfig;
        externals.enhancementConfig = &enhancementConfig;
        externals.userConfig = &userConfig;
        state->setup(externals);

        Prism::GBI& table = interpreter.gbiManager.gbis[uint32_t(Prism::GBIFamily::S2DEX)];
        table.family = Prism::GBIFamily::S2DEX;
        Prism::installRDPHandlers(table, Prism::RDPLayout::Microcode);
        Prism::setupS2DEX(table);
        interpreter.setState(state.get());
        interpreter.currentGBI = &table;
        state->rsp->setGBI(table);
    }

    ~WorkloadRig() {
        state.reset();
        presentQueue.reset();
        queue.reset();
        for (auto& uploader : uploaders) {
            uploader.reset();
        }
        rasterShaderCache.reset();
        textureCache.reset();
    }

    // Interprets the list at the physical address.
    void run(uint32_t address) { interpreter.processDisplayLists(address, memoryBase + address); }

    // Blocks until the workload thread has rendered every closed workload.
    void waitForFrames() {
        queue->waitForWorkloadId(state->workloadIdCounter);
        queue->waitForIdle();
    }

    // The colour target of a framebuffer, read back as 8-bit RGBA rows of its
    // native width: the workload thread's, or that of another manager (the
    // frame state's own).
    std::vector<uint8_t> readColorTarget(uint32_t address, uint32_t width, uint8_t siz, uint32_t height,
                                         Prism::RenderTargetManager* manager = nullptr) {
        Prism::RenderTargetManager& targets = manager != nullptr ? *manager : renderTargetManager;
        Prism::RenderTarget* target =
            targets.get(Prism::RenderTargetKey(address, width, siz, Prism::RenderTargetUsage::Color));
        if (target == nullptr || target->texture == nullptr) {
            return {};
        }
        Prism::RenderBufferDesc desc;
        desc.size = uint64_t(width) * height * 4;
        desc.heapType = Prism::RenderHeapType::READBACK;
        auto readback = device->createBuffer(desc);
        Prism::RenderCommandList& commands = *readbackWorker->commandList;
        commands.begin();
        Prism::RenderTextureBarrier toCopy{target->texture.get(), Prism::RenderTextureLayout::COPY_SOURCE};
        commands.barriers(Prism::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        Prism::RenderTextureFootprint footprint{Prism::RenderFormat::R8G8B8A8_UNORM, width, height, 1, width, 0};
        Prism::RenderBox box{0, 0, 0, int32_t(width), int32_t(height), 1};
        commands.copyTextureRegion(Prism::RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                   Prism::RenderTextureCopyLocation::Subresource(target->texture.get()), 0, 0, 0, &box);
        Prism::RenderBufferBarrier toHost{readback.get()};
        commands.barriers(Prism::RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        commands.end();
        readbackWorker->execute();
        readbackWorker->wait();
        std::vector<uint8_t> pixels(desc.size);
        memcpy(pixels.data(), readback->map(), pixels.size());
        readback->unmap();
        return pixels;
    }

    std::vector<uint8_t> rdram;
    uint8_t* memoryBase = nullptr;
    uint64_t memorySize = 0;
    uint32_t miInterrupt = 0;
    Prism::RenderDevice* device = nullptr;
    Prism::RenderMultisampling multisampling;
    Prism::UserConfiguration userConfig;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::EnhancementConfiguration enhancementConfig;
    std::unique_ptr<Prism::ShaderLibrary> shaderLibrary;
    std::array<std::unique_ptr<Prism::BufferUploader>, 6> uploaders;
    std::unique_ptr<Prism::RenderWorker> framebufferWorker;
    std::unique_ptr<Prism::RenderWorker> textureDirectWorker;
    std::unique_ptr<Prism::RenderWorker> textureCopyWorker;
    std::unique_ptr<Prism::RenderWorker> workloadWorker;
    std::unique_ptr<Prism::RenderWorker> readbackWorker;
    std::unique_ptr<Prism::RenderWorker> presentWorker;
    std::unique_ptr<Prism::PresentQueue> presentQueue;
    std::unique_ptr<Prism::RasterShaderCache> rasterShaderCache;
    std::unique_ptr<Prism::TextureCache> textureCache;
    Prism::FramebufferManager framebufferManager;
    Prism::RenderTargetManager renderTargetManager;
    Prism::SharedQueueState shared;
    std::unique_ptr<Prism::WorkloadQueue> queue;
    Prism::Interpreter interpreter;
    std::unique_ptr<Prism::State> state;
};

} // namespace frame_test
