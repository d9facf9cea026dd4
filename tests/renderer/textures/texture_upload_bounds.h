// Whether every buffer-to-texture copy recorded on a list reads only bytes
// of its staging buffer.
#pragma once

#include "recording_device.h"

namespace zbc::test {

inline bool copiesLieInside(const RecordingCommandList& list, const Prism::RenderBuffer* staging) {
    const uint64_t size = static_cast<const RecordingBuffer*>(staging)->bytes.size();
    for (const RecordingLog::Command& command : list.commands) {
        if (command.what != "copyTextureRegion") {
            continue;
        }
        const Prism::RenderTextureFootprint& footprint = command.footprint;
        const uint64_t block = Prism::RenderFormatIsBlockCompressed(footprint.format) ? 4 : 1;
        const uint64_t bytesPerBlock = Prism::RenderFormatSize(footprint.format);
        const uint64_t rows = (footprint.height + block - 1) / block;
        const uint64_t rowBytes = (footprint.rowWidth + block - 1) / block * bytesPerBlock;
        const uint64_t lastRow = (footprint.width + block - 1) / block * bytesPerBlock;
        if (command.buffer != staging || bytesPerBlock == 0 || rows == 0 || footprint.rowWidth < footprint.width ||
            footprint.offset + (rows - 1) * rowBytes + lastRow > size) {
            return false;
        }
    }
    return true;
}

} // namespace zbc::test
