#include "frame/draw_call_key.h"

#include <cstring>

#include <xxhash.h>

namespace Prism {

DrawCallKey::DrawCallKey(const DrawCall& call, const Workload& workload) {
    combine[0] = call.combine[0];
    combine[1] = call.combine[1];
    otherMode[0] = call.otherMode[0];
    otherMode[1] = call.otherMode[1];
    geometryMode = call.geometryMode;
    const std::vector<DrawCallTile>& tiles = workload.drawData.callTiles;
    for (uint32_t i = 0; i < call.tileCount && i < TilePositions; i++) {
        const uint64_t index = uint64_t(call.tileStart) + i;
        if (index >= tiles.size()) {
            break;
        }
        const DrawCallTile& tile = tiles[index];
        if (tile.fromFramebuffer == 0 && tile.textureHash != 0) {
            textureHashes[i] = tile.textureHash;
        }
    }
}

uint64_t DrawCallKey::hash() const {
    return XXH3_64bits(this, sizeof(DrawCallKey));
}

bool DrawCallKey::differs(const DrawCallKey& other) const {
    return memcmp(this, &other, sizeof(DrawCallKey)) != 0;
}

} // namespace Prism
