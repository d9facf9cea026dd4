// The match characters: which requests they take, where they stand, how
// their anims step and end, the danger pose, and the queue order of a frame.
#include <functional>

#include <gtest/gtest.h>

#include "oslayer/message_queues.h"
#include "sprite_fixture.h"

namespace zbc::test {
namespace {

using namespace sobj;
using namespace msprite;

class MatchCharacters : public MatchSpriteTest {};

TEST_F(MatchCharacters, RequestRewriteAndAcceptance) {
    const struct {
        const char* name;
        uint32_t kind, sub, other_kind;
        uint8_t anim, wanted;
        uint8_t expected_anim, expected_wanted;
    } cases[] = {
        {"Anim1Refuses", 0, 0, 0, 1, 5, 1, 5},
        {"Anim19Refuses", 0, 0, 0, 19, 9, 19, 9},
        {"Anim22RefusesEvenIdle", 0, 0, 0, 22, 0, 22, 0},
        {"Anim9TakesAttack1", 0, 0, 0, 9, 1, 1, 1},
        {"Anim9TakesAttack22", 0, 0, 0, 9, 22, 22, 22},
        {"Anim10TakesAttack19", 0, 0, 0, 10, 19, 19, 19},
        {"Anim9RefusesOthers", 0, 0, 0, 9, 5, 9, 5},
        {"Anim10RefusesIdle", 0, 0, 0, 10, 0, 10, 0},
        {"Anim10RefusesRecover", 0, 0, 0, 10, 11, 10, 11},
        {"Anim11TakesHit9", 0, 0, 0, 11, 9, 9, 9},
        {"Anim11TakesHit10", 0, 0, 0, 11, 10, 10, 10},
        {"Anim11RefusesAttack", 0, 0, 0, 11, 1, 11, 1},
        {"Anim11RefusesIdle", 0, 0, 0, 11, 0, 11, 0},
        {"IdleTakesAnything", 0, 0, 0, 0, 11, 11, 11},
        {"OtherAnimTakesAnything", 0, 0, 0, 5, 3, 3, 3},
        {"Anim21TakesAnything", 0, 0, 0, 21, 7, 7, 7},
        {"Kind6AgainstKind1Attacks19", 6, 0, 1, 0, 1, 19, 19},
        {"Kind6AgainstKind2Attacks1", 6, 0, 2, 0, 1, 1, 1},
        {"Kind6AgainstKind0Attacks1", 6, 0, 0, 0, 1, 1, 1},
        {"Kind2Sub4Attacks22", 2, 4, 0, 0, 1, 22, 22},
        {"Kind2Sub3Attacks1", 2, 3, 0, 0, 1, 1, 1},
        {"Kind3Sub1Hit10Becomes21", 3, 1, 0, 0, 10, 21, 21},
        {"Kind3Sub2Hit10Stays", 3, 2, 0, 0, 10, 10, 10},
        {"Kind4Sub1Hit10Stays", 4, 1, 0, 0, 10, 10, 10},
        {"RewriteOfARefusedRequestStays", 3, 1, 0, 1, 10, 1, 21},
        {"RewrittenRequestIsJudged", 6, 0, 1, 10, 1, 19, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_drawlist(rdram());
        make_character(1, c.other_kind);
        make_character(0, c.kind, c.sub, c.anim);
        uint32_t o = character(0);
        set_byte(o, wanted_anim, c.wanted);
        mem.set_u16(o + frame, 2);
        set_byte(o, frame_timer, 3);
        update_character(0);
        EXPECT_EQ(byte(o, anim), c.expected_anim);
        EXPECT_EQ(byte(o, wanted_anim), c.expected_wanted);
        bool accepted = c.expected_anim != c.anim;
        // A taken request starts at its first record; the step follows.
        EXPECT_EQ(frame_of(o), accepted ? 0 : 2);
        EXPECT_EQ(byte(o, frame_timer), accepted ? 1 : 4);
        auto sprites = queued();
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].image, default_image(c.expected_anim, accepted ? 0 : 2));
    }
}

TEST_F(MatchCharacters, AnimsStartTheirEffectsWhenARequestIsPending) {
    const struct {
        const char* name;
        uint8_t wanted;
        uint8_t busy_effect; // slot with anim 1, or 3 for none
        int32_t e0, e1, e2;  // wanted anims after the frame (7 = untouched)
    } cases[] = {
        {"Anim4StartsSlot0", 4, 3, 1, 7, 0},
        {"Anim3StartsSlot1", 3, 3, 7, 1, 0},
        {"Anim2StartsSlot2", 2, 3, 7, 7, 1},
        {"Anim5StopsSlot2Only", 5, 3, 7, 7, 0},
        {"DangerAnimLeavesSlot2", 8, 3, 7, 7, 7},
        {"BusySlot0IsNotRestarted", 4, 0, 7, 7, 0},
        {"BusySlot1IsNotRestarted", 3, 1, 7, 7, 0},
        {"BusySlot2IsStoppedNotStarted", 2, 2, 7, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(1, 0);
        set_clearance(1, 5); // keeps anim 8 from falling back to idle
        for (uint32_t i = 0; i < 3; i++) {
            set_byte(effect(1, i), wanted_anim, 7);
            set_byte(effect(1, i), anim, c.busy_effect == i ? 1 : 0);
        }
        set_byte(character(1), wanted_anim, c.wanted);
        update_character(1);
        EXPECT_EQ(byte(character(1), anim), c.wanted);
        EXPECT_EQ(byte(effect(1, 0), wanted_anim), c.e0);
        EXPECT_EQ(byte(effect(1, 1), wanted_anim), c.e1);
        EXPECT_EQ(byte(effect(1, 2), wanted_anim), c.e2);
        // Side 0's effects are not touched.
        EXPECT_EQ(byte(effect(0, 2), wanted_anim), 0);
    }
}

TEST_F(MatchCharacters, ARefusedRequestSendsItsEffectStopEveryFrame) {
    make_character(0, 0, 0, 9);
    set_byte(character(0), wanted_anim, 5);
    update_character(0);
    EXPECT_EQ(byte(effect(0, 2), wanted_anim), 0);
    set_byte(effect(0, 2), wanted_anim, 7);
    update_character(0);
    EXPECT_EQ(byte(effect(0, 2), wanted_anim), 0);

    // Without a pending request nothing is sent.
    set_byte(character(0), wanted_anim, 9);
    set_byte(effect(0, 2), wanted_anim, 7);
    update_character(0);
    EXPECT_EQ(byte(effect(0, 2), wanted_anim), 7);
}

TEST_F(MatchCharacters, PlacementByKindAnimFrameAndSide) {
    const struct {
        uint32_t kind;
        uint8_t anim;
        int16_t frame;
        uint32_t side;
        int32_t dx, dy;
    } cases[] = {
        {3, 10, 8, 1, 21, 3},   {3, 10, 8, 0, -21, 3},  {3, 21, 5, 0, 0, 0},    {3, 21, 6, 0, -7, 1},
        {3, 10, 10, 1, 35, 5},  {3, 21, 11, 1, 35, 5},  {3, 9, 8, 1, 0, 0},     {4, 9, 0, 0, 0, 0},
        {4, 9, 3, 0, -15, 2},   {4, 9, 6, 1, 30, 4},    {4, 9, 7, 1, 30, 4},    {5, 9, 1, 1, 5, 0},
        {5, 9, 11, 0, -30, 4},  {4, 10, 8, 1, 0, 0},    {5, 21, 8, 1, 0, 0},    {2, 10, 8, 1, 0, 0},
        {6, 9, 8, 0, 0, 0},     {0, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " anim " << (int)c.anim << " frame " << c.frame
                                          << " side " << c.side);
        reset_drawlist(rdram());
        make_character(c.side, c.kind, 0, c.anim);
        uint32_t o = character(c.side);
        mem.set_u16(o + frame, (uint16_t)c.frame);
        mem.set_u16(o + flip_x, 5);
        mem.set_f32(o + scale_x, 2.0f);
        mem.set_f32(o + scale_y, 3.0f);
        update_character(c.side);
        int32_t expected_x = char_x(c.kind, c.side) + c.dx;
        int32_t expected_y = char_y(c.kind, c.side) + c.dy;
        EXPECT_EQ(mem.s32(o + x), expected_x);
        EXPECT_EQ(mem.s32(o + y), expected_y);
        auto sprites = queued();
        ASSERT_EQ(sprites.size(), 1u);
        EXPECT_EQ(sprites[0].x, expected_x);
        EXPECT_EQ(sprites[0].y, expected_y);
        EXPECT_EQ(sprites[0].flip_x, c.side == 1 ? 1 : 0);
        EXPECT_EQ(sprites[0].scale_x, 1.0f);
        EXPECT_EQ(sprites[0].scale_y, 1.0f);
        EXPECT_EQ(sprites[0].bank, character_bank(c.kind, 0));
        EXPECT_EQ(sprites[0].image, default_image(c.anim, (uint32_t)c.frame));
    }
}

// The images shown frame by frame: the record's image is shown before the
// step, a record lasts its duration + 1 frames, and at the control record
// the anim loops by the record's jump or ends back in idle.
TEST_F(MatchCharacters, FrameStepLoopsOrEndsAtTheControlRecord) {
    const struct {
        const char* name;
        uint8_t ends;
        std::vector<AnimRecord> records;
        std::vector<int32_t> images; // -1: idle's first image
    } cases[] = {
        {"LoopTwoBack", 0, {shown(11, 1), shown(12), jump(0xFFFE)}, {11, 11, 12, 11, 11, 12, 11}},
        {"LoopJumpsForward", 0, {shown(21), jump(2), shown(99), shown(23), jump(0xFFFC)}, {21, 23, 21, 23, 21}},
        {"EndsInIdle", 1, {shown(11, 1), shown(12), jump(0xFFFE)}, {11, 11, 12, -1, -1}},
        {"NegativeDurationLastsOneFrame", 1, {shown(31, -1), shown(32), jump(0xFFFE)}, {31, 32, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(0, 2, 1, 0);
        GuestTable list(rdram(), list_of(0, 5));
        for (const AnimRecord& r : c.records) {
            list.u8((uint8_t)r.duration).u8((uint8_t)r.control).u16(r.image);
        }
        mem.set_u8(anim_ends + 5, c.ends);
        set_byte(character(0), wanted_anim, 5);
        for (size_t n = 0; n < c.images.size(); n++) {
            reset_drawlist(rdram());
            update_character(0);
            auto sprites = queued();
            ASSERT_EQ(sprites.size(), 1u);
            EXPECT_EQ(sprites[0].image, c.images[n] < 0 ? default_image(0, 0) : c.images[n]) << "frame " << n;
            EXPECT_EQ(sprites[0].bank, character_bank(2, 1));
        }
        bool ended = c.images.back() < 0;
        EXPECT_EQ(byte(character(0), anim), ended ? 0 : 5);
        EXPECT_EQ(byte(character(0), wanted_anim), ended ? 0 : 5);
    }
}

TEST_F(MatchCharacters, ARequestRefusedByAnim1StartsTheFrameAfterItEnds) {
    make_character(0, 4, 0, 1);
    plant_frame_list(rdram(), list_of(0, 1), {shown(81, 1), shown(82), jump(0xFFFE)});
    mem.set_u8(anim_ends + 1, 1);
    set_byte(character(0), wanted_anim, 5);
    const struct {
        int32_t image;
        uint8_t anim_after;
    } frames[] = {{81, 1}, {81, 1}, {82, 0}, {default_image(5, 0), 5}, {default_image(5, 0), 5}};
    for (size_t n = 0; n < std::size(frames); n++) {
        reset_drawlist(rdram());
        update_character(0);
        EXPECT_EQ(queued()[0].image, frames[n].image) << "frame " << n;
        EXPECT_EQ(byte(character(0), anim), frames[n].anim_after) << "frame " << n;
        EXPECT_EQ(byte(character(0), wanted_anim), 5) << "frame " << n;
    }
}

TEST_F(MatchCharacters, EndOfAnAnimRestartsOrStopsTheIdleEffect) {
    const struct {
        uint8_t effect_anim;
        uint8_t effect_wanted;
    } cases[] = {{0, 9}, {1, 7}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE((int)c.effect_anim);
        make_character(1, 3, 0, 6);
        plant_frame_list(rdram(), list_of(1, 6), {shown(40), jump(0xFFFF)});
        mem.set_u8(anim_ends + 6, 1);
        set_byte(effect(1, 2), anim, c.effect_anim);
        set_byte(effect(1, 2), wanted_anim, 7);
        update_character(1);
        EXPECT_EQ(byte(character(1), anim), 0);
        EXPECT_EQ(byte(effect(1, 2), wanted_anim), c.effect_wanted);
    }
}

TEST_F(MatchCharacters, IdleLoopRestartsAnIdleEffectInStep) {
    const struct {
        uint8_t anim, effect_anim, effect_wanted;
    } cases[] = {{0, 0, 9}, {0, 1, 7}, {5, 0, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (int)c.anim << " " << (int)c.effect_anim);
        make_character(0, 1, 0, c.anim);
        plant_frame_list(rdram(), list_of(0, c.anim), {shown(40), jump(0xFFFF)});
        mem.set_u8(anim_ends + c.anim, 0);
        set_byte(effect(0, 2), anim, c.effect_anim);
        set_byte(effect(0, 2), wanted_anim, 7);
        update_character(0);
        EXPECT_EQ(frame_of(character(0)), 0);
        EXPECT_EQ(byte(effect(0, 2), wanted_anim), c.effect_wanted);
    }
}

TEST_F(MatchCharacters, DangerPoseAtClearanceFiveAndBackAtSix) {
    make_character(0, 2);
    make_character(1, 4);
    set_clearance(0, 5);
    mem.set_u16(character(0) + frame, 1);
    update_character(0);
    update_character(1);
    EXPECT_EQ(byte(character(0), anim), 8);
    EXPECT_EQ(byte(character(0), wanted_anim), 8);
    EXPECT_EQ(frame_of(character(0)), 0);
    EXPECT_EQ(byte(character(0), frame_timer), 0);
    EXPECT_EQ(byte(effect(0, 2), wanted_anim), 2);
    // Player 2's own field is empty.
    EXPECT_EQ(byte(character(1), anim), 0);
    EXPECT_EQ(byte(effect(1, 2), wanted_anim), 0);

    // Still in danger: the pose keeps playing.
    set_byte(effect(0, 2), anim, 2);
    reset_drawlist(rdram());
    update_character(0);
    EXPECT_EQ(byte(character(0), frame_timer), 1);
    EXPECT_EQ(queued()[0].image, default_image(8, 0));

    set_clearance(0, 6);
    mem.set_u16(character(0) + frame, 3);
    update_character(0);
    EXPECT_EQ(byte(character(0), anim), 0);
    EXPECT_EQ(byte(character(0), wanted_anim), 0);
    EXPECT_EQ(frame_of(character(0)), 0);
    EXPECT_EQ(byte(character(0), frame_timer), 0);
    EXPECT_EQ(byte(effect(0, 2), wanted_anim), 0);
}

TEST_F(MatchCharacters, NoDangerSwitchOutsideIdleOrWhileTheSlot2EffectPlays) {
    const struct {
        const char* name;
        uint8_t anim, effect_anim;
    } cases[] = {{"PlayingAnim5", 5, 0}, {"PlayingAnim1", 1, 0}, {"EffectPlaying", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_character(1, 5, 0, c.anim);
        set_clearance(1, 0);
        set_byte(effect(1, 2), anim, c.effect_anim);
        set_byte(effect(1, 2), wanted_anim, c.effect_anim);
        update_character(1);
        EXPECT_EQ(byte(character(1), anim), c.anim);
        EXPECT_EQ(byte(effect(1, 2), wanted_anim), c.effect_anim);
    }
    // A request takes the character out of the danger pose as out of idle.
    make_character(1, 5, 0, 8);
    set_clearance(1, 17);
    set_byte(character(1), wanted_anim, 3);
    update_character(1);
    EXPECT_EQ(byte(character(1), anim), 3);
}

TEST_F(MatchCharacters, InactiveCharacterIsSkipped) {
    make_character(0, 2, 0, 0);
    set_byte(character(0), active, 0);
    set_byte(character(0), wanted_anim, 5);
    set_clearance(0, 0);
    update_character(0);
    EXPECT_EQ(byte(character(0), anim), 0);
    EXPECT_EQ(queued().size(), 0u);
}

class MatchSpriteOrder : public MatchSpriteTest {};

TEST_F(MatchSpriteOrder, QueueOrderOfTheFrame) {
    const struct {
        const char* name;
        uint32_t k0, k1;
        uint8_t a, b;
        int8_t rank0, rank1;
        std::vector<std::string> order;
    } cases[] = {
        {"HigherAnimFirst", 2, 1, 5, 2, 0, 0, {"E0", "E3", "A", "B", "E1", "E2", "E4", "E5"}},
        {"Kind6EffectsWithTheirCharacters", 6, 6, 5, 2, 0, 0, {"E0", "E3", "E1", "A", "E4", "B", "E2", "E5"}},
        {"Kind6In9And3NotWithThem", 6, 6, 9, 3, 0, 0, {"E0", "E3", "A", "B", "E1", "E2", "E4", "E5"}},
        {"Player2HigherAnim", 6, 2, 2, 5, 0, 0, {"E0", "E3", "B", "E1", "A", "E2", "E4", "E5"}},
        {"AnimsCompareUnsigned", 2, 6, 200, 5, 0, 0, {"E0", "E3", "A", "E4", "B", "E1", "E2", "E5"}},
        {"IdleKind6Both", 6, 6, 0, 0, 0, 9, {"E0", "E3", "E1", "A", "E4", "B", "E2", "E5"}},
        {"IdleKind6Player2", 2, 6, 0, 0, 9, 0, {"E0", "E3", "E4", "B", "A", "E1", "E2", "E5"}},
        {"IdleKind6Player1", 6, 2, 0, 0, 0, 9, {"E0", "E3", "E1", "A", "B", "E2", "E4", "E5"}},
        {"IdleHigherRankPlayer1", 2, 1, 0, 0, 5, 3, {"E0", "E3", "A", "B", "E1", "E2", "E4", "E5"}},
        {"IdleEqualRankPlayer2First", 2, 5, 0, 0, 5, 5, {"E0", "E3", "B", "A", "E1", "E2", "E4", "E5"}},
        {"IdleHigherRankPlayer2", 2, 5, 0, 0, 3, 5, {"E0", "E3", "B", "A", "E1", "E2", "E4", "E5"}},
        {"RanksAreSigned", 2, 5, 0, 0, 1, -1, {"E0", "E3", "A", "B", "E1", "E2", "E4", "E5"}},
        {"SameAnimHigherRankPlayer1", 6, 2, 5, 5, 7, 5, {"E0", "E3", "E1", "A", "B", "E2", "E4", "E5"}},
        {"SameAnimEqualRank", 6, 6, 5, 5, 4, 4, {"E0", "E3", "E4", "B", "E1", "A", "E2", "E5"}},
        {"Kind4InAnim9BeforeFrame8", 4, 1, 9, 0, 0, 0, {"E0", "E3", "A", "B", "E1", "E2", "E4", "E5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_drawlist(rdram());
        make_character(0, c.k0, 0, c.a);
        make_character(1, c.k1, 0, c.b);
        for (uint32_t k = 0; k < kinds; k++) {
            mem.set_u8(kind_rank + k, 0x40);
        }
        mem.set_u8(kind_rank + c.k0, (uint8_t)c.rank0);
        mem.set_u8(kind_rank + c.k1, (uint8_t)c.rank1);
        mem.fill(overlay, size, 0);
        set_byte(overlay, active, 1);
        set_byte(overlay, kind, 4);
        set_byte(overlay, sub, 2);
        // Empty fields: the idle characters stay idle.
        call(sprites_draw);
        EXPECT_EQ(queued_names(), c.order);
    }
}

TEST_F(MatchSpriteOrder, OverlayComesRightAfterTheSlot0Effects) {
    const struct {
        uint32_t k0, k1;
        uint8_t a, b;
        std::vector<std::string> order;
    } cases[] = {
        {4, 1, 9, 0, {"E0", "E3", "O", "A", "B", "E1", "E2", "E4", "E5"}},
        {1, 4, 0, 9, {"E0", "E3", "O", "B", "A", "E1", "E2", "E4", "E5"}},
        // Another character in anim 9 calls the overlay routine, which
        // follows only the kind-4 one.
        {4, 1, 0, 9, {"E0", "E3", "B", "A", "E1", "E2", "E4", "E5"}},
    };
    for (const auto& c : cases) {
        reset_drawlist(rdram());
        make_character(0, c.k0, 0, c.a);
        make_character(1, c.k1, 0, c.b);
        mem.set_u16(character(0) + frame, 8);
        mem.set_u16(character(1) + frame, 8);
        plant_anim(rdram(), 0, 4, 20, {shown(600, 5), jump(0xFFFF)});
        plant_anim(rdram(), 1, 4, 20, {shown(601, 5), jump(0xFFFF)});
        mem.fill(overlay, size, 0);
        set_byte(overlay, active, 1);
        set_byte(overlay, kind, 4);
        set_byte(overlay, sub, 2);
        call(sprites_draw);
        EXPECT_EQ(queued_names(), c.order);
    }
}

TEST_F(MatchSpriteOrder, ACharacterNeverSetUpIsNotDrawn) {
    make_character(0, 1);
    call(sprites_draw);
    EXPECT_EQ(queued_names(), (std::vector<std::string>{"E0", "A", "E1", "E2"}));
}

// The set-up reads each character's block through the real ROM loader.
class MatchSpriteSetup : public GameOsTest {
protected:
    static constexpr uint32_t pi_queue = 0x800E4800, pi_buffer = 0x800E7758;

    MatchSpriteSetup() : cartridge(0x100000) {
        std::vector<uint8_t> bytes(cartridge.image().size());
        for (uint32_t i = 0; i < bytes.size(); i++) {
            bytes[i] = (uint8_t)(i * 5 + i / 253 + 0x23);
        }
        cartridge.place(0, bytes);
        for (uint32_t k = 0; k < kinds; k++) {
            recomp::guest_write_u32(rdram(), char_roms + 4 * k, 0x10000 * (k + 1) + 0x100 * k);
            // Palette set s holds halfwords 0x1000 s + 16 k + i for kind k.
            for (uint32_t s = 0; s < 6; s++) {
                recomp::guest_write_u32(rdram(), palette_sets + 4 * s, 0x80380000 + 0x1000 * s);
                for (uint32_t i = 0; i < 16; i++) {
                    recomp::guest_write_u16(rdram(), 0x80380000 + 0x1000 * s + 32 * k + 2 * i,
                                            (uint16_t)(0x1000 * s + 16 * k + i));
                }
            }
            // Opponent list of kind k: stage n holds (kind (k + n) % 7, variant n + 1).
            recomp::guest_write_u32(rdram(), opponent_lists + 4 * k, 0x80388000 + 0x20 * k);
            for (uint32_t n = 1; n <= 8; n++) {
                recomp::guest_write_u8(rdram(), 0x80388000 + 0x20 * k + 2 * n - 2, (uint8_t)((k + n) % 7));
                recomp::guest_write_u8(rdram(), 0x80388000 + 0x20 * k + 2 * n - 1, (uint8_t)(n + 1));
            }
        }
        for (uint32_t i = 0; i < 16; i++) {
            recomp::guest_write_u16(rdram(), 0x8008B314 + 2 * i, (uint16_t)(0x7100 + i));
            recomp::guest_write_u16(rdram(), 0x8008B334 + 2 * i, (uint16_t)(0x7300 + i));
            recomp::guest_write_u16(rdram(), 0x80089C38 + 2 * i, (uint16_t)(0x7200 + i));
        }
    }

    uint8_t u8(uint32_t vram) { return recomp::guest_read_u8(rdram(), vram); }
    uint16_t u16(uint32_t vram) { return recomp::guest_read_u16(rdram(), vram); }

    void run_program(const std::function<void()>& body) {
        cartridge.use_as_runtime_rom();
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), pi_queue, pi_buffer, 1);
            body();
        });
    }

    ::testing::AssertionResult block_of(uint32_t kind, uint32_t block) {
        uint32_t rom = 0x10000 * (kind + 1) + 0x100 * kind;
        for (uint32_t i = 0; i < block_size; i++) {
            if (u8(block + i) != cartridge.byte(rom + i)) {
                return ::testing::AssertionFailure() << "byte " << i << " of block 0x" << std::hex << block
                                                     << " is not kind " << kind << "'s";
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Slot n holds palette set s's palette of kind k.
    bool slot_holds(uint32_t n, uint32_t s, uint32_t k) {
        for (uint32_t i = 0; i < 16; i++) {
            if (u16(palettes + 32 * n + 2 * i) != (uint16_t)(0x1000 * s + 16 * k + i)) {
                return false;
            }
        }
        return true;
    }

    void expect_character(uint32_t side, uint32_t kind, uint32_t sub) {
        SCOPED_TRACE(::testing::Message() << "side " << side);
        uint32_t o = main_object(side);
        EXPECT_EQ(u8(o + active), 1);
        EXPECT_EQ(u8(o + sobj::side), side);
        EXPECT_EQ(u8(o + sobj::kind), kind);
        EXPECT_EQ(u8(o + sobj::sub), sub);
        EXPECT_EQ(u8(o + anim), 0);
        EXPECT_EQ(u8(o + wanted_anim), 0);
        EXPECT_EQ(recomp::guest_read_f32(rdram(), o + scale_x), 1.0f);
        EXPECT_TRUE(block_of(kind, side != 0 ? block1 : block0));
        EXPECT_TRUE(slot_holds(kind, sub, kind));
        for (uint32_t i = 0; i < 3; i++) {
            uint32_t e = aux_object(3 * side + i);
            EXPECT_EQ(u8(e + active), 1);
            EXPECT_EQ(u8(e + sobj::sub), i);
            EXPECT_EQ(u8(e + sobj::side), side);
            EXPECT_EQ(u8(e + sobj::kind), kind);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), e + translucent), 1u);
            EXPECT_EQ(recomp::guest_read_u32(rdram(), e + alpha), 0u);
            EXPECT_EQ(recomp::guest_read_f32(rdram(), e + scale_y), 1.0f);
        }
    }

    void expect_fixed_palettes_and_overlay() {
        for (uint32_t i = 0; i < 16; i++) {
            EXPECT_EQ(u16(palettes + 32 * 7 + 2 * i), 0x7100 + i);
            EXPECT_EQ(u16(palettes + 32 * 8 + 2 * i), 0x7200 + i);
            EXPECT_EQ(u16(palettes + 32 * 9 + 2 * i), 0x7300 + i);
        }
        uint32_t o = main_object(2);
        EXPECT_EQ(u8(o + active), 1);
        EXPECT_EQ(u8(o + sub), 2);
        EXPECT_EQ(u8(o + wanted_anim), 20);
        EXPECT_EQ(u8(o + anim), 0);
        EXPECT_EQ(u8(o + side), 0);
        EXPECT_EQ(u8(o + kind), 4);
        EXPECT_EQ(recomp::guest_read_f32(rdram(), o + scale_x), 1.0f);
        EXPECT_EQ(recomp::guest_read_u32(rdram(), o + translucent), 0u);
    }

    FakeCartridge cartridge;
};

TEST_F(MatchSpriteSetup, TwoPlayersWearTheStagesVariant) {
    recomp::guest_write_u8(rdram(), player1, 1);
    recomp::guest_write_u8(rdram(), player2, 1);
    recomp::guest_write_u8(rdram(), player_choices, 0x52); // kinds 5 and 2
    recomp::guest_write_u8(rdram(), stage_set, 3);
    recomp::guest_write_u8(rdram(), match_stage, 4);
    run_program([&] { call(sprites_setup); });
    expect_character(0, 5, 3);
    expect_character(1, 2, 3);
    expect_fixed_palettes_and_overlay();
}

TEST_F(MatchSpriteSetup, OnePlayerMeetsTheOpponentOfTheStage) {
    // Player 2 alone: kind 3 (low two bits), stage 2: opponent (5, 3).
    recomp::guest_write_u8(rdram(), player2, 1);
    recomp::guest_write_u8(rdram(), player_choices, 0x47);
    recomp::guest_write_u8(rdram(), match_stage, 2);
    recomp::guest_write_u8(rdram(), stage_set, 1);
    run_program([&] { call(sprites_setup); });
    expect_character(1, 3, 3);
    expect_character(0, 5, 3);
    expect_fixed_palettes_and_overlay();
}

TEST_F(MatchSpriteSetup, PlayerOneAloneIsTheMirror) {
    // Player 1 alone: kind 6 (high nibble), stage 3: opponent (2, 4).
    recomp::guest_write_u8(rdram(), player1, 1);
    recomp::guest_write_u8(rdram(), player_choices, 0x61);
    recomp::guest_write_u8(rdram(), player2 + 0x5A, 2); // not the human's byte
    recomp::guest_write_u8(rdram(), match_stage, 3);
    run_program([&] { call(sprites_setup); });
    expect_character(0, 6, 4);
    expect_character(1, 2, 4);
    expect_fixed_palettes_and_overlay();
}

TEST_F(MatchSpriteSetup, WithoutAnOpponentOnlyTheHumansCharacterIsSetUp) {
    for (uint32_t i = 0; i < 2 * block_size; i++) {
        recomp::guest_write_u8(rdram(), block0 + i, 0xEE);
    }
    recomp::guest_write_u8(rdram(), player1, 1);
    recomp::guest_write_u8(rdram(), player1 + 0x5A, 2);
    recomp::guest_write_u8(rdram(), player_choices, 0x13);
    recomp::guest_write_u8(rdram(), match_stage, 1);
    run_program([&] { call(sprites_setup); });
    expect_character(0, 1, 2);
    EXPECT_EQ(u8(main_object(1) + active), 0);
    EXPECT_EQ(u8(block1), 0xEE);
    EXPECT_EQ(u8(aux_object(3) + active), 0);
}

} // namespace
} // namespace zbc::test
