#include "frame/vi.h"

#include <cmath>

namespace Prism {

VI VI::fromRegisters(const std::array<uint32_t, RegisterCount>& registers) {
    const auto at = [&](VIRegister reg) { return registers[uint32_t(reg)]; };
    VI vi;
    vi.status = at(VIRegister::Status);
    vi.origin = at(VIRegister::Origin);
    vi.width = at(VIRegister::Width);
    vi.interruptLine = at(VIRegister::InterruptLine);
    vi.currentLine = at(VIRegister::CurrentLine);
    vi.burst = at(VIRegister::Burst);
    vi.verticalSync = at(VIRegister::VerticalSync);
    vi.horizontalSync = at(VIRegister::HorizontalSync);
    vi.leap = at(VIRegister::Leap);
    vi.horizontalVideo = at(VIRegister::HorizontalVideo);
    vi.verticalVideo = at(VIRegister::VerticalVideo);
    vi.verticalBurst = at(VIRegister::VerticalBurst);
    vi.xScale = at(VIRegister::XScale);
    vi.yScale = at(VIRegister::YScale);
    return vi;
}

uint32_t VI::framebufferAddress() const {
    uint32_t bytesPerPixel = 0;
    switch (colorType()) {
    case Color16:
        bytesPerPixel = 2;
        break;
    case Color32:
        bytesPerPixel = 4;
        break;
    default:
        return origin;
    }
    uint64_t lineBytes = uint64_t(width) * bytesPerPixel;
    // The odd field of an interlaced picture starts one line further down.
    if (serrate() && (currentLine & 1) != 0) {
        lineBytes *= 2;
    }
    return origin >= lineBytes ? uint32_t(origin - lineBytes) : origin;
}

VISize VI::outputSize() const {
    // Zero registers describe no picture; dividing by them would give
    // infinities or NaN, which no rounding turns into a size.
    if (width == 0 || yScaleFactor() == 0 || (serrate() && xScaleFactor() == 0)) {
        return {};
    }
    uint32_t outputWidth = width;
    const float fullWidth = float(width);
    if (serrate()) {
        const float displayWidth =
            float(int32_t(horizontalEnd()) - int32_t(horizontalStart())) / (1024.0f / float(xScaleFactor()));
        if (fullWidth / 1.875f > displayWidth) {
            outputWidth >>= 1;
        }
    }
    const float lineSpan = float(int32_t(verticalEnd()) - int32_t(verticalStart()));
    const long lines = lroundf(lineSpan / ((1024.0f / float(yScaleFactor())) * 2.0f * (float(outputWidth) / fullWidth)));
    const long height = 4 * lroundf(float(lines + 2) * 0.25f);
    // A vertical end above its start is a picture of no lines, not one of
    // four billion.
    return {outputWidth, height > 0 ? uint32_t(height) : 0};
}

uint32_t VI::colorSiz() const {
    switch (colorType()) {
    case Color16:
        return 2;
    case Color32:
        return 3;
    default:
        return 0;
    }
}

bool VI::visible() const {
    return colorType() != ColorBlank && horizontalStart() != 0 && width != 0 && xScaleFactor() != 0 &&
           yScaleFactor() != 0;
}

bool VI::differsFrom(const VI& other) const { return !(*this == other); }

bool VI::sameDisplayArea(const VI& other) const {
    return width == other.width && horizontalStart() == other.horizontalStart() &&
           horizontalEnd() == other.horizontalEnd() && verticalStart() == other.verticalStart() &&
           verticalEnd() == other.verticalEnd() && xScaleFactor() == other.xScaleFactor() &&
           yScaleFactor() == other.yScaleFactor() && xScaleOffset() == other.xScaleOffset() &&
           yScaleOffset() == other.yScaleOffset();
}

float VI::gamma() const {
    // One step below the float nearest 1/2.2, as the console's output stage has it.
    return gammaEnabled() ? 0.45454544f : 1.0f;
}

float VI::horizontalScale() const { return 1024.0f / float(xScaleFactor()); }

float VI::verticalScale() const { return 1024.0f / float(yScaleFactor()); }

float VI::horizontalOffset() const { return float(xScaleOffset()) / 1024.0f; }

float VI::verticalOffset() const { return float(yScaleOffset()) / 1024.0f; }

void VIHistory::push(const VI& vi, uint32_t value) {
    viIndex = (viIndex + 1) % Size;
    entries[viIndex] = {vi, value};
}

void VIHistory::pushCount(uint32_t count) {
    countIndex = (countIndex + 1) % Size;
    counts[countIndex] = count;
}

uint32_t VIHistory::estimateRefreshRate() const {
    if (counts[0] == 0 || counts[0] != counts[1] || counts[0] != counts[2]) {
        return 0;
    }
    return 60 / counts[0];
}

} // namespace Prism
