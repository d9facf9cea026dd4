#include "frame/workload.h"

#include "frame/buffer_uploader.h"
#include "render/rdp_mode_bits.h"
#include "render/render_worker.h"

namespace Prism {

void Projection::reset() {
    type = ProjectionType::None;
    transformIndex = 0;
    drawCallCount = 0;
    pointLightCount = 0;
    globalLightStart = NoGlobalLights;
    scissorBounds.reset();
    lights.reset();
}

void Projection::addDrawCall(const DrawCall& drawCall) {
    drawCallCount++;
    growCounted(drawCalls, drawCallCount);
    drawCalls[drawCallCount - 1] = drawCall;
    if (!drawCall.scissor.isNull()) {
        scissorBounds.merge(drawCall.scissor);
    }
}

void Projection::addPointLight(const PointLight& light) {
    pointLightCount++;
    growCounted(pointLights, pointLightCount);
    pointLights[pointLightCount - 1] = light;
}

const char* flushReasonText(uint32_t reason) {
    static constexpr const char* texts[] = {
        "No valid reason provided.",
        "The next framebuffer pair samples from this color image.",
        "The next framebuffer pair samples from this depth image.",
        "The color image was changed.",
        "The depth image was changed.",
        "All display lists were processed.",
    };
    return reason < std::size(texts) ? texts[reason] : texts[0];
}

void FramebufferPair::reset() {
    drawCallCount = 0;
    depthRead = 0;
    depthWrite = 0;
    syncRequired = 0;
    fillRectanglesOnly = 1;
    flags = 0;
    flushReason = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    for (uint32_t& count : ditherCounts) {
        count = 0;
    }
    scissorBounds.reset();
    colorDrawArea.reset();
    depthDrawArea.reset();
    discards.clear();
    operations.clear();
    endOperations.clear();
}

bool FramebufferPair::isEmpty() const {
    return drawCallCount == 0 && operations.empty() && endOperations.empty();
}

uint32_t FramebufferPair::addProjection(uint32_t transformIndex, ProjectionType type) {
    projectionCount++;
    growCounted(projections, projectionCount);
    Projection& projection = projections[projectionCount - 1];
    projection.reset();
    projection.transformIndex = transformIndex;
    projection.type = type;
    return projectionCount - 1;
}

bool FramebufferPair::isLastProjection(uint32_t transformIndex, ProjectionType type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection& last = projections[projectionCount - 1];
    return last.transformIndex == transformIndex && last.type == type;
}

namespace {

// A blender cycle that mixes the blend colour over memory by memory alpha:
// A zero, M blend colour, B memory alpha.
bool blendsOnlyBlendColor(uint32_t omL, int aShift, int mShift, int bShift) {
    return ((omL >> aShift) & 3) == 3 && ((omL >> mShift) & 3) == 2 && ((omL >> bShift) & 3) == 1;
}

bool firstCycleBlendsOnlyBlendColor(uint32_t omL) {
    return blendsOnlyBlendColor(omL, 26, 22, 18);
}

bool secondCycleBlendsOnlyBlendColor(uint32_t omL) {
    return blendsOnlyBlendColor(omL, 24, 20, 16);
}

} // namespace

void FramebufferPair::addDrawCall(const DrawCall& drawCall) {
    Projection& last = projections[projectionCount - 1];
    last.addDrawCall(drawCall);
    const uint32_t omL = drawCall.otherMode[0];
    const uint32_t omH = drawCall.otherMode[1];
    if (omL & OtherModeDepthCompare) {
        depthRead = 1;
    }
    if (omL & OtherModeDepthUpdate) {
        depthWrite = 1;
    }
    if (fillRectanglesOnly && !(last.type == ProjectionType::Rectangle && cycleTypeOf(omH) == CycleType::Fill)) {
        fillRectanglesOnly = 0;
    }
    drawCallCount++;
    ditherCounts[(omH >> 6) & 3]++;
}

bool FramebufferPair::isDisplayable() const {
    if (drawCallCount != 1) {
        return true;
    }
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection& projection = projections[i];
        if (projection.drawCallCount == 0 || projection.type != ProjectionType::Rectangle) {
            continue;
        }
        const DrawCall& call = projection.drawCalls[0];
        const uint32_t omL = call.otherMode[0];
        const bool forceBlend = (omL & OtherModeForceBlend) != 0;
        switch (cycleTypeOf(call.otherMode[1])) {
        case CycleType::OneCycle:
            if (forceBlend && firstCycleBlendsOnlyBlendColor(omL)) {
                return false;
            }
            break;
        case CycleType::TwoCycle:
            if (firstCycleBlendsOnlyBlendColor(omL) || (forceBlend && secondCycleBlendsOnlyBlendColor(omL))) {
                return false;
            }
            break;
        case CycleType::Copy:
        case CycleType::Fill:
            break;
        }
    }
    return true;
}

void OutputBuffer::resize(RenderDevice* device, uint64_t bytes, uint32_t usage) {
    RenderBufferDesc desc;
    desc.size = allocationSizeFor(bytes);
    desc.heapType = RenderHeapType::DEFAULT;
    desc.flags = usage | RenderBufferFlag::STORAGE | OutputBufferExtraFlag;
    desc.committed = false;
    buffer = device->createBuffer(desc);
    allocatedSize = desc.size;
    writeOffset = 0;
}

void OutputBuffer::reserve(RenderDevice* device, uint64_t bytes, uint32_t usage) {
    if (allocatedSize < bytes) {
        resize(device, bytes, usage);
    }
}

void OutputBuffers::resetScreenOffsets() {
    screenPos.writeOffset = 0;
    screenTc.writeOffset = 0;
    screenCol.writeOffset = 0;
}

void OutputBuffers::resetWorldOffsets() {
    worldPos.writeOffset = 0;
    worldNorm.writeOffset = 0;
    worldVel.writeOffset = 0;
}

void Workload::reset() {
    submissionFrame = 0;
    framebufferPairCount = 0;
    closedPairCount = 0;
    drawCallCount = 0;
    viRate = 0;
    workloadId = 0;
    testZIndexCount = 0;
    extendedFactor = 1.0f;
    messages.clear();
    ramTextureDraws.clear();
    pointLights.clear();
    framebufferStorage.resetUsage();
    ramStore.reset();
    groupWorldTransforms.clear();
    matrixAddressTransforms.clear();
    resizeFramebufferPairs(1);
    framebufferPairs[0].reset();
    resetDrawData();
    outputBuffers.resetScreenOffsets();
    outputBuffers.resetWorldOffsets();
    clearDrawDataRanges();
}

void Workload::begin(uint64_t frame) {
    reset();
    submissionFrame = frame;
}

namespace {

template <typename... Vectors>
void clearAll(Vectors&... vectors) {
    (vectors.clear(), ...);
}

} // namespace

void Workload::resetDrawData() {
    DrawData& d = drawData;
    clearAll(d.posShorts, d.velShorts, d.tcFloats, d.normColBytes, d.viewProjIndices, d.worldIndices, d.fogIndices,
             d.lightIndices, d.lightCounts, d.lookAtIndices, d.faceIndices, d.modifyPosUints, d.posTransformed,
             d.posScreen, d.rdpParams, d.drawMaterials, d.renderParams, d.viewTransforms, d.projTransforms,
             d.viewProjTransforms, d.modViewTransforms, d.modProjTransforms, d.modViewProjTransforms,
             d.interpViewTransforms, d.interpProjTransforms, d.interpViewProjTransforms, d.worldTransforms,
             d.prevWorldTransforms, d.interpInvTWorldTransforms, d.interpWorldTransforms, d.rdpTiles, d.modRdpTiles,
             d.gpuTiles, d.callTiles, d.rspViewports, d.viewportOrigins, d.rspFog, d.rspLights, d.rspLookAt,
             d.loadOperations, d.triPosFloats, d.triTcFloats, d.triColorFloats, d.transformGroups,
             d.worldTransformGroups, d.viewProjTransformGroups, d.worldTransformSegmentedAddresses,
             d.worldTransformPhysicalAddresses, d.worldTransformVertexStarts);
    d.viewTransforms.push_back(IdentityMatrix4);
    d.projTransforms.push_back(IdentityMatrix4);
    d.viewProjTransforms.push_back(IdentityMatrix4);
    d.worldTransforms.push_back(IdentityMatrix4);
    d.rspViewports.push_back(RSPViewport());
    d.viewportOrigins.push_back(0);
    d.transformGroups.push_back(TransformGroup());
    d.worldTransformGroups.push_back(0);
    d.viewProjTransformGroups.push_back(0);
    d.worldTransformSegmentedAddresses.push_back(0);
    d.worldTransformPhysicalAddresses.push_back(0);
    d.worldTransformVertexStarts.push_back(0);
}

void Workload::updateDrawDataRanges() {
    const DrawData& d = drawData;
    const size_t sizes[DrawDataRangeCount] = {
        d.posShorts.size(),       d.velShorts.size(),       d.tcFloats.size(),        d.normColBytes.size(),
        d.viewProjIndices.size(), d.worldIndices.size(),    d.fogIndices.size(),      d.lightIndices.size(),
        d.lightCounts.size(),     d.lookAtIndices.size(),   d.faceIndices.size(),     d.modifyPosUints.size(),
        d.rdpParams.size(),       d.drawMaterials.size(),   d.renderParams.size(),    d.viewProjTransforms.size(),
        d.worldTransforms.size(), d.rdpTiles.size(),        d.gpuTiles.size(),        d.callTiles.size(),
        d.rspViewports.size(),    d.rspFog.size(),          d.rspLights.size(),       d.rspLookAt.size(),
        d.loadOperations.size(),  d.triPosFloats.size(),    d.triTcFloats.size(),     d.triColorFloats.size(),
    };
    for (uint32_t i = 0; i < DrawDataRangeCount; i++) {
        drawDataRanges[i].end = sizes[i];
    }
}

void Workload::commitDrawDataRanges() {
    for (DrawDataRange& range : drawDataRanges) {
        range.start = range.end;
    }
}

void Workload::clearDrawDataRanges() {
    for (DrawDataRange& range : drawDataRanges) {
        range = DrawDataRange();
    }
}

namespace {

thread_local std::vector<BufferUploader::Upload> drawDataUploads;

// Fills the list's next record in place: the records and their view-format
// lists keep their storage from frame to frame, so a steady frame allocates
// nothing here.
template <typename T>
void addDrawDataUpload(size_t& count, const std::vector<T>& vector, const DrawDataRange& range, uint32_t usage,
                       std::initializer_list<RenderFormat> viewFormats, BufferPair& destination) {
    if (drawDataUploads.size() <= count) {
        drawDataUploads.resize(count + 1);
    }
    BufferUploader::Upload& upload = drawDataUploads[count++];
    upload.data = vector.data();
    upload.rangeStart = range.start;
    upload.rangeEnd = range.end;
    upload.stride = sizeof(T);
    upload.usage = usage;
    upload.viewFormats.assign(viewFormats.begin(), viewFormats.end());
    upload.destination = &destination;
}

} // namespace

void Workload::uploadDrawData(RenderWorker* worker, BufferUploader* uploader) {
    using Index = DrawDataRangeIndex;
    using Format = RenderFormat;
    namespace Flag = RenderBufferFlag;
    const uint32_t formatted = Flag::FORMATTED;
    const uint32_t storageFormatted = Flag::STORAGE | Flag::FORMATTED;
    uint32_t faceUsage = Flag::INDEX | Flag::STORAGE;
    if (worker->device->getCapabilities()->raytracing) {
        faceUsage |= Flag::ACCELERATION_STRUCTURE_INPUT;
    }
    BufferPair* pairs = drawBuffers.uploaded;
    const DrawData& d = drawData;
    size_t count = 0;
    addDrawDataUpload(count, d.posShorts, range(Index::PosShorts), formatted, {Format::R16_SINT}, pairs[0]);
    addDrawDataUpload(count, d.velShorts, range(Index::VelShorts), formatted, {Format::R16_SINT}, pairs[1]);
    addDrawDataUpload(count, d.tcFloats, range(Index::TcFloats), Flag::VERTEX | Flag::FORMATTED, {Format::R32_FLOAT}, pairs[2]);
    addDrawDataUpload(count, d.normColBytes, range(Index::NormColBytes), storageFormatted, {Format::R8_UINT, Format::R8_SINT}, pairs[3]);
    addDrawDataUpload(count, d.viewProjIndices, range(Index::ViewProjIndices), storageFormatted, {Format::R16_UINT}, pairs[4]);
    addDrawDataUpload(count, d.worldIndices, range(Index::WorldIndices), storageFormatted, {Format::R16_UINT}, pairs[5]);
    addDrawDataUpload(count, d.fogIndices, range(Index::FogIndices), storageFormatted, {Format::R16_UINT}, pairs[6]);
    addDrawDataUpload(count, d.lightIndices, range(Index::LightIndices), storageFormatted, {Format::R16_UINT}, pairs[7]);
    addDrawDataUpload(count, d.lightCounts, range(Index::LightCounts), storageFormatted, {Format::R8_UINT}, pairs[8]);
    addDrawDataUpload(count, d.lookAtIndices, range(Index::LookAtIndices), storageFormatted, {Format::R16_UINT}, pairs[9]);
    addDrawDataUpload(count, d.faceIndices, range(Index::FaceIndices), faceUsage, {}, pairs[10]);
    addDrawDataUpload(count, d.modifyPosUints, range(Index::ModifyPosUints), formatted, {Format::R32_UINT}, pairs[11]);
    addDrawDataUpload(count, d.rdpParams, range(Index::RDPParams), Flag::STORAGE, {}, pairs[12]);
    addDrawDataUpload(count, d.renderParams, range(Index::RenderParams), Flag::STORAGE, {}, pairs[13]);
    addDrawDataUpload(count, d.rdpTiles, range(Index::RDPTiles), Flag::STORAGE, {}, pairs[14]);
    addDrawDataUpload(count, d.rspViewports, range(Index::RSPViewports), Flag::STORAGE, {}, pairs[15]);
    addDrawDataUpload(count, d.rspFog, range(Index::RSPFog), Flag::STORAGE, {}, pairs[16]);
    addDrawDataUpload(count, d.rspLights, range(Index::RSPLights), Flag::STORAGE, {}, pairs[17]);
    addDrawDataUpload(count, d.rspLookAt, range(Index::RSPLookAt), Flag::STORAGE, {}, pairs[18]);
    addDrawDataUpload(count, d.triPosFloats, range(Index::TriPosFloats), Flag::VERTEX, {}, pairs[19]);
    addDrawDataUpload(count, d.triTcFloats, range(Index::TriTcFloats), Flag::VERTEX, {}, pairs[20]);
    addDrawDataUpload(count, d.triColorFloats, range(Index::TriColorFloats), Flag::VERTEX, {}, pairs[21]);
    static_assert(DrawBuffers::UploadedPairCount == 22);
    drawDataUploads.resize(count);
    uploader->submit(worker, drawDataUploads);
}

void Workload::updateOutputBuffers(RenderDevice* device, bool rayTracingSupported) {
    const uint64_t vertexCount = drawData.worldIndices.size();
    struct Need {
        OutputBuffer& buffer;
        uint64_t bytes;
        uint32_t usage;
    };
    const Need needs[] = {
        {outputBuffers.screenPos, vertexCount * 16, RenderBufferFlag::VERTEX},
        {outputBuffers.screenTc, vertexCount * 8, RenderBufferFlag::VERTEX},
        {outputBuffers.screenCol, vertexCount * 16, RenderBufferFlag::VERTEX},
        {outputBuffers.worldPos, vertexCount * 16, rayTracingSupported ? uint32_t(RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT) : 0u},
        {outputBuffers.worldNorm, vertexCount * 16, 0},
        {outputBuffers.worldVel, vertexCount * 16, 0},
        {outputBuffers.testZIndices, uint64_t(testZIndexCount) * 4, RenderBufferFlag::INDEX | RenderBufferFlag::STORAGE},
    };
    for (const Need& need : needs) {
        need.buffer.reserve(device, need.bytes, need.usage);
    }
}

bool Workload::addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                  uint32_t depthAddress) {
    bool appended = false;
    if (framebufferPairCount == 0 || !framebufferPairs[framebufferPairCount - 1].isEmpty()) {
        framebufferPairCount++;
        resizeFramebufferPairs(framebufferPairCount);
        appended = true;
    } else if (closedPairCount >= framebufferPairCount) {
        // The reused record starts open again: its draws must still be closed.
        closedPairCount = framebufferPairCount - 1;
    }
    FramebufferPair& pair = framebufferPairs[framebufferPairCount - 1];
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = colorFmt;
    pair.colorSiz = colorSiz;
    pair.colorWidth = colorWidth;
    pair.depthAddress = depthAddress;
    return appended;
}

} // namespace Prism
