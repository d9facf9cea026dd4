// A whole match of two computer players on the real routines: the match
// screen starts from its first phase on a synthetic cartridge, opens, loads
// its stage, ramps the speeds, plays until one side tops out and hands the
// winner over to the results.
#include <array>
#include <utility>
#include <vector>
#include <string>

#include "fake_cartridge.h"
#include "lz16_encoder.h"
#include "match_fixture.h"
#include "oslayer/message_queues.h"
#include "sound_fakes.h"

namespace zbc::test {
namespace {

using namespace match;

// The match screen and its routines, as the game data's tables name them.
constexpr uint32_t match_screen = 3;
constexpr uint32_t match_draw_vram = 0x80008FA0, match_init_vram = 0x80009860;
constexpr uint32_t match_opening_phase = 0x8000A1A4, match_play_phase = 0x8000A2B8;
constexpr uint32_t phase_table = 0x8007F164, step_table = 0x8007F194;
constexpr uint32_t results_tally_step = 0x8000A778;
constexpr uint32_t results_phase = 5;

// Players' tables.
constexpr uint32_t player_states = 0x80081554;
constexpr uint32_t computer_tables[3] = {0x80081574, 0x80081590, 0x800815AC};
constexpr uint32_t family_a_routines = 0x800822F0, family_b_routines = 0x80082310;
constexpr uint32_t ai_a_dispatch = 0x8001FAD0, ai_a_reset = 0x8001FB34, ai_a_evaluate = 0x8001FC30;
constexpr uint32_t ai_a_choose = 0x800201C8, ai_a_steer = 0x80020684;
constexpr uint32_t ai_b_dispatch = 0x80020F30, ai_b_reset = 0x80020F94, ai_b_evaluate = 0x80021088;
constexpr uint32_t ai_b_choose = 0x800215A4, ai_b_steer = 0x80021D20;
constexpr uint32_t soft_drop_patterns = 0x8007C0D4;
constexpr uint32_t normal_shapes = 0x8007CC0C, special_shapes = 0x8007DB20;
constexpr uint32_t normal_spawn = 0x8007C248, special_spawn = 0x8007C258;
constexpr uint32_t kind_distribution = 0x8007C74C;
constexpr uint32_t pieces_per_level = 0x8007C538, fall_intervals = 0x8007C544;
constexpr uint32_t match_object_kinds = 0x800829F8, match_object_states = 0x80082A04;
constexpr uint32_t actor_handlers = 0x80081660;
constexpr uint32_t stage_actor_kind = 43, character_actor_kind = 44;

// The pad records the boot wires into the players.
constexpr uint32_t pads_pressed = 0x800CD4B0, pads_held = 0x800D2FB0;
constexpr uint32_t rand_state = 0x800CCB30;
constexpr uint32_t obj_sprite_count = 0x801D4470;
constexpr uint32_t stage_loading_byte = 0x801D7B95;

// Test-owned guest memory.
constexpr uint32_t grids = 0x80386000;
constexpr uint32_t still_animation = 0x80387000, blank_images = 0x80387100;
constexpr uint32_t effect_animations = 0x80087DA0, sprite_banks = 0x8009E664;
constexpr uint32_t character_animation_roms = 0x8008707C, character_banks = 0x800870D0, empty_rom = 0x138000;
constexpr uint32_t blank_frames_rom = 0x139000, blank_frame_offsets = 0x80387180;
constexpr uint32_t attack_script = 0x80387200, attack_script_list = 0x80387300;
constexpr uint32_t fx_update_table = 0x80081398, fx_draw_table = 0x800813B4;
constexpr uint32_t opening_show = 0x80391000, character_stand_in = 0x80391020;

// The seven four-cell pieces around the grid's centre in their first
// rotation; each further rotation is a quarter turn.
const std::array<const char*, 7> first_rotation = {
    "..........XXXX...........", "............XX...XX......", ".......X....XXX..........",
    ".......XX..XX............", "......XX....XX...........", "......X.....XXX..........",
    "........X..XXX...........",
};

std::string turned(const std::string& grid) {
    std::string out(25, '.');
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++) {
            out[(size_t)(j * 5 + (4 - i))] = grid[(size_t)(i * 5 + j)];
        }
    }
    return out;
}

class ComputerMatch : public GameOsTest {
protected:
    FakeCartridge cartridge{0x140000};
    // The sound routines are not part of this build.
    SoundFakes sound{SoundFakeReach::entry};
    int frames = 0;
    int opening_frames = 0;
    uint32_t handed_over_winner = 0;
    int handed_over_frame = -1;

    uint8_t u8(uint32_t a) { return recomp::guest_read_u8(rdram(), a); }
    uint32_t u32(uint32_t a) { return recomp::guest_read_u32(rdram(), a); }
    void set_u8(uint32_t a, uint8_t v) { recomp::guest_write_u8(rdram(), a, v); }
    void set_u16(uint32_t a, uint16_t v) { recomp::guest_write_u16(rdram(), a, v); }
    void set_u32(uint32_t a, uint32_t v) { recomp::guest_write_u32(rdram(), a, v); }

    ComputerMatch() {
        plant_match_start_data(rdram());
        // The button configuration of both sides: up drops, A and B turn.
        for (uint32_t i = 0; i < 2; i++) {
            set_u16(0x801CCDA0 + 6 * i, 0x0800);
            set_u16(0x801CCDA2 + 6 * i, 0x8000);
            set_u16(0x801CCDA4 + 6 * i, 0x4000);
        }
        // Characters 2 and 5, kinds the animation tables hold.
        set_u8(player_choices, 0x25);
        // Both sides computers, each with its own level; the game is on.
        set_u8(player_1 + 0x05, 0x80);
        set_u8(player_2 + 0x05, 0x81);
        set_u8(player_1 + 0x74, 1);
        set_u8(player_2 + 0x74, 2);
        set_u8(game_active, 1);
        set_u8(level_setting, 2);
        // What the boot wires into the players: their pad records and
        // their characters' sprite objects.
        for (uint32_t i = 0; i < 2; i++) {
            set_u32(players()[i] + 0xB4, pads_pressed + 6 * i);
            set_u32(players()[i] + 0xB8, pads_held + 6 * i);
            set_u32(players()[i] + 0xD4, 0x801D4478 + 52 * i);
        }
        // Player 2 plays the well builder: it looks at player 1's choice.
        set_u8(player_1 + 0x75, 2);

        plant_screen_tables();
        plant_player_tables();
        plant_pieces();
        plant_stage();
        plant_sprites();
        plant_stand_ins();
        set_u32(rand_state, 20240611);
        cartridge.use_as_runtime_rom();
    }

    static const std::array<uint32_t, 2>& players() {
        static const std::array<uint32_t, 2> records = {player_1, player_2};
        return records;
    }

    void plant_screen_tables() {
        set_u32(screen_table + 4 * match_screen, match_draw_vram);
        set_u32(phase_table + 0, match_init_vram);
        set_u32(phase_table + 4 * 2, match_opening_phase);
        set_u32(phase_table + 4 * 3, match_play_phase);
        set_u32(phase_table + 4 * 4, phase_idle);
        set_u32(phase_table + 4 * results_phase, results_tally_step);
        const uint32_t steps[] = {stage_load_step, stage_actors_step, speed_compare_step, speed_ramp_phase};
        for (uint32_t k = 0; k < 4; k++) {
            set_u32(step_table + 4 * k, steps[k]);
        }
    }

    void plant_player_tables() {
        const uint32_t states[] = {0x8001317C, 0x80013224, 0x80013870, 0x80013B14,
                                   0x80013FB0, 0x80014034, 0x8001403C, 0x800144C0};
        for (uint32_t k = 0; k < 8; k++) {
            set_u32(player_states + 4 * k, states[k]);
        }
        // Family A for the first and the rare tables, the well builder for
        // the table a level-2 opponent selects.
        for (uint32_t index = 0; index < 7; index++) {
            set_u32(computer_tables[0] + 4 * index, ai_a_dispatch);
            set_u32(computer_tables[1] + 4 * index, ai_b_dispatch);
            set_u32(computer_tables[2] + 4 * index, ai_a_dispatch);
        }
        const uint32_t family_a[] = {ai_a_reset,  ai_a_evaluate, ai_a_evaluate, ai_a_evaluate,
                                     ai_a_evaluate, ai_a_choose, ai_a_steer,    ai_a_steer};
        const uint32_t family_b[] = {ai_b_reset,  ai_b_evaluate, ai_b_evaluate, ai_b_evaluate,
                                     ai_b_evaluate, ai_b_choose, ai_b_steer,    ai_b_steer};
        for (uint32_t k = 0; k < 8; k++) {
            set_u32(family_a_routines + 4 * k, family_a[k]);
            set_u32(family_b_routines + 4 * k, family_b[k]);
        }
        for (uint32_t k = 0; k < 9 * 32; k++) {
            set_u8(soft_drop_patterns + k, 1);
        }
        // Twelve pieces a level, falling one row every 20 frames at any level.
        for (uint32_t set = 0; set < 4; set++) {
            set_u8(pieces_per_level + set, 12);
            for (uint32_t level = 0; level < 18; level++) {
                set_u8(fall_intervals + 18 * set + level, 20);
            }
        }
        // The speed table: every speed value 40.
        for (uint32_t k = 0; k < 11 * 11; k++) {
            set_u8(speed_table + k, 40);
        }
        // The effects' routines and their state tables.
        const uint32_t fx_updates[] = {0x80029530, 0x80029FA0, 0x8002A220, 0x8002A900,
                                       0x8002AF80, 0x8002B3A0, 0x8002BDB0};
        const uint32_t fx_draws[] = {0x80029CC8, 0x8002A0F4, 0x8002A680, 0x8002AD9C,
                                     0x8002B340, 0x8002B690, 0x8002C0A8};
        for (uint32_t k = 0; k < 7; k++) {
            set_u32(fx_update_table + 4 * k, fx_updates[k]);
            set_u32(fx_draw_table + 4 * k, fx_draws[k]);
        }
        plant_effect_state_tables(rdram());
        // The attacks' pictures: every script of scenery set 3 shows one
        // image for 4 frames and starts again.
        set_u8(attack_script, 4);
        set_u8(attack_script + 4 + 1, 0x80);
        set_u16(attack_script + 4 + 2, 0xFFFE);
        for (uint32_t k = 0; k < 16; k++) {
            set_u32(attack_script_list + 4 * k, attack_script);
        }
        set_u32(0x8007BA34 + 4 * 3, attack_script_list);
        // The attacks' kind and state routines.
        set_u32(match_object_kinds + 0, 0x80028080);
        set_u32(match_object_kinds + 4, 0x80028F30);
        set_u32(match_object_kinds + 8, 0x80029160);
        const uint32_t attack_states[] = {0x800281C4, 0x800284F4, 0x80028850, 0x80028CB8};
        for (uint32_t k = 0; k < 4; k++) {
            set_u32(match_object_states + 4 * k, attack_states[k]);
        }
    }

    void plant_pieces() {
        uint32_t next = grids;
        for (uint32_t k = 0; k < 7; k++) {
            uint32_t rotations = next;
            next += 16;
            set_u32(normal_shapes + 4 * k, rotations);
            std::string grid = first_rotation[k];
            for (uint32_t r = 0; r < 4; r++) {
                uint32_t at = next;
                next += 28;
                set_u32(rotations + 4 * r, at);
                for (uint32_t i = 0; i < 25; i++) {
                    set_u8(at + i, grid[i] == 'X' ? (uint8_t)(k + 1) : 0);
                }
                grid = turned(grid);
            }
            set_u8(normal_spawn + 2 * k, 1);
            set_u8(normal_spawn + 2 * k + 1, 0);
        }
        set_u32(special_shapes, normal_shapes);
        // The next kinds of every play mode run through the seven in turn.
        for (uint32_t k = 0; k < 4 * 32; k++) {
            set_u8(kind_distribution + k, (uint8_t)(k % 7));
        }
        set_u8(special_spawn, 1);
    }

    // Stage set 3's block table in the cartridge: every block at the base.
    void plant_stage() {
        constexpr uint32_t base = 0x100000;
        set_u32(0x80079BBC + 4 * 3, base);
        std::vector<uint8_t> zeros(1680, 0);
        cartridge.place(base + 512, zeros);
    }

    // Every animation of the characters' effect sprites is one still frame
    // that repeats, and every sprite bank's images are blank descriptors.
    void plant_sprites() {
        for (uint32_t k = 0; k < 8; k++) {
            set_u8(still_animation + 4 * k, 10);
            set_u8(still_animation + 4 * k + 1, 0);
            set_u16(still_animation + 4 * k + 2, 0);
        }
        set_u8(still_animation + 32, 0);
        set_u8(still_animation + 33, 1); // jump back to the first frame
        set_u16(still_animation + 34, 0);
        for (uint32_t k = 0; k < 5 * 7; k++) {
            set_u32(effect_animations + 4 * k, still_animation);
        }
        // Every sprite bank: frames of no blocks, each an empty compressed
        // picture.
        std::vector<uint8_t> empty_picture = lz16_bytes(lz16_compress({}));
        cartridge.place(blank_frames_rom, empty_picture);
        for (uint32_t f = 0; f < 2; f++) {
            set_u32(blank_frame_offsets + 4 * f, f * (uint32_t)empty_picture.size());
        }
        for (uint32_t k = 0; k < 64; k++) {
            set_u32(sprite_banks + 16 * k, blank_frames_rom);
            set_u32(sprite_banks + 16 * k + 4, blank_frame_offsets);
            set_u32(sprite_banks + 16 * k + 8, blank_images + 0x10);
            set_u32(sprite_banks + 16 * k + 12, blank_images);
        }
        // The characters' animation blocks come from an empty stretch of
        // the cartridge: every anim is the block's first, still frame.
        for (uint32_t kind = 0; kind < 7; kind++) {
            set_u32(character_animation_roms + 4 * kind, empty_rom);
            set_u32(character_banks + 4 * kind, blank_images); // bank 0 for every sub
        }
        cartridge.place(empty_rom, std::vector<uint8_t>(0x700, 0));
    }

    void plant_stand_ins() {
        // The scenery has no opening show of its own: a stand-in for the
        // stage actors plays one of 40 frames and then lets the match go on.
        set_u32(actor_handlers + 4 * stage_actor_kind, opening_show);
        install_fake(opening_show).behaves([this](uint8_t* rdram, recomp_context* ctx) {
            if (recomp::guest_read_u32(rdram, (uint32_t)ctx->r4 + 0x44) != 0) {
                return; // the first of the ten stage actors runs the show
            }
            if (recomp::guest_read_u8(rdram, match_variant) != 0 && ++opening_frames >= 40) {
                recomp::guest_write_u8(rdram, match_variant, 0);
                recomp::guest_write_u8(rdram, stage_loading_byte, 0);
            }
        });
        set_u32(actor_handlers + 4 * character_actor_kind, character_stand_in);
        install_fake(character_stand_in);
    }

    // Runs frames of the match screen as the draw task runs them, until the
    // results take over or the frame limit.
    void play(int limit) {
        os.run_guest_program([&] {
            oslayer::osCreateMesgQueue(rdram(), 0x800E4800, 0x800E7758, 1);
            set_u8(screen_id, match_screen);
            set_u8(screen_phase, 0);
            for (; frames < limit && handed_over_frame < 0; frames++) {
                set_u32(dl_head, display_list);
                set_u32(obj_sprite_count, 0);
                set_u16(frame_count, (uint16_t)(frames + 1));
                call(0x8000705C); // screen_draw
                if (u8(screen_phase) == results_phase) {
                    handed_over_frame = frames;
                    handed_over_winner = u32(result_player);
                }
            }
        });
    }

    // The visible rows of a player's field: '.' empty, '#' grey, a digit
    // the piece kind's value, '*' a row marked complete.
    std::string picture(uint32_t record) {
        uint32_t field = u32(record + 0xB0);
        std::string text;
        for (uint32_t r = 6; r < 24; r++) {
            for (uint32_t c = 4; c < 14; c++) {
                uint8_t v = u8(field + 18 * r + c);
                text += v == 0 ? '.' : v == 8 ? '#' : (v & 0x80) ? '*' : v < 8 ? (char)('0' + v) : '?';
            }
            text += '\n';
        }
        return text;
    }
};

TEST_F(ComputerMatch, TwoComputersPlayToTheResults) {
    play(20000);
    ASSERT_GE(handed_over_frame, 0) << "no result after " << frames << " frames";
    // Player 2 topped out: its state routine handed player 1 over to the
    // results tally, which takes over from the next frame on.
    EXPECT_EQ(handed_over_winner, player_1);
    EXPECT_EQ(u8(screen_id), match_screen);
    EXPECT_EQ(u8(screen_phase), results_phase);
    EXPECT_EQ(u8(screen_step), 0);
    EXPECT_EQ(u8(match_outcome), 1); // a computer lost
    EXPECT_EQ(u8(player_2 + 0x02), 3);
    EXPECT_EQ(handed_over_frame, 7607);
    // The top-out put the two wobbling badges up: the loser's own over its
    // field (side 1), the other over the winner's.
    std::vector<std::pair<uint8_t, uint32_t>> badges;
    for (uint32_t i = 0; i < 96; i++) {
        uint32_t record = 0x801D55A0 + 56 * i;
        if (u8(record) != 0 && u8(record + 1) == 5) {
            badges.push_back({u8(record + 5), u32(record + 0x18)});
        }
    }
    EXPECT_EQ(badges, (std::vector<std::pair<uint8_t, uint32_t>>{{1, 1}, {0, 0}}));
    // The opening: 40 frames of the stand-in show, then the speed ramp.
    EXPECT_EQ(opening_frames, 40);
    EXPECT_EQ(u8(match_variant), 0);
    // The clock ran while both sides played.
    EXPECT_EQ(u8(match_clock[2]) * 60 + u8(match_clock[1]), 125);
    EXPECT_EQ(picture(player_1), "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "..........\n"
                                 "3351......\n"
                                 "3551......\n"
                                 "3551......\n"
                                 "155144224.\n"
                                 "156771631.\n");
    // The loser's cells all turned grey.
    EXPECT_EQ(picture(player_2), "......#.#.\n"
                                 "....###.#.\n"
                                 "...######.\n"
                                 ".#.######.\n"
                                 "##.#######\n"
                                 "#####.####\n"
                                 "#####.####\n"
                                 "#.########\n"
                                 "#.########\n"
                                 "#.########\n"
                                 "#.########\n"
                                 "#.########\n"
                                 "#.########\n"
                                 "###.######\n"
                                 "#####.####\n"
                                 "#####.####\n"
                                 "#.########\n"
                                 "#########.\n");
}

} // namespace
} // namespace zbc::test
