#include "render/render_target.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <xxhash.h>

namespace Prism {

namespace {

// The storage flag of the downsampled image together with a flag the Vulkan
// interface gives no meaning to, which that image carries all the same.
constexpr uint32_t DownsampledTextureFlags = RenderTextureFlag::STORAGE | 0x8;

thread_local std::vector<RenderTextureBarrier> copyBarriers;

uint32_t clampScaled(long value) {
    return static_cast<uint32_t>(std::clamp<long>(value, 1, RenderTarget::MaxScaledSize));
}

} // namespace

uint64_t RenderTargetKey::hash() const {
    return XXH3_64bits(this, sizeof(RenderTargetKey));
}

RenderTarget::RenderTarget(uint32_t address, uint32_t usage, const RenderMultisampling& multisampling, bool usesHDR)
    : multisampling(multisampling), address(address), usage(usage), usesHDR(usesHDR) {}

RenderTarget::~RenderTarget() {
    readbackSourceSet.reset();
    downsampleSet.reset();
    resolveSourceSet.reset();
    tileCopySourceSet.reset();
    copySourceSet.reset();
    resolvedFramebuffer.reset();
    framebuffer.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    resolvedTextureView.reset();
    textureView.reset();
    resolvedTexture.reset();
    texture.reset();
}

void RenderTarget::releaseTextures() {
    // Sets and framebuffers refer to the textures, so they go first.
    readbackSourceSet.reset();
    downsampleSet.reset();
    resolveSourceSet.reset();
    tileCopySourceSet.reset();
    copySourceSet.reset();
    resolvedFramebuffer.reset();
    framebuffer.reset();
    resolvedTextureView.reset();
    textureView.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    resolvedTexture.reset();
    texture.reset();
}

std::unique_ptr<RenderTexture> RenderTarget::createTexture(RenderWorker* worker, uint32_t w, uint32_t h,
                                                           const RenderMultisampling& samples, RenderFormat textureFormat,
                                                           uint32_t flags) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = w;
    desc.height = h;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.multisampling = samples;
    desc.format = textureFormat;
    desc.flags = flags;
    desc.committed = (flags & RenderTextureFlag::STORAGE) == 0;
    return worker->device->createTexture(desc);
}

std::unique_ptr<RenderTextureView> RenderTarget::createView(RenderTexture* viewed) {
    RenderTextureViewDesc desc;
    desc.format = format;
    desc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    desc.mipLevels = 1;
    desc.mipSlice = 0;
    return viewed->createTextureView(desc);
}

void RenderTarget::setupColor(RenderWorker* worker, uint32_t w, uint32_t h) {
    releaseTextures();
    downsampledMultiplier = 0;
    width = w;
    height = h;
    format = colorBufferFormat(usesHDR);
    texture = createTexture(worker, width, height, multisampling, format, RenderTextureFlag::RENDER_TARGET);
    textureView = createView(texture.get());
    texture->setName("Render Target Color #" + std::to_string(address));
    ++textureRevision;
    if (multisampling.sampleCount >= 2) {
        resolvedTexture = createTexture(worker, width, height, RenderMultisampling(), format, RenderTextureFlag::RENDER_TARGET);
        resolvedTextureView = createView(resolvedTexture.get());
        resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
    }
}

void RenderTarget::setupDepth(RenderWorker* worker, uint32_t w, uint32_t h) {
    releaseTextures();
    downsampledMultiplier = 0;
    format = depthBufferFormat();
    width = w;
    height = h;
    texture = createTexture(worker, width, height, multisampling, format, RenderTextureFlag::DEPTH_TARGET);
    textureView = createView(texture.get());
    texture->setName("Render Target Depth #" + std::to_string(address));
    ++textureRevision;
}

uint64_t RenderTarget::textureBytes() const {
    const uint64_t pixelBytes = RenderFormatSize(format);
    uint64_t perPixel = 0;
    if (texture != nullptr) {
        perPixel += pixelBytes * std::max(multisampling.sampleCount, 1u);
    }
    if (resolvedTexture != nullptr) {
        perPixel += pixelBytes;
    }
    return uint64_t(width) * height * perPixel;
}

bool RenderTarget::resize(RenderWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    if (newWidth <= width && newHeight <= height) {
        return false;
    }
    uint32_t w = std::max(width, newWidth);
    uint32_t h = std::max(height, newHeight);
    if (usage == uint32_t(RenderTargetUsage::Depth)) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

void RenderTarget::setupDummy(RenderWorker* worker) {
    if (dummyTexture != nullptr) {
        return;
    }
    dummyTexture = createTexture(worker, width, height, multisampling, colorBufferFormat(usesHDR), RenderTextureFlag::RENDER_TARGET);
    dummyTexture->setName("Render Target Dummy");
}

void RenderTarget::setupColorFramebuffer(RenderWorker* worker) {
    const RenderTexture* colors[] = {texture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    framebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::setupDepthFramebuffer(RenderWorker* worker) {
    const RenderTexture* colors[] = {dummyTexture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    desc.depthAttachment = texture.get();
    desc.depthAttachmentReadOnly = false;
    framebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::ensureColorFramebuffer(RenderWorker* worker) {
    if (framebuffer == nullptr) {
        setupColorFramebuffer(worker);
    }
}

void RenderTarget::ensureResolvedFramebuffer(RenderWorker* worker) {
    if (resolvedFramebuffer != nullptr) {
        return;
    }
    const RenderTexture* colors[] = {resolvedTexture.get()};
    RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    resolvedFramebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::ensureDepthFramebuffer(RenderWorker* worker) {
    setupDummy(worker);
    if (framebuffer == nullptr) {
        setupDepthFramebuffer(worker);
    }
}

RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

void RenderTarget::clearColor(RenderWorker* worker) {
    ensureColorFramebuffer(worker);
    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    dirty = true;
}

void RenderTarget::clearDepth(RenderWorker* worker) {
    setupDummy(worker);
    ensureDepthFramebuffer(worker);
    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                                       {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearDepth(true, 1.0f);
    dirty = true;
}

void RenderTarget::buildSourceSet(RenderWorker* worker, std::unique_ptr<DescriptorSetDefinition>& set) {
    if (set != nullptr) {
        return;
    }
    set = std::make_unique<DescriptorSetDefinition>();
    uint32_t index = set->addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
    set->finish(worker->device);
    set->descriptorSet->setTexture(index, texture.get(), RenderTextureLayout::SHADER_READ, textureView.get());
}

void RenderTarget::drawResolve(RenderWorker* worker, DescriptorSetDefinition* sourceSet, uint32_t x, uint32_t y, uint32_t w,
                               uint32_t h, const ShaderLibrary* shaderLibrary) {
    RenderCommandList* list = worker->commandList.get();
    if (resolvedTexture != nullptr) {
        ensureResolvedFramebuffer(worker);
        list->setFramebuffer(resolvedFramebuffer.get());
    } else {
        ensureColorFramebuffer(worker);
        list->setFramebuffer(framebuffer.get());
    }
    const LibraryPipeline& resolve = shaderLibrary->textureResolve;
    list->setPipeline(resolve.pipeline.get());
    list->setGraphicsPipelineLayout(resolve.pipelineLayout.get());
    list->setVertexBuffers(0, nullptr, 0);
    RenderViewport viewport{float(x), float(y), float(w), float(h), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    RenderRect scissor{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
    list->setScissors(&scissor, 1);
    list->setGraphicsDescriptorSet(sourceSet->descriptorSet.get(), 0);
    TextureCopyCB constants;
    constants.uvScroll[0] = float(x);
    constants.uvScroll[1] = float(y);
    constants.uvScale[0] = float(w);
    constants.uvScale[1] = float(h);
    list->setGraphicsPushConstants(0, &constants);
    list->drawInstanced(3, 1, 0, 0);
}

void RenderTarget::resolveTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary) {
    if (!dirty || resolvedTexture == nullptr) {
        return;
    }
    RenderCommandList* list = worker->commandList.get();
    if (shaderLibrary->usesHardwareResolve) {
        RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                           {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                           {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        buildSourceSet(worker, resolveSourceSet);
        drawResolve(worker, resolveSourceSet.get(), 0, 0, width, height, shaderLibrary);
    }
    dirty = false;
}

void RenderTarget::resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary) {
    uint32_t regionWidth = std::min(width, source->width);
    uint32_t regionHeight = std::min(height, source->height);
    RenderCommandList* list = worker->commandList.get();
    if (shaderLibrary->usesHardwareResolve) {
        RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                           {texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        RenderRect region{0, 0, int32_t(regionWidth), int32_t(regionHeight)};
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &region);
    } else {
        RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                                           {texture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        source->buildSourceSet(worker, source->resolveSourceSet);
        drawResolve(worker, source->resolveSourceSet.get(), 0, 0, regionWidth, regionHeight, shaderLibrary);
    }
    resolutionScale = source->resolutionScale;
    downsampleMultiplier = source->downsampleMultiplier;
    misalignX = source->misalignX;
    invMisalignX = source->invMisalignX;
}

void RenderTarget::downsampleTarget(RenderWorker* worker, const ShaderLibrary* shaderLibrary) {
    resolveTarget(worker, shaderLibrary);
    // The multiplier comes from the user's configuration; a factor below 1
    // would divide by zero.
    uint32_t d = std::max(downsampleMultiplier, 1u);
    if (downsampledMultiplier != d) {
        downsampledTexture.reset();
        downsampledMultiplier = 0;
    }
    uint32_t dw = width >= d ? width / d : 1;
    uint32_t dh = height >= d ? height / d : 1;
    if (downsampledTexture == nullptr) {
        downsampledTexture = createTexture(worker, dw, dh, RenderMultisampling(), colorBufferFormat(usesHDR), DownsampledTextureFlags);
        downsampledTexture->setName("Render Target Downsampled");
        downsampledMultiplier = d;
    }
    if (downsampleSet == nullptr) {
        downsampleSet = std::make_unique<DescriptorSetDefinition>();
        downsampleSet->addRange(RenderDescriptorRangeType::TEXTURE, 1, 1);
        downsampleSet->addRange(RenderDescriptorRangeType::READ_WRITE_TEXTURE, 1, 2);
        downsampleSet->finish(worker->device);
    }
    RenderTexture* source = getResolvedTexture();
    downsampleSet->descriptorSet->setTexture(0, source, RenderTextureLayout::SHADER_READ);
    downsampleSet->descriptorSet->setTexture(1, downsampledTexture.get(), RenderTextureLayout::GENERAL);

    RenderCommandList* list = worker->commandList.get();
    RenderTextureBarrier barriers[] = {{source, RenderTextureLayout::SHADER_READ},
                                       {downsampledTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(RenderBarrierStage::COMPUTE, nullptr, 0, barriers, 2);
    const LibraryPipeline& boxFilter = shaderLibrary->boxFilter;
    list->setPipeline(boxFilter.pipeline.get());
    list->setComputePipelineLayout(boxFilter.pipelineLayout.get());
    BoxFilterCB constants;
    constants.Resolution[0] = int32_t(width);
    constants.Resolution[1] = int32_t(height);
    constants.ResolutionScale[0] = int32_t(d);
    constants.ResolutionScale[1] = int32_t(d);
    constants.Misalignment[0] = int32_t(invMisalignX);
    constants.Misalignment[1] = 0;
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(downsampleSet->descriptorSet.get(), 0);
    list->dispatch((dw + 7) >> 3, (dh + 7) >> 3, 1);
}

void RenderTarget::copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  const ShaderLibrary* shaderLibrary) {
    RenderFormat colorFormat = colorBufferFormat(usesHDR);
    const LibraryPipeline* pipeline = nullptr;
    RenderTextureLayout destinationLayout = RenderTextureLayout::UNKNOWN;
    bool toDepth = false;
    if (format == colorFormat && source->format == RenderFormat::D32_FLOAT) {
        pipeline = source->multisampling.sampleCount > 1 ? &shaderLibrary->depthToColorMS : &shaderLibrary->depthToColor;
        destinationLayout = RenderTextureLayout::COLOR_WRITE;
        ensureColorFramebuffer(worker);
    } else if (format == RenderFormat::D32_FLOAT && source->format == colorFormat) {
        pipeline = source->multisampling.sampleCount >= 2 ? &shaderLibrary->colorToDepthMS : &shaderLibrary->colorToDepth;
        setupDummy(worker);
        ensureDepthFramebuffer(worker);
        destinationLayout = RenderTextureLayout::DEPTH_WRITE;
        toDepth = true;
    } else {
        // No other pairing is ever asked for; there is nothing sensible to draw.
        return;
    }
    source->buildSourceSet(worker, source->copySourceSet);

    copyBarriers.clear();
    copyBarriers.push_back({texture.get(), destinationLayout});
    copyBarriers.push_back({source->texture.get(), RenderTextureLayout::SHADER_READ});
    if (toDepth) {
        copyBarriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    RenderCommandList* list = worker->commandList.get();
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
    list->setFramebuffer(framebuffer.get());
    RenderViewport viewport{float(x), float(y), float(w), float(h), 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    RenderRect scissor{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
    list->setScissors(&scissor, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    list->setGraphicsDescriptorSet(source->copySourceSet->descriptorSet.get(), 0);
    RenderTargetCopyCB constants;
    constants.usesHDR = usesHDR ? 1 : 0;
    list->setGraphicsPushConstants(0, &constants);
    list->setVertexBuffers(0, nullptr, 0);
    list->drawInstanced(3, 1, 0, 0);
    dirty = true;
}

void RenderTarget::copyFromChanges(RenderWorker* worker, const FramebufferChange& changes, uint32_t w, uint32_t h, uint32_t row,
                                   const ShaderLibrary* shaderLibrary) {
    const LibraryPipeline* pipeline = nullptr;
    RenderTextureLayout destinationLayout = RenderTextureLayout::UNKNOWN;
    bool toDepth = false;
    if (format == colorBufferFormat(usesHDR)) {
        pipeline = &shaderLibrary->fbChangesDrawColor;
        destinationLayout = RenderTextureLayout::COLOR_WRITE;
        ensureColorFramebuffer(worker);
    } else if (format == RenderFormat::D32_FLOAT) {
        setupDummy(worker);
        pipeline = &shaderLibrary->fbChangesDrawDepth;
        destinationLayout = RenderTextureLayout::DEPTH_WRITE;
        ensureDepthFramebuffer(worker);
        toDepth = true;
    } else {
        // An empty target, or one of a format no change is drawn into.
        return;
    }

    copyBarriers.clear();
    copyBarriers.push_back({texture.get(), destinationLayout});
    if (changes.valueTexture != nullptr) {
        copyBarriers.push_back({changes.valueTexture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (changes.maskTexture != nullptr) {
        copyBarriers.push_back({changes.maskTexture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (toDepth) {
        copyBarriers.push_back({dummyTexture.get(), RenderTextureLayout::COLOR_WRITE});
    }
    RenderCommandList* list = worker->commandList.get();
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, copyBarriers.data(), uint32_t(copyBarriers.size()));
    list->setFramebuffer(framebuffer.get());

    // The image is drawn at the smaller of the two scales, centred along the
    // other axis.
    const float sx = resolutionScale[0];
    const float sy = resolutionScale[1];
    RenderViewport viewport;
    if (sx > sy) {
        viewport.x = (sx - sy) * float(w) / 2.0f;
        viewport.y = float(row) * sy;
        viewport.width = sy * float(w);
        viewport.height = sy * float(h);
    } else {
        viewport.x = 0.0f;
        viewport.y = float(row) * sy + (sy - sx) * float(h) / 2.0f;
        viewport.width = sx * float(w);
        viewport.height = sx * float(h);
    }
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    list->setViewports(&viewport, 1);
    RenderRect scissor{int32_t(std::floor(viewport.x)), int32_t(std::floor(viewport.y)),
                       int32_t(std::ceil(viewport.x + viewport.width)), int32_t(std::ceil(viewport.y + viewport.height))};
    list->setScissors(&scissor, 1);
    list->setPipeline(pipeline->pipeline.get());
    list->setGraphicsPipelineLayout(pipeline->pipelineLayout.get());
    FbChangesDrawCommonCB constants;
    constants.Resolution[0] = w;
    constants.Resolution[1] = h;
    list->setGraphicsPushConstants(0, &constants);
    list->setGraphicsDescriptorSet(changes.drawSet->descriptorSet.get(), 0);
    list->setVertexBuffers(0, nullptr, 0);
    list->drawInstanced(3, 1, 0, 0);
    dirty = true;
}

void RenderTarget::computeScaledSize(uint32_t w, uint32_t h, const std::array<float, 4>& scale, uint32_t& scaledWidth,
                                     uint32_t& scaledHeight, uint32_t& misalign) {
    scaledWidth = clampScaled(lroundf(float(w) * scale[0]));
    scaledHeight = clampScaled(lroundf(float(h) * scale[1]));
    int64_t uniformWidth = clampScaled(lroundf(float(w) * scale[1]));
    int64_t g = std::max<long>(lroundf(scale[1]), 1);
    int64_t halfDifference = std::llabs(int64_t(scaledWidth) - uniformWidth) >> 1;
    misalign = static_cast<uint32_t>((g - (halfDifference % g)) % g);
}

std::array<float, 4> RenderTarget::fixResolutionScale(uint32_t w, std::array<float, 4>& scale) {
    uint32_t scaled = clampScaled(lroundf(float(w) * scale[0]));
    uint32_t even = (scaled + 1) & ~1u;
    scale[0] = float(even) / float(w);
    return scale;
}

} // namespace Prism
