// The debugger's readable texts: the colour combiner's equations and the
// names of framebuffer pairs and projections.
#include <array>
#include <string>

#include "command_fields.h"
#include "tools/debugger.h"

namespace Prism {

namespace {

constexpr std::array<const char*, 21> ColorInputNames = {
    "C_COMBINED",       "C_TEXEL0",       "C_TEXEL1",          "C_PRIMITIVE",    "C_SHADE",           "C_ENVIRONMENT",
    "C_KEY_CENTER",     "C_KEY_SCALE",    "C_COMBINED_ALPHA",  "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",    "C_PRIMITIVE_ALPHA",
    "C_SHADE_ALPHA",    "C_ENV_ALPHA",    "C_LOD_FRACTION",    "C_PRIM_LOD_FRAC", "C_NOISE",          "C_K4",
    "C_K5",             "C_ONE",          "C_ZERO"};

constexpr std::array<const char*, 10> AlphaInputNames = {"A_COMBINED",    "A_TEXEL0",       "A_TEXEL1",     "A_PRIMITIVE",
                                                         "A_SHADE",       "A_ENVIRONMENT",  "A_LOD_FRACTION", "A_PRIM_LOD_FRAC",
                                                         "A_ONE",         "A_ZERO"};

// The RDP's meaning of each raw field value, as a name index.
uint32_t colorAIndex(uint32_t raw) { return raw <= 5 ? raw : (raw == 6 ? 19 : (raw == 7 ? 16 : 20)); }
uint32_t colorBIndex(uint32_t raw) { return raw <= 5 ? raw : (raw == 6 ? 6 : (raw == 7 ? 17 : 20)); }
uint32_t colorCIndex(uint32_t raw) { return raw <= 5 ? raw : (raw <= 14 ? raw + 1 : (raw == 15 ? 18 : 20)); }
uint32_t colorDIndex(uint32_t raw) { return raw <= 5 ? raw : (raw == 6 ? 19 : 20); }
uint32_t alphaABDIndex(uint32_t raw) { return raw <= 5 ? raw : (raw == 6 ? 8 : 9); }
uint32_t alphaCIndex(uint32_t raw) { return raw == 0 ? 6 : (raw <= 5 ? raw : (raw == 6 ? 7 : 9)); }

// Appended piece by piece: GCC 12 reports an impossible overlap (-Wrestrict)
// in the inlined insert of a chain of + that starts with a literal.
void appendInput(std::string& text, const char* name, uint32_t raw) {
    text += name;
    text += '(';
    text += std::to_string(raw);
    text += ')';
}

std::string equation(const char* a, uint32_t rawA, const char* b, uint32_t rawB, const char* c, uint32_t rawC, const char* d,
                     uint32_t rawD) {
    std::string text = "(";
    appendInput(text, a, rawA);
    text += " - ";
    appendInput(text, b, rawB);
    text += ") * ";
    appendInput(text, c, rawC);
    text += " + ";
    appendInput(text, d, rawD);
    return text;
}

} // namespace

const char* Debugger::colorInputName(uint32_t index) {
    return index < ColorInputNames.size() ? ColorInputNames[index] : "C_UNKNOWN";
}

const char* Debugger::alphaInputName(uint32_t index) {
    return index < AlphaInputNames.size() ? AlphaInputNames[index] : "A_UNKNOWN";
}

std::string Debugger::colorCombinerText(uint32_t combineHigh, uint32_t combineLow, bool secondCycle) {
    const uint32_t a = secondCycle ? field(combineHigh, 5, 4) : field(combineHigh, 20, 4);
    const uint32_t b = secondCycle ? field(combineLow, 24, 4) : field(combineLow, 28, 4);
    const uint32_t c = secondCycle ? field(combineHigh, 0, 5) : field(combineHigh, 15, 5);
    const uint32_t d = secondCycle ? field(combineLow, 6, 3) : field(combineLow, 15, 3);
    return equation(colorInputName(colorAIndex(a)), a, colorInputName(colorBIndex(b)), b, colorInputName(colorCIndex(c)), c,
                    colorInputName(colorDIndex(d)), d);
}

std::string Debugger::alphaCombinerText(uint32_t combineHigh, uint32_t combineLow, bool secondCycle) {
    const uint32_t a = secondCycle ? field(combineLow, 21, 3) : field(combineHigh, 12, 3);
    const uint32_t b = secondCycle ? field(combineLow, 3, 3) : field(combineLow, 12, 3);
    const uint32_t c = secondCycle ? field(combineLow, 18, 3) : field(combineHigh, 9, 3);
    const uint32_t d = secondCycle ? field(combineLow, 0, 3) : field(combineLow, 9, 3);
    return equation(alphaInputName(alphaABDIndex(a)), a, alphaInputName(alphaABDIndex(b)), b, alphaInputName(alphaCIndex(c)), c,
                    alphaInputName(alphaABDIndex(d)), d);
}

std::string Debugger::framebufferPairLabel(uint32_t framebufferPairIndex) {
    return "Framebuffers #" + std::to_string(framebufferPairIndex);
}

std::string Debugger::drawCallLabel(const Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex) {
    static constexpr const char* TypeNames[] = {"Unknown", "Perspective", "Orthographic", "Rectangle", "Triangle"};
    const uint32_t type = uint32_t(workload.framebufferPairs[framebufferPairIndex].projections[projectionIndex].type);
    const char* name = type < std::size(TypeNames) ? TypeNames[type] : "Unknown";
    return std::string(name) + " #" + std::to_string(projectionIndex);
}

} // namespace Prism
