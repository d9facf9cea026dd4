#include "frame/interpolation_stages.h"

#include <cmath>

#include "frame/interpolated_transform.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace Prism {

namespace {

// A projection without an extended viewport origin: the frame may widen it.
constexpr int16_t NoViewportOrigin = 0x800;

// Where the full sync's uploader puts the draw-data vectors the passes read.
constexpr uint32_t PosShortsPair = 0;
constexpr uint32_t VelShortsPair = 1;
constexpr uint32_t NormColBytesPair = 3;
constexpr uint32_t WorldIndicesPair = 5;
constexpr uint32_t RDPTilesPair = 14;
// The colour bytes read as a signed normal.
constexpr size_t NormalView = 1;
// Access values of the barriers; the Vulkan back end covers every access.
constexpr uint32_t BufferRead = 1;
constexpr uint32_t BufferWrite = 2;

int16_t viewportOriginOf(const DrawData& data, uint32_t transformIndex) {
    return transformIndex < data.viewportOrigins.size() ? data.viewportOrigins[transformIndex] : NoViewportOrigin;
}

void scaleXRow(Mat4& m, float e) {
    for (int c = 0; c < 4; c++) {
        m[c].x *= e;
    }
}

const WorkloadInterpolation* entryFor(const FrameMatching& current, uint32_t slot) {
    return slot < current.workloads.size() ? &current.workloads[slot] : nullptr;
}

BufferUploader::Upload matrixUpload(const std::vector<Mat4>& source, size_t count, BufferPair* destination) {
    BufferUploader::Upload upload;
    upload.data = source.data();
    upload.rangeStart = 0;
    upload.rangeEnd = count;
    upload.stride = sizeof(Mat4);
    upload.usage = RenderBufferFlag::STORAGE;
    upload.destination = destination;
    return upload;
}

// The 3x3 minor of m without column c and row r.
float minor3(const Mat4& m, int c, int r) {
    float v[3][3];
    int ci = 0;
    for (int cc = 0; cc < 4; cc++) {
        if (cc == c) {
            continue;
        }
        int ri = 0;
        for (int rr = 0; rr < 4; rr++) {
            if (rr == r) {
                continue;
            }
            v[ci][ri++] = m[cc][rr];
        }
        ci++;
    }
    return v[0][0] * (v[1][1] * v[2][2] - v[2][1] * v[1][2]) - v[1][0] * (v[0][1] * v[2][2] - v[2][1] * v[0][2]) +
           v[2][0] * (v[0][1] * v[1][2] - v[1][1] * v[0][2]);
}

} // namespace

Mat4 inverseTranspose(const Mat4& m) {
    // The inverse's element (c, r) is cofactor (r, c) over the determinant, so
    // the transpose of the inverse holds cofactor (c, r) at (c, r).
    const float det = determinant(m);
    Mat4 result;
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            const float sign = ((c + r) & 1) != 0 ? -1.0f : 1.0f;
            result[c][r] = sign * minor3(m, c, r) / det;
        }
    }
    return result;
}

void InterpolationStage::setup(RenderDevice* device) {
    uploader = std::make_unique<BufferUploader>(device);
}

void ProjectionStage::interpolate(const InterpolationStageArgs& args) {
    const FrameMatching& current = *args.current;
    for (uint32_t slot : current.workloadIndices) {
        DrawData& d = args.workloads[slot].drawData;
        d.modViewTransforms = d.interpViewTransforms = d.viewTransforms;
        d.modProjTransforms = d.interpProjTransforms = d.projTransforms;
        d.modViewProjTransforms = d.interpViewProjTransforms = d.viewProjTransforms;
    }

    const float widen = 1.0f / args.aspectRatioScale;
    const std::vector<ProjectionGroup>* lists[2] = {&current.perspectiveGroups, &current.orthographicGroups};
    for (int kind = 0; kind < 2; kind++) {
        const bool perspective = kind == 0;
        const std::vector<ProjectionGroup>& groups = *lists[kind];
        for (size_t g = 0; g < groups.size(); g++) {
            for (const ProjectionRef& member : groups[g]) {
                Workload& w = args.workloads[member.workloadIndex];
                const FramebufferPair& pair = w.framebufferPairs[member.pairIndex];
                const Projection& p = pair.projections[member.projectionIndex];
                if (p.scissorBounds.isNull()) {
                    continue;
                }
                DrawData& d = w.drawData;
                const uint32_t t = p.transformIndex;
                if (t >= d.viewTransforms.size() || t >= d.projTransforms.size()) {
                    continue;
                }

                const bool noOrigin = viewportOriginOf(d, t) == NoViewportOrigin;
                float e = 1.0f;
                if (!perspective) {
                    e = noOrigin ? widen : 1.0f;
                } else {
                    const FixedRect& s = p.scissorBounds;
                    const FixedRect& ps = pair.scissorBounds;
                    const bool spans = s.ulx <= ps.ulx && s.lrx >= ps.lrx;
                    const bool wide = s.width(true, true) > s.height(true, true);
                    e = noOrigin && spans && wide ? widen : 1.0f;
                }

                Mat4 view = d.viewTransforms[t];
                Mat4 projection = d.projTransforms[t];
                const bool freeCamera = w.debuggerCamera.enabled != 0;
                // The debugger's camera keeps no record of the projection it was
                // seeded from: it stands in for every perspective.
                if (freeCamera && p.type == ProjectionType::Perspective) {
                    view = w.debuggerCamera.viewMatrix;
                    projection = w.debuggerCamera.projMatrix;
                }
                scaleXRow(projection, e);

                Mat4 frameView = view;
                Mat4 previousView = view;
                Mat4 frameProjection = projection;
                Mat4 previousProjection = projection;
                const WorkloadInterpolation* entry = entryFor(current, member.workloadIndex);
                if (args.previous != nullptr && entry != nullptr && entry->valid && !freeCamera &&
                    t < entry->projectionInterpolations.size() && entry->projectionInterpolations[t].matched) {
                    const InterpolatedTransform& record = entry->projectionInterpolations[t];
                    const DrawData& pd = args.workloads[entry->previousWorkloadIndex].drawData;
                    const uint32_t k = record.previousIndex;
                    if (k < pd.viewTransforms.size() && k < pd.projTransforms.size()) {
                        frameView = interpolateTransform(record, pd.viewTransforms[k], view, args.frameWeight);
                        previousView = interpolateTransform(record, pd.viewTransforms[k], view, args.previousFrameWeight);
                        if (record.interpolatePosition || record.interpolateRotation) {
                            Mat4 previousFrameProjection = pd.projTransforms[k];
                            scaleXRow(previousFrameProjection, e);
                            frameProjection = lerpMatrix(previousFrameProjection, projection, args.frameWeight);
                            previousProjection = lerpMatrix(previousFrameProjection, projection, args.previousFrameWeight);
                        }
                    }
                }

                d.modViewTransforms[t] = frameView;
                d.modProjTransforms[t] = frameProjection;
                d.modViewProjTransforms[t] = frameProjection * frameView;
                d.interpViewTransforms[t] = previousView;
                d.interpProjTransforms[t] = previousProjection;
                d.interpViewProjTransforms[t] = previousProjection * previousView;
            }
        }
    }
}

void ProjectionStage::upload(const InterpolationStageArgs& args) {
    uploads.clear();
    for (uint32_t slot : args.current->workloadIndices) {
        Workload& w = args.workloads[slot];
        uploads.push_back(matrixUpload(w.drawData.modViewProjTransforms, w.drawData.viewProjTransforms.size(),
                                       &w.drawBuffers.viewProjTransforms));
    }
    uploader->submit(args.worker, uploads);
}

void WorldStage::interpolate(const InterpolationStageArgs& args) {
    for (uint32_t slot : args.current->workloadIndices) {
        DrawData& d = args.workloads[slot].drawData;
        d.interpWorldTransforms.clear();
        d.interpInvTWorldTransforms.clear();
        d.prevWorldTransforms.clear();
        const WorkloadInterpolation* entry = entryFor(*args.current, slot);
        if (args.previous != nullptr && entry != nullptr && entry->valid) {
            const DrawData& pd = args.workloads[entry->previousWorkloadIndex].drawData;
            for (size_t i = 0; i < d.worldTransforms.size(); i++) {
                const Mat4& m = d.worldTransforms[i];
                const bool matched = i < entry->worldInterpolations.size() && entry->worldInterpolations[i].matched &&
                                     entry->worldInterpolations[i].previousIndex < pd.worldTransforms.size();
                if (matched) {
                    const InterpolatedTransform& record = entry->worldInterpolations[i];
                    const Mat4& previous = pd.worldTransforms[record.previousIndex];
                    d.prevWorldTransforms.push_back(interpolateTransform(record, previous, m, args.previousFrameWeight));
                    d.interpWorldTransforms.push_back(interpolateTransform(record, previous, m, args.frameWeight));
                } else {
                    d.prevWorldTransforms.push_back(m);
                    d.interpWorldTransforms.push_back(m);
                }
                d.interpInvTWorldTransforms.push_back(inverseTranspose(d.interpWorldTransforms.back()));
            }
        } else {
            // An unmatched frame is drawn as it is: the uploads read all
            // three lists for every world transform, so none may stay short.
            for (const Mat4& m : d.worldTransforms) {
                d.prevWorldTransforms.push_back(m);
                d.interpWorldTransforms.push_back(m);
                d.interpInvTWorldTransforms.push_back(inverseTranspose(m));
            }
        }
    }
}

void WorldStage::upload(const InterpolationStageArgs& args) {
    uploads.clear();
    for (uint32_t slot : args.current->workloadIndices) {
        Workload& w = args.workloads[slot];
        DrawData& d = w.drawData;
        const size_t count = d.worldTransforms.size();
        uploads.push_back(matrixUpload(d.interpWorldTransforms, count, &w.drawBuffers.worldTransforms));
        uploads.push_back(
            matrixUpload(d.prevWorldTransforms, count, &w.drawBuffers.workloadPairs[WorkloadPair::PrevWorldTransforms]));
        uploads.push_back(matrixUpload(d.interpInvTWorldTransforms, count,
                                       &w.drawBuffers.workloadPairs[WorkloadPair::InvTWorldTransforms]));
    }
    uploader->submit(args.worker, uploads);
}

void TileStage::interpolate(const InterpolationStageArgs& args) {
    if (args.previous == nullptr) {
        return;
    }
    for (uint32_t slot : args.current->workloadIndices) {
        const WorkloadInterpolation* entry = entryFor(*args.current, slot);
        if (entry == nullptr || !entry->valid) {
            continue;
        }
        DrawData& d = args.workloads[slot].drawData;
        d.modRdpTiles = d.rdpTiles;
        for (size_t i = 0; i < d.modRdpTiles.size() && i < entry->tileInterpolations.size(); i++) {
            const TileInterpolation& tile = entry->tileInterpolations[i];
            if (!tile.matched) {
                continue;
            }
            const RDPTile& c = d.rdpTiles[i];
            RDPTile& out = d.modRdpTiles[i];
            out.uls = tile.scrollBase[0] + (c.uls - tile.scrollBase[0]) * args.frameWeight;
            out.ult = tile.scrollBase[1] + (c.ult - tile.scrollBase[1]) * args.frameWeight;
            out.lrs = tile.scrollBase[2] + (c.lrs - tile.scrollBase[2]) * args.frameWeight;
            out.lrt = tile.scrollBase[3] + (c.lrt - tile.scrollBase[3]) * args.frameWeight;
        }
    }
}

void TileStage::upload(const InterpolationStageArgs& args) {
    uploads.clear();
    if (args.previous == nullptr) {
        return;
    }
    for (uint32_t slot : args.current->workloadIndices) {
        const WorkloadInterpolation* entry = entryFor(*args.current, slot);
        if (entry == nullptr || !entry->valid) {
            continue;
        }
        Workload& w = args.workloads[slot];
        BufferUploader::Upload upload;
        upload.data = w.drawData.modRdpTiles.data();
        upload.rangeStart = 0;
        upload.rangeEnd = w.drawData.modRdpTiles.size();
        upload.stride = sizeof(RDPTile);
        upload.usage = RenderBufferFlag::STORAGE;
        upload.destination = &w.drawBuffers.uploaded[RDPTilesPair];
        uploads.push_back(upload);
    }
    if (!uploads.empty()) {
        uploader->submit(args.worker, uploads);
    }
}

InterpolationProcessor::WorldSet::WorldSet(RenderDevice* device) {
    using Type = RenderDescriptorRangeType;
    srcPos = addRange(Type::FORMATTED_BUFFER, 1, 1);
    srcVel = addRange(Type::FORMATTED_BUFFER, 1, 2);
    srcNorm = addRange(Type::FORMATTED_BUFFER, 1, 3);
    srcIndices = addRange(Type::FORMATTED_BUFFER, 1, 4);
    worldMats = addRange(Type::STRUCTURED_BUFFER, 1, 5);
    invTWorldMats = addRange(Type::STRUCTURED_BUFFER, 1, 6);
    prevWorldMats = addRange(Type::STRUCTURED_BUFFER, 1, 7);
    dstPos = addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 8);
    dstNorm = addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 9);
    dstVel = addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 10);
    finish(device);
}

InterpolationProcessor::InterpolationProcessor(RenderDevice* device) : worldSet(std::make_unique<WorldSet>(device)) {}

InterpolationProcessor::~InterpolationProcessor() { worldSet.reset(); }

namespace {

void bindFormatted(RenderDescriptorSet* set, uint32_t index, const BufferPair& pair, size_t viewIndex) {
    const RenderBufferFormattedView* view =
        viewIndex < pair.formattedViews.size() ? pair.formattedViews[viewIndex].get() : nullptr;
    set->setBuffer(index, pair.defaultBuffer.get(), 0, nullptr, view);
}

void bindStructured(RenderDescriptorSet* set, uint32_t index, const RenderBuffer* buffer, uint32_t stride) {
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, buffer, 0, &view, nullptr);
}

} // namespace

void InterpolationProcessor::prepare(RenderWorker*, const DrawData& drawData, DrawBuffers& drawBuffers,
                                     OutputBuffers& outputBuffers, float previousFrameWeight, float frameWeight) {
    const uint32_t start = uint32_t(outputBuffers.worldPos.writeOffset / OutputStride);
    const uint32_t count = uint32_t(drawData.worldIndices.size()) - start;
    worldCB.vertexStart = start;
    worldCB.vertexCount = count;
    worldCB.prevFrameWeight = previousFrameWeight;
    worldCB.curFrameWeight = frameWeight;
    outputBuffers.worldPos.writeOffset += uint64_t(count) * OutputStride;
    outputBuffers.worldNorm.writeOffset += uint64_t(count) * OutputStride;
    outputBuffers.worldVel.writeOffset += uint64_t(count) * OutputStride;

    RenderDescriptorSet* set = worldSet->descriptorSet.get();
    const WorldSet& s = *worldSet;
    bindFormatted(set, s.srcPos, drawBuffers.uploaded[PosShortsPair], 0);
    bindFormatted(set, s.srcVel, drawBuffers.uploaded[VelShortsPair], 0);
    // Only a buffer with its signed view is read as a normal.
    const BufferPair& normals = drawBuffers.uploaded[NormColBytesPair];
    set->setBuffer(s.srcNorm, normals.defaultBuffer.get(), 0, nullptr,
                   normals.formattedViews.size() > NormalView ? normals.formattedViews[NormalView].get() : nullptr);
    bindFormatted(set, s.srcIndices, drawBuffers.uploaded[WorldIndicesPair], 0);
    bindStructured(set, s.worldMats, drawBuffers.worldTransforms.defaultBuffer.get(), sizeof(Mat4));
    bindStructured(set, s.invTWorldMats, drawBuffers.workloadPairs[WorkloadPair::InvTWorldTransforms].defaultBuffer.get(),
                   sizeof(Mat4));
    bindStructured(set, s.prevWorldMats, drawBuffers.workloadPairs[WorkloadPair::PrevWorldTransforms].defaultBuffer.get(),
                   sizeof(Mat4));
    bindStructured(set, s.dstPos, outputBuffers.worldPos.buffer.get(), OutputStride);
    bindStructured(set, s.dstNorm, outputBuffers.worldNorm.buffer.get(), OutputStride);
    bindStructured(set, s.dstVel, outputBuffers.worldVel.buffer.get(), OutputStride);
}

void InterpolationProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary,
                                               OutputBuffers* outputBuffers) {
    if (worldCB.vertexCount == 0) {
        return;
    }
    RenderCommandList* commandList = worker->commandList.get();
    RenderBufferBarrier writes[] = {{outputBuffers->worldPos.buffer.get(), BufferWrite},
                                    {outputBuffers->worldNorm.buffer.get(), BufferWrite},
                                    {outputBuffers->worldVel.buffer.get(), BufferWrite}};
    commandList->barriers(RenderBarrierStage::COMPUTE, writes, 3, nullptr, 0);
    commandList->setPipeline(shaderLibrary->rspWorld.pipeline.get());
    commandList->setComputePipelineLayout(shaderLibrary->rspWorld.pipelineLayout.get());
    commandList->setComputePushConstants(0, &worldCB);
    commandList->setComputeDescriptorSet(worldSet->descriptorSet.get(), 0);
    commandList->dispatch((worldCB.vertexCount + GroupSize - 1) / GroupSize, 1, 1);
    RenderBufferBarrier reads[] = {{outputBuffers->worldPos.buffer.get(), BufferRead},
                                   {outputBuffers->worldNorm.buffer.get(), BufferRead},
                                   {outputBuffers->worldVel.buffer.get(), BufferRead}};
    commandList->barriers(RenderBarrierStage::COMPUTE, reads, 3, nullptr, 0);
}

} // namespace Prism
