#include <string>

#include "fake_cartridge.h"
#include "graphics/stage_fixture.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"

namespace zbc::test {
namespace {

using namespace match;

class PhaseSteps : public MatchTest {
protected:
    PhaseSteps() { plant_speed_table(); }

    // The wipe one step from closed, or fully open.
    void wipe_about_to_close() {
        mem.set_f32(0x80086D58, 160.0f);
        mem.set_f32(0x80086D5C, 160.0f);
        mem.set_f32(wipe_top, 120.0f);
        mem.set_f32(0x80086D64, 120.0f);
    }
    void wipe_open() {
        mem.set_f32(0x80086D58, -256.0f);
        mem.set_f32(0x80086D5C, 576.0f);
        mem.set_f32(wipe_top, -192.0f);
        mem.set_f32(0x80086D64, 432.0f);
    }
};

TEST_F(PhaseSteps, SceneExitCheckEntersPhaseSevenWhileTheFlagIsSet) {
    for (uint8_t flag : {0, 1, 0x80}) {
        SCOPED_TRACE(flag);
        mem.set_u8(scene_exit_flag, flag);
        mem.set_u8(screen_phase, 3);
        mem.set_u8(screen_step, 5);
        EXPECT_EQ(v0(call(scene_exit_check)), flag ? 1u : 0u);
        EXPECT_EQ(mem.u8(screen_phase), flag ? 7 : 3);
        EXPECT_EQ(mem.u8(screen_step), flag ? 0 : 5);
        EXPECT_EQ(mem.u8(scene_exit_flag), flag);
    }
}

TEST_F(PhaseSteps, PhaseIdleLatchesThePadsUnlessLeaving) {
    mem.set_u32(0x8007DEE0, 1); // one controller slot
    mem.set_u16(0x800DC760, 0x8000);
    mem.set_u8(scene_exit_flag, 1);
    call(phase_idle);
    EXPECT_EQ(mem.u16(0x800D2FB0), 0) << "leaving: no latch";
    EXPECT_EQ(mem.u8(screen_phase), 7);
    mem.set_u8(scene_exit_flag, 0);
    call(phase_idle);
    EXPECT_EQ(mem.u16(0x800D2FB0), 0x8000);
}

TEST_F(PhaseSteps, PhaseEmptyChangesNothing) {
    recomp_context before = patterned_context();
    recomp_context after = before;
    find_function_for_vram((int32_t)phase_empty)(rdram(), &after);
    EXPECT_EQ(std::memcmp(&before, &after, offsetof(recomp_context, f_odd)), 0);
}

TEST_F(PhaseSteps, HumanButtonsHeldCombinesTheHumanSidesPads) {
    mem.set_u16(0x800DC760, 0x8001);
    mem.set_u16(0x800DC766, 0x0410);
    const struct {
        uint8_t side_1, side_2;
        uint32_t v0, a0, v1;
    } cases[] = {{0x00, 0x01, 0x8411, 0x8001, 0x0410},
                 {0x80, 0x01, 0x0410, 0, 0x0410},
                 {0x00, 0x81, 0x8001, 0x8001, 0},
                 {0x80, 0x81, 0, 0, 0},
                 {0x7F, 0x7E, 0x8411, 0x8001, 0x0410}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.side_1 << " " << (int)c.side_2);
        mem.set_u8(player_1 + 5, c.side_1);
        mem.set_u8(player_2 + 5, c.side_2);
        recomp_context ctx = call(human_buttons_held);
        EXPECT_EQ(v0(ctx), c.v0);
        EXPECT_EQ((uint32_t)ctx.r4, c.a0);
        EXPECT_EQ(v1(ctx), c.v1);
    }
}

TEST_F(PhaseSteps, StageActorsStepWaitsInLaterVariants) {
    for (uint8_t variant : {2, 3, 0xFF}) {
        SCOPED_TRACE(variant);
        mem.set_u8(match_variant, variant);
        mem.set_u8(screen_step, 4);
        mem.set_u8(0x801D7BA2, 9);
        call(stage_actors_step);
        EXPECT_EQ(mem.u8(screen_step), 4);
        EXPECT_EQ(mem.u8(0x801D7BA2), 9);
    }
}

TEST_F(PhaseSteps, SpeedCompareSetsEachDirectionAndSoundsOnAChange) {
    FakeFunction& sound = install_entry_fake(sound_play_side);
    const struct {
        int below_1, below_2; // speed value minus target
        int32_t direction_1, direction_2;
    } cases[] = {{-3, 0, 1, 0}, {0, 2, 0, -1}, {1, -1, -1, 1}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.below_1 << " " << c.below_2);
        mem.set_u8(match_variant, 0);
        mem.set_u8(screen_step, 2);
        mem.set_u8(player_1 + 5, 0x80);
        mem.set_u8(player_2 + 5, 0x01);
        mem.set_u8(player_1 + 0x74, 4);
        mem.set_u8(player_1 + 0x64, 3);
        mem.set_u8(player_2 + 0x74, 7);
        mem.set_u8(player_2 + 0x64, 5);
        mem.set_u8(player_1 + 0x66, (uint8_t)(speed_value(4, 3) + c.below_1));
        mem.set_u8(player_2 + 0x66, (uint8_t)(speed_value(7, 5) + c.below_2));
        mem.set_u32(player_1 + 0xE4, 99);
        mem.set_u32(player_2 + 0xE4, 99);
        size_t before = sound.call_count();
        call(speed_compare_step);
        EXPECT_EQ(mem.u8(screen_step), 3);
        EXPECT_EQ(mem.s32(player_1 + 0xE4), c.direction_1);
        EXPECT_EQ(mem.s32(player_2 + 0xE4), c.direction_2);
        std::vector<uint32_t> sides;
        for (size_t i = before; i < sound.call_count(); i++) {
            EXPECT_EQ(sound.calls()[i].a0, 18u);
            sides.push_back(sound.calls()[i].a1);
        }
        std::vector<uint32_t> expected;
        if (c.direction_1 != 0) {
            expected.push_back(0);
        }
        if (c.direction_2 != 0) {
            expected.push_back(1);
        }
        EXPECT_EQ(sides, expected);
    }
    mem.set_u8(match_variant, 1);
    mem.set_u8(screen_step, 2);
    call(speed_compare_step);
    EXPECT_EQ(mem.u8(screen_step), 2) << "other variants do nothing";
}

TEST_F(PhaseSteps, SpeedRampMovesBothValuesAndEndsWhenBothArrive) {
    mem.set_u8(player_1 + 0x74, 2);
    mem.set_u8(player_1 + 0x64, 4);
    mem.set_u8(player_2 + 0x74, 3);
    mem.set_u8(player_2 + 0x64, 1);
    mem.set_u8(player_1 + 0x66, (uint8_t)(speed_value(2, 4) - 3));
    mem.set_u32(player_1 + 0xE4, 1);
    mem.set_u8(player_2 + 0x66, (uint8_t)(speed_value(3, 1) + 1));
    mem.set_u32(player_2 + 0xE4, (uint32_t)-1);
    mem.set_u8(screen_phase, 3);
    mem.set_u32(frame_index, 0);
    mem.set_u32(0x8036A000, 0xCAFEF00D);

    call(speed_ramp_phase);
    EXPECT_EQ(mem.s32(player_2 + 0xE4), 0) << "player 2 arrived first";
    EXPECT_EQ(mem.u8(player_2 + 0x66), speed_value(3, 1));
    EXPECT_EQ(mem.s32(player_1 + 0xE4), 1);
    call(speed_ramp_phase);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    EXPECT_EQ(mem.u32(0x80173A40), 0u);
    call(speed_ramp_phase);
    EXPECT_EQ(mem.u8(player_1 + 0x66), speed_value(2, 4));
    EXPECT_EQ(mem.s32(player_1 + 0xE4), 0);
    EXPECT_EQ(mem.u8(player_2 + 0x66), speed_value(3, 1));
    EXPECT_EQ(mem.u8(screen_phase), 4);
    EXPECT_EQ(mem.u32(0x80173A40), 0xCAFEF00Du) << "the shown picture is kept";
}

TEST_F(PhaseSteps, SpeedRampWaitsForTheStageLoadAndFinishesAtOnceWhenBothAreThere) {
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x74, 1);
        mem.set_u8(p + 0x64, 1);
        mem.set_u8(p + 0x66, speed_value(1, 1));
        mem.set_u32(p + 0xE4, 0);
    }
    mem.set_u8(stage_loading, 2);
    mem.set_u8(screen_phase, 3);
    call(speed_ramp_phase);
    EXPECT_EQ(mem.u8(screen_phase), 3);
    mem.set_u8(stage_loading, 0);
    call(speed_ramp_phase);
    EXPECT_EQ(mem.u8(screen_phase), 4);
}

TEST_F(PhaseSteps, WipeToScreenFiveWhenTheWipeHasClosed) {
    mem.set_u8(white_level, 50);
    mem.set_u8(black_level, 60);
    mem.set_u8(screen_id, 3);
    mem.set_u8(screen_phase, 6);
    mem.set_u8(screen_step, 2);
    mem.set_u8(match_outcome, 0x81);
    wipe_open();
    call(phase_wipe_to_screen5);
    EXPECT_EQ(mem.u8(white_level), 0);
    EXPECT_EQ(mem.u8(black_level), 0);
    EXPECT_EQ(mem.u8(screen_id), 3);
    EXPECT_EQ(mem.u8(match_outcome), 0x81);
    wipe_about_to_close();
    call(phase_wipe_to_screen5);
    EXPECT_EQ(mem.u8(screen_id), 5);
    EXPECT_EQ(mem.u8(screen_phase), 0);
    EXPECT_EQ(mem.u8(screen_step), 0);
    EXPECT_EQ(mem.u8(match_outcome), 0);
}

TEST_F(PhaseSteps, WaitAndWipeHolds120FramesThenClosesAndStartsTheSpeeds) {
    mem.set_u8(screen_phase, 5);
    mem.set_u8(screen_step, 0);
    wipe_open();
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x64, 7);
    }
    mem.set_u8(player_1 + 0x74, 5);
    mem.set_u8(player_2 + 0x74, 9);
    call(phase_wait_and_wipe);
    EXPECT_EQ(mem.u8(screen_step), 1);
    EXPECT_EQ(mem.s16(screen_countdown), 120);
    for (int i = 0; i < 119; i++) {
        call(phase_wait_and_wipe);
    }
    EXPECT_EQ(mem.u8(screen_step), 1);
    EXPECT_EQ(mem.s16(screen_countdown), 1);
    call(phase_wait_and_wipe);
    EXPECT_EQ(mem.u8(screen_step), 2);
    call(phase_wait_and_wipe);
    EXPECT_EQ(mem.u8(screen_phase), 5) << "the wipe is still closing";
    wipe_about_to_close();
    mem.set_u8(white_level, 9);
    call(phase_wait_and_wipe);
    EXPECT_EQ(mem.u8(white_level), 0);
    EXPECT_EQ(mem.u8(screen_phase), 1);
    EXPECT_EQ(mem.u8(player_1 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_2 + 0x64), 2);
    EXPECT_EQ(mem.u8(player_1 + 0x66), speed_value(5, 2));
    EXPECT_EQ(mem.u8(player_2 + 0x66), speed_value(9, 2));
    mem.set_u8(screen_step, 3);
    mem.set_u8(screen_phase, 5);
    call(phase_wait_and_wipe);
    EXPECT_EQ(mem.u8(screen_step), 3);
    EXPECT_EQ(mem.u8(screen_phase), 5);
}

// The stage's data from the ROM through the real PI replacement.
class StageLoad : public GameOsTest {
protected:
    static constexpr uint32_t base = 0x00050000;
    static constexpr uint32_t set_image = 0x80386000, set_palettes = 0x80386100;
    FakeCartridge cartridge{0x220000};

    StageLoad() {
        set_u8(stage_set, 2);
        set_u32(0x80079BBC + 8, base);
        set_u8(0x8007B2D0 + 4, 3);
        set_u8(0x8007B2D1 + 4, 5);
        // The block table: entry 3 at 0x4000, entry 5 at 0x6000 past the base.
        std::vector<uint8_t> table(1680, 0);
        auto put_word = [&](uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; i++) {
                table[at + i] = (uint8_t)(v >> (24 - 8 * i));
            }
        };
        put_word(12 * 3, 0x4000);
        put_word(12 * 5, 0x6000);
        put_word(12 * 4, 0x5000);
        cartridge.place(base + 512, table);
        std::vector<uint8_t> mark(4);
        for (uint32_t offset : {0u, 0x4000u, 0x6000u}) {
            for (uint32_t i = 0; i < 4; i++) {
                mark[i] = (uint8_t)(offset >> 12 | 0xA0 | i);
            }
            cartridge.place(base + offset, mark);
        }
        // Graphics set 5: image 1 (0x40 into the images), two palettes from palette 2.
        GuestTable(rdram(), 0x8007BA50 + 24 * 5).u8(1).u8(2).u8(2).skip(9).u32(48).u32(set_image).u32(set_palettes);
        set_u32(0x800798C0 + 4, 0x40);
        cartridge.use_as_runtime_rom();
    }

    void run(uint32_t routine) {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            call(routine);
        });
    }

    bool rom_at(uint32_t ram, uint32_t rom, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            if (u8(ram + i) != cartridge.byte(rom + i)) {
                ADD_FAILURE() << std::hex << ram + i;
                return false;
            }
        }
        return true;
    }
};

TEST_F(StageLoad, ReadsTheFourBlocksLoadsSetFiveAndCreatesTenActors) {
    // The first image ends where the second begins.
    for (uint32_t a : {0x8019D070u + 1680, 0x801CDAC8u + 512, 0x8014E640u + 1440}) {
        set_u8(a, 0x5C);
    }
    set_u8(screen_step, 3);
    run(stage_load_step);
    EXPECT_EQ(u8(screen_step), 4);
    EXPECT_TRUE(rom_at(0x8019D070, base + 512, 1680));
    EXPECT_TRUE(rom_at(0x801CDAC8, base, 512));
    EXPECT_TRUE(rom_at(0x8014E240, base + 0x4000, 1024));
    EXPECT_TRUE(rom_at(0x8014E640, base + 0x6000, 1440));
    EXPECT_EQ(u8(0x8014E240), 0xA4);
    EXPECT_EQ(u8(0x8014E640), 0xA6);
    for (uint32_t a : {0x8019D070u + 1680, 0x801CDAC8u + 512, 0x8014E640u + 1440}) {
        EXPECT_EQ(u8(a), 0x5C) << std::hex << a;
    }
    // Graphics set 5 loaded: its image and its two palettes.
    EXPECT_TRUE(rom_at(set_image, 0x120080 + 0x40, 48));
    EXPECT_TRUE(rom_at(set_palettes, 0x12FC80 + 2 * 32, 64));
    EXPECT_EQ(u8(stage_loading), 2);
    EXPECT_EQ(u8(0x801D2089), 127);
    EXPECT_EQ(u8(0x801D2088), 127);
    // Records 7 to 16 of the first list.
    for (uint32_t k = 0; k < 10; k++) {
        uint32_t actor = actor_lists[1] + 112 * (7 + k);
        EXPECT_EQ(u8(actor + 0x28), 1) << k;
        EXPECT_EQ(u8(actor + 0x29), 43) << k;
        EXPECT_EQ(u32(actor + 0x44), k) << k;
    }
    EXPECT_EQ(u8(actor_lists[1] + 112 * 17 + 0x28), 0);
}

TEST_F(StageLoad, AFullActorListCreatesFewerActorsAndStillAdvances) {
    for (uint32_t i = 7; i < 35; i++) {
        if (i != 12 && i != 30) {
            set_u8(actor_lists[1] + 112 * i + 0x28, 1);
        }
    }
    set_u8(screen_step, 0);
    run(stage_load_step);
    EXPECT_EQ(u8(screen_step), 1);
    EXPECT_EQ(u8(actor_lists[1] + 112 * 12 + 0x29), 43);
    EXPECT_EQ(u32(actor_lists[1] + 112 * 12 + 0x44), 0u);
    EXPECT_EQ(u8(actor_lists[1] + 112 * 30 + 0x29), 43);
    EXPECT_EQ(u32(actor_lists[1] + 112 * 30 + 0x44), 1u);
    EXPECT_EQ(u8(0x801D2088), 127);
}

TEST_F(StageLoad, StageActorsStepLoadsTheStagesActorsForVariantsUpToOne) {
    // The graphics tests' stage: its block and seven characters of one kind.
    stage::plant_stage_tables(rdram());
    for (uint32_t i = 0; i < 7; i++) {
        GuestTable(rdram(), stage::character_table + 8 * i).u8(5).u8(1).u8(0).u8(0).u32(0);
    }
    std::vector<std::string> seen;
    os.run_guest_program([&] {
        oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
        for (uint8_t variant : {0, 1}) {
            set_u8(match_variant, variant);
            set_u8(screen_step, 4);
            set_u8(0x801D7BA2, 9);
            for (uint32_t i = 0; i < 512; i++) {
                set_u8(0x801CDAC8 + i, 0);
            }
            call(stage_actors_step);
            seen.push_back(std::to_string(u8(screen_step)) + " " + std::to_string(u8(0x801D7BA2)) + " " +
                           (rom_at(0x801CDAC8, stage::block_rom, 512) ? "palette" : "no palette"));
        }
    });
    // The stage's character palette comes from the start of its block.
    EXPECT_EQ(seen, (std::vector<std::string>{"5 0 palette", "5 0 palette"}));
}

} // namespace
} // namespace zbc::test
