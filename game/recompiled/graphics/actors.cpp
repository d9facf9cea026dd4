// Actors: the two lists of 35 drawable records with behaviour, one per side.
// Records 0..6 are the stage characters, created from the stage's table and
// told of gameplay events; records 7..34 are handed out to whoever needs one.
// Every frame each active record's handler runs from the game's table of
// handlers by kind.
#include "graphics/stage_data.h"
#include "match/match_state.h"

using namespace zbc::game;
using namespace zbc::game::graphics;

namespace {

constexpr uint32_t actor_handlers = 0x80081660;
constexpr uint32_t event_priority = 0x800817CC;
constexpr uint32_t game_on = 0x801D2074;

// A stage character entry: kind, layer, takes-events flag, ..., image offset.
constexpr uint32_t stage_entry_takes_events = 2;
constexpr uint8_t no_stage_character = 2;

constexpr uint32_t first_allocated_actor = 7;

// The events 7 to 10 set and clear two flags kept in record 0 of the list.
constexpr int32_t event_danger = 7, event_danger_over = 8, event_second = 9, event_second_over = 10;

uint32_t actor_in(uint32_t list, uint32_t i) {
    return list + sizeof(Actor) * i;
}

void run_actor(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    if (MEM_BU(actor, ACTOR(active)) != 0) {
        call_table_routine(rdram, ctx, actor_handlers + 4 * (uint32_t)MEM_BU(actor, ACTOR(kind)), actor);
    }
}

uint32_t stage_characters(uint8_t* rdram) {
    return stage_word(rdram, stage_character_tables);
}

void free_actor(uint8_t* rdram, recomp_context* ctx, uint32_t actor) {
    call_routine(actor_free, rdram, ctx, actor);
}

void create_stage_character(uint8_t* rdram, uint32_t actor, uint8_t kind, int32_t side, uint32_t slot) {
    MEM_BU(actor, ACTOR(active)) = 1;
    MEM_BU(actor, ACTOR(kind)) = kind;
    MEM_BU(actor, ACTOR(state)) = 0;
    MEM_W(actor, ACTOR(param1)) = (int32_t)slot;
    MEM_W(actor, ACTOR(param0)) = side;
}

} // namespace

// P1's record i runs before P2's record i, and P2's active byte is read only
// after P1's handler returned: a handler may allocate, free or change actors
// of either list within the pass.
RECOMP_FUNC void actors_run(uint8_t* rdram, recomp_context* ctx) {
    for (uint32_t i = 0; i < actors_per_list; i++) {
        run_actor(rdram, ctx, actor_in(actor_list_p1, i));
        run_actor(rdram, ctx, actor_in(actor_list_p2, i));
    }
    if (MEM_BU(pause_flag, 0) == 0) {
        bg_shake_update(rdram, ctx);
    }
}

// a0 list (nonzero: P1's), a1 event. While a game runs an event reaches the
// characters only when it outranks the one they are showing.
RECOMP_FUNC void actor_post_event(uint8_t* rdram, recomp_context* ctx) {
    uint32_t list = arg0(ctx) != 0 ? actor_list_p1 : actor_list_p2;
    int32_t event = (int32_t)arg1(ctx);
    uint32_t first = actor_in(list, 0);

    uint32_t flag_field = 0;
    int32_t flag_value = 0;
    switch (event) {
    case event_danger:
    case event_danger_over:
        flag_field = ACTOR(param3);
        break;
    case event_second:
    case event_second_over:
        flag_field = ACTOR(param4);
        break;
    default:
        break;
    }
    if (flag_field != 0) {
        bool set = event == event_danger || event == event_second;
        bool is_set = MEM_W(first, flag_field) != 0;
        if (set == is_set) {
            return;
        }
        flag_value = set ? 1 : 0;
    }

    int32_t priority = MEM_B(event_priority + (uint32_t)event, 0);
    int32_t current = MEM_B(event_priority + ((uint32_t)MEM_W(first, ACTOR(param2)) & 0x7F), 0);
    bool taken = MEM_BU(game_on, 0) == 0 || priority > current;

    // The stage's table is game data, which the game follows without a
    // test: one outside guest memory ends the program in this routine's name.
    uint32_t entries = match::checked_pointer(rdram, stage_character_tables + 4 * current_stage(rdram),
                                              stage_character_slots * stage_entry_size, "actor_post_event", __FILE__,
                                              __LINE__);
    for (uint32_t i = 0; i < stage_character_slots; i++) {
        if (MEM_BU(entries + stage_entry_size * i, stage_entry_takes_events) == 0) {
            continue;
        }
        uint32_t actor = actor_in(list, i);
        if (taken) {
            MEM_W(actor, ACTOR(param2)) = (int32_t)((uint32_t)event | 0x80);
        }
        if (flag_field != 0) {
            MEM_W(actor, flag_field) = flag_value;
        }
    }
}

// The stage's characters in records 0..6 of both lists; a slot without one is
// freed in both.
RECOMP_FUNC void stage_actors_create(uint8_t* rdram, recomp_context* ctx) {
    uint32_t entries = stage_characters(rdram);
    for (uint32_t i = 0; i < stage_character_slots; i++) {
        uint8_t kind = MEM_BU(entries + stage_entry_size * i, 0);
        if (kind == no_stage_character) {
            free_actor(rdram, ctx, actor_in(actor_list_p1, i));
            free_actor(rdram, ctx, actor_in(actor_list_p2, i));
            continue;
        }
        create_stage_character(rdram, actor_in(actor_list_p1, i), kind, 0, i);
        create_stage_character(rdram, actor_in(actor_list_p2, i), kind, 1, i);
    }
}

// a0 side (nonzero: P2's list). The record is not marked.
RECOMP_FUNC void actor_alloc(uint8_t* rdram, recomp_context* ctx) {
    uint32_t list = arg0(ctx) != 0 ? actor_list_p2 : actor_list_p1;
    for (uint32_t i = first_allocated_actor; i < actors_per_list; i++) {
        uint32_t actor = actor_in(list, i);
        if (MEM_BU(actor, ACTOR(active)) == 0) {
            set_result(ctx, actor);
            return;
        }
    }
    set_result(ctx, 0);
}
