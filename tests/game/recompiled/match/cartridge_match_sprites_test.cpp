// The match characters' sprites on the synthetic cartridge, through the
// game's own routines: an animation that plays once returns the character
// to idle, its effect sprites stand at their own places beside it, and the
// match's fixed palettes reach their sprite slots. Nothing may warn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cartridge_screens.h"

namespace zbc::test {
namespace {

constexpr uint32_t sprites_setup = 0x800330AC, character_update = 0x800326F0, effect_update = 0x8003228C;
constexpr uint32_t character_record = 0x801D4478, empty_field = 0x80391000;
constexpr uint32_t effect_record(uint32_t i) { return 0x801D8590 + 52 * i; }

class CartridgeMatchSprites : public CartridgeScreens {
protected:
    CartridgeMatchSprites() {
        // Player 1 alone against the computer on stage 1, its field empty.
        set_u8(0x801D25A0, 1);
        set_u8(0x801D79F0, 0);
        set_u8(0x801D7B8B, 0x00);
        set_u8(0x801D7B85, 1);
        set_u32(0x801D25A0 + 0xB0, empty_field);
        set_u32(0x801D79F0 + 0xB0, empty_field);
    }
    int32_t s32(uint32_t address) { return (int32_t)u32(address); }
};

TEST_F(CartridgeMatchSprites, AnAnimationThatPlaysOnceReturnsTheCharacterToIdle) {
    int frames_in_anim = 0;
    std::vector<int32_t> effect_places;
    in_game([&] {
        call(sprites_setup);
        set_u8(character_record + 3, 5); // ask for anim 5
        for (int frame = 0; frame < 400; frame++) {
            set_u16(0x801D7BC0, (uint16_t)frame);
            call(0x80051C30); // drawlist_init
            call(character_update, {character_record});
            if (u8(character_record + 4) == 5) {
                frames_in_anim++;
            } else if (frames_in_anim > 0) {
                break;
            }
        }
        for (uint32_t i = 0; i < 3; i++) {
            call(effect_update, {effect_record(i)});
            effect_places.push_back(s32(effect_record(i) + 0x14));
            effect_places.push_back(s32(effect_record(i) + 0x18));
        }
    });
    EXPECT_GT(frames_in_anim, 0) << "the request was never taken";
    EXPECT_LT(frames_in_anim, 400) << "the animation never ended";
    EXPECT_EQ(u8(character_record + 4), 0) << "back to idle";
    // Player 1's character (kind 0, side 0) has its effects above it, beside
    // it and at its feet.
    EXPECT_EQ(effect_places, (std::vector<int32_t>{40, 96, 72, 130, 40, 184}));
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

// The effect at the character's feet runs its idle loop while the character
// idles: round and round its own eight records, never past the list's end,
// however long the character idles.
TEST_F(CartridgeMatchSprites, TheIdleEffectLoopsWithinItsOwnFrameList) {
    const uint32_t feet = effect_record(2);
    int16_t highest = -1;
    int restarts = 0;
    in_game([&] {
        call(sprites_setup);
        int16_t last = 0;
        for (int frame = 0; frame < 600; frame++) {
            call(effect_update, {feet});
            const int16_t now = (int16_t)u16(feet + 8);
            highest = std::max(highest, now);
            restarts += now < last ? 1 : 0;
            last = now;
        }
    });
    EXPECT_EQ(u8(feet + 4), 0) << "the effect left its idle anim";
    // Records 0..7 are frames, record 8 the jump back.
    EXPECT_LE(highest, 8) << "the loop ran past its list";
    EXPECT_GE(highest, 7) << "the loop never reached its last frame";
    EXPECT_GE(restarts, 5) << "the loop did not start again every 88 frames";
    EXPECT_EQ(warnings.find("[WARN]"), std::string::npos) << warnings;
}

TEST_F(CartridgeMatchSprites, TheFixedPalettesReachTheirSlots) {
    in_game([&] { call(sprites_setup); });
    for (uint32_t slot : {7u, 8u, 9u}) {
        const uint32_t at = 0x801CCDB0 + 32 * slot;
        EXPECT_EQ(u16(at), 0) << "slot " << slot;
        for (uint32_t i = 1; i < 16; i++) {
            EXPECT_NE(u16(at + 2 * i), 0) << "slot " << slot << " colour " << i;
        }
    }
    EXPECT_NE(u16(0x801CCDB0 + 32 * 7 + 2), u16(0x801CCDB0 + 32 * 8 + 2));
    EXPECT_NE(u16(0x801CCDB0 + 32 * 8 + 2), u16(0x801CCDB0 + 32 * 9 + 2));
}

} // namespace
} // namespace zbc::test
