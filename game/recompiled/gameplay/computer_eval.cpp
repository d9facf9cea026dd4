// The computer player's placement planner: every rotation at every column is
// dropped on a copy of the field, the placements that improve on what was
// seen are recorded, and a choice is made from them by fixed rules. Family A
// plays a balanced game; family B keeps the leftmost column free as a well
// for big clears.
#include "gameplay/computer_player.h"

using namespace zbc::game;
using namespace zbc::game::gameplay;

namespace {

constexpr uint8_t state_first_rotation = 1;
constexpr uint8_t state_steer = 6;
constexpr int8_t no_best = 100;
constexpr int32_t max_drop = 64;

enum class Family { balanced, well_builder };

int8_t byte_at(const uint8_t* rdram, uint32_t p, int32_t offset) {
    return MEM_B(p, offset);
}

void set_byte(uint8_t* rdram, uint32_t p, int32_t offset, int32_t value) {
    MEM_B(p, offset) = (int8_t)value;
}

int32_t kind_of(const uint8_t* rdram, uint32_t p) {
    return MEM_B(p, PLAYER(kind));
}

void reset(uint8_t* rdram, uint32_t p, Family family) {
    MEM_BU(p, PLAYER(ai_state)) = state_first_rotation;
    MEM_WU(candidate_count_of(rdram, p), 0) = 0;
    uint32_t list = candidate_list_of(rdram, p);
    for (uint32_t i = 0; i < candidate_records; i++) {
        uint32_t record = list + candidate_record_size * i;
        for (uint32_t byte : {candidate_rotation, candidate_column, candidate_bumpiness, candidate_holes,
                              candidate_landing}) {
            MEM_BU(record, byte) = 0xFF;
        }
        for (uint32_t byte : {candidate_rows, candidate_well, candidate_contact}) {
            MEM_BU(record, byte) = 0;
        }
    }
    set_byte(rdram, p, PLAYER(ai_min_holes), no_best);
    set_byte(rdram, p, PLAYER(ai_best_holes), no_best);
    set_byte(rdram, p, PLAYER(ai_best_bump), no_best);
    set_byte(rdram, p, PLAYER(ai_best_rows), 0);
    set_byte(rdram, p, PLAYER(ai_max_landing), 0);
    set_byte(rdram, p, PLAYER(ai_best_landing), 0);
    set_byte(rdram, p, PLAYER(ai_best_contact), 0);
    if (family == Family::well_builder) {
        MEM_BU(p, PLAYER(ai_scenario_flag)) = 0;
    }
    write_pads(rdram, p, 0);
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
}

// A field low and smooth enough to play for few holes instead of rows.
bool attack_mode(const uint8_t* rdram, uint32_t p, int32_t top_clearance, int32_t kind0, int32_t bumpiness) {
    int32_t height = MEM_W(p, PLAYER(average_height));
    return (top_clearance >= 11 && bumpiness < 50 && height < 7) ||
           (top_clearance >= 8 && kind0 == 1 && height < 10 && bumpiness < 70);
}

struct Placement {
    int32_t column;
    int32_t bumpiness;
    int32_t rows;
    int32_t holes;
    int32_t landing;
    int32_t well;
    int32_t contact;
};

bool collides(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t sums) {
    MEM_W(sums, 0) = 0;
    MEM_W(sums, 4) = 0;
    call_routine(piece_collides, rdram, ctx, p, sums, sums + 4);
    return (uint32_t)ctx->r2 != 0;
}

// One kick away from what the piece overlaps, judged by where its
// overlapping cells lie; false when it still overlaps.
bool kick_free(uint8_t* rdram, recomp_context* ctx, uint32_t p, uint32_t sums) {
    if (!collides(rdram, ctx, p, sums)) {
        return true;
    }
    int32_t dx = MEM_W(sums, 0);
    int32_t dy = MEM_W(sums, 4);
    int32_t ax = dx < 0 ? -dx : dx;
    int32_t ay = dy < 0 ? -dy : dy;
    int32_t column_shift = 0;
    int32_t row_shift = 0;
    if (dx == -3 && dy == 0) {
        column_shift = 2;
    } else if (dx == 3 && dy == 0) {
        column_shift = -2;
    } else if (dx == 0 && dy == 3) {
        row_shift = -2;
    } else if (ay < ax) {
        column_shift = dx > 0 ? -1 : 1;
    } else if (dy > 0 && ax < dy) {
        row_shift = -1;
    } else if (ax == ay) {
        column_shift = 1;
    }
    MEM_W(p, PLAYER(column)) += column_shift;
    MEM_W(p, PLAYER(row)) += row_shift;
    return !collides(rdram, ctx, p, sums);
}

void keep_smaller(uint8_t* rdram, uint32_t p, int32_t offset, int32_t value) {
    set_byte(rdram, p, offset, value < byte_at(rdram, p, offset) ? value : byte_at(rdram, p, offset));
}

void keep_larger(uint8_t* rdram, uint32_t p, int32_t offset, int32_t value) {
    set_byte(rdram, p, offset, value > byte_at(rdram, p, offset) ? value : byte_at(rdram, p, offset));
}

void append_candidate(uint8_t* rdram, uint32_t p, const Placement& placement) {
    keep_smaller(rdram, p, PLAYER(ai_min_holes), placement.holes);
    keep_larger(rdram, p, PLAYER(ai_best_rows), placement.rows);
    keep_larger(rdram, p, PLAYER(ai_max_landing), placement.landing);
    keep_larger(rdram, p, PLAYER(ai_best_contact), placement.contact);
    uint32_t count_address = candidate_count_of(rdram, p);
    // The count stays below 64 between appends; masking keeps a stray count
    // inside this player's list.
    uint32_t count = MEM_WU(count_address, 0) & (candidate_records - 1);
    uint32_t record = candidate_list_of(rdram, p) + candidate_record_size * count;
    MEM_BU(record, candidate_rotation) = MEM_BU(p, PLAYER(rotation));
    MEM_BU(record, candidate_column) = (uint8_t)placement.column;
    MEM_BU(record, candidate_bumpiness) = (uint8_t)placement.bumpiness;
    MEM_BU(record, candidate_rows) = (uint8_t)placement.rows;
    MEM_BU(record, candidate_holes) = (uint8_t)placement.holes;
    MEM_BU(record, candidate_landing) = (uint8_t)placement.landing;
    MEM_BU(record, candidate_well) = (uint8_t)placement.well;
    MEM_BU(record, candidate_contact) = (uint8_t)placement.contact;
    MEM_WU(count_address, 0) = (count + 1) & (candidate_records - 1);
}

// Family A's test of a placement against what was recorded so far.
bool balanced_records(const uint8_t* rdram, uint32_t p, bool attack, const Placement& placement,
                      int32_t landing_threshold) {
    int32_t kind = kind_of(rdram, p);
    int32_t max_landing = byte_at(rdram, p, PLAYER(ai_max_landing));
    if (attack && kind < 15) {
        return placement.holes <= byte_at(rdram, p, PLAYER(ai_min_holes));
    }
    if (placement.rows > 0) {
        return placement.rows > byte_at(rdram, p, PLAYER(ai_best_rows));
    }
    if (max_landing < landing_threshold) {
        return placement.contact > byte_at(rdram, p, PLAYER(ai_best_contact));
    }
    if (max_landing > 3 || kind >= 17) {
        return placement.landing >= max_landing;
    }
    return placement.bumpiness <= byte_at(rdram, p, PLAYER(ai_best_bump));
}

// Family B's test: never a placement left in the spawn area.
bool well_builder_records(const uint8_t* rdram, uint32_t p, bool well_mode, bool in_spawn_zone,
                          const Placement& placement, int32_t landing_threshold) {
    if (in_spawn_zone) {
        return false;
    }
    int32_t max_landing = byte_at(rdram, p, PLAYER(ai_max_landing));
    if (well_mode) {
        return placement.holes <= byte_at(rdram, p, PLAYER(ai_min_holes));
    }
    if (placement.rows > 0) {
        return placement.rows > byte_at(rdram, p, PLAYER(ai_best_rows));
    }
    if (max_landing < landing_threshold) {
        return placement.contact > byte_at(rdram, p, PLAYER(ai_best_contact)) - 3;
    }
    return placement.landing >= max_landing - 2;
}

void evaluate_rotation(uint8_t* rdram, recomp_context* ctx, Family family) {
    GuestFrame frame(ctx, 0x30);
    uint32_t p = arg0(ctx);
    uint32_t sums = frame.sp() + 0x18;
    int32_t saved_column = MEM_W(p, PLAYER(column));
    int32_t saved_row = MEM_W(p, PLAYER(row));
    uint8_t saved_rotation = MEM_BU(p, PLAYER(rotation));
    uint32_t working = field_of(rdram, p);
    uint32_t work = work_field_of(rdram, p);
    uint8_t rotation = (uint8_t)(MEM_BU(p, PLAYER(ai_state)) - 1);
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
    for (int32_t i = 0; i < playable_columns; i++) {
        MEM_WU(p, PLAYER(field)) = working;
        call_routine(ai_field_copy, rdram, ctx, p);
        MEM_WU(p, PLAYER(field)) = work;

        int32_t top_clearance = 0;
        int32_t kind0 = 0;
        int32_t bumpiness = 0;
        bool well_mode = false;
        if (family == Family::balanced) {
            top_clearance = measure(field_top_clearance, rdram, ctx, p);
            kind0 = measure(kind0_coming, rdram, ctx, p);
            bumpiness = measure(field_bumpiness, rdram, ctx, p);
        } else {
            well_mode = measure(ai_b_well_mode, rdram, ctx, p) == 1;
        }

        MEM_BU(p, PLAYER(rotation)) = 0;
        MEM_W(p, PLAYER(row)) = measure(spawn_row, rdram, ctx, p);
        MEM_W(p, PLAYER(column)) = measure(spawn_column, rdram, ctx, p) + first_playable_column;
        if (family == Family::balanced) {
            MEM_W(p, PLAYER(column)) = measure(piece_slide_left, rdram, ctx, p);
            MEM_BU(p, PLAYER(rotation)) = rotation;
            MEM_W(p, PLAYER(column)) = measure(piece_slide_left, rdram, ctx, p) + i;
        } else {
            MEM_BU(p, PLAYER(rotation)) = rotation;
            bool level_three_special = MEM_BU(computer_table_option, 0) != 0 && MEM_BU(computer_table_index, 0) == 3;
            int32_t well_step = well_mode && !level_three_special ? 1 : 0;
            MEM_W(p, PLAYER(column)) = measure(piece_slide_left, rdram, ctx, p) + i + well_step;
        }
        if (!kick_free(rdram, ctx, p, sums)) {
            continue;
        }
        // Every piece meets the floor within the field's height; a shape with
        // no cells never would, and stops there instead of falling forever.
        for (int32_t steps = 0; steps < max_drop; steps++) {
            MEM_W(p, PLAYER(row)) += 1;
            if (collides(rdram, ctx, p, sums)) {
                break;
            }
        }
        MEM_W(p, PLAYER(row)) -= 1;

        Placement placement{};
        placement.column = MEM_W(p, PLAYER(column));
        placement.landing = MEM_W(p, PLAYER(row));
        placement.contact = measure(piece_contact_count, rdram, ctx, p);
        call_routine(piece_write_field, rdram, ctx, p);
        placement.rows = measure(field_clear_full_rows, rdram, ctx, p);
        int32_t landing_threshold = measure(kind_landing_threshold, rdram, ctx, p);
        bool recorded;
        if (family == Family::balanced) {
            placement.well = measure(field_deepest_well, rdram, ctx, p);
            bool attack = attack_mode(rdram, p, top_clearance, kind0, bumpiness);
            placement.holes = measure(field_holes, rdram, ctx, p, attack ? 1 : 0);
            placement.bumpiness = measure(field_bumpiness, rdram, ctx, p);
            recorded = balanced_records(rdram, p, attack, placement, landing_threshold);
        } else {
            bool in_spawn_zone = measure(piece_in_spawn_zone, rdram, ctx, p) != 0;
            placement.well = measure(field_left_well, rdram, ctx, p);
            placement.holes = measure(field_holes, rdram, ctx, p, 1);
            placement.bumpiness = measure(field_bumpiness, rdram, ctx, p);
            recorded = well_builder_records(rdram, p, well_mode, in_spawn_zone, placement, landing_threshold);
        }
        if (recorded) {
            append_candidate(rdram, p, placement);
        }
    }
    MEM_W(p, PLAYER(column)) = saved_column;
    MEM_W(p, PLAYER(row)) = saved_row;
    MEM_BU(p, PLAYER(rotation)) = saved_rotation;
    MEM_WU(p, PLAYER(field)) = working;
    call_routine(ai_field_copy, rdram, ctx, p);
    MEM_BU(p, PLAYER(ai_state)) += 1;
}

// The start of both choices: nothing taken yet.
void begin_choice(uint8_t* rdram, uint32_t p) {
    MEM_BU(p, PLAYER(ai_state)) = state_steer;
    set_byte(rdram, p, PLAYER(ai_target_rot), -1);
    MEM_WU(p, PLAYER(ai_buttons)) = 0;
    set_byte(rdram, p, PLAYER(ai_best_landing), 0);
    set_byte(rdram, p, PLAYER(ai_best_rows), 0);
    set_byte(rdram, p, PLAYER(ai_best_contact), 0);
    set_byte(rdram, p, PLAYER(ai_best_bump), no_best);
    set_byte(rdram, p, PLAYER(ai_best_holes), no_best);
}

void take(uint8_t* rdram, uint32_t p, uint32_t record) {
    set_byte(rdram, p, PLAYER(ai_target_x), MEM_BU(record, candidate_column));
    set_byte(rdram, p, PLAYER(ai_target_rot), MEM_BU(record, candidate_rotation));
    set_byte(rdram, p, PLAYER(ai_pick_well), MEM_BU(record, candidate_well));
}

struct Record {
    int32_t bumpiness, rows, holes, landing, contact;
};

Record read_record(const uint8_t* rdram, uint32_t record) {
    return {MEM_BU(record, candidate_bumpiness), MEM_BU(record, candidate_rows), MEM_BU(record, candidate_holes),
            MEM_BU(record, candidate_landing), MEM_BU(record, candidate_contact)};
}

// A record with the fewest holes seen and no more bumps than the best so far.
bool fewest_holes_and_smoothest(const uint8_t* rdram, uint32_t p, const Record& r) {
    return r.holes == byte_at(rdram, p, PLAYER(ai_min_holes)) && r.bumpiness <= byte_at(rdram, p, PLAYER(ai_best_bump));
}

} // namespace

RECOMP_FUNC void ai_a_reset(uint8_t* rdram, recomp_context* ctx) {
    reset(rdram, arg0(ctx), Family::balanced);
}

RECOMP_FUNC void ai_b_reset(uint8_t* rdram, recomp_context* ctx) {
    reset(rdram, arg0(ctx), Family::well_builder);
}

RECOMP_FUNC void ai_a_evaluate(uint8_t* rdram, recomp_context* ctx) {
    evaluate_rotation(rdram, ctx, Family::balanced);
}

RECOMP_FUNC void ai_b_evaluate(uint8_t* rdram, recomp_context* ctx) {
    evaluate_rotation(rdram, ctx, Family::well_builder);
}

RECOMP_FUNC void ai_a_choose(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    begin_choice(rdram, p);
    int32_t top_clearance = measure(field_top_clearance, rdram, ctx, p);
    int32_t bumpiness = measure(field_bumpiness, rdram, ctx, p);
    int32_t kind0 = measure(kind0_coming, rdram, ctx, p);
    bool attack = attack_mode(rdram, p, top_clearance, kind0, bumpiness);
    int32_t kind = kind_of(rdram, p);
    uint32_t list = candidate_list_of(rdram, p);
    uint32_t count_address = candidate_count_of(rdram, p);
    for (uint32_t i = 0; i < candidate_records; i++) {
        MEM_WU(count_address, 0) = i;
        uint32_t record = list + candidate_record_size * i;
        Record r = read_record(rdram, record);
        if (attack && kind < 15) {
            // Ties go to the later record.
            if (fewest_holes_and_smoothest(rdram, p, r)) {
                take(rdram, p, record);
                set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
                set_byte(rdram, p, PLAYER(ai_pick_rows), r.rows);
            }
            continue;
        }
        if (r.holes == empty_candidate_holes) {
            continue;
        }
        if (r.rows > byte_at(rdram, p, PLAYER(ai_best_rows))) {
            take(rdram, p, record);
            set_byte(rdram, p, PLAYER(ai_best_rows), r.rows);
            set_byte(rdram, p, PLAYER(ai_pick_rows), r.rows);
        } else if (byte_at(rdram, p, PLAYER(ai_best_rows)) != 0) {
            continue;
        } else if (byte_at(rdram, p, PLAYER(ai_max_landing)) < measure(kind_landing_threshold, rdram, ctx, p)) {
            if (r.contact > byte_at(rdram, p, PLAYER(ai_best_contact))) {
                take(rdram, p, record);
                set_byte(rdram, p, PLAYER(ai_best_contact), r.contact);
            }
        } else if (byte_at(rdram, p, PLAYER(ai_max_landing)) < 4 && kind < 17) {
            if (fewest_holes_and_smoothest(rdram, p, r)) {
                take(rdram, p, record);
                set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
            }
        } else {
            int32_t score = 2 * (2 * r.landing - r.holes);
            int32_t best_landing = byte_at(rdram, p, PLAYER(ai_best_landing));
            int32_t best = 2 * (2 * best_landing - byte_at(rdram, p, PLAYER(ai_best_holes)));
            if (score >= best) {
                take(rdram, p, record);
                set_byte(rdram, p, PLAYER(ai_best_holes), r.holes);
                set_byte(rdram, p, PLAYER(ai_best_landing), r.landing);
            }
        }
    }
    MEM_WU(count_address, 0) = candidate_records;
}

RECOMP_FUNC void ai_b_well_mode(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    uint32_t p = arg0(ctx);
    int32_t kind = kind_of(rdram, p);
    uint8_t next = MEM_BU(p, PLAYER(next_kind));
    int32_t top_clearance = measure(field_top_clearance, rdram, ctx, p);
    int32_t kind0 = measure(kind0_coming, rdram, ctx, p);
    if ((kind <= 30 && top_clearance > 4) || ((kind == 31 || kind == 32) && top_clearance >= 12)) {
        bool strong_attacks = measure(attack_queue_count_strong, rdram, ctx, p) != 0;
        if (!strong_attacks && !(measure(field_left_well, rdram, ctx, p) > 3 && kind == 0)) {
            set_result(ctx, 1);
            return;
        }
    }
    bool deep_well = measure(field_left_well, rdram, ctx, p) >= 4;
    bool well_mode =
        deep_well && kind != 0 && kind0 == 1 && top_clearance > 6 && !(kind == 33 && next == 33);
    set_result(ctx, well_mode ? 1 : 0);
}

RECOMP_FUNC void ai_b_choose(uint8_t* rdram, recomp_context* ctx) {
    GuestFrame frame(ctx, 0x28);
    uint32_t p = arg0(ctx);
    begin_choice(rdram, p);
    MEM_BU(p, PLAYER(ai_scenario_flag)) = 0;
    bool well_mode = measure(ai_b_well_mode, rdram, ctx, p) == 1;
    int32_t kind = kind_of(rdram, p);
    uint32_t list = candidate_list_of(rdram, p);
    uint32_t count_address = candidate_count_of(rdram, p);
    bool big_clear_found = false;
    bool landing_band_seen = false;
    auto take_by_rule = [&](uint32_t record, int32_t rule) {
        take(rdram, p, record);
        MEM_W(p, PLAYER(ai_pick_reason)) = rule;
    };
    for (uint32_t i = 0; i < candidate_records; i++) {
        MEM_WU(count_address, 0) = i;
        uint32_t record = list + candidate_record_size * i;
        Record r = read_record(rdram, record);
        if (well_mode) {
            if (r.rows == 4 || r.rows == 5) {
                take_by_rule(record, 1);
                set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
                set_byte(rdram, p, PLAYER(ai_pick_rows), r.rows);
                big_clear_found = true;
            } else if (!big_clear_found && fewest_holes_and_smoothest(rdram, p, r)) {
                take_by_rule(record, 2);
                set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
                set_byte(rdram, p, PLAYER(ai_pick_rows), r.rows);
            }
            continue;
        }
        if (r.holes == empty_candidate_holes) {
            continue;
        }
        int32_t max_landing = byte_at(rdram, p, PLAYER(ai_max_landing));
        if (r.rows > byte_at(rdram, p, PLAYER(ai_best_rows))) {
            take_by_rule(record, 3);
            set_byte(rdram, p, PLAYER(ai_best_rows), r.rows);
            set_byte(rdram, p, PLAYER(ai_pick_rows), r.rows);
        } else if (byte_at(rdram, p, PLAYER(ai_best_rows)) != 0) {
            continue;
        } else if (max_landing < measure(kind_landing_threshold, rdram, ctx, p)) {
            int32_t best_contact = byte_at(rdram, p, PLAYER(ai_best_contact));
            if (r.contact <= best_contact - 3) {
                continue;
            }
            if (r.landing > byte_at(rdram, p, PLAYER(ai_best_landing))) {
                take_by_rule(record, 4);
                set_byte(rdram, p, PLAYER(ai_best_landing), r.landing);
                set_byte(rdram, p, PLAYER(ai_best_contact), r.contact > best_contact ? r.contact : best_contact);
            } else if (r.landing == byte_at(rdram, p, PLAYER(ai_best_landing)) && r.contact > best_contact) {
                take_by_rule(record, 8);
                set_byte(rdram, p, PLAYER(ai_best_contact), r.contact);
            }
        } else {
            if (r.landing >= 11 && r.landing <= 17) {
                // A landing in the lower band holds off the depth rule for the rest of the walk.
                landing_band_seen = true;
                if (r.holes <= byte_at(rdram, p, PLAYER(ai_best_holes))) {
                    take_by_rule(record, 6);
                    set_byte(rdram, p, PLAYER(ai_best_holes), r.holes);
                    set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
                }
            }
            if (!landing_band_seen) {
                int32_t slack = (r.landing > 3 ? 1 : 0) + (kind == 1 || kind == 2 ? 2 : 0);
                int32_t best_holes = byte_at(rdram, p, PLAYER(ai_best_holes));
                int32_t best_bump = byte_at(rdram, p, PLAYER(ai_best_bump));
                bool better = r.holes < best_holes ||
                              (r.holes == best_holes && r.bumpiness < best_bump - 3 && r.landing >= max_landing);
                if (r.landing >= max_landing - slack && r.landing <= 17 && better) {
                    take_by_rule(record, 5);
                    set_byte(rdram, p, PLAYER(ai_best_holes), r.holes);
                    if (r.bumpiness < best_bump) {
                        set_byte(rdram, p, PLAYER(ai_best_bump), r.bumpiness);
                    }
                }
            }
        }
    }
    MEM_WU(count_address, 0) = candidate_records;
}
