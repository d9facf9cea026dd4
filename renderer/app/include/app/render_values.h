// Conversions of the console's fixed-point matrices, colours and depth values,
// the frame state's change mask and string formatting.
#pragma once

#include <cstdint>
#include <string>

namespace Prism {

// A console matrix lies in guest memory as sixteen signed 16-bit integer
// parts followed by sixteen unsigned 16-bit fraction parts, row-major. Guest
// memory keeps 32-bit words in host order, so the halfword of element (r, c)
// sits at index r * 4 + (c ^ 1) of each half. matrix points at its 64 bytes.
float fixedMatrixElement(const uint8_t* matrix, int r, int c);
// out is row-major: out[r][c].
void fixedMatrixToFloat(float out[4][4], const uint8_t* matrix);
float fixedPointValue(int16_t integerPart, uint16_t fractionPart);
// The microcode's matrix modify of one half; these address the float matrix
// directly, without the halfword swap.
void setMatrixIntegerPart(float floatMatrix[4][4], int r, int c, int16_t value);
void setMatrixFractionalPart(float floatMatrix[4][4], int r, int c, uint16_t value);

struct Color4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    bool operator==(const Color4&) const = default;
};

uint16_t float4ToRGBA5551(const Color4& color);
Color4 rgba5551ToFloat4(uint16_t value);
uint32_t float4ToRGBA32(const Color4& color);
Color4 rgba32ToFloat4(uint32_t value);
// The console's 16-bit depth: 3-bit exponent, 11-bit mantissa, normalised to 18 bits.
float decodeDepth16(uint16_t value);

std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bits of DrawStatus: which draw attribute changed since the last draw call.
enum class DrawAttribute : uint32_t {
    Zero = 0,
    UID = 1,
    Tris = 2,
    Scissor = 5,
    Combine = 7,
    Texture = 8,
    OtherMode = 9,
    GeometryMode = 11,
    PrimColor = 12,
    EnvColor = 13,
    FogColor = 14,
    FillColor = 15,
    BlendColor = 16,
    Lights = 18,
    FramebufferPair = 21,
    PrimDepth = 22,
    Convert = 23,
    Key = 24,
    ObjRenderMode = 25,
    Extended = 26,
    ExtendedFlags = 27,
};

// The debugger's name of an attribute; "Unknown" for any other value.
const char* drawAttributeName(uint32_t attribute);

struct DrawStatus {
    uint32_t changedMask = 0;

    void reset() { changedMask = 0; }
    void clearChanges() { changedMask = 0; }
    void assign(uint32_t mask) { changedMask = mask; }
    void setChanged(DrawAttribute attribute) { changedMask |= bit(attribute); }
    void clearChanged(DrawAttribute attribute) { changedMask &= ~bit(attribute); }
    bool isChanged(DrawAttribute attribute) const { return (changedMask & bit(attribute)) != 0; }
    bool anyChanged() const { return changedMask != 0; }

private:
    static uint32_t bit(DrawAttribute attribute) { return 1u << (uint32_t(attribute) & 31); }
};

} // namespace Prism
