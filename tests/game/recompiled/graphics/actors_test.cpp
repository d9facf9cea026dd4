#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "death.h"
#include "graphics_fixture.h"

namespace {

using namespace zbc::test;
using gfx::actor_p1;
using gfx::actor_p2;

constexpr uint32_t event_priority = 0x800817CC, stage_tables = 0x80079BD8, stage_id = 0x801D7B86;
constexpr uint32_t game_on = 0x801D2074;
// Test-owned: the handler of kind k at handlers + 16k, the stage table.
constexpr uint32_t handlers = 0x80382000, stage_table = 0x80383000;
constexpr uint32_t handler_kinds = 12;
constexpr uint32_t bg_shake_timer = 0x801D89E4, shake_frames = 41;

// Actor fields.
constexpr uint32_t active = 0x28, kind = 0x29, state = 0x2B, substate = 0x2C, visible = 0x2E;
constexpr uint32_t param0 = 0x44, param1 = 0x48, param2 = 0x4C, param3 = 0x50, param4 = 0x54;

class ActorsTest : public GameTest {
protected:
    ActorsTest() {
        for (uint32_t k = 0; k < handler_kinds; k++) {
            mem.set_u32(gfx::actor_handlers + 4 * k, handlers + 16 * k);
            install_fake(handlers + 16 * k).behaves([this, k](uint8_t* rdram, recomp_context* ctx) {
                uint32_t actor = (uint32_t)ctx->r4;
                // The shake step runs after every handler of the pass.
                log.push_back(name_of(actor) + (mem.u32(bg_shake_timer) == shake_frames ? "" : " after the shake"));
                handlers_run.push_back(k);
                auto reaction = reactions.find(actor);
                if (reaction != reactions.end()) {
                    reaction->second(rdram);
                }
            });
        }
        mem.set_u32(bg_shake_timer, shake_frames);
    }

    // One pass over the actors; the shake step shows as one frame of shake
    // spent.
    void run_actors() {
        mem.set_u32(bg_shake_timer, shake_frames);
        call(gfx::actors_run);
        if (mem.u32(bg_shake_timer) == shake_frames - 1) {
            log.push_back("shake");
        }
    }

    static std::string name_of(uint32_t actor) {
        if (actor >= gfx::actor_list_p1 && actor < actor_p1(35)) {
            return "P1." + std::to_string((actor - gfx::actor_list_p1) / gfx::actor_size);
        }
        return "P2." + std::to_string((actor - gfx::actor_list_p2) / gfx::actor_size);
    }

    void activate(uint32_t actor, uint8_t actor_kind) {
        mem.set_u8(actor + active, 1);
        mem.set_u8(actor + kind, actor_kind);
    }

    void free_like_the_game(uint32_t actor) {
        mem.set_u8(actor + substate, 0);
        mem.set_u8(actor + state, 0);
        mem.set_u8(actor + visible, 0);
        mem.set_u8(actor + active, 0);
    }

    std::vector<std::string> log;
    std::vector<uint32_t> handlers_run;
    std::map<uint32_t, std::function<void(uint8_t*)>> reactions;
};

TEST_F(ActorsTest, RunCallsPlayerOnesRecordBeforePlayerTwosForEveryIndex) {
    for (uint32_t i : {0u, 3u, 6u, 7u, 34u}) {
        activate(actor_p1(i), (uint8_t)(i % handler_kinds));
        activate(actor_p2(i), (uint8_t)((i + 1) % handler_kinds));
    }
    activate(actor_p2(20), 2);
    activate(actor_p1(21), 3);
    run_actors();
    EXPECT_EQ(log, (std::vector<std::string>{"P1.0", "P2.0", "P1.3", "P2.3", "P1.6", "P2.6", "P1.7", "P2.7", "P2.20",
                                             "P1.21", "P1.34", "P2.34", "shake"}));
}

TEST_F(ActorsTest, EachHandlerIsTheOneOfItsKind) {
    activate(actor_p1(2), 5);
    activate(actor_p2(2), 11);
    activate(actor_p1(3), 0);
    mem.set_u32(gfx::actor_handlers + 4 * 5, handlers + 16 * 9);
    run_actors();
    EXPECT_EQ(log, (std::vector<std::string>{"P1.2", "P2.2", "P1.3", "shake"}));
    // Kind 5's word names handler 9.
    EXPECT_EQ(handlers_run, (std::vector<uint32_t>{9, 11, 0}));
}

TEST_F(ActorsTest, RecordsAllocatedHigherRunInTheSamePassAndFreedOnesDoNot) {
    activate(actor_p1(8), 1);
    activate(actor_p2(8), 1);
    activate(actor_p1(9), 1);
    reactions[actor_p1(8)] = [this](uint8_t*) {
        // A spawn above, one below, and the partner of this index freed.
        uint32_t spawned = v0(call(gfx::actor_alloc, {1}));
        EXPECT_EQ(spawned, actor_p2(7));
        activate(actor_p1(30), 4);
        activate(actor_p2(7), 4);
        free_like_the_game(actor_p2(8));
    };
    reactions[actor_p1(9)] = [this](uint8_t*) { free_like_the_game(actor_p1(9)); };
    run_actors();
    EXPECT_EQ(log, (std::vector<std::string>{"P1.8", "P1.9", "P1.30", "shake"}));
    log.clear();
    reactions.clear();
    run_actors();
    EXPECT_EQ(log, (std::vector<std::string>{"P2.7", "P1.8", "P1.30", "shake"}));
}

TEST_F(ActorsTest, BackgroundShakeRunsOnlyWithoutPause) {
    activate(actor_p1(0), 0);
    for (uint8_t pause : {0, 1, 2, 3, 0x80}) {
        SCOPED_TRACE(pause);
        log.clear();
        mem.set_u8(gfx::pause_flag, pause);
        run_actors();
        EXPECT_EQ(log, pause == 0 ? (std::vector<std::string>{"P1.0", "shake"}) : std::vector<std::string>{"P1.0"});
    }
}

TEST_F(ActorsTest, AllocHandsOutRecordsSevenOnOfTheSidesList) {
    EXPECT_EQ(v0(call(gfx::actor_alloc, {0})), actor_p1(7));
    EXPECT_EQ(v0(call(gfx::actor_alloc, {1})), actor_p2(7));
    EXPECT_EQ(v0(call(gfx::actor_alloc, {0xFF})), actor_p2(7));
    for (uint32_t i = 7; i < 35; i++) {
        mem.set_u8(actor_p1(i) + active, 1);
    }
    mem.set_u8(actor_p1(35) + active, 0); // past the list
    EXPECT_EQ(v0(call(gfx::actor_alloc, {0})), 0u);
    mem.set_u8(actor_p1(34) + active, 0);
    EXPECT_EQ(v0(call(gfx::actor_alloc, {0})), actor_p1(34));
    mem.set_u8(actor_p1(19) + active, 0);
    EXPECT_EQ(v0(call(gfx::actor_alloc, {0})), actor_p1(19));
    EXPECT_EQ(mem.u8(actor_p1(19) + active), 0);
}

class StageCharacters : public ActorsTest {
protected:
    StageCharacters() {
        mem.set_u8(stage_id, 4);
        mem.set_u32(stage_tables + 4 * 4, stage_table);
    }

    // Slot i: kind, layer, takes events.
    void stage_entry(uint32_t i, uint8_t entry_kind, uint8_t takes_events) {
        GuestTable(rdram(), stage_table + 8 * i).u8(entry_kind).u8(1).u8(takes_events).u8(0).u16(0).u16(0x1234);
    }
};

TEST_F(StageCharacters, CreateFillsBothListsAndFreesSlotsOfKindTwo) {
    const uint8_t kinds[7] = {5, 2, 0, 9, 2, 1, 3};
    for (uint32_t i = 0; i < 7; i++) {
        stage_entry(i, kinds[i], 1);
        for (uint32_t actor : {actor_p1(i), actor_p2(i)}) {
            for (uint32_t offset = 0; offset < 112; offset++) {
                mem.set_u8(actor + offset, (uint8_t)(0x80 + offset));
            }
        }
    }
    mem.set_u8(actor_p1(7) + active, 0);
    call(gfx::stage_actors_create);
    for (uint32_t i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        for (uint32_t side = 0; side < 2; side++) {
            uint32_t actor = side == 0 ? actor_p1(i) : actor_p2(i);
            if (kinds[i] == 2) {
                // Freed: these four bytes cleared, the others kept.
                EXPECT_EQ(mem.u8(actor + active), 0);
                EXPECT_EQ(mem.u8(actor + substate), 0);
                EXPECT_EQ(mem.u8(actor + state), 0);
                EXPECT_EQ(mem.u8(actor + visible), 0);
                EXPECT_EQ(mem.u8(actor + kind), 0x80 + kind);
                EXPECT_EQ(mem.u8(actor + 0x2D), 0x80 + 0x2D);
                continue;
            }
            EXPECT_EQ(mem.u8(actor + active), 1);
            EXPECT_EQ(mem.u8(actor + kind), kinds[i]);
            EXPECT_EQ(mem.u8(actor + state), 0);
            EXPECT_EQ(mem.s32(actor + param0), (int32_t)side);
            EXPECT_EQ(mem.s32(actor + param1), (int32_t)i);
            // The handler's first call does the rest.
            EXPECT_EQ(mem.u8(actor + substate), 0x80 + substate);
            EXPECT_EQ(mem.u8(actor + visible), 0x80 + visible);
            EXPECT_EQ(mem.u8(actor + 0x2D), 0x80 + 0x2D);
        }
    }
    EXPECT_EQ(mem.u8(actor_p1(7) + active), 0);
}

class ActorEvents : public StageCharacters {
protected:
    ActorEvents() {
        // Slots 0, 2 and 5 take events.
        for (uint32_t i = 0; i < 7; i++) {
            stage_entry(i, 0, i == 0 || i == 2 || i == 5);
        }
        // Priorities: event n has priority n, but 4 ranks like 3 and 11 is lowest.
        for (uint32_t n = 0; n < 12; n++) {
            mem.set_u8(event_priority + n, (uint8_t)n);
        }
        mem.set_u8(event_priority + 4, 3);
        mem.set_u8(event_priority + 11, 0xFF);
        for (uint32_t i = 0; i < 7; i++) {
            for (uint32_t actor : {actor_p1(i), actor_p2(i)}) {
                mem.set_u32(actor + param2, 0x55);
                mem.set_u32(actor + param3, 0x66);
                mem.set_u32(actor + param4, 0x77);
            }
        }
    }

    void set_first(uint32_t list_first, uint32_t event, uint32_t danger, uint32_t second) {
        mem.set_u32(list_first + param2, event);
        mem.set_u32(list_first + param3, danger);
        mem.set_u32(list_first + param4, second);
    }

    // param2, param3, param4 of slot i of the list.
    std::vector<uint32_t> fields(uint32_t actor) {
        return {mem.u32(actor + param2), mem.u32(actor + param3), mem.u32(actor + param4)};
    }
};

TEST_F(ActorEvents, AnEventReachesOnlyTheSlotsThatTakeEventsOfTheSelectedList) {
    mem.set_u8(game_on, 1);
    set_first(actor_p1(0), 0x83, 0, 0);
    call(gfx::actor_post_event, {1, 6});
    EXPECT_EQ(fields(actor_p1(0)), (std::vector<uint32_t>{0x86, 0, 0}));
    EXPECT_EQ(fields(actor_p1(2)), (std::vector<uint32_t>{0x86, 0x66, 0x77}));
    EXPECT_EQ(fields(actor_p1(5)), (std::vector<uint32_t>{0x86, 0x66, 0x77}));
    for (uint32_t i : {1u, 3u, 4u, 6u}) {
        EXPECT_EQ(fields(actor_p1(i)), (std::vector<uint32_t>{0x55, 0x66, 0x77})) << i;
    }
    for (uint32_t i = 1; i < 7; i++) {
        EXPECT_EQ(fields(actor_p2(i)), (std::vector<uint32_t>{0x55, 0x66, 0x77})) << i;
    }
    // A zero selector picks player 2's list.
    set_first(actor_p2(0), 0x00, 0, 0);
    call(gfx::actor_post_event, {0, 5});
    EXPECT_EQ(fields(actor_p2(2)), (std::vector<uint32_t>{0x85, 0x66, 0x77}));
    // Any nonzero selector picks player 1's.
    set_first(actor_p1(0), 0x00, 0, 0);
    call(gfx::actor_post_event, {2, 5});
    EXPECT_EQ(fields(actor_p1(2)), (std::vector<uint32_t>{0x85, 0x66, 0x77}));
    EXPECT_EQ(fields(actor_p2(5)), (std::vector<uint32_t>{0x85, 0x66, 0x77})) << "player 2's unchanged";
}

TEST_F(ActorEvents, WhileAGameRunsALowerOrEqualPriorityIsDropped) {
    const struct {
        const char* name;
        uint8_t game;
        uint32_t current, event;
        bool taken;
    } cases[] = {
        {"Higher", 1, 0x83, 5, true},
        {"Equal", 1, 0x83, 3, false},
        {"EqualByTable", 1, 0x83, 4, false},
        {"Lower", 1, 0x86, 2, false},
        {"NegativeIsLowest", 1, 0x80, 11, false},
        {"OnlyTheLowSevenBitsOfTheCurrentCount", 1, 0xFF86, 5, false},
        {"WithoutAGameEveryEventIsTaken", 0, 0x86, 2, true},
        {"WithoutAGameEvenTheLowest", 0, 0x80, 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mem.set_u8(game_on, c.game);
        set_first(actor_p1(0), c.current, 0, 0);
        mem.set_u32(actor_p1(2) + param2, 0x55);
        call(gfx::actor_post_event, {1, c.event});
        EXPECT_EQ(mem.u32(actor_p1(2) + param2), c.taken ? (c.event | 0x80) : 0x55u);
        EXPECT_EQ(mem.u32(actor_p1(0) + param2), c.taken ? (c.event | 0x80) : c.current);
    }
}

TEST_F(ActorEvents, FlagEventsActOnlyOnAChangeAndSetTheFlagEvenWhenDropped) {
    mem.set_u8(game_on, 1);
    // A current event that outranks everything: 7 to 10 are dropped as events.
    set_first(actor_p1(0), 0x8B, 0, 0);
    mem.set_u8(event_priority + 11, 100);
    for (uint32_t i : {2u, 5u}) {
        mem.set_u32(actor_p1(i) + param3, 0);
        mem.set_u32(actor_p1(i) + param4, 0);
    }
    const struct {
        uint32_t event;
        uint32_t danger, second;
    } steps[] = {{7, 1, 0}, {9, 1, 1}, {8, 0, 1}, {10, 0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.event);
        call(gfx::actor_post_event, {1, step.event});
        for (uint32_t i : {0u, 2u, 5u}) {
            EXPECT_EQ(fields(actor_p1(i)), (std::vector<uint32_t>{i == 0 ? 0x8Bu : 0x55u, step.danger, step.second}));
        }
        EXPECT_EQ(fields(actor_p1(3)), (std::vector<uint32_t>{0x55, 0x66, 0x77}));
    }
}

TEST_F(ActorEvents, PostingTheSameFlagEventTwiceStoresItOnce) {
    mem.set_u8(game_on, 1);
    set_first(actor_p1(0), 0x80, 0, 0);
    call(gfx::actor_post_event, {1, 7});
    EXPECT_EQ(fields(actor_p1(2)), (std::vector<uint32_t>{0x87, 1, 0x77}));
    // Slot 2 picks the event up and moves on; the second 7 changes nothing.
    mem.set_u32(actor_p1(2) + param2, 0x07);
    mem.set_u32(actor_p1(2) + param3, 0x33);
    mem.set_u32(actor_p1(0) + param2, 0x00);
    call(gfx::actor_post_event, {1, 7});
    EXPECT_EQ(fields(actor_p1(2)), (std::vector<uint32_t>{0x07, 0x33, 0x77}));
    // Clearing a flag that is clear returns at once as well.
    set_first(actor_p1(0), 0x80, 0, 0);
    call(gfx::actor_post_event, {1, 10});
    EXPECT_EQ(fields(actor_p1(5)), (std::vector<uint32_t>{0x87, 1, 0x77}));
}

using ActorsDeathTest = ActorsTest;

TEST_F(ActorsDeathTest, AKindWithoutARegisteredHandlerEndsTheProcess) {
    activate(actor_p1(0), 40);
    mem.set_u32(gfx::actor_handlers + 4 * 40, 0x80010008);
    EXPECT_EXIT(call(gfx::actors_run), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x80010008\n"));
}

using ActorEventsDeathTest = ActorEvents;

TEST_F(ActorEventsDeathTest, AStageTableOutsideGuestMemoryEndsTheProgramNamingThePoster) {
    for (uint32_t table : {0x00000000u, 0x9FFFFFF0u}) {
        SCOPED_TRACE(table);
        mem.set_u32(stage_tables + 4 * 4, table);
        char message[128];
        std::snprintf(message, sizeof(message),
                      "`actor_post_event`: guest pointer 0x%08X read from 0x%08X lies outside guest memory", table,
                      stage_tables + 4 * 4);
        EXPECT_EXIT(call(gfx::actor_post_event, {1, 6}), ::testing::ExitedWithCode(1),
                    fatal_error_pattern(message, "actor_post_event", "actors.cpp"));
    }
}

} // namespace
