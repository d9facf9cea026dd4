// The RDP's full sync: the frame the State has been building is checked,
// given its shader descriptions, uploaded and handed to the workload thread.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "frame/buffer_uploader.h"
#include "frame/full_sync.h"
#include "frame/state.h"
#include "render/raster_shader_cache.h"
#include "render/rdp_mode_bits.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace Prism {

const char* const HorizontalClampMessage =
    "Texture tile #%u: The tile uses horizontal clamp, but the left coordinate is a higher value than the right "
    "coordinate. Only one column of pixels can be used.";
const char* const VerticalClampMessage =
    "Texture tile #%u: The tile uses vertical clamp, but the top coordinate is a higher value than the bottom "
    "coordinate. Only one row of pixels can be used.";
const char* const TMEMOverflowMessage =
    "Texture tile #%u: The tile can sample more bytes than what TMEM can hold due to using a big mask or big clamp "
    "coordinates. Unable to provide a fast path for texture sampling.";
const char* const BlenderMessage =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

namespace {

constexpr uint32_t TMEMBytesRGBA32 = 2048;
constexpr uint32_t TMEMBytesOther = 4096;
constexpr uint32_t LargestTextureSize = 4096;

// 2^-s for shifts 0 to 10, 2^(16 - s) for 11 to 15.
double tileShiftFactor(uint8_t shift) {
    shift &= 15;
    return shift <= 10 ? 1.0 / double(1u << shift) : double(1u << (16 - shift));
}

struct SampledAxis {
    int64_t low = 0;
    int64_t high = 0;
};

SampledAxis sampledAxis(int32_t minimum, int32_t maximum, uint8_t shift, uint16_t ul, uint16_t lr, uint8_t mask,
                        uint8_t cm) {
    SampledAxis axis;
    if (minimum > maximum) {
        axis.low = INT32_MIN;
        axis.high = INT32_MAX;
    } else {
        const double factor = tileShiftFactor(shift);
        axis.low = int64_t(std::trunc(double(minimum) * factor)) - (ul >> 2);
        axis.high = int64_t(std::ceil(double(maximum) * factor)) - (ul >> 2);
    }
    if ((cm & TileClamp) != 0 || mask == 0) {
        axis.low = std::max<int64_t>(axis.low, 0);
        axis.high = std::min<int64_t>(axis.high, (int64_t(lr) - int64_t(ul) + 3) >> 2);
    }
    if (mask != 0) {
        const int64_t wrap = int64_t(1) << std::min<uint32_t>(mask, 15);
        axis.high = axis.low < 0 ? wrap : std::min(axis.high, wrap);
    }
    return axis;
}

void addTileMessage(std::vector<WorkloadMessage>& messages, const char* format, uint32_t tileIndex) {
    char text[256];
    snprintf(text, sizeof(text), format, tileIndex);
    WorkloadMessage& message = messages.emplace_back();
    message.kind = 1;
    message.text = text;
    message.location = tileIndex;
}

bool cycleIsFine(const BlenderCycle& c) {
    return !(c.numeratorCanOverflow && c.usesFramebufferColor);
}

} // namespace

BlenderCycle classifyBlenderCycle(uint32_t omL, int cycle) {
    const int shift = cycle == 0 ? 2 : 0;
    BlenderCycle c;
    c.p = (omL >> (28 + shift)) & 3;
    c.a = (omL >> (24 + shift)) & 3;
    c.m = (omL >> (20 + shift)) & 3;
    c.b = (omL >> (16 + shift)) & 3;
    c.passthrough = c.a == 3 || c.b == 3 || (c.b == 0 && c.p == c.m);
    if (cycle == 0) {
        c.numeratorCanOverflow = !c.passthrough && c.b != 0;
    } else {
        c.numeratorCanOverflow = !(c.p == c.m && c.b == 0) && c.a != 3 && (c.b == 1 || c.b == 2);
    }
    c.usesFramebufferColor = c.p == 1 || c.m == 1;
    return c;
}

BlenderCheck checkBlender(uint32_t omL, uint32_t omH) {
    BlenderCheck check;
    const CycleType cycleType = cycleTypeOf(omH);
    const bool forceBlend = (omL & OtherModeForceBlend) != 0;
    if (cycleType == CycleType::Copy || cycleType == CycleType::Fill ||
        (cycleType == CycleType::OneCycle && !forceBlend)) {
        return check;
    }
    const BlenderCycle first = classifyBlenderCycle(omL, 0);
    if (cycleType == CycleType::OneCycle || !forceBlend) {
        check.unsupported = !cycleIsFine(first);
        return check;
    }
    const BlenderCycle second = classifyBlenderCycle(omL, 1);
    const bool firstFine = (!first.numeratorCanOverflow && (!first.usesFramebufferColor || first.passthrough)) ||
                           (first.numeratorCanOverflow && !first.usesFramebufferColor);
    if (firstFine && cycleIsFine(second)) {
        return check;
    }
    if (first.p == 0 && first.m == 1 && second.m == 1) {
        if (first.a == 0 && second.b == 0 && first.b == 0 && second.p == 0 && second.a == 0) {
            check.approximation = 1;
        } else if (second.b == 0 && first.b == 0 && second.p == 0) {
            check.approximation = 2;
        }
    } else if (first.p != 1 && first.m == 1 && second.b == 0 && first.b == 0 && second.p == 0 && second.m == 1) {
        check.approximation = 2;
    }
    check.unsupported = check.approximation == 0;
    return check;
}

void checkTextureTile(DrawCallTile& t, uint32_t tileIndex, bool developerMode, std::vector<WorkloadMessage>& messages) {
    if (developerMode) {
        if (((t.cms & TileClamp) != 0 || t.masks == 0) && t.uls > t.lrs) {
            addTileMessage(messages, HorizontalClampMessage, tileIndex);
        }
        if (((t.cmt & TileClamp) != 0 || t.maskt == 0) && t.ult > t.lrt) {
            addTileMessage(messages, VerticalClampMessage, tileIndex);
        }
    }
    if (t.fromFramebuffer == 0 && t.tmemOverflow == 0) {
        return;
    }
    const SampledAxis s = sampledAxis(t.minS, t.maxS, t.shifts, t.uls, t.lrs, t.masks, t.cms);
    const SampledAxis u = sampledAxis(t.minT, t.maxT, t.shiftt, t.ult, t.lrt, t.maskt, t.cmt);
    if (t.fromFramebuffer != 0) {
        if (int64_t(t.copyWidth) >= s.high && int64_t(t.copyHeight) >= u.high) {
            t.tmemOverflow = 0;
            return;
        }
        t.fromFramebuffer = 0;
    }
    if (t.tmemOverflow == 0) {
        return;
    }
    bool overflows = true;
    if (t.textureWidth > LargestTextureSize || t.textureHeight > LargestTextureSize) {
        // A draw samples at least one texel of each axis: a rectangle without
        // a step reads only the first, as does a clamped axis sampled before
        // its first texel, where the extent would come out as none or
        // negative (and a texture of no texels cannot be made).
        const int64_t width = std::max<int64_t>(s.high, 1);
        const int64_t height = std::max<int64_t>(u.high, 1);
        t.textureWidth = uint16_t(width);
        t.textureHeight = uint16_t(height);
        const int64_t bytes = int64_t(t.line) * 8 * (height - 1) + ((width << std::min<uint32_t>(t.siz, 2)) >> 1);
        const int64_t limit = (t.fmt == 0 && t.siz == 3) ? TMEMBytesRGBA32 : TMEMBytesOther;
        overflows = bytes > limit;
        t.tmemOverflow = overflows ? 1 : 0;
    }
    if (overflows && developerMode) {
        addTileMessage(messages, TMEMOverflowMessage, tileIndex);
    }
}

DrawCallMaterial defaultMaterial(uint32_t omL, float rspLightDiffuseMix) {
    DrawCallMaterial material;
    material.rspLightDiffuseMix = rspLightDiffuseMix;
    if (((omL >> 10) & 3) == 3) {
        material.depthOrderBias = 0.02f;
        material.depthDecalBias = 0.02f;
    }
    if ((omL & (OtherModeDepthCompare | OtherModeDepthUpdate)) == 0) {
        material.selfLight = Vec3{1.0f, 1.0f, 1.0f};
        material.lightGroupMaskBits = 0;
    }
    return material;
}

DrawCallKey buildDrawCallKey(const DrawCall& call, const std::vector<DrawCallTile>& tiles) {
    DrawCallKey key;
    const uint32_t count = std::min<uint32_t>(call.tileCount, DrawCallKey::TextureSlots);
    for (uint32_t i = 0; i < count; i++) {
        const uint64_t index = uint64_t(call.tileStart) + i;
        if (index >= tiles.size()) {
            break;
        }
        const DrawCallTile& tile = tiles[index];
        if (tile.fromFramebuffer == 0 && tile.textureHash != 0) {
            key.tmemHashes[i] = tile.textureHash;
        }
    }
    key.combineL = call.combine[0];
    key.combineH = call.combine[1];
    key.otherModeL = call.otherMode[0];
    key.otherModeH = call.otherMode[1];
    key.geometryMode = call.geometryMode;
    return key;
}

void applyMaterialDescription(DrawCallMaterial& m, const MaterialDescription& d) {
    const uint32_t bits = d.enabledAttributes;
    auto on = [bits](MaterialAttribute attribute) { return (bits & materialAttributeBit(attribute)) != 0; };
    using A = MaterialAttribute;
    if (on(A::IgnoreNormalFactor)) m.ignoreNormalFactor = d.ignoreNormalFactor;
    if (on(A::UVDetailScale)) m.uvDetailScale = d.uvDetailScale;
    if (on(A::ReflectionFactor)) m.reflectionFactor = d.reflectionFactor;
    if (on(A::ReflectionFresnelFactor)) m.reflectionFresnelFactor = d.reflectionFresnelFactor;
    if (on(A::RoughnessFactor)) m.roughnessFactor = d.roughnessFactor;
    if (on(A::RefractionFactor)) m.refractionFactor = d.refractionFactor;
    if (on(A::ShadowCatcherFactor)) m.shadowCatcherFactor = d.shadowCatcherFactor;
    if (on(A::SpecularColor)) m.specularColor = d.specularColor;
    if (on(A::SpecularExponent)) m.specularExponent = d.specularExponent;
    if (on(A::SolidAlphaMultiplier)) m.solidAlphaMultiplier = d.solidAlphaMultiplier;
    if (on(A::ShadowAlphaMultiplier)) m.shadowAlphaMultiplier = d.shadowAlphaMultiplier;
    if (on(A::DepthOrderBias)) m.depthOrderBias = d.depthOrderBias;
    if (on(A::ShadowRayBias)) m.shadowRayBias = d.shadowRayBias;
    if (on(A::SelfLight)) m.selfLight = d.selfLight;
    if (on(A::LightGroupMaskBits)) m.lightGroupMaskBits = d.lightGroupMaskBits;
    if (on(A::DiffuseColorMix)) m.diffuseColorMix = d.diffuseColorMix;
    if (on(A::RSPLightDiffuseMix)) m.rspLightDiffuseMix = d.rspLightDiffuseMix;
    if (on(A::DepthDecalBias)) m.depthDecalBias = d.depthDecalBias;
}

PointLight placeMaterialLight(const PointLight& light, const PresetMaterial& material, const Vec3& translation,
                              const float4& primColor, const float4& envColor) {
    PointLight placed = light;
    const float scale = material.lightScale;
    placed.position = Vec3{light.position.x * scale + translation.x, light.position.y * scale + translation.y,
                           light.position.z * scale + translation.z};
    placed.attenuationRadius *= scale;
    auto tint = [&placed](const float4& color, float amount) {
        const float factors[3] = {(color.x - 1.0f) * amount + 1.0f, (color.y - 1.0f) * amount + 1.0f,
                                  (color.z - 1.0f) * amount + 1.0f};
        for (int c = 0; c < 3; c++) {
            placed.diffuseColor[c] *= factors[c];
            placed.specularColor[c] *= factors[c];
        }
    };
    if (material.lightPrimColorTint > 0.0f) {
        tint(primColor, material.lightPrimColorTint);
    }
    if (material.lightPrimAlphaAttenuation > 0.0f) {
        placed.attenuationRadius *= (primColor.w - 1.0f) * material.lightPrimAlphaAttenuation + 1.0f;
    }
    if (material.lightEnvColorTint > 0.0f) {
        tint(envColor, material.lightEnvColorTint);
    }
    if (material.lightEnvAlphaAttenuation > 0.0f) {
        placed.attenuationRadius *= (envColor.w - 1.0f) * material.lightEnvAlphaAttenuation + 1.0f;
    }
    return placed;
}

void State::movePendingOperations(FramebufferPair& pair) {
    pair.operations.insert(pair.operations.end(), pendingOperations.begin(), pendingOperations.end());
    pair.discards.insert(pair.discards.end(), pendingDiscards.begin(), pendingDiscards.end());
    pendingOperations.clear();
    pendingDiscards.clear();
}

void State::fullSync() {
    WorkloadQueue& queue = *externals.workloadQueue;
    Workload& workload = currentWorkload();

    if (drawCall.triangleCount != 0) {
        submitDrawCall();
    }
    endFramebufferPair(uint32_t(FlushReason::DisplayListsProcessed));
    if (hasPendingOperations()) {
        if (workload.framebufferPairCount == 0) {
            workload.addFramebufferPair(rdp->colorImage.address, rdp->colorImage.fmt, rdp->colorImage.siz,
                                        rdp->colorImage.width, rdp->depthImageAddress);
        }
        movePendingOperations(workload.framebufferPairs[workload.framebufferPairCount - 1]);
    }

    workload.extendedFactor = extendedFactor;
    const UserConfiguration defaults;
    const UserConfiguration& userConfig = externals.userConfig != nullptr ? *externals.userConfig : defaults;
    const bool renderToRAM = renderToRAMOverride != RenderToRAMFromConfiguration
                                 ? renderToRAMOverride != 0
                                 : (externals.emulatorConfig != nullptr && externals.emulatorConfig->framebuffer.renderToRAM);
    const bool developerMode = userConfig.developerMode;
    const bool scaleLOD = externals.enhancementConfig != nullptr && externals.enhancementConfig->textures.scaleLOD;
    const bool usesHDR = externals.shaderLibrary != nullptr && externals.shaderLibrary->usesHDR;

    DrawData& data = workload.drawData;
    for (uint32_t i = 0; i < data.callTiles.size(); i++) {
        if (data.callTiles[i].valid != 0) {
            checkTextureTile(data.callTiles[i], i, developerMode, workload.messages);
        }
    }

    // The draw-call pass: where each call's vertices lie, its shader
    // description, and the records the raster programs read.
    uint64_t faceCursor = workload.range(DrawDataRangeIndex::FaceIndices).start;
    uint64_t rawCursor = workload.range(DrawDataRangeIndex::TriPosFloats).start / 4;
    for (uint32_t pi = 0; pi < workload.framebufferPairCount; pi++) {
        FramebufferPair& pair = workload.framebufferPairs[pi];
        for (uint32_t pj = 0; pj < pair.projectionCount; pj++) {
            Projection& projection = pair.projections[pj];
            for (uint32_t di = 0; di < projection.drawCallCount; di++) {
                DrawCall& d = projection.drawCalls[di];
                d.highlightColor = 0;
                d.interpolationEnabled = 1;
                if (projection.usesTransforms()) {
                    d.faceIndexStart = uint32_t(faceCursor);
                    faceCursor += 3 * uint64_t(d.triangleCount);
                } else {
                    d.rawVertexStart = uint32_t(rawCursor);
                    rawCursor += 3 * uint64_t(d.triangleCount);
                }
                d.renderParams = {d.combine[0], d.combine[1], d.otherMode[0], d.otherMode[1], 0};

                const BlenderCheck blender = checkBlender(d.otherMode[0], d.otherMode[1]);
                if (blender.unsupported && developerMode) {
                    WorkloadMessage& message = workload.messages.emplace_back();
                    message.kind = 2;
                    message.text = BlenderMessage;
                    message.location = uint64_t(pi) | (uint64_t(pj) << 32);
                    message.callIndex = di;
                }

                // Tiles past the draw data (a call whose tiles were never
                // prepared) count as none.
                const uint64_t tileEnd = std::min<uint64_t>(uint64_t(d.tileStart) + d.tileCount, data.rdpTiles.size());
                const uint64_t tileStart = std::min<uint64_t>(d.tileStart, tileEnd);
                RenderFlagsInput input;
                input.ccL = d.combine[0];
                input.ccH = d.combine[1];
                input.omL = d.otherMode[0];
                input.omH = d.otherMode[1];
                input.projectionType = uint32_t(projection.type);
                input.geometryMode = d.geometryMode;
                input.cullMask = d.cullMask;
                input.shadeSmoothMask = d.shadeSmoothMask;
                input.noNearClipping = d.noNearClipping != 0;
                input.tiles = std::span<const RDPTile>(data.rdpTiles.data() + tileStart, size_t(tileEnd - tileStart));
                for (uint64_t t = tileStart; t < tileEnd && t < data.callTiles.size(); t++) {
                    const DrawCallTile& tile = data.callTiles[t];
                    input.tmemOverflow = input.tmemOverflow || tile.tmemOverflow != 0;
                    if (tile.overlapped != 0 && tile.fromFramebuffer == 0) {
                        pair.syncRequired = 1;
                    }
                }
                input.extendedFlags = d.extendedFlags;
                input.dsdx = d.dsdx;
                input.dtdy = d.dtdy;
                input.blenderApproximation = blender.approximation;
                input.threePointFiltering = userConfig.threePointFiltering;
                input.upscale2D = uint32_t(userConfig.upscale2D);
                input.scaleLOD = scaleLOD;
                input.usesHDR = usesHDR;
                input.sampleCountIndex = multisamplingIndex;
                d.renderParams.flags = computeRenderFlags(input);

                if (cycleTypeOf(d.otherMode[1]) != CycleType::Fill && externals.rasterShaderCache != nullptr) {
                    externals.rasterShaderCache->submit(d.renderParams);
                }
                data.rdpParams.push_back(d.rdpParams);
                data.renderParams.push_back(d.renderParams);
            }
        }
    }

    data.gpuTiles.resize(data.callTiles.size());

    // Without a GPU (the display-list tests) the frame is closed all the same.
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    const bool gpu = worker != nullptr && externals.bufferUploaders[0] != nullptr && externals.bufferUploaders[1] != nullptr;
    workload.updateDrawDataRanges();
    if (gpu) {
        workload.uploadDrawData(worker, externals.bufferUploaders[0]);
        workload.updateOutputBuffers(worker->device, worker->device->getCapabilities()->raytracing);
        // Kept from frame to frame, like the uploaders' own lists.
        thread_local std::vector<BufferUploader::Upload> transforms(2);
        const std::vector<Mat4>* sources[2] = {&data.viewProjTransforms, &data.worldTransforms};
        const DrawDataRange ranges[2] = {workload.range(DrawDataRangeIndex::ViewProjTransforms),
                                         workload.range(DrawDataRangeIndex::WorldTransforms)};
        BufferPair* destinations[2] = {&workload.drawBuffers.viewProjTransforms, &workload.drawBuffers.worldTransforms};
        for (int i = 0; i < 2; i++) {
            transforms[i].data = sources[i]->data();
            transforms[i].rangeStart = ranges[i].start;
            transforms[i].rangeEnd = ranges[i].end;
            transforms[i].stride = sizeof(Mat4);
            transforms[i].usage = RenderBufferFlag::STORAGE;
            transforms[i].destination = destinations[i];
        }
        externals.bufferUploaders[1]->submit(worker, transforms);
    }

    if (renderToRAM) {
        renderFrameToRAM(workload, gpu);
    } else {
        resolveFrameTextures(workload, gpu);
        // What the framebuffers' memory holds now is what the CPU-write
        // checks compare with: only writes after this frame count.
        framebufferManager.hashFramebuffers(RDRAMMemory{rdram, rdramBytes});
        ramWritesCheckPending = true;
    }

    workload.viRate = extendedRefreshRate != RefreshRateFromVI ? int32_t(extendedRefreshRate)
                                                               : int32_t(viHistory.estimateRefreshRate());
    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.reset();
    lastClosedWorkloadIndex = uint32_t(queue.writeCursor);
    // The debugger's changes of this frame belong in this workload.
    if (developerMode) {
        inspect();
    }

    // The frame's global lights: every enabled light of every enabled light
    // preset, in name order.
    for (const auto& [presetName, preset] : lightPresets) {
        if (!preset.enabled) {
            continue;
        }
        for (const auto& [lightName, light] : preset.lights) {
            if (light.enabled) {
                workload.pointLights.push_back(light.description);
            }
        }
    }

    // The material pass: each draw starts from its defaults, and the material
    // presets that its draw-call presets name apply in the order matching
    // gives, a later one overriding an earlier one.
    const float diffuseMixFactor = diffuseMix ? diffuseMixValue : 0.0f;
    for (uint32_t pi = 0; pi < workload.framebufferPairCount; pi++) {
        FramebufferPair& pair = workload.framebufferPairs[pi];
        for (uint32_t pj = 0; pj < pair.projectionCount; pj++) {
            Projection& projection = pair.projections[pj];
            for (uint32_t di = 0; di < projection.drawCallCount; di++) {
                DrawCall& d = projection.drawCalls[di];
                d.material = defaultMaterial(d.otherMode[0], diffuseMixFactor);
                const DrawCallKey key = buildDrawCallKey(d, data.callTiles);
                for (uint32_t index : matchDrawCallPresets(drawCallPresets, key, materialPresets)) {
                    const PresetMaterial& material = drawCallPresets.matchedMaterials[index];
                    applyMaterialDescription(d.material, material.description);
                    d.interpolationEnabled = material.interpolationEnabled ? 1 : 0;
                    if (material.lightPresetName.empty()) {
                        continue;
                    }
                    auto lights = lightPresets.find(material.lightPresetName);
                    if (lights == lightPresets.end()) {
                        continue;
                    }
                    Vec3 translation;
                    if (d.maxWorldTransformIndex < data.worldTransforms.size()) {
                        const Vec4& column = data.worldTransforms[d.maxWorldTransformIndex][3];
                        translation = Vec3{column.x, column.y, column.z};
                    }
                    for (const auto& [lightName, light] : lights->second.lights) {
                        if (light.enabled) {
                            workload.pointLights.push_back(placeMaterialLight(light.description, material, translation,
                                                                              d.rdpParams.primColor,
                                                                              d.rdpParams.envColor));
                        }
                    }
                }
                data.drawMaterials.push_back(d.material);
            }
            if (projection.type == ProjectionType::Perspective && lightEstimation) {
                projection.addPointLight(projection.lights.dominantLight(lightEstimationIntensity, lightEstimationDistance));
            }
        }
    }

    workload.workloadId = ++workloadIdCounter;
    workload.presentId = presentIdCounter;
    copyDebuggerSettings(workload);
    workload.repeat = 0;
    queue.advanceWriteCursor();
    presentEarlyIfShown(workload);

    displayListTimer.reset();
    displayListTimer.start();

    currentWorkload().begin(frameCounter);
    frameCounter++;
    framebufferManager.advanceFrame();

    disableExtendedGBI();
    resetExtendedState();
}

// Resolves the textures of every tile the frame samples and records the draw
// data's copies into the GPU buffers, so the workload thread finds both ready.
void State::resolveFrameTextures(Workload& workload, bool gpu) {
    uint32_t loadCursor = uint32_t(workload.range(DrawDataRangeIndex::LoadOperations).start);
    uint32_t tileCursor = uint32_t(workload.range(DrawDataRangeIndex::RDPTiles).start);
    workload.commitDrawDataRanges();
    if (gpu && externals.rasterShaderCache != nullptr) {
        externals.rasterShaderCache->getShaderUber()->waitForPipelineCreation();
    }
    // Without a texture cache (the display-list tests) there is nothing to
    // resolve the tiles' textures into.
    if (externals.textureCache != nullptr) {
        for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
            loadTextures(workload, workload.framebufferPairs[i], loadCursor, tileCursor);
        }
    }
    if (!gpu) {
        return;
    }
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    BufferUploader* first = externals.bufferUploaders[0];
    BufferUploader* second = externals.bufferUploaders[1];
    worker->commandList->begin();
    first->recordPreCopyBarriers(worker);
    second->recordPreCopyBarriers(worker);
    first->recordCopies(worker);
    second->recordCopies(worker);
    first->recordPostCopyBarriers(worker);
    second->recordPostCopyBarriers(worker);
    worker->commandList->end();
    first->waitUntilIdle();
    second->waitUntilIdle();
    worker->execute();
    worker->wait();
    if (externals.textureCache != nullptr) {
        externals.textureCache->waitForGPUUploads();
        evictTextures();
    }
}

} // namespace Prism
