// The unseen masks' account: each left-out pixel under the first reason
// whose places hold it, the rest named as pixels of no reason, and a
// ceiling counted in pixels of the game's screen whatever the picture's size.
#include "whole_game/unseen_mask.h"

#include <gtest/gtest.h>

namespace zbc::test::whole_game {
namespace {

// Two reasons on the game's screen: a 10 x 10 box and a 4 x 4 box that
// overlaps its lower right corner by 2 x 2.
const std::vector<UnseenReason> boxed_reasons = {
    {"the box", {{"the box", 10, 10, 20, 20}}},
    {"the corner", {{"the corner", 18, 18, 22, 22}}},
};

// A picture `scale` times the game's screen with the screen rectangle
// [left, right) x [top, bottom) masked.
struct MaskedPicture {
    int scale;
    std::vector<bool> flags;
    explicit MaskedPicture(int s) : scale(s), flags(size_t(320 * s) * size_t(240 * s), false) {}
    MaskedPicture& cover(int left, int top, int right, int bottom) {
        for (int y = top * scale; y < bottom * scale; y++) {
            for (int x = left * scale; x < right * scale; x++) {
                flags[size_t(y) * size_t(320 * scale) + size_t(x)] = true;
            }
        }
        return *this;
    }
    UnseenAccount account() const { return account_for_unseen(flags, 320 * scale, 240 * scale, boxed_reasons); }
};

TEST(UnseenMask, EachPixelCountsUnderTheFirstReasonThatHoldsIt) {
    const struct {
        const char* name;
        MaskedPicture mask;
        std::vector<size_t> per_reason;
        size_t unnamed;
    } cases[] = {
        {"InsideTheFirst", MaskedPicture(1).cover(12, 12, 15, 15), {9, 0}, 0},
        {"OverlapGoesToTheFirst", MaskedPicture(1).cover(18, 18, 22, 22), {4, 12}, 0},
        {"ScaledPicture", MaskedPicture(3).cover(20, 20, 22, 22), {0, 36}, 0},
        {"OutsideEveryReason", MaskedPicture(1).cover(10, 10, 12, 12).cover(30, 5, 33, 6), {4, 0}, 3},
        {"NothingMasked", MaskedPicture(2), {0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnseenAccount account = c.mask.account();
        EXPECT_EQ(account.per_reason, c.per_reason);
        EXPECT_EQ(account.unnamed, c.unnamed);
        EXPECT_EQ(account.total, c.per_reason[0] + c.per_reason[1] + c.unnamed);
    }
}

TEST(UnseenMask, AMaskFailsForPixelsOfNoReasonAndPastItsCeiling) {
    const struct {
        const char* name;
        MaskedPicture mask;
        size_t ceiling;
        std::string faults;
    } cases[] = {
        {"NamedAndUnderTheCeiling", MaskedPicture(3).cover(10, 10, 20, 20), 100, ""},
        // One screen pixel more than the ceiling, at any picture size.
        {"PastTheCeiling", MaskedPicture(3).cover(10, 10, 20, 20).cover(20, 20, 21, 21), 100,
         "909 pixels left out, 101 pixels of the game's screen (0.13 % of the picture), more than its ceiling of 100"},
        {"NoReason", MaskedPicture(1).cover(30, 5, 33, 6), 100,
         "3 pixels left out for no reason, within (30, 5)-(33, 6) of the picture"},
        {"Both", MaskedPicture(1).cover(0, 0, 2, 1), 1,
         "2 pixels left out for no reason, within (0, 0)-(2, 1) of the picture; 2 pixels left out, 2 pixels of the "
         "game's screen (0.00 % of the picture), more than its ceiling of 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unseen_faults(c.mask.account(), c.ceiling), c.faults);
    }
}

// A masked pixel that another check compared is not unseen: it counts
// under no reason, for no fault and not against the ceiling.
TEST(UnseenMask, APixelAnotherCheckComparedIsNotUnseen) {
    MaskedPicture mask(1);
    mask.cover(10, 10, 20, 20).cover(30, 5, 33, 6);
    std::vector<bool> compared(mask.flags.size(), false);
    for (int x = 10; x < 20; x++) {
        compared[size_t(15 * 320 + x)] = true;
    }
    compared[size_t(5 * 320 + 31)] = true;
    const UnseenAccount account = account_for_unseen(mask.flags, 320, 240, boxed_reasons, compared);
    EXPECT_EQ(account.compared_elsewhere, 11u);
    EXPECT_EQ(account.per_reason, std::vector<size_t>({90, 0}));
    EXPECT_EQ(account.total, 92u);
    EXPECT_EQ(unseen_faults(account, 92), "2 pixels left out for no reason, within (30, 5)-(33, 6) of the picture");
    EXPECT_EQ(unseen_shares(account, boxed_reasons, 7680),
              "0.12 % of the picture (ceiling 10.00 %): the box 0.12 %, the corner 0.00 %, no reason 0.00 % (besides "
              "0.01 % that another check compared)");
}

TEST(UnseenMask, SharesAreOfThePictureByReason) {
    // 3,840 of the screen's 76,800 pixels: 100 in the box, 12 more in the
    // corner, the rest of no reason.
    EXPECT_EQ(unseen_shares(MaskedPicture(2).cover(0, 0, 160, 24).account(), boxed_reasons, 7680),
              "5.00 % of the picture (ceiling 10.00 %): the box 0.13 %, the corner 0.02 %, no reason 4.85 %");
}

} // namespace
} // namespace zbc::test::whole_game
