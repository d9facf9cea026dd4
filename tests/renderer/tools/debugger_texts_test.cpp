// The combiner's equations and the debugger's labels.
#include <gtest/gtest.h>

#include "debugger_fixture.h"

namespace {

using Prism::Debugger;

// The two words of a set-combine command from the first cycle's colour
// fields A, B, C, D and alpha fields A, B, C, D.
struct CombineWords {
    uint32_t high = 0;
    uint32_t low = 0;
};

CombineWords firstCycle(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
    return {(a << 20) | (c << 15) | (aa << 12) | (ac << 9), (b << 28) | (d << 15) | (ab << 12) | (ad << 9)};
}

CombineWords secondCycle(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t aa, uint32_t ab, uint32_t ac, uint32_t ad) {
    return {(a << 5) | c, (b << 24) | (d << 6) | (aa << 21) | (ab << 3) | (ac << 18) | ad};
}

struct TextRow {
    const char* name;
    CombineWords words;
    bool second;
    const char* color;
    const char* alpha;
};

TEST(DebuggerTexts, CombinerEquationsNameEachFieldAndKeepItsRawValue) {
    const TextRow rows[] = {
        {"Textured", firstCycle(1, 15, 4, 7, 7, 7, 7, 4), false, "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
         "(A_ZERO(7) - A_ZERO(7)) * A_ZERO(7) + A_SHADE(4)"},
        {"SixAndSeven", firstCycle(6, 6, 6, 6, 6, 6, 6, 6), false, "(C_ONE(6) - C_KEY_CENTER(6)) * C_KEY_SCALE(6) + C_ONE(6)",
         "(A_ONE(6) - A_ONE(6)) * A_PRIM_LOD_FRAC(6) + A_ONE(6)"},
        {"Sevens", firstCycle(7, 7, 7, 7, 0, 0, 0, 0), false, "(C_NOISE(7) - C_K4(7)) * C_COMBINED_ALPHA(7) + C_ZERO(7)",
         "(A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)"},
        {"HighColorFields", firstCycle(8, 8, 15, 5, 5, 5, 5, 5), false, "(C_ZERO(8) - C_ZERO(8)) * C_K5(15) + C_ENVIRONMENT(5)",
         "(A_ENVIRONMENT(5) - A_ENVIRONMENT(5)) * A_ENVIRONMENT(5) + A_ENVIRONMENT(5)"},
        {"ColorCMiddle", firstCycle(0, 0, 14, 0, 1, 2, 3, 4), false, "(C_COMBINED(0) - C_COMBINED(0)) * C_PRIM_LOD_FRAC(14) + C_COMBINED(0)",
         "(A_TEXEL0(1) - A_TEXEL1(2)) * A_PRIMITIVE(3) + A_SHADE(4)"},
        {"SecondCycle", secondCycle(3, 2, 31, 1, 4, 3, 2, 1), true, "(C_PRIMITIVE(3) - C_TEXEL1(2)) * C_ZERO(31) + C_TEXEL0(1)",
         "(A_SHADE(4) - A_PRIMITIVE(3)) * A_TEXEL1(2) + A_TEXEL0(1)"},
        {"SecondCycleC16", secondCycle(15, 9, 16, 6, 7, 6, 1, 0), true, "(C_ZERO(15) - C_ZERO(9)) * C_ZERO(16) + C_ONE(6)",
         "(A_ZERO(7) - A_ONE(6)) * A_TEXEL0(1) + A_COMBINED(0)"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Debugger::colorCombinerText(row.words.high, row.words.low, row.second), row.color);
        EXPECT_EQ(Debugger::alphaCombinerText(row.words.high, row.words.low, row.second), row.alpha);
    }
    // The other cycle's fields are not read.
    const CombineWords both{firstCycle(1, 2, 3, 4, 1, 2, 3, 4).high | secondCycle(5, 5, 5, 5, 5, 5, 5, 5).high,
                            firstCycle(1, 2, 3, 4, 1, 2, 3, 4).low | secondCycle(5, 5, 5, 5, 5, 5, 5, 5).low};
    EXPECT_EQ(Debugger::colorCombinerText(both.high, both.low, false), "(C_TEXEL0(1) - C_TEXEL1(2)) * C_PRIMITIVE(3) + C_SHADE(4)");
    EXPECT_EQ(Debugger::colorCombinerText(both.high, both.low, true),
              "(C_ENVIRONMENT(5) - C_ENVIRONMENT(5)) * C_ENVIRONMENT(5) + C_ENVIRONMENT(5)");
}

TEST(DebuggerTexts, NameTablesEndInUnknown) {
    EXPECT_STREQ(Debugger::colorInputName(20), "C_ZERO");
    EXPECT_STREQ(Debugger::colorInputName(21), "C_UNKNOWN");
    EXPECT_STREQ(Debugger::colorInputName(8), "C_COMBINED_ALPHA");
    EXPECT_STREQ(Debugger::alphaInputName(9), "A_ZERO");
    EXPECT_STREQ(Debugger::alphaInputName(10), "A_UNKNOWN");
}

TEST(DebuggerTexts, LabelsNameThePairAndTheProjectionType) {
    Prism::Workload workload;
    using Type = Prism::ProjectionType;
    zbc::test::addPair(workload, {Type::Perspective, Type::Orthographic, Type::Triangle, Type::None}, 0);
    Prism::FramebufferPair& pair = zbc::test::addPair(workload, {}, 0);
    pair.projections.resize(13);
    pair.projectionCount = 13;
    pair.projections[12].type = Type::Rectangle;
    EXPECT_EQ(Debugger::drawCallLabel(workload, 1, 12), "Rectangle #12");
    EXPECT_EQ(Debugger::drawCallLabel(workload, 0, 0), "Perspective #0");
    EXPECT_EQ(Debugger::drawCallLabel(workload, 0, 1), "Orthographic #1");
    EXPECT_EQ(Debugger::drawCallLabel(workload, 0, 2), "Triangle #2");
    EXPECT_EQ(Debugger::drawCallLabel(workload, 0, 3), "Unknown #3");
    workload.framebufferPairs[0].projections[3].type = Type(9);
    EXPECT_EQ(Debugger::drawCallLabel(workload, 0, 3), "Unknown #3");
    EXPECT_EQ(Debugger::framebufferPairLabel(0), "Framebuffers #0");
    EXPECT_EQ(Debugger::framebufferPairLabel(4294967295u), "Framebuffers #4294967295");
}

} // namespace
