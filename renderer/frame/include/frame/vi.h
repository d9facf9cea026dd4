// The console's video interface as the renderer sees it: the 14 registers
// latched at one VI update, what they say about the picture on screen, and a
// short history of the register sets that put a new picture up.
#pragma once

#include <array>
#include <cstdint>

namespace Prism {

// The registers in console order.
enum class VIRegister : uint32_t {
    Status,
    Origin,
    Width,
    InterruptLine,
    CurrentLine,
    Burst,
    VerticalSync,
    HorizontalSync,
    Leap,
    HorizontalVideo,
    VerticalVideo,
    VerticalBurst,
    XScale,
    YScale,
    Count,
};

struct VIRectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct VISize {
    uint32_t width = 0;
    uint32_t height = 0;
};

struct VI {
    static constexpr uint32_t RegisterCount = uint32_t(VIRegister::Count);

    // Colour types of the status register's low two bits.
    static constexpr uint32_t ColorBlank = 0;
    static constexpr uint32_t Color16 = 2;
    static constexpr uint32_t Color32 = 3;

    uint32_t status = 0;
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t interruptLine = 0;
    uint32_t currentLine = 0;
    uint32_t burst = 0;
    uint32_t verticalSync = 0;
    uint32_t horizontalSync = 0;
    uint32_t leap = 0;
    uint32_t horizontalVideo = 0;
    uint32_t verticalVideo = 0;
    uint32_t verticalBurst = 0;
    uint32_t xScale = 0;
    uint32_t yScale = 0;

    static VI fromRegisters(const std::array<uint32_t, RegisterCount>& registers);

    uint32_t colorType() const { return status & 3; }
    bool gammaEnabled() const { return (status & 0x8) != 0; }
    bool serrate() const { return (status & 0x40) != 0; }
    uint32_t horizontalStart() const { return (horizontalVideo >> 16) & 0x3FF; }
    uint32_t horizontalEnd() const { return horizontalVideo & 0x3FF; }
    uint32_t verticalStart() const { return (verticalVideo >> 16) & 0x3FF; }
    uint32_t verticalEnd() const { return verticalVideo & 0x3FF; }
    uint32_t xScaleFactor() const { return xScale & 0xFFF; }
    uint32_t yScaleFactor() const { return yScale & 0xFFF; }
    uint32_t xScaleOffset() const { return (xScale >> 16) & 0xFFF; }
    uint32_t yScaleOffset() const { return (yScale >> 16) & 0xFFF; }

    // The framebuffer the picture is read from: the origin register points one
    // line (two on the odd field of an interlaced picture) past its start.
    uint32_t framebufferAddress() const;
    // The picture's size in framebuffer pixels; 0 × 0 when the registers
    // describe no picture (a zero width or scale).
    VISize outputSize() const;
    // 2 for 16-bit, 3 for 32-bit pixels, else 0.
    uint32_t colorSiz() const;
    bool visible() const;
    bool differsFrom(const VI& other) const;
    bool sameDisplayArea(const VI& other) const;
    float gamma() const;
    float horizontalScale() const;
    float verticalScale() const;
    float horizontalOffset() const;
    float verticalOffset() const;
    static VIRectangle viewportRectangle() { return {0.0f, 0.0f, 640.0f, 480.0f}; }
    static VIRectangle scissorRectangle() { return {0.0f, 0.0f, 640.0f, 480.0f}; }

    bool operator==(const VI&) const = default;
};
static_assert(sizeof(VI) == VI::RegisterCount * sizeof(uint32_t));

// The last three register sets that put a new picture on screen, and for how
// many VI updates each of the last three pictures stayed there.
class VIHistory {
public:
    static constexpr uint32_t Size = 3;

    struct Entry {
        VI vi;
        // The output width when the set was stored.
        uint32_t value = 0;
    };

    void push(const VI& vi, uint32_t value);
    void pushCount(uint32_t count);
    const Entry& current() const { return entries[viIndex]; }
    // 60 / n when the last three pictures each stayed n > 0 updates; 0 (no
    // estimate) otherwise.
    uint32_t estimateRefreshRate() const;

    std::array<Entry, Size> entries{};
    uint32_t viIndex = 0;
    std::array<uint32_t, Size> counts{};
    uint32_t countIndex = 0;
};

} // namespace Prism
