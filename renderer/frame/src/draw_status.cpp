// Draw status: which attributes changed since the last draw call, the copy of
// the changed ones into the draw call under assembly, its texture tiles, and
// its submission into the current projection of the current framebuffer pair.
#include <algorithm>
#include <climits>

#include "frame/state.h"
#include "render/rdp_mode_bits.h"

namespace Prism {

namespace {

constexpr uint32_t OtherModeTLUTMask = 0xC000;
// Geometry-mode bit of point lighting in the microcodes that have it.
constexpr uint32_t GeometryModePointLighting = 1u << 22;

constexpr uint8_t TileMirror = 1;

constexpr uint8_t FormatRGBA = 0;
constexpr uint8_t Size32 = 3;

bool is32BitRGBA(uint8_t fmt, uint8_t siz) {
    return fmt == FormatRGBA && siz == Size32;
}

// Texels one axis of a tile can sample: the clamp rectangle, the wrap size,
// whichever is smaller. 0xFFFF stands for "unbounded".
uint16_t sampledSize(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    uint32_t clampSize = (lr < ul) ? 1 : ((uint32_t(lr) - ul + 4) >> 2);
    if (mask != 0 && (cm & TileClamp) == 0) {
        clampSize = 0xFFFF;
    }
    const uint32_t maskSize = (mask != 0) ? (1u << std::min<uint32_t>(mask, 15)) : 0xFFFF;
    return uint16_t(std::min(clampSize, maskSize));
}

// 2^-shift for shifts 0 to 10, 2^(16 - shift) for 11 to 15.
float shiftScale(uint8_t shift) {
    return (shift <= 10) ? 1.0f / float(1u << shift) : float(1u << (16 - (shift & 15)));
}

bool axisSamplesNatively(uint16_t ul, uint16_t lr, uint8_t mask, uint8_t cm) {
    if (mask == 0 || (cm & TileClamp) == 0) {
        return true;
    }
    return ((int32_t(lr) + 4) >> 2) - (int32_t(ul) >> 2) == int32_t(1u << std::min<uint32_t>(mask, 15));
}

uint32_t samplerIndex(uint8_t cm) {
    if (cm & TileClamp) {
        return 2;
    }
    return (cm & TileMirror) ? 1 : 0;
}

// 0 when the programs must address the texels themselves, else which of the
// nine wrap/mirror/clamp samplers fits.
uint32_t nativeSamplerOf(const TileDescriptor& tile) {
    if (!axisSamplesNatively(tile.uls, tile.lrs, tile.masks, tile.cms) ||
        !axisSamplesNatively(tile.ult, tile.lrt, tile.maskt, tile.cmt)) {
        return 0;
    }
    const uint8_t cms = tile.cms | (tile.masks == 0 ? TileClamp : 0);
    const uint8_t cmt = tile.cmt | (tile.maskt == 0 ? TileClamp : 0);
    return 1 + 3 * samplerIndex(cms) + samplerIndex(cmt);
}

} // namespace

uint32_t drawTileCount(uint32_t ccL, uint32_t ccH, uint32_t omH, uint8_t textureLevels) {
    if (omH & OtherModeTextureLOD) {
        return textureLevels;
    }
    auto reads = [&](int cycle, uint32_t texel) { return combinerCycleReadsTexel(ccL, ccH, cycle, texel); };
    switch (cycleTypeOf(omH)) {
    case CycleType::Copy:
        return 1;
    case CycleType::Fill:
        return 0;
    case CycleType::OneCycle:
        return (reads(1, CombinerTexel0) || reads(1, CombinerTexel1)) ? 1 : 0;
    case CycleType::TwoCycle:
        // The second cycle sees the texels swapped.
        if (reads(0, CombinerTexel1) || reads(1, CombinerTexel0)) {
            return 2;
        }
        return (reads(0, CombinerTexel0) || reads(1, CombinerTexel1)) ? 1 : 0;
    }
    return 0;
}

bool State::flushIfChanged() {
    if (!changeMask.anyChanged()) {
        return false;
    }
    flushPending();
    return true;
}

void State::flushPending() {
    if (drawCall.triangleCount != 0) {
        submitDrawCall();
    }
}

void State::copyChangedAttributes() {
    const DrawStatus& m = changeMask;
    DrawCall& d = drawCall;
    const RDP& r = *rdp;
    if (m.isChanged(DrawAttribute::Combine)) {
        d.combine[0] = uint32_t(r.combine);
        d.combine[1] = uint32_t(r.combine >> 32);
    }
    if (m.isChanged(DrawAttribute::OtherMode)) {
        d.otherMode[0] = r.otherModeLow;
        d.otherMode[1] = r.otherModeHigh;
    }
    if (m.isChanged(DrawAttribute::GeometryMode)) {
        d.geometryMode = rsp->geometryMode;
    }
    if (m.isChanged(DrawAttribute::PrimColor)) {
        d.rdpParams.primColor = r.primColor;
        d.rdpParams.primLOD = {r.primLOD.fraction, r.primLOD.minimum};
    }
    if (m.isChanged(DrawAttribute::PrimDepth)) {
        d.rdpParams.primDepth = {r.primDepthZ, r.primDepthDeltaZ};
    }
    if (m.isChanged(DrawAttribute::EnvColor)) {
        d.rdpParams.envColor = r.envColor;
    }
    if (m.isChanged(DrawAttribute::FogColor)) {
        d.rdpParams.fogColor = r.fogColor;
    }
    if (m.isChanged(DrawAttribute::FillColor)) {
        d.fillColor = r.fillColor;
    }
    if (m.isChanged(DrawAttribute::BlendColor)) {
        d.rdpParams.blendColor = r.blendColor;
    }
    if (m.isChanged(DrawAttribute::Convert)) {
        std::copy(std::begin(r.convertK), std::end(r.convertK), std::begin(d.rdpParams.convertK));
    }
    if (m.isChanged(DrawAttribute::Key)) {
        d.rdpParams.keyCenter = r.keyCenter;
        d.rdpParams.keyScale = r.keyScale;
    }
    if (m.isChanged(DrawAttribute::Scissor)) {
        d.scissor = r.scissor;
        d.scissorMode = r.scissorMode;
        d.scissorLeftOrigin = r.scissorOrigins[0];
        d.scissorRightOrigin = r.scissorOrigins[1];
    }
}

void State::prepareTiles(uint32_t tileCount) {
    Workload& workload = currentWorkload();
    DrawData& data = workload.drawData;
    DrawCall& d = drawCall;
    const uint32_t tileStart = uint32_t(data.rdpTiles.size());
    d.tileStart = tileStart;
    d.tileCount = tileCount;
    data.rdpTiles.resize(tileStart + tileCount, RDPTile());
    data.callTiles.resize(data.rdpTiles.size(), DrawCallTile());

    const bool copyWithGPU = externals.emulatorConfig != nullptr && externals.emulatorConfig->framebuffer.copyWithGPU;
    for (uint32_t i = 0; i < tileCount; i++) {
        const uint32_t t = (d.textureTile + i) % RDP::TileCount;
        const TileDescriptor& descriptor = rdp->tiles[t];
        DrawCallTile& callTile = data.callTiles[tileStart + i];
        RDPTile& rdpTile = data.rdpTiles[tileStart + i];
        if (descriptor.line == 0) {
            callTile.valid = 0;
            continue;
        }

        static_cast<TileDescriptor&>(callTile) = descriptor;
        callTile.valid = 1;
        callTile.tlut = rdp->otherModeHigh & OtherModeTLUTMask;
        callTile.minS = INT32_MAX;
        callTile.minT = INT32_MAX;
        callTile.maxS = INT32_MIN;
        callTile.maxT = INT32_MIN;

        // 32-bit RGBA splits its texels over both TMEM halves.
        const bool rgba32 = is32BitRGBA(descriptor.fmt, descriptor.siz);
        const uint32_t siz = descriptor.siz & 3;
        callTile.lineWidth = uint16_t(uint32_t(descriptor.line) << (4 - siz + (rgba32 ? 1 : 0)));
        callTile.textureWidth = sampledSize(descriptor.uls, descriptor.lrs, descriptor.masks, descriptor.cms);
        callTile.textureHeight = sampledSize(descriptor.ult, descriptor.lrt, descriptor.maskt, descriptor.cmt);
        const uint64_t bytes = ((uint64_t(callTile.textureWidth) << std::min<uint32_t>(siz, 2)) >> 1) +
                               uint64_t(callTile.textureHeight - 1) * descriptor.line * 8;
        callTile.tmemOverflow = bytes > (rgba32 ? 2048u : 4096u) ? 1 : 0;

        rdpTile.fmt = descriptor.fmt;
        rdpTile.siz = descriptor.siz;
        rdpTile.stride = descriptor.line * 8;
        rdpTile.address = descriptor.tmem * 8;
        rdpTile.palette = descriptor.palette;
        rdpTile.masks = descriptor.masks != 0 ? int32_t(1u << std::min<uint32_t>(descriptor.masks, 15)) : 0;
        rdpTile.maskt = descriptor.maskt != 0 ? int32_t(1u << std::min<uint32_t>(descriptor.maskt, 15)) : 0;
        rdpTile.shifts = shiftScale(descriptor.shifts);
        rdpTile.shiftt = shiftScale(descriptor.shiftt);
        rdpTile.uls = float(descriptor.uls);
        rdpTile.ult = float(descriptor.ult);
        rdpTile.lrs = float(descriptor.lrs);
        rdpTile.lrt = float(descriptor.lrt);
        rdpTile.cms = descriptor.cms | (descriptor.masks == 0 ? TileClamp : 0);
        rdpTile.cmt = descriptor.cmt | (descriptor.maskt == 0 ? TileClamp : 0);
        if (d.textureOn == 0) {
            rdpTile.cms |= TileClamp;
            rdpTile.cmt |= TileClamp;
            rdpTile.lrs = rdpTile.uls;
            rdpTile.lrt = rdpTile.ult;
        }
        rdpTile.nativeSampler = nativeSamplerOf(descriptor);

        const TileCopyMatch match =
            framebufferManager.findTMEMTileCopy(descriptor.tmem, callTile.lineWidth, descriptor.siz, descriptor.fmt);
        callTile.overlapped = match.overlapped ? 1 : 0;
        if (match.width != 0 && copyWithGPU) {
            callTile.fromFramebuffer = 1;
            callTile.textureHash = match.tileCopyId;
            callTile.copyWidth = match.width;
            callTile.copyHeight = match.height;
            callTile.copySiz = match.siz;
            callTile.copyFmt = match.fmt;
            callTile.reinterpret = (match.reinterpret || callTile.tlut != 0) ? 1 : 0;
            if (callTile.reinterpret) {
                rdpTile.nativeSampler = 0;
            }
        } else {
            callTile.fromFramebuffer = 0;
            callTile.textureHash = rdp->tileHashes[t];
        }
    }
}

void State::updateDrawStatus() {
    copyChangedAttributes();

    DrawCall& d = drawCall;
    if (changeMask.isChanged(DrawAttribute::Combine) || changeMask.isChanged(DrawAttribute::OtherMode) ||
        changeMask.isChanged(DrawAttribute::Texture)) {
        const uint32_t tileCount = drawTileCount(d.combine[0], d.combine[1], d.otherMode[1], d.textureLevels);
        if (tileCount > 0) {
            prepareTiles(tileCount);
        } else {
            // A draw that reads no texture must not keep the previous draw's tiles.
            d.tileStart = uint32_t(currentWorkload().drawData.rdpTiles.size());
            d.tileCount = 0;
        }
    }

    // The loads recorded since the previous status update belong to this call.
    Workload& workload = currentWorkload();
    DrawDataRange& loadRange = workload.range(DrawDataRangeIndex::LoadOperations);
    const uint64_t loadCount = workload.drawData.loadOperations.size();
    d.loadOperationStart = uint32_t(loadRange.end - d.loadOperationCount);
    d.loadOperationCount = uint32_t(d.loadOperationCount + (loadCount - loadRange.end));
    loadRange.end = loadCount;

    if (changeMask.isChanged(DrawAttribute::Lights)) {
        perCallLights = rsp->lightCount > 0;
    }
    if (changeMask.isChanged(DrawAttribute::ObjRenderMode)) {
        d.objRenderMode = rsp->objRenderMode;
    }
    if (changeMask.isChanged(DrawAttribute::Extended)) {
        d.vertexTestMode = rsp->vertexTestMode;
        d.vertexTestIndex = rsp->vertexTestIndex;
    }
    if (changeMask.isChanged(DrawAttribute::ExtendedFlags)) {
        d.extendedFlags = rdp->extendedFlags;
    }
    changeMask.clearChanges();
}

void State::submitDrawCall() {
    Workload& workload = currentWorkload();
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];

    DrawCall& d = drawCall;
    d.cullMask = rsp->cullBothMask;
    d.shadeSmoothMask = rsp->shadeSmoothMask;
    d.noNearClipping = rsp->noNearClipping ? 1 : 0;
    d.changeMask = changeMask.changedMask;
    d.callIndex = workload.drawCallCount++;
    pair.addDrawCall(d);

    Projection& projection = pair.projections[pair.projectionCount - 1];
    if (ramTextureTag.hash != 0) {
        if (ramTextureTag.drawCallCount == 0) {
            ramTextureTag.framebufferPairIndex = workload.currentFramebufferPairIndex();
            ramTextureTag.projectionIndex = pair.projectionCount - 1;
            ramTextureTag.drawCallStart = projection.drawCallCount - 1;
        }
        ramTextureTag.drawCallCount++;
    }

    if (perCallLights) {
        const Interpreter* gbiOwner = interpreter();
        const bool pointLightingFamily =
            gbiOwner != nullptr && gbiOwner->currentGBI != nullptr && gbiOwner->currentGBI->pointLighting;
        const bool pointLighting = pointLightingFamily && (rsp->geometryMode & GeometryModePointLighting) != 0;
        for (uint32_t i = 0; i < uint32_t(rsp->lightCount); i++) {
            projection.lights.addLight(*this, i, pointLighting);
        }
        projection.lights.addAmbient(*this, rsp->lightCount);
    }

    if (d.vertexTestMode == 1) {
        vertexTestActive = 1;
    } else if (d.vertexTestMode == 2) {
        vertexTestActive = 0;
    } else if (vertexTestActive) {
        workload.testZIndexCount += 3 * d.triangleCount;
    }

    d.dsdx = 0;
    d.dtdy = 0;
    d.loadOperationStart = 0;
    d.loadOperationCount = 0;
    d.minWorldTransformIndex = 0xFFFF;
    d.maxWorldTransformIndex = 0;
    d.triangleCount = 0;
}

void State::checkTextureState(const RSPTextureState& texture) {
    DrawCall& d = drawCall;
    if (d.textureOn == texture.on && d.textureTile == texture.tile && d.textureLevels == texture.levels) {
        return;
    }
    d.textureOn = texture.on;
    d.textureTile = texture.tile;
    d.textureLevels = texture.levels;
    markAttributeChanged(DrawAttribute::Texture);
}

void State::checkProjection(uint32_t transformIndex, ProjectionType type) {
    Workload& workload = currentWorkload();
    FramebufferPair& pair = workload.framebufferPairs[workload.currentFramebufferPairIndex()];
    if (pair.isLastProjection(transformIndex, type)) {
        return;
    }
    flushPending();
    pair.addProjection(transformIndex, type);
}

void State::beginRAMTextureDraws(uint64_t hash) {
    if (hash == ramTextureTag.hash) {
        return;
    }
    flushPending();
    ramTextureTag.drawCallCount = 0;
    ramTextureTag.hash = hash;
}

void State::endRAMTextureDraws() {
    if (ramTextureTag.hash == 0) {
        return;
    }
    flushPending();
    if (ramTextureTag.drawCallCount > 0) {
        currentWorkload().ramTextureDraws.push_back(ramTextureTag);
    }
    ramTextureTag.hash = 0;
}

} // namespace Prism
