// The character line-up of the game set-up screen: the set-up of its sprite
// objects with the picks kept, the characters' slide, and the cursors and
// icons that the players move, confirm and withdraw.
#include <cstring>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test::lineup {
namespace {

constexpr uint32_t lineup_sprites_setup = 0x8003389C, menu_sprite_pair_init = 0x8003428C;
constexpr uint32_t menu_character_sprite_update = 0x80034504, lineup_object_update = 0x8003474C;
constexpr uint32_t lineup_run = 0x800354C0;

constexpr uint32_t rom_dma_read = 0x80006D98, sprite_set_image = 0x80053234, drawlist_push = 0x80051C7C;
constexpr uint32_t palette_copy = 0x8005334C, sound_play_side = 0x8000637C;

constexpr uint32_t screen_phase = 0x801D7B71, menu_cursor = 0x801D7B76, player_choices = 0x801D7B8B;
constexpr uint32_t menu_players = 0x8007F418, menu_back_flag = 0x800DB050, lineup_pick = 0x800E515C;
constexpr uint32_t draw_frame_count = 0x801D7BC0;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0, pick_confirmed = 0x53;
constexpr uint32_t pad_pressed(uint32_t port) { return 0x800CCC38 + 6 * port; }

// Game data.
constexpr uint32_t lineup_kinds = 0x80087E2C, menu_char_pos = 0x80087E74, icon_positions = 0x80087F38;
constexpr uint32_t cursor_pictures = 0x80087F24, icon_pictures = 0x80087F28, picture_records = 0x800870F4;
constexpr uint32_t choice_characters = 0x80087F34, character_palettes = 0x80089CB0;
constexpr uint32_t sprite_kind_banks = 0x800870F0, scene_char_rom = 0x8008707C, scene_char_anim_base = 0x80087060;
constexpr uint32_t scene_char_banks = 0x800870D0;
constexpr uint32_t palette_set_0 = 0x8007F40C, palette_set_1 = 0x8007F410;
constexpr uint32_t scale_constants = 0x800AD800;

constexpr uint32_t main_objects = 0x801D4478, aux_objects = 0x801D8590, object_size = 52;
constexpr uint32_t main_object(uint32_t i) { return main_objects + object_size * i; }
constexpr uint32_t aux_object(uint32_t i) { return aux_objects + object_size * i; }
namespace field {
constexpr uint32_t active = 0, step = 1, sub = 2, wanted_anim = 3, anim = 4, side = 5, kind = 6, frame_timer = 7,
                   x = 0x14, y = 0x18, scale_x = 0x1C, scale_y = 0x20, preloaded = 0x24;
} // namespace field

// Test-owned memory.
constexpr uint32_t palettes_a = 0x80380000, palettes_set0 = 0x80381000, palettes_set1 = 0x80382000;
constexpr uint32_t bank_bytes = 0x80383000, slot_buffers = 0x8014E240;

// Line-up character i is kind 6 - i (kinds differ from places); choice code
// c stands for character (c + 1) mod 4.
constexpr uint8_t kind_of(uint32_t i) { return (uint8_t)(6 - i); }

namespace pad {
constexpr uint16_t a = 0x8000, b = 0x4000, left = 0x0200, right = 0x0100;
} // namespace pad

class Lineup : public GameTest {
protected:
    FakeFunction* dma;
    FakeFunction* set_image;
    FakeFunction* push;
    FakeFunction* palettes;
    FakeFunction* sound;

    Lineup() {
        dma = &install_entry_fake(rom_dma_read);
        set_image = &install_entry_fake(sprite_set_image);
        push = &install_entry_fake(drawlist_push);
        palettes = &install_entry_fake(palette_copy);
        sound = &install_entry_fake(sound_play_side);
        for (uint32_t i = 0; i < 4; i++) {
            mem.set_u8(lineup_kinds + i, kind_of(i));
            GuestTable(rdram(), menu_char_pos + 8 * i).u32(40 + 70 * i).u32(100 + i);
            mem.set_u8(choice_characters + i, (uint8_t)((i + 1) % 4));
            mem.set_u8(cursor_pictures + i, (uint8_t)(20 + i));
            // A cursor's offset from its character.
            GuestTable(rdram(), icon_positions + 8 * i).u32(3 + i).u32((uint32_t)-30 - i);
        }
        for (uint32_t j = 0; j < 10; j++) {
            mem.set_u8(icon_pictures + j, (uint8_t)(30 + j));
            GuestTable(rdram(), icon_positions + 8 * (4 + j)).u32(10 + 30 * j).u32(200 + j);
        }
        // Picture p shows image p + 100 (cursors 120..123 would be icons by
        // their number; the tests that drive cursors set them up directly).
        for (uint32_t p = 0; p < 64; p++) {
            mem.set_u8(picture_records + 4 * p + 3, (uint8_t)(p + 100));
        }
        for (uint32_t sub = 0; sub < 4; sub++) {
            mem.set_u8(sprite_kind_banks + sub, (uint8_t)(60 + sub));
        }
        mem.set_u32(character_palettes, palettes_a);
        mem.set_u32(palette_set_0, palettes_set0);
        mem.set_u32(palette_set_1, palettes_set1);
        for (uint32_t kind = 0; kind < 7; kind++) {
            mem.set_u32(scene_char_rom + 4 * kind, 0x00300000 + 0x1000 * kind);
            mem.set_u32(scene_char_banks + 4 * kind, bank_bytes + 8 * kind);
            mem.set_u8(bank_bytes + 8 * kind + 2, (uint8_t)(70 + kind));
            mem.set_u32(scene_char_anim_base + 4 * kind, 0x05000000);
            plant_slot(kind);
        }
        // Growth limits and steps (doubles): row 5..8 to 1.5 by 0.25, row
        // 9..12 to 1.25 by 0.125, shrink to 1.0 by -0.25.
        const double constants[] = {1.5, 0.25, 1.25, 0.125, 1.0, -0.25};
        for (uint32_t i = 0; i < 6; i++) {
            mem.set_u64(scale_constants + 8 * i, double_bits(constants[i]));
        }
        mem.set_u8(player_1, 1);
    }

    // The slot of this kind: every anim one entry (image 10 x kind + anim,
    // held twice) and a jump back.
    void plant_slot(uint32_t kind) {
        uint32_t block = slot_buffers + 0x700 * kind;
        for (uint32_t a = 0; a < 20; a++) {
            mem.set_u32(block + 4 * a, 0x05000000 + 0x100 + 8 * a);
            GuestTable(rdram(), block + 0x100 + 8 * a).u8(1).u8(0).u16((uint16_t)(10 * kind + a)).u8(0).u8(1).u16(0xFFFF);
        }
    }

    void phase(uint8_t value) { mem.set_u8(screen_phase, value); }

    float scale(uint32_t object) { return mem.f32(object + field::scale_x); }
};

// The set-up.

TEST_F(Lineup, SetUpActivatesTheFourCharactersWithTheirBlocksAndPalettes) {
    mem.set_u8(player_2, 1);
    call(lineup_sprites_setup);
    ASSERT_EQ(dma->call_count(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        uint32_t o = main_object(i);
        uint8_t kind = kind_of(i);
        EXPECT_EQ(mem.u8(o + field::active), 1);
        EXPECT_EQ(mem.u8(o + field::sub), 2);
        EXPECT_EQ(mem.u8(o + field::kind), kind);
        EXPECT_EQ(mem.u8(o + field::wanted_anim), 0);
        EXPECT_EQ(dma->calls()[i].a0, 0x00300000u + 0x1000 * kind);
        EXPECT_EQ(dma->calls()[i].a1, slot_buffers + 0x700 * kind) << "the slot of its kind";
        EXPECT_EQ(dma->calls()[i].a2, 0x700u);
        const RecordedCall& copy = palettes->calls()[i];
        EXPECT_EQ(copy.a0, palettes_a + 32 * kind);
        EXPECT_EQ(copy.a1, 0x801CCDB0u + 32 * kind);
        EXPECT_EQ(copy.a2, 1u);
    }
    for (uint32_t j = 0; j < 10; j++) {
        uint32_t icon = aux_object(4 + j);
        EXPECT_EQ(mem.u8(icon + field::active), 1);
        EXPECT_EQ(mem.u8(icon + field::wanted_anim), 130 + j) << "picture 30 + j shows image 130 + j";
        EXPECT_EQ(mem.u8(icon + field::kind), 4 + j);
        EXPECT_EQ(mem.u8(icon + field::side), 0);
        EXPECT_EQ(mem.f32(icon + field::scale_x), 1.0f);
    }
    for (uint32_t i = 0; i < 14; i++) {
        EXPECT_EQ(mem.s32(aux_object(i) + field::x), 360) << i;
        EXPECT_EQ(mem.s32(aux_object(i) + field::y), 120) << i;
    }
}

// The choice filter and the cursors it leaves: who takes part, the flag of
// the main menu, who kept a confirmed pick.
TEST_F(Lineup, SetUpKeepsOnlyTheConfirmedPickTheFilterAllows) {
    struct Case {
        const char* name;
        uint8_t p1, p2, menu_flag, p1_confirmed, p2_confirmed, choices;
        uint8_t kept_choices;
        uint8_t pick_1, pick_2;
        // Cursor kind and step of pair 0 and pair 1; 0xFF: pair not active.
        uint8_t kind_0, step_0, kind_1, step_1;
        int16_t menu_cursor;
    };
    const Case cases[] = {
        {"nobody confirmed", 1, 1, 0, 0, 0, 0x23, 0x00, 0, 3, 0, 0, 3, 0, 0},
        {"the menu's flag drops a pick", 1, 1, 1, 1, 0, 0x23, 0x00, 0, 3, 0, 0, 3, 0, 0},
        {"player 2 keeps character 0", 1, 1, 0, 0, 1, 0x53, 0x03, 1, 0, 1, 0, 0, 1, 1},
        {"player 2 keeps character 2", 1, 1, 0, 0, 1, 0x51, 0x01, 0, 2, 0, 0, 2, 1, 1},
        {"player 1 keeps character 3", 1, 1, 0, 1, 0, 0x25, 0x20, 3, 2, 3, 1, 3, 0, 1},
        {"player 1 keeps character 1", 1, 1, 0, 1, 1, 0x05, 0x00, 1, 3, 1, 1, 3, 0, 1},
        {"player 1 absent", 0, 1, 0, 0, 1, 0x23, 0x00, 0xFF, 3, 0xFF, 0, 3, 0, 0},
        {"player 2 absent", 1, 0, 0, 1, 0, 0x23, 0x00, 0, 0xFF, 0, 0, 0xFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 14; i++) {
            mem.set_u8(aux_object(i) + field::active, 0);
        }
        mem.set_u8(player_1, c.p1);
        mem.set_u8(player_2, c.p2);
        mem.set_u8(menu_players, c.menu_flag);
        mem.set_u8(player_1 + pick_confirmed, c.p1_confirmed);
        mem.set_u8(player_2 + pick_confirmed, c.p2_confirmed);
        mem.set_u8(player_choices, c.choices);
        mem.set_u16(menu_cursor, 0);
        call(lineup_sprites_setup);
        EXPECT_EQ(mem.u8(player_choices), c.kept_choices);
        EXPECT_EQ(mem.u8(lineup_pick), c.pick_1);
        EXPECT_EQ(mem.u8(lineup_pick + 1), c.pick_2);
        EXPECT_EQ((int16_t)mem.u16(menu_cursor), c.menu_cursor);
        for (uint32_t pair = 0; pair < 2; pair++) {
            const bool active = (pair == 0 ? c.p1 : c.p2) != 0;
            for (uint32_t i = 2 * pair; i < 2 * pair + 2; i++) {
                SCOPED_TRACE(i);
                uint32_t o = aux_object(i);
                ASSERT_EQ(mem.u8(o + field::active), active ? 1 : 0);
                if (!active) {
                    continue;
                }
                EXPECT_EQ(mem.u8(o + field::side), pair);
                EXPECT_EQ(mem.u8(o + field::kind), pair == 0 ? c.kind_0 : c.kind_1);
                EXPECT_EQ(mem.u8(o + field::step), pair == 0 ? c.step_0 : c.step_1);
                EXPECT_EQ(mem.u8(o + field::wanted_anim), 120 + i);
            }
        }
    }
}

TEST_F(Lineup, ThePairInitTakesTheFirstPairThenTheSecond) {
    call(menu_sprite_pair_init);
    EXPECT_EQ(mem.u8(aux_object(0) + field::active), 1);
    EXPECT_EQ(mem.u8(aux_object(1) + field::wanted_anim), 1);
    EXPECT_EQ(mem.u8(aux_object(2) + field::active), 0);
    call(menu_sprite_pair_init);
    for (uint32_t i = 2; i < 4; i++) {
        uint32_t o = aux_object(i);
        EXPECT_EQ(mem.u8(o + field::active), 1);
        EXPECT_EQ(mem.u8(o + field::wanted_anim), i);
        EXPECT_EQ(mem.u8(o + field::side), 1);
        EXPECT_EQ(mem.u8(o + field::kind), 3);
        EXPECT_EQ(mem.f32(o + field::scale_y), 1.0f);
    }
}

// The characters.

class LineupCharacter : public Lineup {
protected:
    static constexpr uint32_t place = 2;
    const uint32_t character = main_object(0);
    const int32_t home_x = 40 + 70 * place;

    LineupCharacter() {
        mem.set_u8(character + field::active, 1);
        mem.set_u8(character + field::kind, 5);
        mem.set_u8(character + field::sub, 2);
    }
    void update() { call(menu_character_sprite_update, {character, 0xFFFFFF00 | place}); }
    int32_t x() { return mem.s32(character + field::x); }
};

TEST_F(LineupCharacter, SlidesInSixPixelsAFrameAndStopsFourShortAfter54Frames) {
    phase(0);
    update();
    EXPECT_EQ(x(), home_x + 320);
    EXPECT_EQ(mem.s32(character + field::y), 100 + (int32_t)place);
    EXPECT_EQ(mem.u8(character + field::wanted_anim), 13);
    phase(2);
    for (int i = 0; i < 54; i++) {
        update();
    }
    EXPECT_EQ(x(), home_x - 4);
    EXPECT_EQ(mem.u8(character + field::wanted_anim), 13);
    update();
    EXPECT_EQ(x(), home_x - 4);
    EXPECT_EQ(mem.u8(character + field::anim), 17);
    phase(3);
    update();
    EXPECT_EQ(x(), home_x);
    EXPECT_EQ(mem.u8(character + field::step), 1);
    // A slide that lands on the place stops there.
    phase(2);
    mem.set_u32(character + field::x, home_x + 6);
    update();
    update();
    EXPECT_EQ(x(), home_x);
}

TEST_F(LineupCharacter, SlidesOutUntilPastMinus99ThenStays) {
    phase(5);
    mem.set_u32(character + field::x, -87);
    std::vector<int32_t> xs;
    for (int i = 0; i < 4; i++) {
        update();
        xs.push_back(x());
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{-93, -99, -105, -105}));
    EXPECT_EQ(mem.u8(character + field::anim), 13);
}

TEST_F(LineupCharacter, InPlaceItAsksForTheReadyPoseOnceAndDrawsFromItsKindsSlot) {
    phase(3);
    mem.set_u8(character + field::anim, 12);
    mem.set_u8(character + field::wanted_anim, 12);
    update();
    EXPECT_EQ(mem.u8(character + field::anim), 17);
    // The switching call draws entry 0 of the animation it leaves.
    EXPECT_EQ(set_image->calls().back().a2, 10u * 5 + 12);
    EXPECT_EQ(set_image->calls().back().a1, 75u) << "the kind's bank list at sub 2";
    mem.set_u8(character + field::wanted_anim, 12);
    update();
    EXPECT_EQ(mem.u8(character + field::anim), 12) << "the ready pose is asked for only once";
    EXPECT_EQ(mem.f32(character + field::scale_x), 1.0f);
    EXPECT_EQ(mem.u32(character + field::preloaded), 0u);
}

// The cursors and the icons.

class LineupCursors : public Lineup {
protected:
    LineupCursors() {
        mem.set_u8(player_2, 1);
        mem.set_u8(menu_players, 1);
        for (uint32_t v = 0; v < 4; v++) {
            uint32_t o = aux_object(v);
            mem.set_u8(o + field::active, 1);
            mem.set_u8(o + field::wanted_anim, (uint8_t)v);
            mem.set_u8(o + field::side, (uint8_t)(v / 2));
            mem.set_u8(o + field::kind, v < 2 ? 0 : 3);
            mem.set_f32(o + field::scale_x, 1.0f);
        }
        mem.set_u8(lineup_pick, 0);
        mem.set_u8(lineup_pick + 1, 3);
        for (uint32_t i = 0; i < 4; i++) {
            mem.set_u8(main_object(i) + field::anim, 17);
        }
        phase(3);
    }

    // One frame of the line-up's cursors with these buttons on ports 0, 1.
    void frame(uint16_t port_0 = 0, uint16_t port_1 = 0) {
        mem.set_u16(pad_pressed(0), port_0);
        mem.set_u16(pad_pressed(1), port_1);
        for (uint32_t v = 0; v < 4; v++) {
            call(lineup_object_update, {aux_object(v)});
        }
        mem.set_u16(pad_pressed(0), 0);
        mem.set_u16(pad_pressed(1), 0);
    }
    uint8_t kind(uint32_t v) { return mem.u8(aux_object(v) + field::kind); }
    uint8_t step(uint32_t v) { return mem.u8(aux_object(v) + field::step); }
    std::vector<std::pair<uint32_t, uint32_t>> sounds() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const RecordedCall& c : sound->calls()) {
            out.emplace_back(c.a0, c.a1);
        }
        return out;
    }
};

TEST_F(LineupCursors, MovingStaysInsideTheLineUpAndThePartnerFollows) {
    frame(pad::left);
    EXPECT_EQ(kind(0), 0);
    EXPECT_TRUE(sounds().empty());
    frame(pad::right);
    frame(pad::right);
    frame(pad::right);
    frame(pad::right);
    EXPECT_EQ(kind(0), 3);
    EXPECT_EQ(kind(1), 3);
    EXPECT_EQ(mem.u8(lineup_pick), 3);
    EXPECT_EQ(sounds(), (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {3, 0}, {3, 0}}));
    frame(0, pad::left);
    EXPECT_EQ(kind(2), 2);
    EXPECT_EQ(kind(3), 2);
    EXPECT_EQ(mem.u8(lineup_pick + 1), 2);
    EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{3, 1}));
}

TEST_F(LineupCursors, ConfirmingRecordsTheChoiceAndWithdrawingTakesItBack) {
    frame(pad::right);
    frame(pad::a);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(step(1), 1);
    EXPECT_EQ(mem.u8(aux_object(0) + field::frame_timer), 1);
    EXPECT_EQ(mem.u8(player_choices), kind_of(1) << 4);
    EXPECT_EQ(mem.u8(player_1 + pick_confirmed), 1);
    EXPECT_EQ(mem.u16(menu_cursor), 1);
    EXPECT_EQ(mem.u8(main_object(1) + field::wanted_anim), 12);
    EXPECT_EQ(mem.u8(main_object(1) + field::side), 0);
    EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{14, 0}));

    frame(0, pad::a);
    EXPECT_EQ(mem.u8(player_choices), (kind_of(1) << 4) | kind_of(3));
    EXPECT_EQ(mem.u16(menu_cursor), 2);
    EXPECT_EQ(mem.u8(main_object(3) + field::side), 1);

    // Both confirmed: B withdraws nothing.
    frame(pad::b, pad::b);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(mem.u16(menu_cursor), 2);

    // Player 2 confirmed alone may withdraw.
    mem.set_u8(player_1 + pick_confirmed, 0);
    mem.set_u32(palettes_set0 + 64, 0x11112222);
    frame(0, pad::b);
    EXPECT_EQ(step(2), 0);
    EXPECT_EQ(step(3), 0);
    EXPECT_EQ(mem.u8(aux_object(2) + field::frame_timer), 0);
    EXPECT_EQ(mem.u8(player_choices), kind_of(1) << 4);
    EXPECT_EQ(mem.u8(player_2 + pick_confirmed), 0);
    EXPECT_EQ(mem.u16(menu_cursor), 1);
    EXPECT_EQ(mem.u8(main_object(3) + field::wanted_anim), 17);
    EXPECT_EQ(mem.u32(0x801CD0B0 + 64), 0x11112222u) << "palette 2 of set 0 back in slot 26";
    EXPECT_EQ(sounds().back(), (std::pair<uint32_t, uint32_t>{10, 1}));
}

TEST_F(LineupCursors, WithdrawingNeedsPhaseThreeAndTwoPlayers) {
    struct Case {
        uint8_t phase, players;
        bool withdrawn;
    };
    for (const Case& c : {Case{3, 1, true}, Case{4, 1, false}, Case{3, 0, false}}) {
        SCOPED_TRACE(testing::Message() << +c.phase << " " << +c.players);
        phase(3);
        mem.set_u8(menu_players, 1);
        mem.set_u8(aux_object(0) + field::step, 0);
        mem.set_u8(player_1 + pick_confirmed, 0);
        frame(pad::a);
        ASSERT_EQ(step(0), 1);
        phase(c.phase);
        mem.set_u8(menu_players, c.players);
        mem.set_u8(menu_back_flag, 1); // no automatic pick in phase 4
        frame(pad::b);
        EXPECT_EQ(step(0), c.withdrawn ? 0 : 1);
    }
}

TEST_F(LineupCursors, TheSecondPlayerCannotStandOnTheFirstPlayersCharacter) {
    // Player 1 confirms character 2; player 2 steps left onto it and over it.
    frame(pad::right);
    frame(pad::right);
    frame(pad::a);
    ASSERT_EQ(step(0), 1);
    frame(0, pad::left);
    EXPECT_EQ(kind(2), 1) << "moved on past the taken character";
    EXPECT_EQ(kind(3), 1);
    EXPECT_EQ(mem.u8(lineup_pick + 1), 1);
    // Right onto it: pushed on to 3.
    frame(0, pad::right);
    EXPECT_EQ(kind(2), 3);
    EXPECT_EQ(step(2), 0);
}

TEST_F(LineupCursors, AConfirmationMovesTheOtherCursorOffInTheSameFrame) {
    mem.set_u8(aux_object(2) + field::kind, 0);
    mem.set_u8(aux_object(3) + field::kind, 0);
    mem.set_u8(lineup_pick + 1, 0);
    frame(pad::a, pad::a);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(kind(2), 1) << "player 2's cursor runs after player 1's";
    EXPECT_EQ(step(2), 1) << "and confirms the free character it was moved to";
    EXPECT_EQ(mem.u8(player_choices), (kind_of(0) << 4) | kind_of(1));
}

TEST_F(LineupCursors, APickWaitsForTheCharacterToBeReady) {
    mem.set_u8(main_object(0) + field::anim, 13);
    frame(pad::a);
    EXPECT_EQ(step(0), 0);
    EXPECT_EQ(mem.u16(menu_cursor), 0);
}

TEST_F(LineupCursors, PhaseFourPicksForWhoeverHasNot) {
    mem.set_u8(aux_object(0) + field::step, 1);
    mem.set_u8(aux_object(0) + field::kind, 3);
    mem.set_u8(lineup_pick, 3);
    mem.set_u8(player_1 + pick_confirmed, 1);
    phase(4);
    frame();
    EXPECT_EQ(kind(2), 2) << "moved off the taken character 3";
    EXPECT_EQ(step(2), 1);
    EXPECT_EQ(mem.u8(lineup_pick + 1), 2);
    EXPECT_EQ(mem.u8(player_choices), kind_of(2));
    // Not after B was accepted.
    mem.set_u8(aux_object(2) + field::step, 0);
    mem.set_u8(menu_back_flag, 1);
    frame();
    EXPECT_EQ(step(2), 0);
}

TEST_F(LineupCursors, AConfirmedPairBlinksEveryTwoFramesWithFifteenColours) {
    for (uint32_t c = 0; c < 64; c++) {
        mem.set_u16(palettes_set1 + 2 * c, (uint16_t)(0x100 + c));
    }
    mem.set_u16(0x801CD0D0 + 30, 0xBEEF);
    mem.set_u8(aux_object(0) + field::step, 1);
    mem.set_u8(player_1 + pick_confirmed, 1);
    for (uint16_t frame_count : {0, 1, 2, 3, 4}) {
        mem.set_u16(draw_frame_count, frame_count);
        frame();
        const uint32_t from = (frame_count & 2) != 0 ? 0 : 16;
        EXPECT_EQ(mem.u16(0x801CD0D0), 0x100 + from) << frame_count;
        EXPECT_EQ(mem.u16(0x801CD0D0 + 28), 0x100 + from + 14) << frame_count;
    }
    EXPECT_EQ(mem.u16(0x801CD0D0 + 30), 0xBEEF) << "colour 15 is not copied";
    mem.set_u8(aux_object(2) + field::step, 1);
    mem.set_u16(draw_frame_count, 2);
    frame();
    EXPECT_EQ(mem.u16(0x801CD0F0), 0x100 + 32u) << "player 2's pair in slot 26";
    mem.set_u16(draw_frame_count, 0);
    frame();
    EXPECT_EQ(mem.u16(0x801CD0F0), 0x100 + 48u);
}

TEST_F(LineupCursors, CursorsEaseToTheirCharacterAndBobOppositely) {
    phase(3);
    const int32_t target = 3 + 0 + 40; // offset of cursor 0 + character 0
    mem.set_u32(aux_object(0) + field::x, target + 13);
    mem.set_u16(draw_frame_count, 3); // blink_phase 1
    frame();
    EXPECT_EQ(mem.s32(aux_object(0) + field::x), target + 10);
    mem.set_u32(aux_object(0) + field::x, target + 3);
    frame();
    EXPECT_EQ(mem.s32(aux_object(0) + field::x), target);
    EXPECT_EQ(mem.s32(aux_object(0) + field::y), -30 + 100 + 1);
    EXPECT_EQ(mem.s32(aux_object(1) + field::y), -31 + 100 - 1);
    phase(2);
    mem.set_u32(aux_object(3) + field::x, 999);
    frame();
    EXPECT_EQ(mem.s32(aux_object(3) + field::x), 6 + 40 + 70 * 3) << "phase 2 jumps";
    phase(1);
    frame();
    EXPECT_EQ(mem.s32(aux_object(3) + field::x), 6 + 40 + 70 * 3 + 320);
    // Each cursor drawn with its own image from the bank of its sub.
    EXPECT_EQ(set_image->calls().back().a1, 60u);
    EXPECT_EQ(set_image->calls().back().a2, 3u);
}

TEST_F(Lineup, IconsSlideAndTheRowsOfThePointedCharactersGrow) {
    mem.set_u8(lineup_pick, 1);
    mem.set_u8(lineup_pick + 1, 0xFF);
    struct Case {
        uint8_t kind;
        float start, after;
    };
    const Case cases[] = {
        {6, 1.0f, 1.25f},    // row 5..8, character 1: grows
        {6, 1.5f, 1.5f},     // at the limit
        {10, 1.0f, 1.125f},  // row 9..12, character 1
        {10, 1.25f, 1.25f},
        {7, 1.5f, 1.25f},    // not pointed at: shrinks
        {7, 1.0f, 1.0f},
        {12, 1.25f, 1.0f},
        {4, 2.0f, 1.0f},     // outside the rows
        {13, 0.5f, 1.0f},
    };
    phase(3);
    for (const Case& c : cases) {
        uint32_t icon = aux_object(4);
        mem.set_u8(icon + field::active, 1);
        mem.set_u8(icon + field::wanted_anim, 40);
        mem.set_u8(icon + field::kind, c.kind);
        mem.set_f32(icon + field::scale_x, c.start);
        mem.set_f32(icon + field::scale_y, c.start);
        call(lineup_object_update, {icon});
        EXPECT_EQ(scale(icon), c.after) << +c.kind << " from " << c.start;
        EXPECT_EQ(mem.f32(icon + field::scale_y), c.after);
        EXPECT_EQ(mem.s32(icon + field::x), 10 + 30 * (c.kind - 4));
        EXPECT_EQ(mem.s32(icon + field::y), 200 + (c.kind - 4));
    }
    uint32_t icon = aux_object(4);
    mem.set_u8(icon + field::kind, 4);
    phase(2);
    mem.set_u32(icon + field::x, 100);
    call(lineup_object_update, {icon});
    EXPECT_EQ(mem.s32(icon + field::x), 94);
    mem.set_u32(icon + field::x, 10);
    call(lineup_object_update, {icon});
    EXPECT_EQ(mem.s32(icon + field::x), 10);
    phase(5);
    call(lineup_object_update, {icon});
    EXPECT_EQ(mem.s32(icon + field::x), 4);
}

TEST_F(Lineup, TheLineUpRunsTheCursorsFromPhaseThreeThenTheIconsAndCharacters) {
    for (uint32_t i = 0; i < 14; i++) {
        mem.set_u8(aux_object(i) + field::active, 1);
        mem.set_u8(aux_object(i) + field::wanted_anim, (uint8_t)(i < 4 ? i : 50));
        mem.set_u8(aux_object(i) + field::kind, (uint8_t)(i < 4 ? 0 : i));
    }
    for (uint32_t i = 0; i < 4; i++) {
        mem.set_u8(main_object(i) + field::active, 1);
        mem.set_u8(main_object(i) + field::kind, kind_of(i));
    }
    phase(2);
    call(lineup_run);
    EXPECT_EQ(push->call_count(), 10u + 4);
    EXPECT_EQ(push->calls()[0].a0, aux_object(4) + 12);
    EXPECT_EQ(push->calls()[10].a0, main_object(0) + 12);
    EXPECT_EQ(mem.s32(main_object(3) + field::y), 103) << "character 3 at place 3";
    phase(3);
    call(lineup_run);
    EXPECT_EQ(push->call_count(), 2 * 14u + 4);
    EXPECT_EQ(push->calls()[14].a0, aux_object(0) + 12);
}

} // namespace
} // namespace zbc::test::lineup
