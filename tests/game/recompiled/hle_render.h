// Renders a display list that the game's graphics routines wrote, as the
// renderer does at run time: interpreted with the 2D microcode's table into
// a frame of 320 x 240 16-bit pixels, closed by a full sync and drawn by the
// workload thread on the machine's Vulkan driver. The validation layer's
// reports of the whole run are returned, for the test to require none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hle_replay.h"
#include "validation_log.h"
#include "workload_rig.h"

namespace zbc::test {

struct HLERender {
    bool deviceCreated = false;
    uint32_t drawCalls = 0;
    uint64_t processedWorkloadId = 0;
    // A colour target was drawn for the frame's image.
    bool targetDrawn = false;
    std::string validationReports;
};

// The list occupies guest addresses [begin, end) (KSEG0).
inline HLERender render_display_list(uint8_t* rdram, uint32_t begin, uint32_t end) {
    constexpr uint64_t rdramBytes = 0x800000;
    constexpr uint32_t physical = 0x1FFFFFFF;
    // The colour image is only a key here: the workload thread writes no RDRAM.
    constexpr uint32_t colorImage = 0x00700000;
    HLERender render;
    auto validation = std::make_unique<ValidationLog>();
    std::unique_ptr<Prism::RenderInterface> renderInterface = Prism::createVulkanInterface(nullptr);
    std::unique_ptr<Prism::RenderDevice> device = renderInterface != nullptr ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        return render;
    }
    render.deviceCreated = true;
    {
        frame_test::WorkloadRig rig(renderInterface.get(), device.get(), rdram, rdramBytes);
        rig.state->rdp->setColorImage(0, 2, 320, colorImage);
        rig.state->rdp->setScissor(0, 0, 0, 320 << 2, 240 << 2);
        with_list_ended(rdram, begin, end, [&] { rig.run(begin & physical); });
        rig.state->fullSync();
        rig.waitForFrames();
        render.drawCalls = rig.queue->workloads[0].drawCallCount;
        render.processedWorkloadId = rig.queue->processedWorkloadId;
        Prism::RenderTarget* target = rig.renderTargetManager.get(
            Prism::RenderTargetKey(colorImage, 320, 2, Prism::RenderTargetUsage::Color));
        render.targetDrawn = target != nullptr && target->texture != nullptr;
    }
    device.reset();
    renderInterface.reset();
    render.validationReports = validation->reports();
    return render;
}

} // namespace zbc::test
