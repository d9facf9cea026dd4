// The frame's texture loads, replayed at the full sync: the display lists only
// recorded them, so TMEM holds each draw call's texels only once the loads
// before it have run again here. Each tile is then given the texture cache's
// hash of what it samples.
#include "frame/state.h"

namespace Prism {

void State::loadTextures(Workload& workload, FramebufferPair& pair, uint32_t& loadCursor, uint32_t& tileCursor) {
    DrawData& data = workload.drawData;
    for (uint32_t p = 0; p < pair.projectionCount; p++) {
        const Projection& projection = pair.projections[p];
        for (uint32_t c = 0; c < projection.drawCallCount; c++) {
            const DrawCall& call = projection.drawCalls[c];
            const uint64_t loadEnd = uint64_t(call.loadOperationStart) + call.loadOperationCount;
            while (call.loadOperationCount != 0 && loadCursor < loadEnd && loadCursor < data.loadOperations.size()) {
                replayLoad(data.loadOperations[loadCursor]);
                loadCursor++;
            }
            const uint64_t tileEnd = uint64_t(call.tileStart) + call.tileCount;
            while (call.tileCount != 0 && tileCursor < tileEnd && tileCursor < data.callTiles.size()) {
                DrawCallTile& tile = data.callTiles[tileCursor];
                loadTileTexture(tile, workload.submissionFrame);
                if (tile.valid != 0 && tile.fromFramebuffer != 0 && tile.reinterpret != 0) {
                    queueReinterpretation(tile, call, pair, workload.submissionFrame);
                }
                tileCursor++;
            }
        }
    }
}

void State::replayLoad(const LoadOperation& operation) {
    rdp->tiles[operation.load.tile % RDP::TileCount] = operation.tile;
    switch (operation.kind) {
    case LoadOperationKind::Tile:
        rdp->applyLoadTile(operation.tile, operation.texture, false);
        break;
    case LoadOperationKind::Block:
        rdp->applyLoadBlock(operation.tile, operation.texture, false);
        break;
    case LoadOperationKind::TLUT:
        rdp->applyLoadTLUT(operation.tile, operation.texture, false);
        break;
    }
}

void State::loadTileTexture(DrawCallTile& tile, uint64_t creationFrame) {
    if (tile.valid == 0) {
        return;
    }
    TextureCache* textureCache = externals.textureCache;
    if (tile.fromFramebuffer == 0) {
        if (tile.textureHash == 0) {
            if (tile.tmemOverflow == 0) {
                tile.textureHash = textureManager.uploadTMEMTile(rdp->tmem, tile, textureCache, creationFrame,
                                                                 tile.textureWidth, tile.textureHeight, tile.tlut);
            } else {
                // The shaders sample a tile that runs past TMEM from the raw bytes.
                tile.textureHash = textureManager.uploadTMEMRange(rdp->tmem, tile, textureCache, creationFrame, 0,
                                                                  uint16_t(TMEMBytes), tile.textureWidth,
                                                                  tile.textureHeight, tile.tlut);
            }
        } else {
            // Hashed from RDRAM when it was loaded: registered so that a
            // texture pack can still replace it.
            textureManager.uploadEmpty(textureCache, creationFrame, tile.textureWidth, tile.textureHeight,
                                       tile.textureHash);
        }
        return;
    }
    // A tile copy read without reinterpretation is sampled as it is; one read
    // in another format is queued by the caller, which knows the draw call.
}

TileReinterpretation tileReinterpretation(const DrawCallTile& tile, int32_t dsdx, bool fixULS) {
    TileReinterpretation result;
    if (tile.copySiz <= tile.siz) {
        return result;
    }
    // A whole power-of-two step of at least 2 from a whole texel: the tile
    // reads every n-th texel of the wider copy, starting at uls mod n.
    const int32_t n = dsdx >> 10;
    const bool wholeStep = (dsdx & 0x3FF) == 0 && n >= 2 && (n & (n - 1)) == 0;
    if (!wholeStep || (tile.uls & 3) != 0) {
        return result;
    }
    const uint32_t uls = tile.uls >> 2;
    result.texelShift[0] = uls % uint32_t(n);
    result.texelMask[0] = uint32_t(-n);
    result.ulScaleS = fixULS ? (1u << (tile.copySiz - tile.siz)) < uls : true;
    return result;
}

void State::queueReinterpretation(DrawCallTile& tile, const DrawCall& call, FramebufferPair& pair, uint64_t creationFrame) {
    const bool fixULS = externals.enhancementConfig == nullptr || externals.enhancementConfig->framebuffer.reinterpretationFixULS;
    const TileReinterpretation shift = tileReinterpretation(tile, call.dsdx, fixULS);
    const uint64_t tlutHash = uploadPalette(tile, creationFrame);
    const uint64_t destination = framebufferManager.findOrCreateTileCopy(tile.copyWidth, tile.copyHeight);
    pair.operations.push_back(FramebufferManager::makeReinterpretOperation(
        tile.textureHash, tile.copySiz, tile.copyFmt, destination, tile.siz, tile.fmt, shift.ulScaleS, true,
        shift.texelShift, shift.texelMask, tlutHash, tile.tlut));
    tile.textureHash = destination;
}

uint64_t State::uploadPalette(const DrawCallTile& tile, uint64_t creationFrame) {
    if (tile.tlut == 0) {
        return 0;
    }
    const TMEMByteRange range = paletteRange(tile.siz, tile.palette);
    return textureManager.uploadTMEMRange(rdp->tmem, TileDescriptor(), externals.textureCache, creationFrame,
                                          range.start, range.size, 0, 0, 0);
}

bool State::evictTextures() {
    if (!externals.textureCache->evict(frameCounter, evictedTextures)) {
        return false;
    }
    for (uint64_t hash : evictedTextures) {
        textureManager.hashSet.erase(hash);
    }
    return true;
}

} // namespace Prism
