#include <gtest/gtest.h>

#include "recomp/version.h"

namespace {

struct VersionCase {
    const char* text;
    bool valid;
    recomp::Version expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ParseVersion, FollowsTheGrammar) {
    const VersionCase& c = GetParam();
    recomp::Version out{9, 9, 9, "untouched"};
    EXPECT_EQ(recomp::parse_version(c.text, out), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(out, c.expected) << c.text;
    } else {
        EXPECT_EQ(out, (recomp::Version{9, 9, 9, "untouched"})) << "a failed parse leaves out unchanged";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParseVersion,
    ::testing::Values(
        VersionCase{"1.2.3", true, {1, 2, 3, ""}},
        VersionCase{"1.2.3-beta", true, {1, 2, 3, "-beta"}},
        VersionCase{"1.2.3+build.5", true, {1, 2, 3, "+build.5"}},
        VersionCase{"01.002.3", true, {1, 2, 3, ""}},
        VersionCase{"65535.65535.65535", true, {65535, 65535, 65535, ""}},
        VersionCase{"0.0.0", true, {0, 0, 0, ""}},
        VersionCase{"1.2.3-", true, {1, 2, 3, "-"}},
        VersionCase{"", false, {}},
        VersionCase{"1.2", false, {}},
        VersionCase{"1.", false, {}},
        VersionCase{"1..3", false, {}},
        VersionCase{".1.2", false, {}},
        VersionCase{"1.2.", false, {}},
        VersionCase{"1.2.3beta", false, {}},
        VersionCase{"1.2.65536", false, {}},
        VersionCase{"65536.0.0", false, {}},
        VersionCase{"1.2.3.4", false, {}},
        VersionCase{"+1.2.3", false, {}},
        VersionCase{"1.-2.3", false, {}},
        VersionCase{" 1.2.3", false, {}},
        VersionCase{"1.2 .3", false, {}},
        VersionCase{"1.2.99999999999999999999", false, {}}));

TEST(VersionToString, JoinsTheNumbersAndTheSuffix) {
    EXPECT_EQ(recomp::version_to_string({1, 0, 0, "-linux"}), "1.0.0-linux");
    EXPECT_EQ(recomp::version_to_string({-1, -1, -1, ""}), "-1.-1.-1");
}

TEST(ProjectVersion, ReadsMinusOneUntilStored) {
    EXPECT_EQ(recomp::get_project_version(), (recomp::Version{-1, -1, -1, ""}));
    recomp::set_project_version({1, 0, 0, "-linux"});
    EXPECT_EQ(recomp::version_to_string(recomp::get_project_version()), "1.0.0-linux");
}

} // namespace
