// The built-in GPU programs and the shader library on the machine's Vulkan
// driver: every module is valid SPIR-V with its entry point, the library builds
// its pipelines, and golden runs of the framebuffer, filter, resolve and
// video-interface programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/descriptor_sets.h"
#include "render/render_target.h"
#include "render/shader_library.h"
#include "render_shaders.h"
#include "rhi/vulkan_pipelines.h"
#include "zbc_rhi_test_shaders_shaders.h"
#include "run_program.h"
#include "temp_dir.h"
#include "vulkan_fixture.h"

namespace {

using namespace Prism;
using Type = RenderDescriptorRangeType;

TEST(BuiltInPrograms, EveryModulePassesTheValidatorAndNamesItsEntryPointByStage) {
    zbc::test::TempDir folder;
    size_t count = 0;
    for (const shaders::Program& program : shaders::programs) {
        SCOPED_TRACE(program.name);
        const std::span<const uint32_t>& words = *program.words;
        ASSERT_GE(words.size(), 5u);
        EXPECT_EQ(words[0], 0x07230203u);
        EXPECT_EQ(words[1], 0x00010000u) << "SPIR-V 1.0";
        std::vector<uint8_t> bytes(words.size_bytes());
        memcpy(bytes.data(), words.data(), bytes.size());
        auto path = folder / (std::string(program.name) + ".spv");
        zbc::test::write_file(path, bytes);
        zbc::test::ProgramResult result = zbc::test::run_program("spirv-val", {"--target-env", "vulkan1.0", path.string()});
        EXPECT_EQ(result.exit_status, 0) << result.output;

        std::string name = program.name;
        std::string entry = name.ends_with("VS") ? "VSMain" : name.ends_with("PS") ? "PSMain" : "CSMain";
        std::string text(reinterpret_cast<const char*>(words.data()), words.size_bytes());
        EXPECT_NE(text.find(entry + std::string(1, '\0')), std::string::npos);
        EXPECT_EQ(text.find(std::string(1, '\0') + "main" + std::string(1, '\0')), std::string::npos);
        ++count;
    }
    EXPECT_EQ(count, 54u);
}

// The 16-bit depth decoding, written out independently of the programs.
float depth16(uint32_t word) {
    uint32_t e = (word >> 13) & 7;
    uint32_t m = (word >> 2) & 0x7FF;
    uint32_t value = (m << (6 - std::min(e, 6u))) + (0x40000 - (0x40000 >> e));
    return float(value) / 262143.0f;
}

uint32_t swap16(uint32_t word) {
    return ((word & 0xFF) << 8) | ((word >> 8) & 0xFF);
}

class ShaderLibraryTest : public zbc::test::VulkanCommandTest {
protected:
    void SetUp() override {
        VulkanCommandTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ::testing::internal::CaptureStderr();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), samples(4));
        setupOutput = ::testing::internal::GetCapturedStderr();
    }

    void TearDown() override {
        library.reset();
        VulkanCommandTest::TearDown();
    }

    static RenderMultisampling samples(uint32_t count) {
        RenderMultisampling multisampling;
        multisampling.sampleCount = count;
        return multisampling;
    }

    std::unique_ptr<RenderTexture> texture(uint32_t width, uint32_t height, RenderFormat format, uint32_t flags = 0,
                                           uint32_t sampleCount = 1) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.flags = flags;
        desc.multisampling = samples(sampleCount);
        return device->createTexture(desc);
    }

    template <typename T>
    void fill(RenderTexture* target, RenderFormat format, uint32_t width, uint32_t height, const std::vector<T>& texels) {
        auto upload = uploadBuffer(texels);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toCopy{target, RenderTextureLayout::COPY_DEST};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            RenderTextureFootprint footprint{format, width, height, 1, width, 0};
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(target),
                                       RenderTextureCopyLocation::PlacedFootprint(upload.get(), footprint));
        });
    }

    template <typename T>
    std::vector<T> readTexture(RenderTexture* source, RenderFormat format, uint32_t width, uint32_t height, uint32_t perTexel = 1) {
        auto readback = createBuffer(width * height * RenderFormatSize(format), RenderHeapType::READBACK);
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier toCopy{source, RenderTextureLayout::COPY_SOURCE};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            RenderTextureFootprint footprint{format, width, height, 1, width, 0};
            commands.copyTextureRegion(RenderTextureCopyLocation::PlacedFootprint(readback.get(), footprint),
                                       RenderTextureCopyLocation::Subresource(source));
            barrierToHost(commands, readback.get());
        });
        return read<T>(*readback, size_t(width) * height * perTexel);
    }

    std::unique_ptr<DescriptorSetDefinition> set(const std::vector<std::pair<Type, uint32_t>>& ranges,
                                                 const RenderSampler* sampler = nullptr, uint32_t samplerBinding = 0) {
        auto definition = std::make_unique<DescriptorSetDefinition>();
        for (const auto& [type, binding] : ranges) {
            definition->addRange(type, 1, binding);
        }
        if (sampler != nullptr) {
            definition->addImmutableSampler(samplerBinding, sampler);
        }
        definition->finish(device.get());
        return definition;
    }

    std::unique_ptr<ShaderLibrary> library;
    std::string setupOutput;
};

TEST_F(ShaderLibraryTest, EveryPipelineIsBuiltWithoutAFailure) {
    EXPECT_EQ(setupOutput.find("failed"), std::string::npos) << setupOutput;
    const LibraryPipeline* built[] = {&library->bicubicScaling, &library->boxFilter, &library->compose,
                                      &library->raytracingVisualization, &library->fbChangesClear, &library->fbChangesDrawColor,
                                      &library->fbChangesDrawDepth, &library->fbChangesCompare, &library->fbChangesCopy,
                                      &library->fbReinterpret, &library->fbWriteColor, &library->fbWriteDepth,
                                      &library->fbWriteDepthMS, &library->textureFilter, &library->histogramAverage,
                                      &library->histogramClear, &library->histogramSet, &library->idle,
                                      &library->luminanceHistogram, &library->postProcess, &library->rspModify,
                                      &library->rspProcess, &library->rspSmoothNormal, &library->rspVertexTestZ,
                                      &library->rspVertexTestZMS, &library->rspWorld, &library->colorToDepth,
                                      &library->depthToColor, &library->colorToDepthMS, &library->depthToColorMS,
                                      &library->textureDecode, &library->textureCopy, &library->textureResolve,
                                      &library->videoInterfaceLinear, &library->videoInterfaceNearest,
                                      &library->videoInterfacePixelScaling};
    for (const LibraryPipeline* member : built) {
        ASSERT_NE(member->pipeline, nullptr);
        ASSERT_NE(member->pipelineLayout, nullptr);
        EXPECT_NE(static_cast<const VulkanPipeline&>(*member->pipeline).vk, VK_NULL_HANDLE);
    }
    EXPECT_NE(library->linearSamplers.borderBorder, nullptr);
    EXPECT_NE(library->nearestSamplers.clampClamp, nullptr);
}

TEST_F(ShaderLibraryTest, OneSampleLeavesTheMultisampledProgramsAsTheyWere) {
    RenderPipeline* resolve = library->textureResolve.pipeline.get();
    RenderPipeline* toDepth = library->colorToDepth.pipeline.get();
    ::testing::internal::CaptureStderr();
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), samples(1));
    library->setupMultisamplingShaders(renderInterface.get(), device.get(), samples(1));
    std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
    EXPECT_EQ(library->textureResolve.pipeline.get(), resolve);
    EXPECT_NE(library->colorToDepth.pipeline.get(), toDepth);
}

// Runs a compute member over (groupsX, groupsY) groups with up to two sets.
template <typename Push>
void dispatch(RenderCommandList& commands, const LibraryPipeline& member, const Push& push, DescriptorSetDefinition* set0,
              DescriptorSetDefinition* set1, uint32_t groupsX, uint32_t groupsY) {
    commands.setPipeline(member.pipeline.get());
    commands.setComputePipelineLayout(member.pipelineLayout.get());
    commands.setComputePushConstants(0, &push);
    commands.setComputeDescriptorSet(set0->descriptorSet.get(), 0);
    if (set1 != nullptr) {
        commands.setComputeDescriptorSet(set1->descriptorSet.get(), 1);
    }
    commands.dispatch(groupsX, groupsY, 1);
}

struct FbCommonConstants {
    uint32_t offset[2] = {};
    uint32_t resolution[2] = {};
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t ditherPattern = 3;
    uint32_t ditherRandomSeed = 0;
    uint32_t usesHDR = 0;
};
static_assert(sizeof(FbCommonConstants) == 36);

class FramebufferChanges : public ShaderLibraryTest {
protected:
    static constexpr uint32_t Width = 10;
    static constexpr uint32_t Height = 3;

    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        color = texture(Width, Height, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::STORAGE);
        depth = texture(Width, Height, RenderFormat::R32_FLOAT, RenderTextureFlag::STORAGE);
        boolean = texture(Width, Height, RenderFormat::R32_UINT, RenderTextureFlag::STORAGE);
        fill(boolean.get(), RenderFormat::R32_UINT, Width, Height, std::vector<uint32_t>(Width * Height, 7));
        count = uploadBuffer(std::vector<uint32_t>{99}, RenderBufferFlag::STORAGE);
        images = set({{Type::READ_WRITE_TEXTURE, 0}, {Type::READ_WRITE_TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}});
        images->descriptorSet->setTexture(0, color.get(), RenderTextureLayout::GENERAL);
        images->descriptorSet->setTexture(1, depth.get(), RenderTextureLayout::GENERAL);
        images->descriptorSet->setTexture(2, boolean.get(), RenderTextureLayout::GENERAL);
    }

    void TearDown() override {
        images.reset();
        count.reset();
        boolean.reset();
        depth.reset();
        color.reset();
        ShaderLibraryTest::TearDown();
    }

    // Clears the counter, then compares (or copies, without current words).
    void run(const std::vector<uint32_t>& newWords, const std::vector<uint32_t>* currentWords, uint32_t fmt, uint32_t siz) {
        auto newBuffer = uploadBuffer(newWords, RenderBufferFlag::FORMATTED);
        auto newView = newBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
        std::unique_ptr<RenderBuffer> currentBuffer;
        std::unique_ptr<RenderBufferFormattedView> currentView;
        if (currentWords != nullptr) {
            currentBuffer = uploadBuffer(*currentWords, RenderBufferFlag::FORMATTED);
            currentView = currentBuffer->createBufferFormattedView(RenderFormat::R32_UINT);
        }
        auto clearSet = set({{Type::READ_WRITE_STRUCTURED_BUFFER, 0}});
        RenderBufferStructuredView words{4, 0};
        clearSet->descriptorSet->setBuffer(0, count.get(), 4, &words);
        auto inputs = set({{Type::FORMATTED_BUFFER, 1}, {Type::FORMATTED_BUFFER, 2}, {Type::READ_WRITE_STRUCTURED_BUFFER, 3}});
        inputs->descriptorSet->setBuffer(0, newBuffer.get(), 0, nullptr, newView.get());
        const RenderBuffer* current = currentWords != nullptr ? currentBuffer.get() : newBuffer.get();
        inputs->descriptorSet->setBuffer(1, current, 0, nullptr, currentWords != nullptr ? currentView.get() : newView.get());
        inputs->descriptorSet->setBuffer(2, count.get(), 4, &words);
        FbCommonConstants push;
        push.resolution[0] = Width;
        push.resolution[1] = Height;
        push.fmt = fmt;
        push.siz = siz;
        submit([&](RenderCommandList& commands) {
            RenderBufferBarrier counter{count.get()};
            RenderTextureBarrier toGeneral[] = {{color.get(), RenderTextureLayout::GENERAL},
                                                {depth.get(), RenderTextureLayout::GENERAL},
                                                {boolean.get(), RenderTextureLayout::GENERAL}};
            commands.barriers(RenderBarrierStage::COMPUTE, &counter, 1, toGeneral, 3);
            commands.setPipeline(library->fbChangesClear.pipeline.get());
            commands.setComputePipelineLayout(library->fbChangesClear.pipelineLayout.get());
            commands.setComputeDescriptorSet(clearSet->descriptorSet.get(), 0);
            commands.dispatch(1, 1, 1);
            commands.barriers(RenderBarrierStage::COMPUTE, &counter, 1, nullptr, 0);
            const LibraryPipeline& member = currentWords != nullptr ? library->fbChangesCompare : library->fbChangesCopy;
            dispatch(commands, member, push, inputs.get(), images.get(), (Width + 7) / 8, (Height + 7) / 8);
            RenderBufferBarrier toHost{count.get()};
            commands.barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
        });
    }

    uint32_t counted() { return read<uint32_t>(*count, 1)[0]; }

    std::unique_ptr<RenderTexture> color;
    std::unique_ptr<RenderTexture> depth;
    std::unique_ptr<RenderTexture> boolean;
    std::unique_ptr<RenderBuffer> count;
    std::unique_ptr<DescriptorSetDefinition> images;
};

TEST_F(FramebufferChanges, IdenticalWordsCountNothingAndOneChangedWordCountsOne) {
    std::vector<uint32_t> words(Width * Height);
    for (uint32_t i = 0; i < words.size(); ++i) {
        words[i] = 0x01020304u * (i + 1);
    }
    run(words, &words, 0, 3);
    EXPECT_EQ(counted(), 0u);
    EXPECT_EQ(readTexture<uint32_t>(boolean.get(), RenderFormat::R32_UINT, Width, Height),
              std::vector<uint32_t>(Width * Height, 0));

    std::vector<uint32_t> changed = words;
    changed[13] = 0xFF0000FFu;
    run(changed, &words, 0, 3);
    EXPECT_EQ(counted(), 1u);
    std::vector<uint32_t> expected(Width * Height, 0);
    expected[13] = 1;
    EXPECT_EQ(readTexture<uint32_t>(boolean.get(), RenderFormat::R32_UINT, Width, Height), expected);
    // The word is byte-reversed into the console's order: 0xFF0000FF reads
    // back as red 0xFF, green 0, blue 0, alpha 0xFF.
    std::vector<float> colors = readTexture<float>(color.get(), RenderFormat::R32G32B32A32_FLOAT, Width, Height, 4);
    EXPECT_EQ(std::vector<float>(colors.begin() + 52, colors.begin() + 56), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(FramebufferChanges, DepthWordsDecodeFromZeroToExactlyOne) {
    std::vector<uint32_t> words(Width * Height, 0);
    const uint32_t console[] = {0x0000, 0xFFFC, 0x2004, 0x9FF0, 0x7FFC};
    for (uint32_t i = 0; i < 5; ++i) {
        words[i] = swap16(console[i]);
    }
    run(words, nullptr, 5, 2);
    std::vector<float> decoded = readTexture<float>(depth.get(), RenderFormat::R32_FLOAT, Width, Height);
    EXPECT_EQ(decoded[0], 0.0f);
    EXPECT_EQ(decoded[1], 1.0f);
    for (uint32_t i = 2; i < 5; ++i) {
        EXPECT_FLOAT_EQ(decoded[i], depth16(console[i])) << i;
    }
    EXPECT_EQ(readTexture<uint32_t>(boolean.get(), RenderFormat::R32_UINT, Width, Height),
              std::vector<uint32_t>(Width * Height, 1));
}

TEST_F(FramebufferChanges, SixteenBitColourDecodesItsChannels) {
    std::vector<uint32_t> words(Width * Height, 0);
    // Red 31, green 0, blue 16, coverage 1 in the console's byte order.
    words[0] = swap16((31u << 11) | (16u << 1) | 1u);
    run(words, nullptr, 0, 2);
    std::vector<float> colors = readTexture<float>(color.get(), RenderFormat::R32G32B32A32_FLOAT, Width, Height, 4);
    EXPECT_FLOAT_EQ(colors[0], 1.0f);
    EXPECT_FLOAT_EQ(colors[1], 0.0f);
    EXPECT_FLOAT_EQ(colors[2], 16.0f / 31.0f);
    EXPECT_FLOAT_EQ(colors[3], 1.0f);
}

TEST_F(ShaderLibraryTest, DepthWrittenBackIsTheWordItWasDecodedFrom) {
    constexpr uint32_t Width = 8;
    constexpr uint32_t Height = 5;
    std::vector<uint32_t> consoleWords;
    std::vector<float> depths;
    for (uint32_t e = 0; e < 8; ++e) {
        for (uint32_t m : {0u, 1u, 0x155u, 0x3FFu, 0x7FFu}) {
            consoleWords.push_back((e << 13) | (m << 2));
            depths.push_back(depth16(consoleWords.back()));
        }
    }
    ASSERT_EQ(depths.size(), size_t(Width * Height));
    auto input = texture(Width, Height, RenderFormat::R32_FLOAT);
    fill(input.get(), RenderFormat::R32_FLOAT, Width, Height, depths);
    auto output = createBuffer(Width * Height * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED);
    auto outputView = output->createBufferFormattedView(RenderFormat::R32_UINT);
    auto readback = createBuffer(Width * Height * 4, RenderHeapType::READBACK);
    auto outputSet = set({{Type::READ_WRITE_FORMATTED_BUFFER, 1}});
    outputSet->descriptorSet->setBuffer(0, output.get(), 0, nullptr, outputView.get());
    auto inputSet = set({{Type::TEXTURE, 0}});
    inputSet->descriptorSet->setTexture(0, input.get(), RenderTextureLayout::SHADER_READ);
    FbCommonConstants push;
    push.resolution[0] = Width;
    push.resolution[1] = Height;
    push.fmt = 5;
    push.siz = 2;
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier toRead{input.get(), RenderTextureLayout::SHADER_READ};
        RenderBufferBarrier toWrite{output.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, &toRead, 1);
        dispatch(commands, library->fbWriteDepth, push, outputSet.get(), inputSet.get(), 1, 1);
        RenderBufferBarrier toCopy{output.get()};
        commands.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
        commands.copyBufferRegion({readback.get(), 0}, {output.get(), 0}, Width * Height * 4);
        barrierToHost(commands, readback.get());
    });
    std::vector<uint32_t> written = read<uint32_t>(*readback, Width * Height);
    for (size_t i = 0; i < consoleWords.size(); ++i) {
        EXPECT_EQ(written[i], swap16(consoleWords[i])) << i;
    }
}

struct BoxFilterConstants {
    int32_t resolution[2];
    int32_t scale[2];
    int32_t misalignment[2];
};

TEST_F(ShaderLibraryTest, TheBoxFilterAveragesEachBlockWithinTheImage) {
    constexpr int32_t Width = 6;
    constexpr int32_t Height = 4;
    std::vector<float> texels(Width * Height * 4);
    for (int32_t i = 0; i < Width * Height; ++i) {
        texels[i * 4 + 0] = float(i);
        texels[i * 4 + 1] = float(i * i % 7);
        texels[i * 4 + 2] = 0.5f;
        texels[i * 4 + 3] = float(i % 3);
    }
    auto input = texture(Width, Height, RenderFormat::R32G32B32A32_FLOAT);
    fill(input.get(), RenderFormat::R32G32B32A32_FLOAT, Width, Height, texels);
    for (int32_t misalign : {0, 1}) {
        SCOPED_TRACE(misalign);
        constexpr int32_t OutWidth = Width / 2;
        constexpr int32_t OutHeight = Height / 2;
        auto output = texture(OutWidth, OutHeight, RenderFormat::R32G32B32A32_FLOAT, RenderTextureFlag::STORAGE);
        auto images = set({{Type::TEXTURE, 1}, {Type::READ_WRITE_TEXTURE, 2}});
        images->descriptorSet->setTexture(0, input.get(), RenderTextureLayout::SHADER_READ);
        images->descriptorSet->setTexture(1, output.get(), RenderTextureLayout::GENERAL);
        BoxFilterConstants push{{Width, Height}, {2, 2}, {misalign, 0}};
        submit([&](RenderCommandList& commands) {
            RenderTextureBarrier barriers[] = {{input.get(), RenderTextureLayout::SHADER_READ},
                                               {output.get(), RenderTextureLayout::GENERAL}};
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
            dispatch(commands, library->boxFilter, push, images.get(), nullptr, 1, 1);
        });
        std::vector<float> filtered = readTexture<float>(output.get(), RenderFormat::R32G32B32A32_FLOAT, OutWidth, OutHeight, 4);
        for (int32_t y = 0; y < OutHeight; ++y) {
            for (int32_t x = 0; x < OutWidth; ++x) {
                for (int c = 0; c < 4; ++c) {
                    float sum = 0.0f;
                    for (int32_t j = 0; j < 2; ++j) {
                        for (int32_t i = 0; i < 2; ++i) {
                            int32_t sx = std::clamp(x * 2 + i + misalign, 0, Width - 1);
                            int32_t sy = std::clamp(y * 2 + j, 0, Height - 1);
                            sum += texels[(sy * Width + sx) * 4 + c];
                        }
                    }
                    EXPECT_FLOAT_EQ(filtered[(y * OutWidth + x) * 4 + c], sum / 4.0f) << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST_F(ShaderLibraryTest, TheResolvePassAveragesTheSamplesOfEachPixel) {
    // Pixel 0 has two of its four samples covered (those of the standard
    // positions below its diagonal), pixel 1 all four.
    RenderTarget target(0x1000, uint32_t(RenderTargetUsage::Color), samples(4), false);
    RenderWorker worker(device.get(), "Framebuffer Graphics", RenderCommandListType::DIRECT);
    target.resize(&worker, 2, 1);
    auto layoutPush = RenderPushConstantRange{0, 16, RenderShaderStage::PIXEL};
    auto layout = createPipelineLayout(&layoutPush, nullptr);
    auto vertexShader = shader(zbc::rhi_shaders::triangle_vert);
    auto pixelShader = shader(zbc::rhi_shaders::flat_color_frag);
    RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX};
    RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetCount = 1;
    desc.multisampling = samples(4);
    desc.inputSlots = &slot;
    desc.inputSlotsCount = 1;
    desc.inputElements = &element;
    desc.inputElementsCount = 1;
    auto pipeline = device->createGraphicsPipeline(desc);
    // In pixels: (0,0) (1,0) (0,1), then the square of pixel 1.
    auto vertices = uploadBuffer(std::vector<float>{-1, -1, 0, -1, -1, 1, 0, -1, 1, -1, 0, 1, 1, -1, 1, 1, 0, 1},
                                 RenderBufferFlag::VERTEX);
    {
        RenderWorkerExecution execution(&worker);
        RenderCommandList& commands = *worker.commandList;
        target.clearColor(&worker);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        commands.setGraphicsPushConstants(0, white);
        RenderViewport viewport{0, 0, 2, 1, 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, 2, 1};
        commands.setScissors(&scissor, 1);
        RenderVertexBufferView view{{vertices.get(), 0}, 18 * sizeof(float)};
        commands.setVertexBuffers(0, &view, 1);
        commands.drawInstanced(9, 1, 0, 0);
        target.resolveTarget(&worker, library.get());
    }
    EXPECT_FALSE(target.dirty);
    std::vector<uint8_t> resolved = readTexture<uint8_t>(target.resolvedTexture.get(), RenderFormat::R8G8B8A8_UNORM, 2, 1, 4);
    EXPECT_NEAR(resolved[0], 128, 1);
    EXPECT_NEAR(resolved[2], 128, 1);
    EXPECT_EQ(resolved[3], 255);
    EXPECT_EQ(resolved[4], 255);
    EXPECT_EQ(resolved[6], 255);
}

TEST_F(ShaderLibraryTest, ScreenEditsSetPositionsInQuarterPixelsAndDepthInSixteenthBits) {
    // Vertex 70 lies in the second group of 64 threads.
    std::vector<float> positions(4 * 80);
    for (size_t i = 0; i < positions.size(); ++i) {
        positions[i] = float(i);
    }
    const std::vector<uint32_t> edits = {2 * 3, (uint32_t(uint16_t(-8)) << 16) | 42u, 2 * 3 + 1, 0x8000u,
                                         2 * 70, (5u << 16) | uint16_t(-3), 2 * 79 + 1, 0xFFFFu};
    auto screen = uploadBuffer(positions, RenderBufferFlag::STORAGE);
    auto modifications = uploadBuffer(edits, RenderBufferFlag::FORMATTED);
    auto view = modifications->createBufferFormattedView(RenderFormat::R32_UINT);
    auto buffers = set({{Type::FORMATTED_BUFFER, 1}, {Type::READ_WRITE_STRUCTURED_BUFFER, 2}});
    buffers->descriptorSet->setBuffer(0, modifications.get(), 0, nullptr, view.get());
    RenderBufferStructuredView float4s{16, 0};
    buffers->descriptorSet->setBuffer(1, screen.get(), 0, &float4s);
    // Three of the four edits: the last is beyond the count.
    const uint32_t count = 3;
    submit([&](RenderCommandList& commands) {
        RenderBufferBarrier toCompute{screen.get()};
        commands.barriers(RenderBarrierStage::COMPUTE, &toCompute, 1, nullptr, 0);
        dispatch(commands, library->rspModify, count, buffers.get(), nullptr, 2, 1);
        RenderBufferBarrier toHost{screen.get()};
        commands.barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    });
    std::vector<float> expected = positions;
    expected[3 * 4 + 0] = -2.0f;
    expected[3 * 4 + 1] = 10.5f;
    expected[3 * 4 + 2] = 0.5f;
    expected[70 * 4 + 0] = 1.25f;
    expected[70 * 4 + 1] = -0.75f;
    EXPECT_EQ(read<float>(*screen, positions.size()), expected);
}

struct VideoInterfaceConstants {
    float videoResolution[2];
    float textureResolution[2];
    float gamma;
};

// A 3 x 3 video image in a 4 x 4 texture, drawn one to one: every pixel,
// the image's last row and column too, shows its texel unchanged.
TEST_F(ShaderLibraryTest, TheVideoInterfacePassesColoursAtGammaOneUpToTheImagesEdge) {
    constexpr uint32_t Side = 4;
    std::vector<uint8_t> texels(Side * Side * 4);
    for (uint32_t i = 0; i < texels.size(); ++i) {
        texels[i] = uint8_t(i * 37 + 11);
    }
    auto input = texture(Side, Side, RenderFormat::R8G8B8A8_UNORM);
    fill(input.get(), RenderFormat::R8G8B8A8_UNORM, Side, Side, texels);
    auto output = texture(3, 3, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* colors[] = {output.get()};
    RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = colors;
    framebufferDesc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebufferDesc);
    auto inputSet = set({{Type::TEXTURE, 1}}, library->nearestSamplers.borderBorder.get(), 2);
    inputSet->descriptorSet->setTexture(0, input.get(), RenderTextureLayout::SHADER_READ);
    VideoInterfaceConstants push{{3.0f, 3.0f}, {4.0f, 4.0f}, 1.0f};
    submit([&](RenderCommandList& commands) {
        RenderTextureBarrier barriers[] = {{input.get(), RenderTextureLayout::SHADER_READ},
                                           {output.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commands.setFramebuffer(framebuffer.get());
        RenderViewport viewport{0, 0, 3, 3, 0, 1};
        commands.setViewports(&viewport, 1);
        RenderRect scissor{0, 0, 3, 3};
        commands.setScissors(&scissor, 1);
        commands.setPipeline(library->videoInterfaceNearest.pipeline.get());
        commands.setGraphicsPipelineLayout(library->videoInterfaceNearest.pipelineLayout.get());
        commands.setGraphicsPushConstants(0, &push);
        commands.setGraphicsDescriptorSet(inputSet->descriptorSet.get(), 0);
        commands.setVertexBuffers(0, nullptr, 0);
        commands.drawInstanced(3, 1, 0, 0);
    });
    std::vector<uint8_t> shown = readTexture<uint8_t>(output.get(), RenderFormat::B8G8R8A8_UNORM, 3, 3, 4);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint8_t* bgra = &shown[(y * 3 + x) * 4];
            const uint8_t* rgba = &texels[(y * Side + x) * 4];
            EXPECT_EQ(bgra[2], rgba[0]);
            EXPECT_EQ(bgra[1], rgba[1]);
            EXPECT_EQ(bgra[0], rgba[2]);
            EXPECT_EQ(bgra[3], 255);
        }
    }
}

} // namespace
