#include "app/render_values.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Prism {

namespace {

int16_t matrixIntegerHalf(const uint8_t* matrix, int r, int c) {
    int16_t value;
    std::memcpy(&value, matrix + 2 * (r * 4 + (c ^ 1)), sizeof(value));
    return value;
}

uint16_t matrixFractionHalf(const uint8_t* matrix, int r, int c) {
    uint16_t value;
    std::memcpy(&value, matrix + 32 + 2 * (r * 4 + (c ^ 1)), sizeof(value));
    return value;
}

// Scaled to 0..255 and rounded to nearest with halves toward zero, as the
// console's colour registers are filled.
uint32_t channelByte(float value) {
    float scaled = std::clamp(value * 255.0f, 0.0f, 255.0f);
    return uint32_t(std::ceil(scaled - 0.5f));
}

float widen5(uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; }

} // namespace

float fixedPointValue(int16_t integerPart, uint16_t fractionPart) {
    int32_t fixed = int32_t(uint32_t(uint16_t(integerPart)) << 16 | fractionPart);
    return float(fixed) / 65536.0f;
}

float fixedMatrixElement(const uint8_t* matrix, int r, int c) {
    return fixedPointValue(matrixIntegerHalf(matrix, r, c), matrixFractionHalf(matrix, r, c));
}

void fixedMatrixToFloat(float out[4][4], const uint8_t* matrix) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = fixedMatrixElement(matrix, r, c);
        }
    }
}

void setMatrixIntegerPart(float floatMatrix[4][4], int r, int c, int16_t value) {
    uint32_t fraction = uint32_t(int32_t(floatMatrix[r][c] * 65536.0f)) & 0xFFFF;
    floatMatrix[r][c] = float(int32_t(uint32_t(uint16_t(value)) << 16 | fraction)) / 65536.0f;
}

void setMatrixFractionalPart(float floatMatrix[4][4], int r, int c, uint16_t value) {
    uint32_t integer = uint32_t(int32_t(floatMatrix[r][c] * 65536.0f)) & ~0xFFFFu;
    floatMatrix[r][c] = float(int32_t(integer | value)) / 65536.0f;
}

uint16_t float4ToRGBA5551(const Color4& color) {
    uint32_t r = channelByte(color.r) >> 3;
    uint32_t g = channelByte(color.g) >> 3;
    uint32_t b = channelByte(color.b) >> 3;
    uint32_t a = channelByte(color.a) != 0 ? 1 : 0;
    return uint16_t(r << 11 | g << 6 | b << 1 | a);
}

Color4 rgba5551ToFloat4(uint16_t value) {
    return {widen5((value >> 11) & 31), widen5((value >> 6) & 31), widen5((value >> 1) & 31), (value & 1) != 0 ? 1.0f : 0.0f};
}

uint32_t float4ToRGBA32(const Color4& color) {
    return channelByte(color.r) << 24 | channelByte(color.g) << 16 | channelByte(color.b) << 8 | channelByte(color.a);
}

Color4 rgba32ToFloat4(uint32_t value) {
    return {float((value >> 24) & 0xFF) / 255.0f, float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
            float(value & 0xFF) / 255.0f};
}

float decodeDepth16(uint16_t value) {
    uint32_t exponent = value >> 13;
    uint32_t mantissa = (value >> 2) & 0x7FF;
    uint32_t z = (exponent >= 6 ? mantissa : mantissa << (6 - exponent)) + 0x40000 - (0x40000 >> exponent);
    return float(z) / 262143.0f;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string result;
    if (length > 0) {
        result.resize(size_t(length));
        std::vsnprintf(result.data(), result.size() + 1, format, args);
    }
    va_end(args);
    return result;
}

const char* drawAttributeName(uint32_t attribute) {
    struct Name {
        DrawAttribute attribute;
        const char* name;
    };
    static constexpr Name names[] = {
        {DrawAttribute::Zero, "Zero"},           {DrawAttribute::UID, "UID"},
        {DrawAttribute::Tris, "Tris"},           {DrawAttribute::Scissor, "Scissor"},
        {DrawAttribute::Combine, "Combine"},     {DrawAttribute::Texture, "Texture"},
        {DrawAttribute::OtherMode, "OtherMode"}, {DrawAttribute::GeometryMode, "GeometryMode"},
        {DrawAttribute::PrimColor, "PrimColor"}, {DrawAttribute::EnvColor, "EnvColor"},
        {DrawAttribute::FogColor, "FogColor"},   {DrawAttribute::FillColor, "FillColor"},
        {DrawAttribute::BlendColor, "BlendColor"}, {DrawAttribute::Lights, "Lights"},
        {DrawAttribute::Extended, "Extended"},
    };
    for (const Name& entry : names) {
        if (uint32_t(entry.attribute) == attribute) {
            return entry.name;
        }
    }
    return "Unknown";
}

} // namespace Prism
