// The uber raster pixel program on the machine's Vulkan driver against the CPU
// model of the RDP: one pixel per draw, over the corpus of render parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "raster_corpus.h"
#include "raster_model.h"
#include "render/raster_shader_uber.h"
#include "render/shader_library.h"

namespace {

using namespace Prism;
using namespace zbc::test::raster_corpus;

// The TEA hash of the raster programs for h1 = 0: the noise of every pixel of
// row 0.
float rowZeroNoise(uint32_t frameCount) {
    const uint32_t k[4] = {0xA341316Cu, 0xC8013EA4u, 0xAD90777Du, 0x7E95761Eu};
    uint32_t h0 = frameCount;
    uint32_t h1 = 0;
    uint32_t sum = 0;
    for (int n = 0; n < 16; ++n) {
        sum += 0x9E3779B9u;
        h0 += ((h1 << 4) + k[0]) ^ (h1 + sum) ^ ((h1 >> 5) + k[1]);
        h1 += ((h0 << 4) + k[2]) ^ (h0 + sum) ^ ((h0 >> 5) + k[3]);
    }
    uint32_t r1 = h1 * 1664525u + 1013904223u;
    return float(r1 & 0xFFFFFFu) / 16777216.0f;
}

bool blendTest(uint32_t omL, uint32_t cycleType) {
    bool forceBlend = (omL & (1u << 14)) != 0;
    auto strict = [&](int cycle) {
        uint32_t p = cycle == 1 ? (omL >> 30) & 3 : (omL >> 28) & 3;
        uint32_t a = cycle == 1 ? (omL >> 26) & 3 : (omL >> 24) & 3;
        uint32_t m = cycle == 1 ? (omL >> 22) & 3 : (omL >> 20) & 3;
        uint32_t b = cycle == 1 ? (omL >> 18) & 3 : (omL >> 16) & 3;
        return (a != 3 && p == 1) || (m == 1 && b != 3);
    };
    if (cycleType == 0) return forceBlend ? strict(1) : ((omL >> 30) & 3) == 1;
    if (cycleType == 1) return forceBlend ? (strict(2) || strict(1)) : (((omL >> 28) & 3) == 1 || strict(1));
    return false;
}

class RasterPixelProgram : public RasterCorpusTest {};

TEST_F(RasterPixelProgram, TheUberProgramMatchesTheModelOverTheCorpus) {
    const std::vector<PixelCase> cases = corpus();
    const uint32_t count = uint32_t(cases.size());

    ShaderLibrary library(false, true);
    library.setupCommonShaders(renderInterface.get(), device.get());
    RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(), &library, 2);
    uber.waitForPipelineCreation();
    std::vector<uint8_t> pixels =
        renderCorpus(cases, library, uber, [&](uint32_t) { return uber.getPipeline(false, false, false); });

    // The 8-bit textures hold the colours rounded; the model reads the same.
    auto rounded = [](const model::Color& c) {
        auto q = [](float v) { return float(std::lround(v * 255.0f)) / 255.0f; };
        return model::Color{q(c.r), q(c.g), q(c.b), q(c.a)};
    };
    const RDPParams rdp = Scene::rdpParams();
    const model::Color destination = Scene::Destination;
    model::CombinerInputs inputs;
    inputs.texel0 = rounded(Scene::Texel0);
    inputs.primitive = {rdp.primColor.x, rdp.primColor.y, rdp.primColor.z, rdp.primColor.w};
    inputs.shade = Scene::ShadeColor;
    inputs.environment = {rdp.envColor.x, rdp.envColor.y, rdp.envColor.z, rdp.envColor.w};
    inputs.keyCenter = {0.11f, 0.22f, 0.33f};
    inputs.keyScale = {0.44f, 0.55f, 0.66f};
    inputs.lodFraction = 1.0f;
    inputs.primitiveLodFraction = 0.35f;
    inputs.noise = rowZeroNoise(Scene::FrameCount);
    inputs.k4 = 51.0f / 255.0f;
    inputs.k5 = 204.0f / 255.0f;
    model::BlenderInputs blenderInputs;
    blenderInputs.shadeAlpha = Scene::ShadeColor.a;
    blenderInputs.blendColor = {0.7f, 0.7f, 0.2f, 0.0f};
    blenderInputs.fogColor = {0.05f, 0.15f, 0.25f, 0.45f};
    uint32_t mismatches = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PixelCase& c = cases[i];
        uint32_t cycleType = (c.omH >> 20) & 3;
        model::CombinerInputs caseInputs = inputs;
        // One cycle samples texel 1 from tile 0 too.
        caseInputs.texel1 = cycleType == 0 ? rounded(Scene::Texel0) : rounded(Scene::Texel1);
        model::CombinerResult combined = model::combine(c.ccL, c.ccH, cycleType, caseInputs);
        blenderInputs.combined = combined.combined;
        blenderInputs.finalAlpha = combined.combined.a;
        std::optional<model::Coverage> coverage = model::coverage(c.omL, combined.combined.a, 255.0f);
        ASSERT_TRUE(coverage.has_value()) << c.name;
        model::BlendResult blended = model::blend(c.omL, cycleType, 0, blenderInputs);
        float factor = blendTest(c.omL, cycleType) ? blended.factor : 1.0f;
        float expected[4] = {blended.color.r * factor + destination.r * (1 - factor),
                             blended.color.g * factor + destination.g * (1 - factor),
                             blended.color.b * factor + destination.b * (1 - factor), coverage->outputAlpha};
        for (int ch = 0; ch < 4; ++ch) {
            float got = float(pixels[i * 4 + ch]) / 255.0f;
            if (std::fabs(got - std::clamp(expected[ch], 0.0f, 1.0f)) > 1.5f / 255.0f) {
                if (++mismatches <= 20) {
                    ADD_FAILURE() << c.name << " channel " << ch << ": GPU " << got << ", model " << expected[ch];
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << count << " cases";
}

} // namespace
