// The key by which a draw call is matched against the draw-call presets of
// the developer tools: what it samples, how it combines and blends, and its
// geometry mode, compared and hashed as raw bytes.
#pragma once

#include <cstdint>

#include "frame/workload.h"

namespace Prism {

struct DrawCallKey {
    static constexpr uint32_t TilePositions = 8;

    // One per tile position of the call; 0 where the position has no tile,
    // samples a framebuffer or has no hash.
    uint64_t textureHashes[TilePositions] = {};
    // Low word first.
    uint32_t combine[2] = {};
    uint32_t otherMode[2] = {};
    uint32_t geometryMode = 0;
    uint32_t zero = 0;

    DrawCallKey() = default;
    DrawCallKey(const DrawCall& call, const Workload& workload);
    // XXH3-64 of the 88 bytes.
    uint64_t hash() const;
    bool differs(const DrawCallKey& other) const;
};
static_assert(sizeof(DrawCallKey) == 88);

// Which bits of a key a preset compares.
struct DrawCallMask {
    uint64_t combine = ~uint64_t(0);
    uint32_t geometryMode = ~uint32_t(0);
    uint64_t otherMode = ~uint64_t(0);
};

} // namespace Prism
