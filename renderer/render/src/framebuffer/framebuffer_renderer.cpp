#include "render/framebuffer_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/render_values.h"
#include "frame/buffer_uploader.h"
#include "frame/framebuffer_manager.h"
#include "frame/workload.h"
#include "render/raster_shader_uber.h"
#include "render/rdp_mode_bits.h"
#include "render/render_target.h"
#include "textures/texture_cache.h"

namespace Prism {

namespace {

bool hasOrigin(uint32_t origin) { return origin < NoOrigin; }

// Where an edge with this origin is anchored, in console pixels.
int32_t scissorAnchor(uint32_t origin, uint32_t nativeWidth, float originWeight) {
    const int32_t half = int32_t(nativeWidth / 2);
    if (!hasOrigin(origin)) {
        return half;
    }
    const int32_t originX = int32_t((int64_t(origin) * nativeWidth) / 1024);
    return int32_t(lroundf(float(originX) * originWeight + (1.0f - originWeight) * float(half)));
}

float viewportAnchor(uint32_t origin, uint32_t nativeWidth, float originWeight) {
    if (!hasOrigin(origin)) {
        return float(nativeWidth) * 0.5f;
    }
    const int32_t originX = int32_t((int64_t(origin) * nativeWidth) / 1024);
    return float(originX) * originWeight + float(nativeWidth / 2) * (1.0f - originWeight);
}

bool sameViewport(const RenderViewport& a, const RenderViewport& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.minDepth == b.minDepth &&
           a.maxDepth == b.maxDepth;
}

bool sameRect(const RenderRect& a, const RenderRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void setFloat4(float out[4], const Color4& color) {
    out[0] = color.r;
    out[1] = color.g;
    out[2] = color.b;
    out[3] = color.a;
}

uint32_t zModeOf(uint32_t omL) { return (omL >> 10) & 3; }

} // namespace

RenderRect convertScissor(const FixedRect& rect, const float resolutionScale[2], uint32_t nativeWidth, int32_t misalignment,
                          float stretch, float originWeight, uint32_t leftOrigin, uint32_t rightOrigin) {
    if (rect.isNull()) {
        return RenderRect{};
    }
    const int32_t leftAnchor = scissorAnchor(leftOrigin, nativeWidth, originWeight);
    const int32_t rightAnchor = scissorAnchor(rightOrigin, nativeWidth, originWeight);
    RenderRect result;
    result.left = int32_t(
        std::floor((float(rect.left(true) - leftAnchor) * stretch + float(leftAnchor)) * resolutionScale[0]));
    result.right = int32_t(
        std::ceil((float(rect.right(true) - rightAnchor) * stretch + float(rightAnchor)) * resolutionScale[0]));
    result.top = int32_t(lroundf(float(rect.top(true)) * resolutionScale[1]));
    result.bottom = int32_t(lroundf(float(rect.bottom(true)) * resolutionScale[1]));
    // Anchored edges snap to whole console pixels of the vertical scale so that
    // HUD elements keep their pixel grid when they move outward. A vertical
    // scale that rounds to 0 has no grid to snap to.
    const int32_t grid = int32_t(lroundf(resolutionScale[1]));
    if (grid > 0) {
        if (hasOrigin(leftOrigin)) {
            result.left = result.left - (result.left % grid) - misalignment;
        }
        if (hasOrigin(rightOrigin)) {
            result.right = result.right - (result.right % grid) - misalignment;
        }
    } else {
        if (hasOrigin(leftOrigin)) {
            result.left -= misalignment;
        }
        if (hasOrigin(rightOrigin)) {
            result.right -= misalignment;
        }
    }
    return result;
}

RenderViewport convertViewport(const FixedRect& rect, const float resolutionScale[2], uint32_t nativeWidth, uint32_t leftOrigin,
                               uint32_t rightOrigin, float stretch, float originWeight, float misalignment) {
    const float leftAnchor = viewportAnchor(leftOrigin, nativeWidth, originWeight);
    const float rightAnchor = viewportAnchor(rightOrigin, nativeWidth, originWeight);
    float x0 = std::round(((float(rect.left(true)) - leftAnchor) * stretch + leftAnchor) * resolutionScale[0]);
    float x1 = std::round(((float(rect.right(true)) - rightAnchor) * stretch + rightAnchor) * resolutionScale[0]);
    const float y0 = std::round(float(rect.top(true)) * resolutionScale[1]);
    const float y1 = std::round(float(rect.bottom(true)) * resolutionScale[1]);
    if (hasOrigin(leftOrigin)) {
        x0 = x0 - std::fmod(x0, resolutionScale[1]) - misalignment;
    }
    if (hasOrigin(rightOrigin)) {
        x1 = x1 - std::fmod(x1, resolutionScale[1]) - misalignment;
    }
    return RenderViewport{x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f};
}

float aspectStretch(const FixedRect& scissorBounds, float baseAspectRatio, float targetAspectRatio) {
    const int32_t width = scissorBounds.width(false, true);
    const int32_t height = scissorBounds.height(false, true);
    // Bounds without height have no aspect to compare: they are not widened.
    if (height <= 0) {
        return 1.0f;
    }
    const float ratio = float(width) / float(height);
    if (std::fabs(ratio / baseAspectRatio - 1.0f) < 0.1f) {
        return targetAspectRatio / baseAspectRatio;
    }
    return 1.0f;
}

FixedRect fixRectLowerRight(const FixedRect& rect, const FixedRect& bounds) {
    // One console pixel in 10.2 fixed point.
    constexpr int64_t Reach = 4;
    FixedRect fixed = rect;
    if (std::llabs(int64_t(rect.lrx) - bounds.lrx) <= Reach && rect.ulx < bounds.lrx) {
        fixed.lrx = bounds.lrx;
    }
    if (std::llabs(int64_t(rect.lry) - bounds.lry) <= Reach && rect.uly < bounds.lry) {
        fixed.lry = bounds.lry;
    }
    return fixed;
}

FramebufferRenderer::FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* shaderLibrary)
    : shaderLibrary(shaderLibrary) {
    bufferUploader = std::make_unique<BufferUploader>(worker->device);
    sharedSet = std::make_unique<SharedRasterSet>(shaderLibrary->linearSamplers, shaderLibrary->nearestSamplers,
                                                  worker->device->getCapabilities()->raytracing, worker->device);
    inputSlots[0] = {0, 16, RenderInputSlotClassification::PER_VERTEX};
    inputSlots[1] = {1, 8, RenderInputSlotClassification::PER_VERTEX};
    inputSlots[2] = {2, 16, RenderInputSlotClassification::PER_VERTEX};
    renderIndicesDestination = std::make_unique<BufferPair>();
    frameParamsDestination = std::make_unique<BufferPair>();
    textureCapacityLimit = TextureArraySet::capacityLimit(worker->device->getCapabilities()->maxSampledTextures);
}

FramebufferRenderer::~FramebufferRenderer() = default;

void FramebufferRenderer::updateTextureCache(TextureCache& cache) {
    {
        std::lock_guard<std::mutex> lock(cache.textureMapMutex);
        const TextureMap& textureMap = cache.textureMap;
        textureCache.versions = textureMap.versions;
        textureCache.textures = textureMap.textures;
        textureCache.replacements = textureMap.replacements;
        textureCache.freeIndices = textureMap.freeIndices;
        textureCache.textureCount = uint32_t(textureCache.textures.size());
        textureCache.globalVersion = textureMap.globalVersion;
        textureCache.replacementsEnabled = textureMap.replacementsEnabled.load();
    }
    framebufferTextures.clear();
    textureBarriers.clear();
}

std::unique_ptr<RenderTexture> FramebufferRenderer::createDummy(RenderDevice* device, const RenderMultisampling& multisampling,
                                                                RenderFormat format, uint32_t flags, const char* name,
                                                                std::unique_ptr<RenderTextureView>& view) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 4;
    desc.height = 4;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.multisampling = multisampling;
    desc.format = format;
    desc.flags = flags;
    std::unique_ptr<RenderTexture> texture = device->createTexture(desc);
    texture->setName(name);
    RenderTextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
    viewDesc.mipLevels = 1;
    view = texture->createTextureView(viewDesc);
    return texture;
}

void FramebufferRenderer::resetFramebuffers(RenderWorker* worker, bool viewUbershaders, const RenderMultisampling& multisampling,
                                            float ditherNoiseStrength) {
    drawInstances.clear();
    renderIndices.clear();
    framebufferRecordCount = 0;
    testIndexOffset = 0;
    frameParams.viewUbershaders = viewUbershaders ? 1 : 0;
    frameParams.ditherNoiseStrength = ditherNoiseStrength;
    if (colorDummy == nullptr) {
        colorDummy = createDummy(worker->device, multisampling, RenderTarget::colorBufferFormat(shaderLibrary->usesHDR),
                                 RenderTextureFlag::RENDER_TARGET, "Framebuffer Renderer Color Dummy", colorDummyView);
        colorDummyRead = false;
    }
    if (depthDummy == nullptr) {
        depthDummy = createDummy(worker->device, multisampling, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET,
                                 "Framebuffer Renderer Depth Dummy", depthDummyView);
        depthDummyRead = false;
    }
}

void FramebufferRenderer::resetDummyTargets() {
    colorDummyView.reset();
    colorDummy.reset();
    depthDummyView.reset();
    depthDummy.reset();
}

void FramebufferRenderer::addFramebuffer(const AddFramebufferParams& params) {
    RenderDevice* device = params.worker->device;
    framebufferRecordCount++;
    while (framebufferRecords.size() < framebufferRecordCount) {
        FramebufferRecord& created = framebufferRecords.emplace_back();
        RenderBufferDesc desc;
        desc.size = 256;
        desc.heapType = RenderHeapType::UPLOAD;
        desc.flags = RenderBufferFlag::CONSTANT;
        created.paramsBuffer = device->createBuffer(desc);
        created.depthReadSet = std::make_unique<FramebufferTargetSet>(device);
        created.depthWriteSet = std::make_unique<FramebufferTargetSet>(device);
    }
    FramebufferRecord& record = framebufferRecords[framebufferRecordCount - 1];

    FramebufferParams framebufferParams;
    framebufferParams.resolution = {float(params.targetWidth) / params.resolutionScale[0],
                                    float(params.targetHeight) / params.resolutionScale[1]};
    framebufferParams.resolutionScale = {params.resolutionScale[0], params.resolutionScale[1]};
    framebufferParams.horizontalMisalignment = params.horizontalMisalignment;
    void* mapped = record.paramsBuffer->map(0, nullptr);
    std::memcpy(mapped, &framebufferParams, sizeof(framebufferParams));
    record.paramsBuffer->unmap(0, nullptr);

    RenderFramebufferStorage* entry = params.entry;
    RenderTexture* colorTexture = colorDummy.get();
    RenderTextureView* colorView = colorDummyView.get();
    if (entry->colorTarget != nullptr) {
        colorTexture = entry->colorTarget->getResolvedTexture();
        colorView = entry->colorTarget->getResolvedTextureView();
    }
    for (FramebufferTargetSet* set : {record.depthReadSet.get(), record.depthWriteSet.get()}) {
        set->descriptorSet->setBuffer(set->framebufferParams, record.paramsBuffer.get(), sizeof(FramebufferParams));
        set->descriptorSet->setTexture(set->colorTexture, colorTexture, RenderTextureLayout::SHADER_READ, colorView);
    }
    record.depthReadSet->descriptorSet->setTexture(record.depthReadSet->depthTexture, entry->depthTarget->texture.get(),
                                                   RenderTextureLayout::DEPTH_READ, entry->depthTarget->textureView.get());
    record.depthWriteSet->descriptorSet->setTexture(record.depthWriteSet->depthTexture, depthDummy.get(),
                                                    RenderTextureLayout::DEPTH_READ, depthDummyView.get());

    RasterShaderUber* uber = params.rasterShaderCache->getShaderUber();
    uberPipelineLayout = uber->pipelineLayout.get();
    noiseAddPipeline = uber->noiseAddPipeline.get();
    noiseSubtractPipeline = uber->noiseSubtractPipeline.get();
    negativeNoisePipeline = uber->negativeNoisePipeline.get();

    Workload& workload = *params.workload;
    DrawBuffers& buffers = workload.drawBuffers;
    OutputBuffers& outputs = workload.outputBuffers;
    const uint32_t vertexCount = uint32_t(workload.drawData.worldIndices.size());
    indexedVertexViews[0] = {{outputs.screenPos.buffer.get(), 0}, vertexCount * 16};
    indexedVertexViews[1] = {{outputs.screenTc.buffer.get(), 0}, vertexCount * 8};
    indexedVertexViews[2] = {{outputs.screenCol.buffer.get(), 0}, vertexCount * 16};
    const uint32_t rawVertexCount = uint32_t(workload.drawData.triPosFloats.size() / 4);
    rawVertexViews[0] = {{buffers.uploaded[19].defaultBuffer.get(), 0}, rawVertexCount * 16};
    rawVertexViews[1] = {{buffers.uploaded[20].defaultBuffer.get(), 0}, rawVertexCount * 8};
    rawVertexViews[2] = {{buffers.uploaded[21].defaultBuffer.get(), 0}, rawVertexCount * 16};
    faceIndexView = {{buffers.uploaded[10].defaultBuffer.get(), 0},
                     uint32_t(workload.drawData.faceIndices.size() * sizeof(uint32_t)), RenderFormat::R32_UINT};
    faceIndexAllocatedSize = buffers.uploaded[10].allocatedSize;
    testOutputBuffer = outputs.testZIndices.buffer.get();
    testOutputView = {{testOutputBuffer, 0}, uint32_t(outputs.testZIndices.allocatedSize), RenderFormat::R32_UINT};

    for (std::vector<uint32_t>& list : record.instanceLists) {
        list.clear();
    }
    record.instanceListCount = 0;
    record.orderedLists.clear();
    record.entry = entry;

    const FramebufferPair& pair = workload.framebufferPairs[params.framebufferPairIndex];
    const float stretchQ = aspectStretch(pair.scissorBounds, params.baseAspectRatio, params.targetAspectRatio);
    if (record.instanceLists.empty()) {
        record.instanceLists.emplace_back();
    }
    std::vector<uint32_t>& list = record.instanceLists[0];
    convertDrawCalls(params, stretchQ, list);
    if (!list.empty()) {
        record.instanceListCount = 1;
        record.orderedLists.push_back({0, 0});
    }
}

void FramebufferRenderer::convertDrawCalls(const AddFramebufferParams& params, float stretchQ, std::vector<uint32_t>& list) {
    const Workload& workload = *params.workload;
    const FramebufferPair& pair = workload.framebufferPairs[params.framebufferPairIndex];
    const FixedRect& bounds = pair.scissorBounds;
    const RenderFramebufferStorage* entry = params.entry;
    const float* scale = params.resolutionScale;
    const float fullWidth = scale[0] * float(params.nativeWidth);
    const float narrowWidth = scale[1] * float(params.nativeWidth);
    const float centreOffset = fullWidth / 2.0f - narrowWidth / 2.0f;
    const float height = float(params.targetHeight);
    const float originWeight = params.extendedAspectFactor;
    const float narrowStretch = 1.0f / stretchQ;
    constexpr uint32_t NoActiveTest = UINT32_MAX;
    uint32_t activeTest = NoActiveTest;
    uint32_t converted = 0;

    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        // Viewport origins are signed: an origin left of the screen is still one.
        const int32_t viewportOrigin = projection.transformIndex < workload.drawData.viewportOrigins.size()
                                           ? int32_t(workload.drawData.viewportOrigins[projection.transformIndex])
                                           : int32_t(NoOrigin);
        const bool projectionHasOrigin = viewportOrigin < int32_t(NoOrigin);
        for (uint32_t d = 0; d < projection.drawCallCount; d++) {
            if (converted >= params.drawCallLimit) {
                return;
            }
            converted++;
            const DrawCall& call = projection.drawCalls[d];
            RenderIndices& indices = renderIndices.emplace_back();
            indices.instanceIndex = call.callIndex;
            indices.faceIndicesStart = call.faceIndexStart;
            indices.rdpTileIndex = call.tileStart;
            indices.rdpTileCount = call.tileCount;
            indices.highlightColor = call.highlightColor;

            DrawInstance instance;
            const uint32_t omL = call.renderParams.omL;
            const uint32_t omH = call.renderParams.omH;
            const FixedRect rect = params.fixRectLR ? fixRectLowerRight(call.rect, bounds) : call.rect;
            const bool rectSpans = rect.ulx <= bounds.ulx && rect.lrx >= bounds.lrx;
            if (cycleTypeOf(omH) == CycleType::Fill) {
                instance.kind = Kind::Clear;
                if (call.highlightColor != 0) {
                    setFloat4(instance.clearValue, rgba32ToFloat4(call.highlightColor));
                } else if (entry->colorTarget == nullptr) {
                    instance.clearValue[0] = decodeDepth16(uint16_t(call.fillColor));
                } else if (pair.colorSiz == 3) {
                    setFloat4(instance.clearValue, rgba32ToFloat4(call.fillColor));
                } else {
                    setFloat4(instance.clearValue, rgba5551ToFloat4(uint16_t(call.fillColor)));
                }
                const int32_t misalignment = rectSpans ? 0 : int32_t(params.horizontalMisalignment);
                const float stretch = rectSpans ? 1.0f : narrowStretch;
                instance.clearRect = convertScissor(rect, scale, params.nativeWidth, misalignment, stretch, originWeight,
                                                    call.rectLeftOrigin, call.rectRightOrigin);
            } else if (call.vertexTestMode == 1) {
                instance.kind = Kind::VertexTestZ;
                instance.vertexTestZ.resolutionScale = {scale[0], scale[1]};
                instance.vertexTestZ.vertexIndex = call.vertexTestIndex;
                instance.vertexTestZ.srcIndexStart = call.faceIndexStart + 3;
                instance.vertexTestZ.dstIndexStart = testIndexOffset;
                instance.vertexTestZ.indexCount = 0;
                activeTest = uint32_t(drawInstances.size());
            } else if (call.vertexTestMode == 2) {
                instance.kind = Kind::None;
                activeTest = NoActiveTest;
            } else {
                float stretch = 1.0f;
                float misalignment = 0.0f;
                switch (projection.type) {
                case ProjectionType::Perspective:
                case ProjectionType::Orthographic: {
                    instance.kind = Kind::IndexedTriangles;
                    instance.start = activeTest != NoActiveTest ? testIndexOffset : call.faceIndexStart;
                    instance.viewport = RenderViewport{0.0f, 0.0f, fullWidth, height, 0.0f, 1.0f};
                    const bool scissorFromLeft = call.scissor.ulx <= bounds.ulx && call.scissor.lrx <= bounds.lrx;
                    const bool fullViewport =
                        !projectionHasOrigin &&
                        (projection.type == ProjectionType::Orthographic || scissorFromLeft);
                    if (!fullViewport) {
                        instance.viewport.width = narrowWidth;
                        stretch = narrowStretch;
                        if (projectionHasOrigin) {
                            instance.viewport.x = float(viewportOrigin) * centreOffset / 512.0f * originWeight +
                                                  (1.0f - originWeight) * centreOffset;
                        } else {
                            instance.viewport.x = centreOffset;
                        }
                    }
                    break;
                }
                case ProjectionType::Rectangle: {
                    instance.kind = Kind::Rectangle;
                    instance.start = call.rawVertexStart;
                    const uint32_t firstTile = call.tileStart;
                    bool fromFramebuffer = false;
                    for (uint32_t t = 0; t < call.tileCount && firstTile + t < workload.drawData.callTiles.size(); t++) {
                        fromFramebuffer |= workload.drawData.callTiles[firstTile + t].fromFramebuffer != 0;
                    }
                    const bool noOrigins = !hasOrigin(call.rectLeftOrigin) && !hasOrigin(call.rectRightOrigin);
                    if (!fromFramebuffer && !(noOrigins && rectSpans)) {
                        misalignment = params.horizontalMisalignment;
                        stretch = narrowStretch;
                    }
                    instance.viewport = convertViewport(rect, scale, params.nativeWidth, call.rectLeftOrigin,
                                                        call.rectRightOrigin, stretch, originWeight, misalignment);
                    if (params.postBlendNoise) {
                        const bool ditherNoise = ((omH >> 6) & 3) == 2 &&
                                                 (omL & (OtherModeDepthCompare | OtherModeDepthUpdate)) == 0;
                        if (ditherNoise) {
                            instance.flags |= FlagPostBlendNoise;
                        }
                        if (params.postBlendNoiseNegative) {
                            instance.flags |= FlagNegativeNoise;
                        }
                    }
                    break;
                }
                case ProjectionType::Triangle:
                    instance.kind = Kind::RawTriangles;
                    instance.start = call.rawVertexStart;
                    instance.viewport = RenderViewport{0.0f, 0.0f, fullWidth, height, 0.0f, 1.0f};
                    stretch = narrowStretch;
                    break;
                default:
                    break;
                }

                instance.renderParams = call.renderParams;
                RenderPipeline* pipeline = nullptr;
                if (!params.ubershadersOnly) {
                    pipeline = params.rasterShaderCache->getSpecializedPipeline(call.renderParams);
                }
                if (pipeline == nullptr) {
                    bool depthCompare = (omL & OtherModeDepthCompare) != 0 && zModeOf(omL) != ZModeDecal;
                    bool depthUpdate = (omL & OtherModeDepthUpdate) != 0;
                    if (cycleTypeOf(omH) == CycleType::Copy) {
                        depthCompare = false;
                        depthUpdate = false;
                    }
                    pipeline = params.rasterShaderCache->getShaderUber()->getPipeline(
                        depthCompare, depthUpdate, (omL & OtherModeCoverageAccumulate) != 0);
                }
                instance.pipeline = pipeline;
                instance.triangleCount = call.triangleCount;
                if (activeTest != NoActiveTest) {
                    instance.flags |= FlagTestIndices;
                }
                const int32_t scissorMisalignment = instance.kind == Kind::Rectangle ? int32_t(misalignment) : 0;
                instance.scissor = convertScissor(call.scissor, scale, params.nativeWidth, scissorMisalignment, stretch,
                                                  originWeight, call.scissorLeftOrigin, call.scissorRightOrigin);
                if ((instance.flags & FlagTestIndices) != 0 && instance.kind == Kind::IndexedTriangles) {
                    testIndexOffset += 3 * instance.triangleCount;
                    drawInstances[activeTest].vertexTestZ.indexCount += 3 * instance.triangleCount;
                }
            }
            list.push_back(uint32_t(drawInstances.size()));
            drawInstances.push_back(instance);
        }
    }
}

void FramebufferRenderer::updateGPUTiles(const DrawCallTile* drawCallTiles, uint32_t count, GPUTile* gpuTiles,
                                         const FramebufferManager& framebufferManager, TextureCache& cache,
                                         uint64_t submissionFrame) {
    constexpr uint32_t copyFlags = GPUTileFlags::RawFramebufferCopy | GPUTileFlags::NotDecodedFromTMEM |
                                   GPUTileFlags::FramebufferCopy | GPUTileFlags::SampleRawTMEM | GPUTileFlags::HasMipmaps;
    constexpr uint32_t cacheFlags = copyFlags | GPUTileFlags::HalfShift;
    for (uint32_t i = 0; i < count; i++) {
        const DrawCallTile& tile = drawCallTiles[i];
        GPUTile& gpuTile = gpuTiles[i];
        if (!tile.valid) {
            continue;
        }

        if (tile.fromFramebuffer) {
            auto found = framebufferManager.tileCopies.find(tile.textureHash);
            if (found == framebufferManager.tileCopies.end()) {
                continue;
            }

            const TileCopy& copy = found->second;
            gpuTile.tcScale.x = float(copy.width) / float(tile.copyWidth);
            gpuTile.tcScale.y = float(copy.height) / float(tile.copyHeight);
            gpuTile.ulScale.x = copy.ulScaleS ? gpuTile.tcScale.x : 1.0f;
            gpuTile.ulScale.y = copy.ulScaleT ? gpuTile.tcScale.y : 1.0f;
            gpuTile.texelShift = {copy.texelShift[0], copy.texelShift[1]};
            gpuTile.texelMask = {copy.texelMask[0], copy.texelMask[1]};
            gpuTile.textureIndex = addFramebufferTexture(copy.texture.get());
            gpuTile.textureDimensions = {float(copy.textureWidth), float(copy.textureHeight), 1.0f};
            uint32_t flags = (gpuTile.flags & ~copyFlags) | GPUTileFlags::NotDecodedFromTMEM | GPUTileFlags::FramebufferCopy;
            if (!tile.reinterpret) {
                flags |= GPUTileFlags::RawFramebufferCopy;
            }
            gpuTile.flags = flags;
            continue;
        }

        // A hash the cache does not hold leaves the dimensions as they were.
        std::array<float, 2> textureScale = {gpuTile.tcScale.x, gpuTile.tcScale.y};
        std::array<float, 3> textureDimensions = {gpuTile.textureDimensions.x, gpuTile.textureDimensions.y,
                                                  gpuTile.textureDimensions.z};
        bool replaced = false;
        bool hasMipmaps = false;
        bool halfShift = false;
        cache.useTexture(tile.textureHash, submissionFrame, gpuTile.textureIndex, textureScale, textureDimensions, replaced,
                         hasMipmaps, halfShift);
        gpuTile.tcScale = {textureScale[0], textureScale[1]};
        gpuTile.textureDimensions = {textureDimensions[0], textureDimensions[1], textureDimensions[2]};
        gpuTile.ulScale = gpuTile.tcScale;
        gpuTile.texelShift = {0, 0};
        gpuTile.texelMask = {UINT32_MAX, UINT32_MAX};
        uint32_t flags = gpuTile.flags & ~cacheFlags;
        if (replaced) {
            flags |= GPUTileFlags::NotDecodedFromTMEM;
        } else if (tile.tmemOverflow) {
            flags |= GPUTileFlags::SampleRawTMEM;
        }
        if (hasMipmaps) {
            flags |= GPUTileFlags::HasMipmaps;
        }
        if (halfShift) {
            flags |= GPUTileFlags::HalfShift;
        }
        gpuTile.flags = flags;
    }
}

uint32_t FramebufferRenderer::addFramebufferTexture(RenderTexture* texture) {
    uint32_t index;
    if (!textureCache.freeIndices.empty()) {
        index = textureCache.freeIndices.back();
        textureCache.freeIndices.pop_back();
    } else if (textureCache.textureCount >= textureCapacityLimit) {
        if (!capacityReported) {
            fprintf(stderr, "[WARN] A frame samples more than %u textures; the framebuffer textures past them are not drawn.\n",
                    textureCapacityLimit);
            capacityReported = true;
        }
        return 0;
    } else {
        index = textureCache.textureCount++;
    }
    framebufferTextures.push_back({texture, index, nullptr});
    textureBarriers.push_back({texture, RenderTextureLayout::SHADER_READ});
    return index;
}

void FramebufferRenderer::endFramebuffers(RenderWorker* worker, DrawBuffers* drawBuffers, OutputBuffers* outputBuffers) {
    thread_local std::vector<BufferUploader::Upload> uploads;
    uploads.resize(2);
    uploads[0].data = renderIndices.data();
    uploads[0].rangeStart = 0;
    uploads[0].rangeEnd = renderIndices.size();
    uploads[0].stride = sizeof(RenderIndices);
    uploads[0].usage = RenderBufferFlag::STORAGE;
    uploads[0].viewFormats.clear();
    uploads[0].destination = renderIndicesDestination.get();
    uploads[1].data = &frameParams;
    uploads[1].rangeStart = 0;
    uploads[1].rangeEnd = 1;
    uploads[1].stride = sizeof(FrameParams);
    uploads[1].usage = RenderBufferFlag::CONSTANT;
    uploads[1].viewFormats.clear();
    uploads[1].destination = frameParamsDestination.get();
    bufferUploader->submit(worker, uploads);
    updateDescriptorSets(worker, drawBuffers);
    updateVertexTestZSet(worker, outputBuffers);
}

void FramebufferRenderer::updateDescriptorSets(RenderWorker* worker, DrawBuffers* drawBuffers) {
    const uint32_t deviceLimit = worker->device->getCapabilities()->maxSampledTextures;
    // At the largest capacity the set stays: it cannot grow any further.
    if (textureSet == nullptr || textureSet->capacity < std::min(textureCache.textureCount + 1, textureCapacityLimit)) {
        textureSet = std::make_unique<TextureArraySet>(worker->device,
                                                       TextureArraySet::capacityFor(textureCache.textureCount, deviceLimit));
        boundVersions.clear();
        cacheVersionSeen = 0;
        replacementsSeen = textureCache.replacementsEnabled;
    } else if (replacementsSeen != textureCache.replacementsEnabled) {
        boundVersions.clear();
        cacheVersionSeen = 0;
        replacementsSeen = textureCache.replacementsEnabled;
    }

    RenderDescriptorSet* shared = sharedSet->descriptorSet.get();
    shared->setBuffer(sharedSet->frameParams, frameParamsDestination->defaultBuffer.get(), sizeof(FrameParams));
    RenderBufferStructuredView view{uint32_t(sizeof(RenderIndices)), 0};
    shared->setBuffer(sharedSet->renderIndices, renderIndicesDestination->defaultBuffer.get(), 0, &view);
    const uint32_t strides[4] = {sizeof(RDPParams), sizeof(RDPTile), sizeof(GPUTile), sizeof(RenderParams)};
    const uint32_t bindings[4] = {sharedSet->rdpParams, sharedSet->rdpTiles, sharedSet->gpuTiles, sharedSet->renderParams};
    const BufferPair* sources[4] = {&drawBuffers->uploaded[12], &drawBuffers->uploaded[14], &drawBuffers->workloadPairs[0],
                                    &drawBuffers->uploaded[13]};
    for (uint32_t i = 0; i < 4; i++) {
        RenderBufferStructuredView structured{strides[i], 0};
        // A frame whose draws sample no tile has no tile records; the raster
        // programs still bind them, so they get a buffer that holds nothing.
        RenderBuffer* buffer = sources[i]->defaultBuffer.get();
        if (buffer == nullptr) {
            if (placeholderRecords == nullptr) {
                RenderBufferDesc desc;
                desc.size = 256;
                desc.heapType = RenderHeapType::DEFAULT;
                desc.flags = RenderBufferFlag::STORAGE;
                placeholderRecords = worker->device->createBuffer(desc);
            }
            buffer = placeholderRecords.get();
        }
        shared->setBuffer(bindings[i], buffer, 0, &structured);
    }

    boundVersions.resize(textureCache.textureCount, 0);
    RenderDescriptorSet* textures = textureSet->descriptorSet.get();
    if (cacheVersionSeen != textureCache.globalVersion) {
        const size_t count = std::min(textureCache.versions.size(), boundVersions.size());
        for (size_t i = 0; i < count; i++) {
            if (textureCache.versions[i] == boundVersions[i]) {
                continue;
            }
            boundVersions[i] = textureCache.versions[i];
            const Texture* record = i < textureCache.textures.size() ? textureCache.textures[i] : nullptr;
            if (record == nullptr) {
                continue;
            }
            const Texture* replacement = i < textureCache.replacements.size() ? textureCache.replacements[i] : nullptr;
            const RenderTexture* bound = nullptr;
            if (textureCache.replacementsEnabled && replacement != nullptr) {
                bound = replacement->texture.get();
            } else {
                bound = record->texture != nullptr ? record->texture.get() : record->tmem.get();
            }
            textures->setTexture(textureSet->textures + uint32_t(i), bound, RenderTextureLayout::SHADER_READ);
        }
        cacheVersionSeen = textureCache.globalVersion;
    }
    for (const FramebufferTextureBinding& binding : framebufferTextures) {
        textures->setTexture(textureSet->textures + binding.textureIndex, binding.texture, RenderTextureLayout::SHADER_READ,
                             binding.textureView);
        if (binding.textureIndex < boundVersions.size()) {
            boundVersions[binding.textureIndex] = 0;
        }
    }
}

void FramebufferRenderer::updateVertexTestZSet(RenderWorker* worker, OutputBuffers* outputBuffers) {
    if (vertexTestZSet == nullptr) {
        vertexTestZSet = std::make_unique<VertexTestZSet>(worker->device);
    }
    RenderDescriptorSet* set = vertexTestZSet->descriptorSet.get();
    RenderBufferStructuredView screenPos{16, 0};
    set->setBuffer(vertexTestZSet->screenPos, outputBuffers->screenPos.buffer.get(), 0, &screenPos);
    RenderBufferStructuredView faceIndices{4, 0};
    set->setBuffer(vertexTestZSet->srcFaceIndices, faceIndexView.buffer.ref, faceIndexAllocatedSize, &faceIndices);
    set->setBuffer(vertexTestZSet->dstFaceIndices, testOutputBuffer, outputBuffers->testZIndices.allocatedSize, &faceIndices);
}

void FramebufferRenderer::recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& bufferUploaders,
                                      const std::function<void()>& rspProcessor,
                                      const std::function<void()>& interpolationProcessor) {
    RenderCommandList* commandList = worker->commandList.get();
    const uint32_t graphicsAndCompute = RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE;
    if (!colorDummyRead) {
        RenderTextureBarrier barrier{colorDummy.get(), RenderTextureLayout::SHADER_READ};
        commandList->barriers(graphicsAndCompute, nullptr, 0, &barrier, 1);
        colorDummyRead = true;
    }
    if (!depthDummyRead) {
        RenderTextureBarrier barrier{depthDummy.get(), RenderTextureLayout::DEPTH_READ};
        commandList->barriers(graphicsAndCompute, nullptr, 0, &barrier, 1);
        depthDummyRead = true;
    }
    for (BufferUploader* uploader : bufferUploaders) {
        uploader->recordPreCopyBarriers(worker);
    }
    bufferUploader->recordPreCopyBarriers(worker);
    for (BufferUploader* uploader : bufferUploaders) {
        uploader->recordCopies(worker);
    }
    bufferUploader->recordCopies(worker);
    for (BufferUploader* uploader : bufferUploaders) {
        uploader->recordPostCopyBarriers(worker);
    }
    if (rspProcessor) {
        rspProcessor();
        if (interpolationProcessor) {
            interpolationProcessor();
        }
    }
    // The render indices and frame parameters are read only by the raster
    // passes, so their barriers can wait until the vertex passes are recorded.
    bufferUploader->recordPostCopyBarriers(worker);
    setupUploaders = bufferUploaders;
    if (!textureBarriers.empty()) {
        commandList->barriers(graphicsAndCompute, nullptr, 0, textureBarriers.data(), uint32_t(textureBarriers.size()));
    }
}

void FramebufferRenderer::waitForUploaders() {
    bufferUploader->waitUntilIdle();
    for (BufferUploader* uploader : setupUploaders) {
        uploader->waitUntilIdle();
    }
}

void FramebufferRenderer::recordFramebuffer(RenderWorker* worker, uint32_t recordIndex) {
    FramebufferRecord& record = framebufferRecords[recordIndex];
    RenderCommandList* commandList = worker->commandList.get();
    RenderFramebufferStorage* entry = record.entry;
    auto toDepthWrite = [&](bool withColor) {
        RenderTextureBarrier barriers[2];
        uint32_t count = 0;
        if (withColor && entry->colorTarget != nullptr) {
            barriers[count++] = {entry->colorTarget->texture.get(), RenderTextureLayout::COLOR_WRITE};
        }
        barriers[count++] = {entry->depthTarget->texture.get(), RenderTextureLayout::DEPTH_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, count);
        commandList->setFramebuffer(entry->framebuffer.get());
    };
    toDepthWrite(true);
    DepthState depthState = DepthState::Write;
    for (size_t i = 0; i < record.orderedLists.size(); i++) {
        if (i > 0 && depthState == DepthState::Read) {
            toDepthWrite(false);
            depthState = DepthState::Write;
        }
        recordDrawList(worker, record, record.instanceLists[record.orderedLists[i].listIndex], depthState);
    }
}

void FramebufferRenderer::bindRasterState(RenderCommandList* commandList, FramebufferRecord& record, DepthState depthState) {
    commandList->setGraphicsPipelineLayout(uberPipelineLayout);
    commandList->setGraphicsDescriptorSet(sharedSet->descriptorSet.get(), 0);
    commandList->setGraphicsDescriptorSet(textureSet->descriptorSet.get(), 1);
    commandList->setGraphicsDescriptorSet(textureSet->descriptorSet.get(), 2);
    FramebufferTargetSet* targetSet = depthState == DepthState::Read ? record.depthReadSet.get() : record.depthWriteSet.get();
    commandList->setGraphicsDescriptorSet(targetSet->descriptorSet.get(), 3);
}

void FramebufferRenderer::recordDrawList(RenderWorker* worker, FramebufferRecord& record, const std::vector<uint32_t>& list,
                                         DepthState& depthState) {
    RenderCommandList* commandList = worker->commandList.get();
    RenderFramebufferStorage* entry = record.entry;
    RenderTarget* colorTarget = entry->colorTarget;
    RenderTarget* depthTarget = entry->depthTarget;
    if (colorTarget != nullptr) {
        bindRasterState(commandList, record, depthState);
    }

    Kind lastKind = Kind::None;
    bool lastTestIndices = false;
    RenderViewport lastViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    RenderRect lastScissor{};
    const RenderPipeline* lastPipeline = nullptr;
    float2 halfPixelOffset;
    auto resetTracking = [&]() {
        lastKind = Kind::None;
        lastTestIndices = false;
        lastViewport = RenderViewport{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        lastScissor = RenderRect{};
        lastPipeline = nullptr;
    };
    auto switchDepth = [&](DepthState next) {
        const bool read = next == DepthState::Read;
        RenderTextureBarrier barrier{depthTarget->texture.get(),
                                     read ? RenderTextureLayout::DEPTH_READ : RenderTextureLayout::DEPTH_WRITE};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        commandList->setFramebuffer(read ? entry->readOnlyDepthFramebuffer.get() : entry->framebuffer.get());
        FramebufferTargetSet* set = read ? record.depthReadSet.get() : record.depthWriteSet.get();
        commandList->setGraphicsDescriptorSet(set->descriptorSet.get(), 3);
        depthState = next;
    };

    for (uint32_t instanceIndex : list) {
        const DrawInstance& instance = drawInstances[instanceIndex];
        switch (instance.kind) {
        case Kind::Clear: {
            RenderTarget* target = colorTarget != nullptr ? colorTarget : depthTarget;
            const RenderRect& rect = instance.clearRect;
            const bool whole = rect.left == 0 && rect.top == 0 && rect.right == int32_t(target->width) &&
                               rect.bottom == int32_t(target->height);
            const RenderRect* rects = whole ? nullptr : &rect;
            const uint32_t rectCount = whole ? 0 : 1;
            if (colorTarget != nullptr) {
                RenderColor color{instance.clearValue[0], instance.clearValue[1], instance.clearValue[2], instance.clearValue[3]};
                commandList->clearColor(0, color, rects, rectCount);
            } else {
                commandList->clearDepth(true, instance.clearValue[0], rects, rectCount);
            }
            lastKind = instance.kind;
            continue;
        }
        case Kind::IndexedTriangles: {
            const bool testIndices = (instance.flags & FlagTestIndices) != 0;
            if (testIndices != lastTestIndices || lastKind != Kind::IndexedTriangles) {
                commandList->setVertexBuffers(0, indexedVertexViews, 3);
                commandList->setIndexBuffer(testIndices ? &testOutputView : &faceIndexView);
                lastTestIndices = testIndices;
            }
            break;
        }
        case Kind::RawTriangles:
        case Kind::Rectangle:
            if (instance.kind != lastKind) {
                commandList->setVertexBuffers(0, rawVertexViews, 3);
                commandList->setIndexBuffer(nullptr);
            }
            break;
        case Kind::VertexTestZ: {
            if (depthState == DepthState::Write) {
                switchDepth(DepthState::Read);
            }
            const bool multisampled = depthTarget->multisampling.sampleCount > 1;
            const LibraryPipeline& test = multisampled ? shaderLibrary->rspVertexTestZMS : shaderLibrary->rspVertexTestZ;
            RenderBufferBarrier writeBarrier{testOutputBuffer, 2};
            commandList->barriers(RenderBarrierStage::COMPUTE, &writeBarrier, 1, nullptr, 0);
            commandList->setPipeline(test.pipeline.get());
            commandList->setComputePipelineLayout(test.pipelineLayout.get());
            commandList->setComputePushConstants(0, &instance.vertexTestZ);
            commandList->setComputeDescriptorSet(vertexTestZSet->descriptorSet.get(), 0);
            commandList->setComputeDescriptorSet(record.depthReadSet->descriptorSet.get(), 1);
            commandList->dispatch(1, 1, 1);
            RenderBufferBarrier readBarrier{testOutputBuffer, 1};
            commandList->barriers(RenderBarrierStage::GRAPHICS, &readBarrier, 1, nullptr, 0);
            bindRasterState(commandList, record, depthState);
            resetTracking();
            continue;
        }
        default:
            lastKind = instance.kind;
            continue;
        }
        lastKind = instance.kind;

        const RenderViewport& viewport = instance.viewport;
        const RenderRect& scissor = instance.scissor;
        if (!(viewport.width > 0.0f && viewport.height > 0.0f) || scissor.left >= scissor.right ||
            scissor.top >= scissor.bottom) {
            continue;
        }
        const uint32_t omL = instance.renderParams.omL;
        if (zModeOf(omL) == ZModeDecal && depthState == DepthState::Write) {
            switchDepth(DepthState::Read);
        } else if ((omL & OtherModeDepthUpdate) != 0 && depthState == DepthState::Read) {
            switchDepth(DepthState::Write);
        }
        if (!sameViewport(viewport, lastViewport)) {
            commandList->setViewports(&viewport, 1);
            lastViewport = viewport;
            halfPixelOffset = {1.0f / viewport.width, -1.0f / viewport.height};
        }
        if (!sameRect(scissor, lastScissor)) {
            commandList->setScissors(&scissor, 1);
            lastScissor = scissor;
        }
        if (instance.pipeline != lastPipeline) {
            commandList->setPipeline(instance.pipeline);
            lastPipeline = instance.pipeline;
        }
        RasterParams rasterParams;
        rasterParams.renderIndex = instanceIndex;
        rasterParams.halfPixelOffset = halfPixelOffset;
        commandList->setGraphicsPushConstants(0, &rasterParams);
        const uint32_t vertexCount = 3 * instance.triangleCount;
        auto draw = [&]() {
            if (instance.kind == Kind::IndexedTriangles) {
                commandList->drawIndexedInstanced(vertexCount, 1, instance.start, 0, 0);
            } else {
                commandList->drawInstanced(vertexCount, 1, instance.start, 0);
            }
        };
        draw();
        if ((instance.flags & FlagPostBlendNoise) != 0) {
            if ((instance.flags & FlagNegativeNoise) == 0) {
                commandList->setPipeline(noiseAddPipeline);
                draw();
                commandList->setPipeline(noiseSubtractPipeline);
                draw();
            } else {
                commandList->setPipeline(negativeNoisePipeline);
                draw();
            }
            lastPipeline = nullptr;
        }
    }

    if (colorTarget != nullptr) {
        colorTarget->markDirty();
    }
    depthTarget->markDirty();
}

} // namespace Prism
