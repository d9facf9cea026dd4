// The opponent's planning and controller words, and a player prepared for the
// planning stages and the controller: the side's real field buffers in the
// work-field table, spawn places for the synthetic kinds, and the match
// objects of the pool at their guest addresses.
#pragma once

#include <cstdint>

#include "opponent_fixture.h"

namespace zbc::test {

namespace planning_layout {
// Offsets of the player record.
constexpr uint32_t ctrl_state = 0x11D, cpu_stage = 0x11F, cpu_target_rot = 0x120, cpu_target_col = 0x121;
constexpr uint32_t cpu_target_lines = 0x122, cpu_in_place = 0x123, cpu_warn_seen = 0x124, cpu_danger = 0x12A;
constexpr uint32_t warn_count = 0x63;

// The planning words.
constexpr uint32_t cpu_look_count = 0x800C40C0, cpu_look_index = 0x800C40C4, cpu_look_pending = 0x800C40C8;
constexpr uint32_t cpu_next_look_pending = 0x800C40CC, cpu_next_shapes = 0x800C4350, cpu_next_kind = 0x800C4354;
constexpr uint32_t cpu_third_shapes = 0x800C4358, cpu_third_kind = 0x800C435C, cpu_choice = 0x800C435E;
constexpr uint32_t cpu_next_choice = 0x800C4366, cpu_fields_reload = 0x80082330;

// The side's field buffers: own field, second field.
constexpr uint32_t own_field1 = 0x801CE2E0, second_field1 = 0x801BCB38;
constexpr uint32_t own_field2 = 0x801CD8C0, second_field2 = 0x801D0E10;

// Match objects of the pool.
constexpr uint32_t match_objects = 0x801D7BD0, match_object_size = 104;

// The routines under test.
constexpr uint32_t cpu_control = 0x800221B0, cpu_stage_rate = 0x80022894, cpu_stage_look = 0x80022BE4;
constexpr uint32_t cpu_stage_next = 0x8002306C, cpu_stage_next_look = 0x80023480;
constexpr uint32_t cpu_check_surface = 0x80024414, cpu_attack_flying = 0x80025694;
} // namespace planning_layout

class PlanningTest : public OpponentTest {
protected:
    PlanningTest() {
        using namespace layout;
        using namespace planning_layout;
        // The synthetic kinds come from a table other than the normal one, so
        // their spawn places are read from the special spawn table.
        for (uint32_t k = 0; k < 34; k++) {
            mem.set_u8(special_spawn + 2 * k, 1);
            mem.set_u8(special_spawn + 2 * k + 1, 0);
        }
        mem.set_u32(player1 + next_shape_table, opponent_layout::opponent_shapes);
        mem.set_u8(shared_next_kind, 1);
    }

    // The player's fields and the work-field table as the match and stage 0
    // set them: the side's own buffers first.
    void use_side_buffers() {
        using namespace layout;
        using namespace planning_layout;
        const uint32_t own[2] = {own_field1, own_field2};
        const uint32_t second[2] = {second_field1, second_field2};
        const uint32_t players[2] = {player1, player2};
        for (uint32_t s = 0; s < 2; s++) {
            empty_field(own[s]);
            empty_field(second[s]);
            mem.set_u32(players[s] + field, own[s]);
            mem.set_u32(players[s] + field_copy, second[s]);
        }
        fields[0] = own_field1;
        fields[1] = second_field1;
        for (uint32_t i = 0; i < 2; i++) {
            mem.set_u32(opponent_layout::cpu_fields + 4 * i, fields[i]);
        }
    }

    // A match object of the pool aimed at a player.
    void plant_match_object(uint32_t index, uint8_t active, uint8_t state, uint32_t player, float x) {
        uint32_t object = planning_layout::match_objects + planning_layout::match_object_size * index;
        mem.set_u8(object, active);
        mem.set_u8(object + 1, state);
        mem.set_f32(object + 0x10, x);
        mem.set_u32(object + 0x34, player);
    }

    void set_ring(uint32_t p, int8_t head, int8_t tail, std::initializer_list<uint8_t> items = {}) {
        uint32_t k = 0;
        for (uint8_t item : items) {
            mem.set_u8(p + layout::attack_items + k++, item);
        }
        mem.set_u8(p + layout::attack_head, (uint8_t)head);
        mem.set_u8(p + layout::attack_tail, (uint8_t)tail);
    }

    int16_t candidate_score(uint32_t list, uint32_t k) const { return mem.s16(list + 8 * k); }
    int16_t candidate_look(uint32_t list, uint32_t k) const { return mem.s16(list + 8 * k + 2); }
    int8_t candidate_col(uint32_t list, uint32_t k) const { return mem.s8(list + 8 * k + 4); }
    uint8_t candidate_rot(uint32_t list, uint32_t k) const { return mem.u8(list + 8 * k + 5); }
    uint8_t candidate_lines(uint32_t list, uint32_t k) const { return mem.u8(list + 8 * k + 6); }

    uint8_t stage(uint32_t p = layout::player1) const { return mem.u8(p + planning_layout::cpu_stage); }
};

} // namespace zbc::test
