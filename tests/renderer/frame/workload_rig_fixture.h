// A GPU test over the workload rig: the rig is made on the test's device once
// the device is up, and goes before the device does.
#pragma once

#include <cstdint>
#include <memory>

#include "s2dex_builder.h"
#include "vulkan_fixture.h"
#include "workload_rig.h"

namespace frame_test {

class WorkloadRigTest : public zbc::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        rig = std::make_unique<WorkloadRig>(renderInterface.get(), device.get());
    }

    void TearDown() override {
        rig.reset();
        VulkanTest::TearDown();
    }

    std::unique_ptr<WorkloadRig> rig;
};

// Pixels [x0, x1] x [y0, y1] of the colour image, edges included as fill mode
// draws them.
inline void fill(zbc::test::S2DEXListBuilder& list, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                 uint16_t color) {
    list.setFillColor((uint32_t(color) << 16) | color);
    list.fillRectangle(uint16_t(x0 << 2), uint16_t(y0 << 2), uint16_t(x1 << 2), uint16_t(y1 << 2));
    list.pipeSync();
}

// A square 16-bit RGBA texture of `size` texels at `address`, loaded whole
// and set up as tile 0.
inline void loadTexture16(zbc::test::S2DEXListBuilder& list, uint32_t address, uint32_t size) {
    list.setTextureImage(0, 2, uint16_t(size), address);
    list.setTile(7, 0, 2, uint16_t(size * 2 / 8), 0, 0);
    list.loadSync();
    list.loadTile(7, 0, 0, uint16_t((size - 1) << 2), uint16_t((size - 1) << 2));
    list.pipeSync();
    list.setTile(0, 0, 2, uint16_t(size * 2 / 8), 0, 0);
    list.setTileSize(0, 0, 0, uint16_t((size - 1) << 2), uint16_t((size - 1) << 2));
}

} // namespace frame_test
