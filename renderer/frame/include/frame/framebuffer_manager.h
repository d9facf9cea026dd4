// The frame state's framebuffer manager and the operations it queues before
// and after framebuffer pairs. Holds only what the frame state asks of it so
// far: no framebuffer is tracked yet, so no TMEM range comes from one.
#pragma once

#include <cstdint>

namespace Prism {

enum class FramebufferOperationType : uint32_t {
    None = 0,
    WriteChanges = 1,
    CreateTileCopy = 2,
    ReinterpretTile = 3,
};

struct FramebufferOperation {
    FramebufferOperationType type = FramebufferOperationType::None;
};

// Whether the texels a tile reads from TMEM were loaded from a framebuffer,
// and the tile copy that stands for them. width 0: no copy.
struct TileCopyMatch {
    bool overlapped = false;
    bool reinterpret = false;
    uint64_t tileCopyId = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t siz = 0;
    uint8_t fmt = 0;
};

class FramebufferManager {
public:
    TileCopyMatch findTMEMTileCopy(uint16_t tmemAddress, uint16_t lineWidth, uint8_t siz, uint8_t fmt) const;
};

} // namespace Prism
