// The order in which the match start and the match frame call their callees,
// with every callee a stand-in.
#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

using Log = std::vector<std::string>;

constexpr uint32_t match_init_routine = 0x80009860, match_setup_routine = 0x80009E6C;
constexpr uint32_t match_draw_routine = 0x80008FA0;

// Field backgrounds and character actors as the start hands them out.
constexpr uint32_t field_bg(uint32_t i) { return 0x801D53C0 + 112 * i; }
constexpr uint32_t free_actor = 0x801D6AA0 + 112 * 9;

class MatchStartCalls : public MatchTest {
protected:
    CallLog log{rdram()};

    MatchStartCalls() {
        // Stage set 3: palette blocks 5 and 2, then the end mark.
        mem.set_u8(match_stage, 4);
        mem.set_u8(stage_set, 3);
        mem.set_u32(0x8007B930 + 4 * 3, 0x80381000);
        GuestTable(rdram(), 0x80381000).u8(5).u8(2).u8(0xFF);
        mem.set_u32(0x800799D4 + 4 * 5, 0x300);
        mem.set_u32(0x800799D4 + 4 * 2, 0x500);
        mem.set_u8(0x8007BFC0 + 3, 0x0B);
        // Characters 6 and 9: images 4 and 7.
        mem.set_u8(player_choices, 0x69);
        mem.set_u8(0x8007C734 + 3 * 6, 4);
        mem.set_u8(0x8007C734 + 3 * 9, 7);
        mem.set_u32(0x800798C0 + 4 * 4, 0x1000);
        mem.set_u32(0x800798C0 + 4 * 7, 0x2400);
        // Field layers: sets 36..39 with templates 8..11.
        for (uint32_t i = 0; i < 4; i++) {
            mem.set_u8(0x8007F18C + 2 * i, (uint8_t)(36 + i));
            mem.set_u8(0x8007F18D + 2 * i, (uint8_t)(8 + i));
            mem.set_u32(0x8007BA50 + 24 * (36 + i) + 0x14, 0x80155000 + 0x100 * i);
        }

        log.spy(stage_choose, "stage_choose");
        log.spy(0x800067C8, "music_play", 1);
        log.spy(scene_records_clear, "scene_records_clear");
        log.spy(0x8001C1F0, "match_bg_load");
        log.spy(0x80051C30, "drawlist_init");
        log.spy(0x8002EA40, "match_fx_reset");
        log.spy(0x8001C36C, "stage_actors_load");
        log.spy(0x8001F45C, "gfx_set_load", 1);
        log.spy(0x80053390, "scene_pools_reset");
        log.spy(0x80031BEC, "sprite_objects_clear");
        log.spy(0x8001CFB4, "stage_bg_load");
        log.spy(0x800330AC, "match_sprites_setup");
        log.spy(0x80006D98, "rom_dma_read", 3);
        log.spy(0x800177F4, "bg_object_from_template", 2);
        log.spy(0x80066D30, "s2d_bg_init", 1);
        // Only side 0 finds a free actor.
        log.spy(0x8001D520, "actor_alloc", 1, [](uint8_t*, recomp_context* ctx) {
            ctx->r2 = (gpr)(int64_t)(int32_t)(ctx->r4 == 0 ? free_actor : 0);
        });
        log.spy(handler_index_select, "handler_index_select");
        log.spy(match_setup_routine, "match_setup");
    }

    static Log palettes() {
        return {"rom_dma_read(00130740, 8014F620, 128)", "rom_dma_read(00130940, 8014F6A0, 128)",
                "rom_dma_read(00131020, 80150020, 32)",  "rom_dma_read(00130FA0, 80150040, 32)",
                "rom_dma_read(00131040, 80150060, 480)", "rom_dma_read(00131220, 80150240, 32)",
                "gfx_set_load(4)"};
    }
    static Log scenery_backgrounds() {
        Log out;
        for (uint32_t i = 0; i < 4; i++) {
            char text[64];
            out.push_back("gfx_set_load(" + std::to_string(36 + i) + ")");
            std::snprintf(text, sizeof(text), "bg_object_from_template(%08X, %u)", field_bg(i), 8 + i);
            out.push_back(text);
            std::snprintf(text, sizeof(text), "s2d_bg_init(%08X)", field_bg(i));
            out.push_back(text);
        }
        return out;
    }
    static Log graphics_sets() {
        Log out;
        auto sets = [&](uint32_t first, uint32_t last) {
            for (uint32_t set = first; set <= last; set++) {
                out.push_back("gfx_set_load(" + std::to_string(set) + ")");
            }
        };
        for (uint32_t set : {14u, 15u, 16u, 19u, 20u}) {
            sets(set, set);
        }
        sets(21, 32);
        sets(35, 50);
        sets(33, 34);
        sets(53, 57);
        return out;
    }
    static Log joined(std::initializer_list<Log> parts) {
        Log out;
        for (const Log& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
};

TEST_F(MatchStartCalls, ANormalMatch) {
    mem.set_u8(game_active, 1);
    call(match_init_routine);
    EXPECT_EQ(log.take(), joined({{"stage_choose", "music_play(11)", "scene_records_clear", "match_bg_load",
                                   "drawlist_init", "match_fx_reset", "stage_bg_load", "sprite_objects_clear",
                                   "match_sprites_setup"},
                                  palettes(),
                                  scenery_backgrounds(),
                                  graphics_sets(),
                                  {"rom_dma_read(00121080, 80151C40, 1024)", "rom_dma_read(00122480, 80152040, 1024)",
                                   "rom_dma_read(00130020, 80152440, 32)", "actor_alloc(0)", "actor_alloc(1)",
                                   "handler_index_select", "match_setup"}}));
    EXPECT_EQ(mem.u8(free_actor + 0x28), 1);
    EXPECT_EQ(mem.u8(free_actor + 0x29), 44);
    EXPECT_EQ(mem.u32(free_actor + 0x44), 0u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(mem.u32(field_bg(i) + 0x30), 0x80155000 + 0x100 * i) << i;
    }
}

TEST_F(MatchStartCalls, TheDemoMatch) {
    mem.set_u8(match_stage, 7);
    mem.set_u8(game_active, 1);
    call(match_init_routine);
    EXPECT_EQ(log.take(),
              joined({{"stage_choose", "music_play(15)", "scene_records_clear", "match_bg_load", "drawlist_init",
                       "match_fx_reset", "stage_actors_load", "gfx_set_load(0)", "gfx_set_load(1)", "gfx_set_load(51)",
                       "gfx_set_load(52)", "scene_pools_reset", "sprite_objects_clear"},
                      palettes(),
                      scenery_backgrounds(),
                      graphics_sets(),
                      {"handler_index_select", "match_setup"}}));
}

TEST_F(MatchStartCalls, TwoPlayerSceneryWithoutMusic) {
    mem.set_u8(game_active, 0);
    mem.set_u8(player_1 + 0x5A, 2);
    mem.set_u8(player_2 + 0x5A, 2);
    mem.set_u8(0x801D7B9C, 1); // demo_match_flag: no button copy, same calls
    call(match_init_routine);
    EXPECT_EQ(log.take(),
              joined({{"stage_choose", "scene_records_clear", "match_bg_load", "drawlist_init", "match_fx_reset",
                       "stage_bg_load", "sprite_objects_clear", "match_sprites_setup"},
                      palettes(),
                      {"gfx_set_load(17)", "gfx_set_load(18)", "bg_object_from_template(801D53C0, 17)",
                       "s2d_bg_init(801D53C0)", "bg_object_from_template(801D5430, 18)", "s2d_bg_init(801D5430)"},
                      graphics_sets(),
                      {"rom_dma_read(00121080, 80151C40, 1024)", "rom_dma_read(00122480, 80152040, 1024)",
                       "rom_dma_read(00130020, 80152440, 32)", "actor_alloc(0)", "actor_alloc(1)",
                       "handler_index_select", "match_setup"}}));
    EXPECT_EQ(mem.u32(field_bg(0) + 0x30), 0x80150D80u);
    EXPECT_EQ(mem.u32(field_bg(1) + 0x30), 0x80150D80u);
}

class MatchSetupCalls : public MatchTest {
protected:
    CallLog log{rdram()};
    MatchSetupCalls() {
        log.spy(0x8006CEB0, "game_rand", 0, [](uint8_t*, recomp_context* ctx) { ctx->r2 = 64; });
        log.spy(0x80014614, "field_reset", 1);
        log.spy(0x8002CFB8, "wipe_step_fast", 1);
        log.spy(0x8002D378, "fade_white_step", 1);
        log.spy(0x8002D0D4, "fade_black_step", 1);
        log.spy(0x8001C36C, "stage_actors_load");
        for (uint32_t p : {player_1, player_2}) {
            mem.set_u32(p + 0xB4, 0x80380000);
            mem.set_u32(p + 0xB8, 0x80380002);
        }
    }
};

TEST_F(MatchSetupCalls, TheStageActorsLoadOnlyWhenWanted) {
    call(match_setup_routine);
    const Log opening = {"game_rand",         "game_rand",          "field_reset(801D25A0)", "field_reset(801D79F0)",
                         "wipe_step_fast(2)", "fade_white_step(3)", "fade_black_step(3)"};
    EXPECT_EQ(log.take(), opening);
    EXPECT_EQ(mem.u8(0x801D7BAA), 1); // 64 is a multiple of 32
    mem.set_u8(0x801D7B97, 1);
    mem.set_u8(match_stage, 6);
    call(match_setup_routine);
    // The roll of the last match: no second draw. Stage 6 opens under the white fade.
    EXPECT_EQ(log.take(), (Log{"game_rand", "field_reset(801D25A0)", "field_reset(801D79F0)", "wipe_step_fast(3)",
                               "fade_white_step(2)", "fade_black_step(3)", "stage_actors_load"}));
}

// One match frame with every callee a stand-in.
class MatchFrameCalls : public MatchTest {
protected:
    CallLog log{rdram()};
    static constexpr uint32_t first_list = 0x801D6AA0, second_list = 0x801D3520;

    MatchFrameCalls() {
        mem.set_u32(0x8007F164 + 4 * 3, routine(5));
        mem.set_u8(screen_phase, 3);
        log.spy_by_address(routine(5), "phase");
        log.spy(0x80008D38, "pause_start_check", 1);
        log.spy(0x80008EAC, "pause_end_check", 1);
        log.spy(0x80012DF0, "player_update", 1);
        log.spy(0x800333E8, "match_sprites_draw");
        log.spy(0x80027FC4, "match_obj_update", 1);
        log.spy(0x800114F8, "fx_objs_update");
        log.spy(0x800185A8, "actors_run");
        log.spy(0x8000FF40, "time_badge_update", 1);
        log.spy(0x80017D38, "bg_object_queue", 1);
        log.spy(0x8001CA78, "players_draw_field_edges");
        log.spy(0x800116CC, "player_draw_field_overlay", 1);
        log.spy(0x8001212C, "player_draw_field_flat", 1);
        log.spy(0x800123FC, "player_draw_field", 1);
        log.spy(0x80011CD8, "player_draw_ghost", 1);
        log.spy(0x80011914, "player_draw_piece", 1);
        log.spy(0x80011010, "player_draw_gauge", 1);
        log.spy(0x80012A44, "player_draw_wave_text", 1);
        log.spy(0x8001C87C, "players_draw_field_walls");
        log.spy(0x80010014, "match_draw_clock");
        log.spy(0x80051D6C, "drawlist_flush");
        log.spy(0x80010FE4, "player_panels_draw");
        log.spy(0x80010D10, "match_draw_panel_text");
        log.spy(0x80015540, "player_draw_next", 1);
        log.spy(0x80015C90, "player_draw_flash", 1);
        log.spy(0x800158AC, "player_draw_attack_queue", 1);
        log.spy(0x800115BC, "fx_objs_draw");
        log.spy(0x80027820, "match_obj_draw", 1);
        log.spy(0x8002F878, "match_fx_update");
        log.spy(0x8002DC24, "match_counter_panels");
        log.spy(0x800533F0, "msg_windows_run");
        log.start_display_list(display_list);

        // Match objects 0 and 5.
        mem.set_u8(0x801D7BD0, 1);
        mem.set_u8(0x801D7BD0 + 5 * 104, 0xFF);
        // Actors: index 3 of both lists on layer 0, then one actor on each
        // of the layers 1, 2 and 3; an inactive one on layer 0.
        actor(first_list, 3, 0);
        actor(second_list, 3, 0);
        actor(second_list, 10, 1);
        actor(first_list, 20, 2);
        actor(second_list, 30, 3);
        actor(first_list, 12, 0, false);
        mem.set_u8(0x801D9908 + 0x2B, 1);
        mem.set_u8(0x801D9978 + 0x2B, 1);
        // Player 1's field with its piece and shadow; player 2's flat field
        // with its piece and no shadow.
        mem.set_u8(player_1 + 0x4A, 1);
        mem.set_u8(player_1 + 0x49, 1);
        mem.set_u8(player_1 + 0x69, 1);
        mem.set_u8(player_2 + 0x05, 0x01);
        mem.set_u8(player_2 + 0x50, 0x02);
        mem.set_u8(player_2 + 0x4A, 1);
        mem.set_u8(player_2 + 0x49, 1);
        mem.set_u8(player_1 + 0x62, 1);
        mem.set_u8(player_2 + 0x62, 1);
    }

    void actor(uint32_t list, uint32_t i, uint8_t layer, bool active = true) {
        mem.set_u8(list + 112 * i + 0x28, active ? 1 : 0);
        mem.set_u8(list + 112 * i + 0x2D, layer);
    }
    static std::string queued(uint32_t list, uint32_t i) {
        char text[40];
        std::snprintf(text, sizeof(text), "bg_object_queue(%08X)", list + 112 * i);
        return text;
    }
};

constexpr const char* render_mode = "dl B900031D 0F0A4000";

TEST_F(MatchFrameCalls, ANormalFrame) {
    mem.set_u8(0x801D20D0, 1);
    mem.set_u16(frame_count, 7);
    mem.set_u8(demo_match_flag, 1);
    call(match_draw_routine);
    EXPECT_EQ(log.take(),
              (Log{"phase",
                   "pause_start_check(801D25A0)",
                   "pause_start_check(801D79F0)",
                   "player_update(801D25A0)",
                   "player_update(801D79F0)",
                   "match_sprites_draw",
                   "match_obj_update(801D7BD0)",
                   "match_obj_update(801D7DD8)",
                   "fx_objs_update",
                   "actors_run",
                   "time_badge_update(801D5510)",
                   "bg_object_queue(801D89A0)",
                   "bg_object_queue(801D20A8)",
                   queued(first_list, 3),
                   queued(second_list, 3),
                   "players_draw_field_edges",
                   render_mode,
                   "player_draw_field_overlay(801D25A0)",
                   "player_draw_field(801D25A0)",
                   "player_draw_ghost(801D25A0)",
                   "player_draw_piece(801D25A0)",
                   render_mode,
                   "player_draw_field_flat(801D79F0)",
                   "player_draw_piece(801D79F0)",
                   "players_draw_field_walls",
                   queued(second_list, 10),
                   queued(first_list, 20),
                   "bg_object_queue(801D9908)",
                   "bg_object_queue(801D9978)",
                   "match_draw_clock",
                   "drawlist_flush",
                   "match_draw_panel_text",
                   "player_draw_next(801D25A0)",
                   "player_draw_flash(801D25A0)",
                   "player_draw_attack_queue(801D25A0)",
                   "player_draw_next(801D79F0)",
                   "player_draw_flash(801D79F0)",
                   "player_draw_attack_queue(801D79F0)",
                   queued(second_list, 30),
                   "fx_objs_draw",
                   "match_obj_draw(801D7BD0)",
                   "match_obj_draw(801D7DD8)",
                   "match_fx_update",
                   "dl 06000000 800797B0",
                   "dl 06000000 800797A8",
                   "match_counter_panels",
                   "msg_windows_run"}));
}

TEST_F(MatchFrameCalls, APausedSideOfTwoPeople) {
    for (uint32_t p : {player_1, player_2}) {
        mem.set_u8(p + 0x5A, 2);
    }
    mem.set_u8(pause_flag, 2);
    mem.set_u8(demo_match_flag, 1);
    mem.set_u16(frame_count, 7); // the blinking background is off
    call(match_draw_routine);
    EXPECT_EQ(log.take(), (Log{"phase",
                               "pause_start_check(801D25A0)",
                               "pause_end_check(801D79F0)",
                               "player_update(801D25A0)",
                               "match_sprites_draw",
                               "actors_run",
                               "bg_object_queue(801D89A0)",
                               queued(first_list, 3),
                               queued(second_list, 3),
                               "players_draw_field_edges",
                               render_mode,
                               "player_draw_field_overlay(801D25A0)",
                               "player_draw_field(801D25A0)",
                               "player_draw_ghost(801D25A0)",
                               "player_draw_piece(801D25A0)",
                               render_mode,
                               "player_draw_field_overlay(801D79F0)",
                               "player_draw_wave_text(801D79F0)",
                               "players_draw_field_walls",
                               queued(second_list, 10),
                               queued(first_list, 20),
                               "bg_object_queue(801D9908)",
                               "drawlist_flush",
                               "player_panels_draw",
                               "player_draw_next(801D25A0)",
                               "player_draw_flash(801D25A0)",
                               "player_draw_attack_queue(801D25A0)",
                               queued(second_list, 30),
                               "dl 06000000 800797B0",
                               "dl 06000000 800797A8",
                               "match_counter_panels"}));
}

TEST_F(MatchFrameCalls, VariantTwoDrawsNoFields) {
    mem.set_u8(match_variant, 2);
    call(match_draw_routine);
    EXPECT_EQ(log.take(), (Log{"phase",
                               "pause_start_check(801D25A0)",
                               "pause_start_check(801D79F0)",
                               "player_update(801D25A0)",
                               "player_update(801D79F0)",
                               "match_sprites_draw",
                               "match_obj_update(801D7BD0)",
                               "match_obj_update(801D7DD8)",
                               "fx_objs_update",
                               "actors_run",
                               "time_badge_update(801D5510)",
                               "bg_object_queue(801D89A0)",
                               queued(first_list, 3),
                               queued(second_list, 3),
                               queued(second_list, 10),
                               queued(first_list, 20),
                               "bg_object_queue(801D9908)",
                               "bg_object_queue(801D9978)",
                               "match_draw_clock",
                               "drawlist_flush",
                               "match_draw_panel_text",
                               "player_draw_next(801D25A0)",
                               "player_draw_flash(801D25A0)",
                               "player_draw_attack_queue(801D25A0)",
                               "player_draw_next(801D79F0)",
                               "player_draw_flash(801D79F0)",
                               "player_draw_attack_queue(801D79F0)",
                               queued(second_list, 30),
                               "fx_objs_draw",
                               "match_obj_draw(801D7BD0)",
                               "match_obj_draw(801D7DD8)",
                               "match_fx_update",
                               "dl 06000000 800797B0",
                               "dl 06000000 800797A8",
                               "match_counter_panels"}));
}

// Frozen objects still draw; player 1 plays against a computer and shows its
// gauge, player 2's own gauge needs a computer opponent.
TEST_F(MatchFrameCalls, AFrozenMatchDrawsItsObjectsWithoutMovingThem) {
    mem.set_u8(match_freeze, 1);
    mem.set_u8(player_1 + 0x5A, 2);
    mem.set_u8(player_2 + 0x5A, 1);
    mem.set_u8(player_2 + 0x05, 0x81);
    call(match_draw_routine);
    EXPECT_EQ(log.take(), (Log{"phase",
                               "pause_start_check(801D25A0)",
                               "pause_start_check(801D79F0)",
                               "player_update(801D25A0)",
                               "player_update(801D79F0)",
                               "match_sprites_draw",
                               "actors_run",
                               "bg_object_queue(801D89A0)",
                               queued(first_list, 3),
                               queued(second_list, 3),
                               "players_draw_field_edges",
                               render_mode,
                               "player_draw_field_overlay(801D25A0)",
                               "player_draw_field(801D25A0)",
                               "player_draw_ghost(801D25A0)",
                               "player_draw_piece(801D25A0)",
                               render_mode,
                               "player_draw_field_flat(801D79F0)",
                               "player_draw_piece(801D79F0)",
                               "player_draw_gauge(801D25A0)",
                               "players_draw_field_walls",
                               queued(second_list, 10),
                               queued(first_list, 20),
                               "bg_object_queue(801D9908)",
                               "bg_object_queue(801D9978)",
                               "match_draw_clock",
                               "drawlist_flush",
                               "match_draw_panel_text",
                               "player_draw_next(801D25A0)",
                               "player_draw_flash(801D25A0)",
                               "player_draw_attack_queue(801D25A0)",
                               "player_draw_next(801D79F0)",
                               "player_draw_flash(801D79F0)",
                               "player_draw_attack_queue(801D79F0)",
                               queued(second_list, 30),
                               "fx_objs_draw",
                               "match_obj_draw(801D7BD0)",
                               "match_obj_draw(801D7DD8)",
                               "match_fx_update",
                               "dl 06000000 800797B0",
                               "dl 06000000 800797A8",
                               "match_counter_panels"}));
}

} // namespace
} // namespace zbc::test
