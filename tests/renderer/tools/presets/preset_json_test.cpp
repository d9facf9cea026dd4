// The value forms every preset kind shares: what each reader accepts, what a
// missing key gives and how the base writes and reads its flag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "presets/preset_json.h"
#include "presets/preset_scene.h"

namespace preset_json {

using nlohmann::json;
namespace PJ = Prism::PresetJson;

struct NumberCase {
    const char* name;
    const char* text;
    bool u32Ok;
    uint32_t u32;
    bool u32NoBoolOk;
    bool u64Ok;
    uint64_t u64;
    bool floatOk;
    float f;
};

// One row per JSON value: what each reader gives, or whether it is an error.
const NumberCase numberCases[] = {
    {"Unsigned", "7", true, 7, true, true, 7, true, 7.0f},
    {"NegativeWrapsToTheLowBits", "-1", true, 0xFFFFFFFFu, true, true, UINT64_MAX, true, -1.0f},
    {"FloatTruncatesTowardZero", "3.9", true, 3, true, true, 3, true, 3.9f},
    {"NegativeFloatTruncatesTowardZero", "-2.7", true, 0xFFFFFFFEu, true, true, uint64_t(-2), true, -2.7f},
    {"WideUnsignedKeepsLow32Bits", "8589934593", true, 1, true, true, 8589934593u, true, 8589934593.0f},
    {"HugeFloatHasNoBits", "1e300", true, 0, true, true, 0, true, std::numeric_limits<float>::max()},
    {"HugeNegativeFloatHasNoBits", "-1e300", true, 0, true, true, 0, true, std::numeric_limits<float>::lowest()},
    {"JustBeyondTheLargestFloat", "3.5e38", true, 0, true, true, 0, true, std::numeric_limits<float>::max()},
    {"FloatAboveInt64", "1.5e19", true, uint32_t(15000000000000000000u), true, true, 15000000000000000000u, true,
     1.5e19f},
    {"TrueIsOneExceptFor64Bits", "true", true, 1, false, false, 0, true, 1.0f},
    {"FalseIsZeroExceptFor64Bits", "false", true, 0, false, false, 0, true, 0.0f},
    {"StringIsAnError", "\"5\"", false, 0, false, false, 0, false, 0.0f},
    {"NullIsAnError", "null", false, 0, false, false, 0, false, 0.0f},
    {"ArrayIsAnError", "[1]", false, 0, false, false, 0, false, 0.0f},
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.name;
}

class NumberForms : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberForms, ReadAsTheTableSays) {
    const NumberCase& c = GetParam();
    const json j = json::parse(c.text);
    if (c.u32Ok) {
        EXPECT_EQ(PJ::toUint32(j), c.u32);
    } else {
        EXPECT_THROW(PJ::toUint32(j), json::type_error);
    }
    if (c.u32NoBoolOk) {
        EXPECT_EQ(PJ::toUint32NoBool(j), c.u32);
    } else {
        EXPECT_THROW(PJ::toUint32NoBool(j), json::type_error);
    }
    if (c.u64Ok) {
        EXPECT_EQ(PJ::toUint64(j), c.u64);
    } else {
        EXPECT_THROW(PJ::toUint64(j), json::type_error);
    }
    if (c.floatOk) {
        EXPECT_EQ(PJ::toFloat(j), c.f);
    } else {
        EXPECT_THROW(PJ::toFloat(j), json::type_error);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, NumberForms, ::testing::ValuesIn(numberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PresetValueForms, BooleansAndStringsTakeOnlyTheirOwnKind) {
    EXPECT_TRUE(PJ::toBool(json(true)));
    EXPECT_THROW(PJ::toBool(json(1)), json::type_error);
    EXPECT_EQ(PJ::toString(json("a")), "a");
    EXPECT_THROW(PJ::toString(json(1)), json::type_error);
}

TEST(PresetValueForms, VectorsTakeTheirElementsByIndex) {
    struct Case {
        const char* name;
        const char* text;
        bool ok3;
        Prism::Vec3 v3;
        bool ok4;
    };
    const Case cases[] = {
        {"ExtraElementsAreIgnored", "[1, 2, 3, 4]", true, {1, 2, 3}, true},
        {"ABooleanElementIsZeroOrOne", "[1, true, 3]", true, {1, 1, 3}, false},
        {"ThreeElementsAreTooFewForFour", "[1, 2, 3]", true, {1, 2, 3}, false},
        {"TwoAreTooFewForThree", "[1, 2]", false, {}, false},
        {"NotAnArray", "{\"x\": 1}", false, {}, false},
        {"AStringElement", "[1, \"2\", 3, 4]", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json j = json::parse(c.text);
        if (c.ok3) {
            EXPECT_EQ(PJ::toFloat3(j), c.v3);
        } else {
            EXPECT_ANY_THROW(PJ::toFloat3(j));
        }
        if (!c.ok4) {
            EXPECT_ANY_THROW(PJ::toFloat4(j));
        }
    }
}

TEST(PresetValueForms, AFloat4RoundTrips) {
    const Prism::Vec4 v{0.5f, 0.25f, 1.0f, 0.0f};
    const json written = PJ::fromFloat4(v);
    ASSERT_TRUE(written.is_array());
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(PJ::toFloat4(written), v);
    EXPECT_EQ(PJ::fromFloat3(Prism::Vec3{1, 2, 3}).size(), 3u);
}

TEST(PresetValueForms, MembersOfSomethingOtherThanAnObjectAreTypeErrors) {
    EXPECT_THROW(PJ::member(json::array(), "a", 0.0f, PJ::toFloat), json::type_error);
    EXPECT_THROW(PJ::member(json(), "a", 0.0f, PJ::toFloat), json::type_error);
    EXPECT_EQ(PJ::member(json::object(), "a", 4.0f, PJ::toFloat), 4.0f);
    EXPECT_EQ(PJ::member(json{{"a", 2}}, "a", 4.0f, PJ::toFloat), 2.0f);
}

TEST(PresetBase, EnabledIsFalseWhenMissingAndNullBecomesAnObject) {
    Prism::PresetScene preset;
    ASSERT_TRUE(preset.enabled);
    EXPECT_TRUE(preset.Prism::PresetBase::readJson(json::object()));
    EXPECT_FALSE(preset.enabled);
    EXPECT_TRUE(preset.Prism::PresetBase::readJson(json{{"enabled", true}}));
    EXPECT_TRUE(preset.enabled);
    EXPECT_THROW(preset.Prism::PresetBase::readJson(json{{"enabled", 1}}), json::type_error);

    json j;
    EXPECT_TRUE(preset.Prism::PresetBase::writeJson(j));
    EXPECT_EQ(j, json({{"enabled", true}}));
    json notAnObject = json::array();
    EXPECT_THROW(preset.Prism::PresetBase::writeJson(notAnObject), json::type_error);
}

} // namespace preset_json
