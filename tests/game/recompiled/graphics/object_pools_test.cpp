#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "death.h"
#include "graphics_fixture.h"

namespace {

using namespace zbc::test;

constexpr uint32_t match_obj_alloc = 0x80012D30, match_obj_free = 0x80012D78;
constexpr uint32_t fx_obj_alloc = 0x80012D8C, fx_obj_free = 0x80012DD4;
constexpr uint32_t fx_objs_update = 0x800114F8, fx_objs_draw = 0x800115BC;
constexpr uint32_t empty_handler_a = 0x800114F0, empty_handler_b = 0x800116C4;

constexpr uint32_t match_objects = 0x801D7BD0, fx_objects = 0x801D55A0;
constexpr uint32_t fx_update_table = 0x80081398, fx_draw_table = 0x800813B4;
constexpr uint32_t play_freeze = 0x801D7B7D;
constexpr uint32_t fx_kinds = 7;

// The handlers the test plants in the tables: update k at update_handlers +
// 16k, draw k at draw_handlers + 16k.
constexpr uint32_t update_handlers = 0x80380000, draw_handlers = 0x80381000;

uint32_t match_object(uint32_t i) {
    return match_objects + 104 * i;
}
uint32_t fx_object(uint32_t i) {
    return fx_objects + 56 * i;
}

class MatchObjectPool : public GameTest {};

TEST_F(MatchObjectPool, AllocationTakesTheFirstFreeRecordWithoutMarkingIt) {
    EXPECT_EQ(v0(call(match_obj_alloc)), 0x801D7BD0u);
    EXPECT_EQ(mem.u8(match_object(0)), 0);
    for (uint32_t i = 0; i <= 22; i++) {
        mem.set_u8(match_object(i), 1);
    }
    EXPECT_EQ(v0(call(match_obj_alloc)), 0x801D8528u);
    mem.set_u8(match_object(5), 0);
    EXPECT_EQ(v0(call(match_obj_alloc)), match_object(5));
}

TEST_F(MatchObjectPool, AFullPoolGivesZero) {
    for (uint32_t i = 0; i < 24; i++) {
        mem.set_u8(match_object(i), 0x80);
    }
    // The byte after the pool is no record of it.
    mem.set_u8(match_object(24), 0);
    EXPECT_EQ(v0(call(match_obj_alloc)), 0u);
}

TEST_F(MatchObjectPool, FreeClearsTheActiveAndStateBytesOnly) {
    uint32_t record = match_object(3);
    for (uint32_t offset = 0; offset < 104; offset++) {
        mem.set_u8(record + offset, (uint8_t)(0x40 + offset));
    }
    call(match_obj_free, {record});
    for (uint32_t offset = 0; offset < 104; offset++) {
        EXPECT_EQ(mem.u8(record + offset), offset < 4 ? 0 : 0x40 + offset) << offset;
    }
}

class FxObjectPool : public GameTest {
protected:
    FxObjectPool() {
        for (uint32_t k = 0; k < fx_kinds; k++) {
            mem.set_u32(fx_update_table + 4 * k, update_handlers + 16 * k);
            mem.set_u32(fx_draw_table + 4 * k, draw_handlers + 16 * k);
            install_fake(update_handlers + 16 * k).behaves(recorder('u', k));
            install_fake(draw_handlers + 16 * k).behaves(recorder('d', k));
        }
    }

    FakeFunction::Behaviour recorder(char what, uint32_t kind) {
        return [this, what, kind](uint8_t* rdram, recomp_context* ctx) {
            uint32_t record = (uint32_t)ctx->r4;
            log.push_back(std::string(1, what) + std::to_string(kind) + "@" + std::to_string(index_of(record)));
            auto reaction = reactions.find(record);
            if (what == 'u' && reaction != reactions.end()) {
                reaction->second(rdram, record);
            }
        };
    }

    static uint32_t index_of(uint32_t record) { return (record - fx_objects) / 56; }

    void spawn(uint32_t i, int8_t kind, uint8_t layer) {
        mem.set_u8(fx_object(i), 1);
        mem.set_u8(fx_object(i) + 1, (uint8_t)kind);
        mem.set_u8(fx_object(i) + 8, layer);
    }

    std::vector<std::string> log;
    // What a record's update handler does besides being recorded.
    std::map<uint32_t, std::function<void(uint8_t*, uint32_t)>> reactions;
};

TEST_F(FxObjectPool, AllocationTakesTheFirstFreeRecordAndZeroWhenFull) {
    EXPECT_EQ(v0(call(fx_obj_alloc)), 0x801D55A0u);
    for (uint32_t i = 0; i < 96; i++) {
        mem.set_u8(fx_object(i), 1);
    }
    mem.set_u8(fx_object(96), 0);
    EXPECT_EQ(v0(call(fx_obj_alloc)), 0u);
    mem.set_u8(fx_object(95), 0);
    EXPECT_EQ(v0(call(fx_obj_alloc)), 0x801D6A68u);
    EXPECT_EQ(mem.u8(fx_object(95)), 0);
}

TEST_F(FxObjectPool, FreeKeepsKindAndLayerSoAReusedRecordRunsWithThem) {
    uint32_t record = fx_object(0);
    for (uint32_t offset = 0; offset < 56; offset++) {
        mem.set_u8(record + offset, (uint8_t)(0x40 + offset));
    }
    spawn(0, 4, 1);
    call(fx_obj_free, {record});
    for (uint32_t offset = 0; offset < 56; offset++) {
        uint32_t expected = offset == 0 || offset == 2 || offset == 3 ? 0 : offset == 1 ? 4 : offset == 8 ? 1 : 0x40 + offset;
        EXPECT_EQ(mem.u8(record + offset), expected) << offset;
    }
    // A spawner that sets only the active byte gets the previous user's kind
    // and layer.
    ASSERT_EQ(v0(call(fx_obj_alloc)), record);
    mem.set_u8(record, 1);
    call(fx_objs_update);
    call(fx_objs_draw);
    EXPECT_EQ(log, (std::vector<std::string>{"u4@0", "d4@0"}));
}

TEST_F(FxObjectPool, UpdateRunsEveryActiveRecordInOrderWithItsKindsHandler) {
    spawn(0, 2, 0);
    spawn(7, 6, 1);
    spawn(50, 0, 0);
    spawn(95, 3, 1);
    mem.set_u8(fx_object(60) + 1, 5); // free, not run
    call(fx_objs_update);
    EXPECT_EQ(log, (std::vector<std::string>{"u2@0", "u6@7", "u0@50", "u3@95"}));
}

TEST_F(FxObjectPool, UnderPlayFreezeOnlyKindThreeRunsButAllAreDrawn) {
    spawn(1, 2, 0);
    spawn(2, 3, 0);
    spawn(3, -3, 0); // the kind is signed: -3 is not 3
    spawn(4, 4, 0);
    spawn(5, 5, 0);
    spawn(6, 6, 0);
    mem.set_u32(fx_update_table - 12, update_handlers + 0x100);
    mem.set_u32(fx_draw_table - 12, draw_handlers + 0x100);
    install_fake(update_handlers + 0x100).behaves(recorder('u', 99));
    install_fake(draw_handlers + 0x100).behaves(recorder('d', 99));
    mem.set_u8(play_freeze, 1);
    call(fx_objs_update);
    call(fx_objs_draw);
    EXPECT_EQ(log, (std::vector<std::string>{"u3@2", "d2@1", "d3@2", "d99@3", "d4@4", "d5@5", "d6@6"}));
}

TEST_F(FxObjectPool, DrawPassesLayerZeroThenLayerOneAndNeverOtherLayers) {
    spawn(0, 1, 1);
    spawn(1, 2, 0);
    spawn(2, 3, 2);
    spawn(3, 4, 0);
    spawn(4, 5, 1);
    spawn(5, 6, 0xFF);
    call(fx_objs_draw);
    EXPECT_EQ(log, (std::vector<std::string>{"d2@1", "d4@3", "d1@0", "d5@4"}));
    log.clear();
    // The layer-2 record still updates every frame.
    call(fx_objs_update);
    EXPECT_EQ(log, (std::vector<std::string>{"u1@0", "u2@1", "u3@2", "u4@3", "u5@4", "u6@5"}));
}

TEST_F(FxObjectPool, ARecordSpawnedAboveRunsThisFrameBelowFromTheNext) {
    spawn(10, 1, 0);
    reactions[fx_object(10)] = [this](uint8_t*, uint32_t) {
        spawn(20, 2, 0);
        spawn(5, 3, 0);
    };
    call(fx_objs_update);
    EXPECT_EQ(log, (std::vector<std::string>{"u1@10", "u2@20"}));
    log.clear();
    reactions.clear();
    call(fx_objs_update);
    EXPECT_EQ(log, (std::vector<std::string>{"u3@5", "u1@10", "u2@20"}));
}

TEST_F(FxObjectPool, ARecordFreedByItsHandlerRunsNoMore) {
    spawn(4, 1, 0);
    spawn(6, 2, 0);
    reactions[fx_object(4)] = [this](uint8_t*, uint32_t record) {
        call(fx_obj_free, {record});
        call(fx_obj_free, {fx_object(6)});
    };
    call(fx_objs_update);
    EXPECT_EQ(log, (std::vector<std::string>{"u1@4"}));
    log.clear();
    call(fx_objs_update);
    call(fx_objs_draw);
    EXPECT_TRUE(log.empty());
}

TEST_F(FxObjectPool, TheEmptyHandlersChangeNothing) {
    for (uint32_t vram : {empty_handler_a, empty_handler_b}) {
        recomp_context ctx = patterned_context();
        recomp_context before = ctx;
        find_function_for_vram((int32_t)vram)(rdram(), &ctx);
        EXPECT_EQ(std::memcmp(&ctx, &before, sizeof(ctx)), 0);
    }
}

using FxObjectPoolDeathTest = FxObjectPool;

TEST_F(FxObjectPoolDeathTest, AKindWithoutARegisteredHandlerEndsTheProcess) {
    spawn(0, 1, 0);
    mem.set_u32(fx_update_table + 4, 0x80010004);
    EXPECT_EXIT(call(fx_objs_update), ::testing::ExitedWithCode(1),
                exact_message("Failed to find function at 0x80010004\n"));
}

} // namespace
