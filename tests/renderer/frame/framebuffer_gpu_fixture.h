// A render worker and a shader library on the machine's Vulkan driver, and a
// small synthetic RDRAM, for the framebuffer records and the framebuffer
// manager. Bytes of emulated memory are addressed as the console does: the
// byte at address a lives at rdram[a ^ 3].
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "frame/framebuffer.h"
#include "render/render_target.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "vulkan_fixture.h"

namespace zbc::test {

class FramebufferGPUTest : public VulkanTest {
protected:
    static constexpr uint64_t RDRAMSize = 0x40000;

    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        worker = std::make_unique<Prism::RenderWorker>(device.get(), "Framebuffer Graphics", Prism::RenderCommandListType::DIRECT);
        library = std::make_unique<Prism::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), Prism::RenderMultisampling());
        rdram.assign(RDRAMSize, 0);
        worker->commandList->begin();
    }

    void TearDown() override {
        if (worker != nullptr) {
            worker->commandList->end();
        }
        ownedTargets.clear();
        library.reset();
        worker.reset();
        VulkanTest::TearDown();
    }

    // Ends the recorded list, runs it, waits, and begins recording again.
    void run() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
        worker->commandList->begin();
    }

    Prism::RDRAMMemory memory() { return Prism::RDRAMMemory{rdram.data(), rdram.size()}; }

    // Writes console-ordered bytes at an emulated address.
    void writeConsoleBytes(uint32_t address, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); i++) {
            rdram[(address + i) ^ 3] = bytes[i];
        }
    }

    std::vector<uint8_t> consoleBytes(uint32_t address, size_t count) const {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; i++) {
            bytes[i] = rdram[(address + i) ^ 3];
        }
        return bytes;
    }

    Prism::RenderTarget* target(uint32_t address, Prism::RenderTargetUsage usage, uint32_t width, uint32_t height) {
        ownedTargets.push_back(std::make_unique<Prism::RenderTarget>(address, uint32_t(usage), Prism::RenderMultisampling(), false));
        ownedTargets.back()->resize(worker.get(), width, height);
        return ownedTargets.back().get();
    }

    // The top-left width x height texels of an 8-bit RGBA texture of
    // rowLength x rows texels, four bytes each.
    std::vector<uint8_t> readRGBA8(Prism::RenderTexture* texture, uint32_t rowLength, uint32_t rows, uint32_t width,
                                   uint32_t height) {
        using namespace Prism;
        RenderBufferDesc desc;
        desc.size = uint64_t(rowLength) * rows * 4;
        desc.heapType = RenderHeapType::READBACK;
        auto readback = device->createBuffer(desc);
        RenderTextureBarrier toCopy{texture, RenderTextureLayout::COPY_SOURCE};
        worker->commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        RenderTextureFootprint footprint{RenderFormat::R8G8B8A8_UNORM, rowLength, rows, 1, rowLength, 0};
        worker->commandList->copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                               RenderTextureCopyLocation::Subresource(texture));
        RenderBufferBarrier toHost{readback.get()};
        worker->commandList->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        run();
        const auto* mapped = static_cast<const uint8_t*>(readback->map());
        std::vector<uint8_t> texels;
        for (uint32_t y = 0; y < height; y++) {
            texels.insert(texels.end(), mapped + y * rowLength * 4, mapped + (y * rowLength + width) * 4);
        }
        readback->unmap();
        return texels;
    }

    std::unique_ptr<Prism::RenderWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
    std::vector<std::unique_ptr<Prism::RenderTarget>> ownedTargets;
    std::vector<uint8_t> rdram;
};

} // namespace zbc::test
