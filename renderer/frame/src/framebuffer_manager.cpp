#include "frame/framebuffer_manager.h"

namespace Prism {

TileCopyMatch FramebufferManager::findTMEMTileCopy(uint16_t, uint16_t, uint8_t, uint8_t) const {
    return TileCopyMatch();
}

} // namespace Prism
