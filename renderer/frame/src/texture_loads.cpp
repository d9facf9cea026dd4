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
                loadTileTexture(data.callTiles[tileCursor], workload.submissionFrame);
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
    if (tile.reinterpret != 0) {
        // The palette a reinterpreted tile copy is read through goes to the
        // cache as raw TMEM; the reinterpretation itself is the framebuffer
        // manager's.
        uploadPalette(tile, creationFrame);
    }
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
