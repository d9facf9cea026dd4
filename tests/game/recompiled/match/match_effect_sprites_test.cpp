// The effect sprites beside the match characters and the overlay of the
// kind-4 character.
#include <gtest/gtest.h>

#include "sprite_fixture.h"

namespace zbc::test {
namespace {

using namespace sobj;
using namespace msprite;

class MatchEffectSprites : public MatchSpriteTest {
protected:
    // Updates the effect once per entry and lists the images it queued.
    std::vector<int32_t> images_over(uint32_t side, uint32_t slot, size_t frames) {
        std::vector<int32_t> images;
        for (size_t n = 0; n < frames; n++) {
            reset_drawlist(rdram());
            update_effect(side, slot);
            auto sprites = queued();
            EXPECT_EQ(sprites.size(), 1u);
            images.push_back(sprites.empty() ? -1 : sprites[0].image);
        }
        return images;
    }
};

TEST_F(MatchEffectSprites, FadeInOf3PerFrameTo252ThenTheFlag255) {
    make_character(0, 2);
    mem.set_u8(fade_in_flag, 1);
    uint32_t e = effect(0, 1);
    for (uint32_t n = 1; n <= 84; n++) {
        update_effect(0, 1);
        ASSERT_EQ(mem.u32(e + alpha), 3 * n) << "frame " << n;
        ASSERT_EQ(mem.u32(e + translucent), 1u) << "frame " << n;
    }
    reset_drawlist(rdram());
    update_effect(0, 1);
    EXPECT_EQ(mem.u32(e + alpha), 252u);
    EXPECT_EQ(mem.u32(e + translucent), 255u);
    EXPECT_EQ(queued()[0].translucent, 255u);
    EXPECT_EQ(queued()[0].alpha, 252u);
    update_effect(0, 1);
    EXPECT_EQ(mem.u32(e + alpha), 252u);
    EXPECT_EQ(mem.u32(e + translucent), 255u);
}

TEST_F(MatchEffectSprites, FadeInStepsAndBounds) {
    const struct {
        const char* name;
        uint8_t flag;
        uint32_t translucent_before, alpha_before;
        uint32_t translucent_after, alpha_after;
    } cases[] = {
        {"NoFadeWhileTheFlagIsClear", 0, 1, 0, 1, 0},
        {"NoFadeForAnOpaqueSprite", 1, 0, 0, 0, 0},
        {"LastStepFrom251", 1, 1, 251, 1, 254},
        {"DoneFrom252", 1, 1, 252, 255, 252},
        {"DoneSpriteStaysDone", 1, 255, 252, 255, 252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(1, 3);
        mem.set_u8(fade_in_flag, c.flag);
        uint32_t e = effect(1, 0);
        mem.set_u32(e + translucent, c.translucent_before);
        mem.set_u32(e + alpha, c.alpha_before);
        // What does not change stays so over several frames.
        int frames = c.alpha_after == c.alpha_before ? 3 : 1;
        for (int n = 0; n < frames; n++) {
            update_effect(1, 0);
        }
        EXPECT_EQ(mem.u32(e + translucent), c.translucent_after);
        EXPECT_EQ(mem.u32(e + alpha), c.alpha_after);
    }
}

TEST_F(MatchEffectSprites, RequestsStartAndRestart) {
    const struct {
        const char* name;
        uint32_t slot;
        uint8_t anim, wanted;
        int16_t frame;
        uint8_t anim_after, wanted_after;
    } cases[] = {
        {"Restart9OfIdleAtFrame3", 2, 0, 9, 3, 0, 0},
        {"Restart9OfAPlay", 1, 1, 9, 2, 1, 1},
        {"Start", 0, 0, 1, 0, 1, 1},
        {"DangerLoop", 2, 0, 2, 4, 2, 2},
        {"Stop", 2, 2, 0, 5, 0, 0},
        {"NoRequest", 2, 2, 2, 5, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(0, 1);
        uint32_t e = effect(0, c.slot);
        set_byte(e, anim, c.anim);
        set_byte(e, wanted_anim, c.wanted);
        mem.set_u16(e + frame, (uint16_t)c.frame);
        set_byte(e, frame_timer, 6);
        update_effect(0, c.slot);
        EXPECT_EQ(byte(e, anim), c.anim_after);
        EXPECT_EQ(byte(e, wanted_anim), c.wanted_after);
        bool taken = c.wanted != c.anim;
        EXPECT_EQ(frame_of(e), taken ? 0 : c.frame);
        // A slot-0 or slot-1 effect at rest holds its first record.
        bool resting = c.slot < 2 && c.anim_after == 0;
        EXPECT_EQ(byte(e, frame_timer), resting ? 0 : taken ? 1 : 7);
    }
}

TEST_F(MatchEffectSprites, PositionsBySlotKindAndSideFollowTheField) {
    const struct {
        uint32_t slot, kind, side;
    } cases[] = {{0, 3, 0}, {0, 3, 1}, {1, 5, 0}, {1, 2, 1}, {2, 6, 0}, {2, 4, 1}};
    mem.set_u8(player1 + field_offset, 4);
    mem.set_u8(player2 + field_offset, 0xFD);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot << " kind " << c.kind << " side " << c.side);
        reset_drawlist(rdram());
        make_character(c.side, c.kind);
        uint32_t e = effect(c.side, c.slot);
        // The kind comes from the character every frame.
        set_byte(e, kind, 0);
        mem.set_u16(e + flip_x, 5);
        update_effect(c.side, c.slot);
        int32_t expected_y = slot_y(c.slot, c.kind, c.side) + (c.side == 0 ? 4 : -3);
        EXPECT_EQ(byte(e, kind), c.kind);
        EXPECT_EQ(mem.s32(e + x), slot_x(c.slot, c.kind, c.side));
        EXPECT_EQ(mem.s32(e + y), expected_y);
        auto sprites = queued();
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].x, slot_x(c.slot, c.kind, c.side));
        EXPECT_EQ(sprites[0].y, expected_y);
        // Side 1 mirrors; side 0's flip is never cleared here.
        EXPECT_EQ(sprites[0].flip_x, c.side == 1 ? 1 : 5);
        EXPECT_EQ(sprites[0].bank, effect_bank);
        uint32_t group = c.slot == 0 ? 0 : c.slot == 1 ? 4 : 1;
        EXPECT_EQ(sprites[0].image, effect_image(group, c.kind, 0));
        EXPECT_EQ(sprites[0].preloaded, 0u);
    }
}

// The images drawn frame by frame (after the step), for each slot and anim.
TEST_F(MatchEffectSprites, PlaysEndLoopsLoopAndTheIdleLoopFollowsTheCharacter) {
    const struct {
        const char* name;
        uint32_t slot;
        uint8_t anim, character_anim;
        uint32_t group;
        std::vector<int32_t> images;
        uint8_t anim_after;
    } cases[] = {
        {"Slot0RestsInIdle", 0, 0, 0, 0, {51, 51, 51}, 0},
        {"Slot1RestsInIdle", 1, 0, 0, 4, {51, 51, 51}, 0},
        {"Slot0PlaysOnceThenRests", 0, 1, 0, 0, {51, 52, 51, 51, 51}, 0},
        {"Slot1PlaysOnceThenRests", 1, 1, 5, 4, {51, 52, 51, 51, 51}, 0},
        {"Slot2PlaysOnceThenIdles", 2, 1, 0, 2, {51, 52, 51, 3000 + 100 * 1 + 10 * 2}, 0},
        {"Slot2IdleLoopsWithAnIdleCharacter", 2, 0, 0, 1, {51, 52, 51, 51, 52}, 0},
        {"Slot2IdleFreezesWhileTheCharacterActs", 2, 0, 5, 1, {51, 51, 51, 51}, 0},
        {"Slot2DangerLoops", 2, 2, 5, 3, {51, 52, 51, 51, 52}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(0, 2, 0, c.character_anim);
        plant_effect_list(c.group, 2, {shown(51, 1), shown(52), jump(0xFFFE)});
        uint32_t e = effect(0, c.slot);
        set_byte(e, anim, c.anim);
        set_byte(e, wanted_anim, c.anim);
        EXPECT_EQ(images_over(0, c.slot, c.images.size()), c.images);
        EXPECT_EQ(byte(e, anim), c.anim_after);
        plant_effect_list(c.group, 2, {});
    }
}

TEST_F(MatchEffectSprites, DrawQueuesTheCurrentRecordOfTheSlotsList) {
    make_character(1, 6);
    plant_effect_list(3, 6, {shown(71), shown(72), shown(73), jump(0xFFFD)});
    uint32_t e = effect(1, 2);
    set_byte(e, anim, 2);
    mem.set_u16(e + frame, 2);
    mem.set_u32(e + preloaded, 1);
    call(effect_draw, {e});
    auto sprites = queued();
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].image, 73);
    EXPECT_EQ(sprites[0].bank, effect_bank);
    EXPECT_EQ(sprites[0].preloaded, 0u);
    EXPECT_EQ(frame_of(e), 2);
}

TEST_F(MatchEffectSprites, InactiveEffectIsSkipped) {
    make_character(0, 2);
    mem.set_u8(fade_in_flag, 1);
    set_byte(effect(0, 0), active, 0);
    set_byte(effect(0, 0), wanted_anim, 1);
    update_effect(0, 0);
    EXPECT_EQ(byte(effect(0, 0), anim), 0);
    EXPECT_EQ(mem.u32(effect(0, 0) + alpha), 0u);
    EXPECT_EQ(queued().size(), 0u);
}

class MatchOverlay : public MatchSpriteTest {
protected:
    void make_overlay() {
        mem.fill(overlay, size, 0);
        set_byte(overlay, active, 1);
        set_byte(overlay, kind, 4);
        set_byte(overlay, sub, 2);
        mem.set_f32(overlay + scale_x, 1.0f);
        mem.set_f32(overlay + scale_y, 1.0f);
    }
};

TEST_F(MatchOverlay, OnlyFromFrame8OfAnim9OfTheKind4Character) {
    const struct {
        const char* name;
        uint32_t k0, k1;
        uint8_t anim;
        int16_t frame;
        uint32_t side; // of the kind-4 character, which plays the anim
        bool shown;
    } cases[] = {
        {"Frame0", 4, 1, 9, 0, 0, false},  {"Frame7", 4, 1, 9, 7, 0, false},  {"Frame8", 4, 1, 9, 8, 0, true},
        {"Frame11", 4, 1, 9, 11, 0, true}, {"Anim10", 4, 1, 10, 8, 0, false}, {"Player2", 1, 4, 9, 8, 1, true},
        {"Player2Frame7", 2, 4, 9, 7, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_drawlist(rdram());
        make_character(0, c.k0);
        make_character(1, c.k1);
        uint32_t m = character(c.side);
        set_byte(m, anim, c.anim);
        mem.set_u16(m + frame, (uint16_t)c.frame);
        mem.set_u32(m + x, 111 + c.side);
        mem.set_u32(m + y, 222 + c.side);
        plant_anim(rdram(), c.side, 4, 20, {shown(600, 5), jump(0xFFFF)});
        make_overlay();
        mem.set_u16(overlay + frame, 0);
        set_byte(overlay, frame_timer, 2);
        mem.set_f32(overlay + scale_x, 4.0f);
        call(overlay_update, {overlay});

        EXPECT_EQ(byte(overlay, anim), 20);
        EXPECT_EQ(byte(overlay, side), c.side);
        auto sprites = queued();
        ASSERT_EQ(sprites.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(sprites[0].image, 600);
            EXPECT_EQ(sprites[0].bank, character_bank(4, 2));
            EXPECT_EQ(sprites[0].x, 111 + (int32_t)c.side);
            EXPECT_EQ(sprites[0].y, 222 + (int32_t)c.side);
            EXPECT_EQ(sprites[0].flip_x, 0);
            EXPECT_EQ(sprites[0].scale_x, 1.0f);
            EXPECT_EQ(byte(overlay, frame_timer), 3);
        } else {
            EXPECT_EQ(frame_of(overlay), 0);
            EXPECT_EQ(byte(overlay, frame_timer), 0);
        }
    }
}

TEST_F(MatchOverlay, LoopsAtItsControlRecord) {
    make_character(0, 3);
    make_character(1, 4, 0, 9);
    mem.set_u16(character(1) + frame, 8);
    plant_anim(rdram(), 1, 4, 20, {shown(601), shown(602), shown(603), jump(0xFFFE)});
    make_overlay();
    std::vector<int32_t> images;
    for (int n = 0; n < 6; n++) {
        reset_drawlist(rdram());
        call(overlay_update, {overlay});
        auto sprites = queued();
        ASSERT_EQ(sprites.size(), 1u);
        images.push_back(sprites[0].image);
    }
    EXPECT_EQ(images, (std::vector<int32_t>{601, 602, 603, 602, 603, 602}));
}

TEST_F(MatchOverlay, InactiveOverlayDoesNothing) {
    make_character(0, 4, 0, 9);
    mem.set_u16(character(0) + frame, 9);
    make_overlay();
    set_byte(overlay, active, 0);
    call(overlay_update, {overlay});
    EXPECT_EQ(byte(overlay, anim), 0);
    EXPECT_EQ(queued().size(), 0u);
}

} // namespace
} // namespace zbc::test
