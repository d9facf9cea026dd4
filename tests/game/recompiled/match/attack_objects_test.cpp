#include "match_fixture.h"

namespace zbc::test {
namespace {

using namespace match;

constexpr uint32_t attack_launch_state = 0x800281C4, attack_offset_state = 0x800284F4;
constexpr uint32_t attack_deliver_items_state = 0x80028850, attack_deliver_counts_state = 0x80028CB8;
constexpr uint32_t stack_drop_kind = 0x80028F30, trail_follower_kind = 0x80029160;
constexpr uint32_t queue_prev_index = 0x800293B0, queue_find_plain = 0x80029348, queue_compact = 0x80029448;
constexpr uint32_t objects = 0x801D7BD0, trail_records = 0x801CD3B0;
constexpr uint32_t scripts = 0x80382000; // script k at scripts + 16k

uint32_t object(uint32_t i) {
    return objects + 104 * i;
}
uint32_t trail_record_at(uint32_t k) {
    return trail_records + 162 * k;
}

// An attack of player 1 (the attacker) on player 2 (the target) in object 0.
class AttackObjects : public MatchTest {
protected:
    const uint32_t o = object(0), target = player_2, attacker = player_1;
    FakeFunction* sound = nullptr;

    AttackObjects() {
        plant_speed_table();
        sound = &install_entry_fake(sound_play_side);
        mem.set_u32(player_1 + 0xD0, player_2);
        mem.set_u32(player_2 + 0xD0, player_1);
        mem.set_u8(player_2 + 5, 1);
        mem.set_u8(o + 0x00, 1);
        mem.set_u32(o + 0x34, target);
        // The scene set's animation scripts.
        mem.set_u8(stage_set, 1);
        mem.set_u32(0x8007BA34 + 4, 0x80383000);
        for (uint32_t k = 0; k < 4; k++) {
            mem.set_u32(0x80383000 + 4 * k, scripts + 16 * k);
            GuestTable(rdram(), scripts + 16 * k).u8(9).u8(0).u16((uint16_t)(20 + k));
        }
    }

    void set_float(uint32_t record, uint32_t field, float v) { mem.set_f32(record + field, v); }
    float get_float(uint32_t record, uint32_t field) { return recomp::guest_read_f32(rdram(), record + field); }

    // A queue of items from slot `head`.
    void queue(uint32_t p, uint8_t head, std::vector<uint8_t> items) {
        mem.fill(p + 0xBC, 16, 0);
        for (size_t i = 0; i < items.size(); i++) {
            mem.set_u8(p + 0xBC + ((head + i) & 15), items[i]);
        }
        mem.set_u8(p + 0xCC, head);
        mem.set_u8(p + 0xCD, (uint8_t)((head + items.size()) & 15));
    }
    std::vector<uint8_t> queued(uint32_t p) {
        std::vector<uint8_t> items;
        for (uint32_t i = mem.u8(p + 0xCC) & 15; i != (mem.u8(p + 0xCD) & 15u); i = (i + 1) & 15) {
            items.push_back(mem.u8(p + 0xBC + i));
        }
        return items;
    }

    uint32_t kind_count(uint8_t kind) {
        uint32_t n = 0;
        for (uint32_t i = 1; i < 24; i++) {
            n += mem.u8(object(i)) == 1 && mem.u8(object(i) + 5) == kind;
        }
        return n;
    }
};

TEST_F(AttackObjects, LaunchGivesBigAttacksATrailAndTheirFollowers) {
    const struct {
        int8_t power;
        bool trails_full;
        int32_t trail;
        uint32_t followers;
    } cases[] = {{3, false, 0x55, 0}, {4, false, 0, 2}, {5, false, 0, 4}, {7, false, 0, 4}, {5, true, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.power << " " << c.trails_full);
        mem.fill(objects + 104, 23 * 104, 0);
        mem.fill(trail_records, 8 * 162, c.trails_full ? 1 : 0);
        mem.set_u8(o + 0x02, 0);
        mem.set_u8(o + 0x08, (uint8_t)c.power);
        mem.set_u8(o + 0x04, 1);
        mem.set_u8(o + 0x07, 2);
        mem.set_u32(o + 0x50, 0x55);
        set_float(o, 0x10, 150.0f);
        set_float(o, 0x14, 100.0f);
        mem.set_u32(0x800CCB30, 1234);
        call(attack_launch_state, {o});
        EXPECT_EQ(mem.u8(o + 0x02), 1);
        EXPECT_EQ(mem.s32(o + 0x50), c.trail);
        EXPECT_EQ(kind_count(2), c.followers);
        int32_t colour = mem.s32(o + 0x4C);
        EXPECT_GE(colour, 1);
        EXPECT_LE(colour, 3);
        EXPECT_EQ(mem.u8(o + 0x66), 20 + colour) << "the script of the colour";
        EXPECT_EQ(mem.u8(o + 0x0A), 8);
        EXPECT_EQ(get_float(o, 0x5C), 1.0f);
        EXPECT_EQ(mem.u32(o + 0x38), 0x80082A14u);
        if (c.followers != 0) {
            EXPECT_EQ(mem.u8(trail_record_at(0)), 1);
            for (uint32_t i = 1; i <= c.followers; i++) {
                uint32_t f = object(i);
                EXPECT_EQ(mem.s32(f + 0x58), (int32_t)(c.followers + 1 - i)) << "counted down";
                EXPECT_EQ(mem.s32(f + 0x50), 0);
                EXPECT_EQ(mem.s32(f + 0x4C), colour);
                EXPECT_EQ(mem.u8(f + 0x04), 1);
                EXPECT_EQ(mem.u8(f + 0x07), 2);
                EXPECT_EQ(get_float(f, 0x10), 150.0f);
            }
        }
    }
}

TEST_F(AttackObjects, LaunchFallsToTheFloorFliesItsPathAndWaitsByTheAttackersLevel) {
    uint64_t bits;
    double step = 2.5;
    std::memcpy(&bits, &step, sizeof(bits));
    mem.set_u32(0x800AD5A0, (uint32_t)(bits >> 32));
    mem.set_u32(0x800AD5A4, (uint32_t)bits);
    mem.set_u8(o + 0x02, 1);
    mem.set_u8(o + 0x0A, 196);
    set_float(o, 0x14, 214.0f);
    call(attack_launch_state, {o});
    EXPECT_EQ(get_float(o, 0x14), 216.5f);
    EXPECT_EQ(mem.u8(o + 0x02), 1);
    EXPECT_EQ(mem.u8(o + 0x0A), 204);
    call(attack_launch_state, {o});
    EXPECT_EQ(get_float(o, 0x14), 218.5f) << "at the floor: 216 and one step";
    EXPECT_EQ(mem.u8(o + 0x02), 2);
    EXPECT_EQ(mem.u8(o + 0x0A), 200);

    // A path of two steps, its x speed negated for the right-hand target.
    GuestTable(rdram(), 0x80384000).u8(2).skip(3).f32(3.0f).f32(1.5f).u8(0);
    mem.set_u32(o + 0x38, 0x80384000);
    mem.set_u8(o + 0x09, 1);
    set_float(o, 0x10, 100.0f);
    set_float(o, 0x14, 50.0f);
    call(attack_launch_state, {o});
    EXPECT_EQ(get_float(o, 0x10), 97.0f);
    EXPECT_EQ(get_float(o, 0x14), 48.5f);
    call(attack_launch_state, {o});
    EXPECT_EQ(get_float(o, 0x10), 94.0f);

    // The path is over: the wait is factor x (power - threshold) + 1 for the attacker's level.
    mem.set_u8(attacker + 0x74, 3);
    mem.set_u8(0x8007C650 + 6, 4);
    mem.set_u8(0x8007C651 + 6, 2);
    mem.set_u8(o + 0x08, 5);
    mem.set_u8(o + 0x0A, 100);
    call(attack_launch_state, {o});
    EXPECT_EQ(get_float(o, 0x10), 94.0f) << "no move at the end";
    EXPECT_EQ(mem.u8(o + 0x01), 1);
    EXPECT_EQ(mem.u8(o + 0x02), 0);
    EXPECT_EQ(mem.u8(o + 0x09), 13);
    EXPECT_EQ(mem.u8(o + 0x0A), 100) << "no alpha step at the end";

    mem.set_u8(o + 0x01, 0);
    mem.set_u8(o + 0x02, 2);
    mem.set_u8(o + 0x09, 1);
    mem.set_u32(o + 0x38, 0x80384000 + 12);
    mem.set_u8(o + 0x08, 1);
    call(attack_launch_state, {o});
    EXPECT_EQ(mem.u8(o + 0x09), 1) << "a power under the threshold waits no extra frame";
}

TEST_F(AttackObjects, CountsModeCancelsQueueItemsWithTheCounts) {
    // Count A 5 against an item of 3: the item goes, 2 stay.
    mem.set_u8(o + 0x04, 1);
    mem.set_u8(o + 0x0C, 5);
    mem.set_u8(o + 0x0D, 0);
    mem.set_u8(o + 0x09, 5);
    queue(attacker, 14, {40, 3});
    mem.set_u32(attacker + 0x104, 1000);
    mem.set_u8(attacker + 0x70, 7);
    mem.set_u16(attacker + 0x8A, 9990);
    call(attack_offset_state, {o});
    EXPECT_EQ(queued(attacker), (std::vector<uint8_t>{40}));
    EXPECT_EQ(mem.u8(o + 0x0C), 2);
    EXPECT_EQ(mem.u32(attacker + 0x104), 1200u);
    EXPECT_EQ(mem.u8(attacker + 0x70), 8);
    EXPECT_EQ(mem.s16(attacker + 0x8A), 10000);
    EXPECT_EQ(sound->call_count(), 0u);

    // A count smaller than the item leaves the rest of it; count B goes next.
    mem.set_u8(o + 0x0C, 2);
    mem.set_u8(o + 0x0D, 4);
    queue(attacker, 0, {5});
    mem.set_u32(attacker + 0x104, 999999900);
    mem.set_u8(attacker + 0x70, 255);
    call(attack_offset_state, {o});
    EXPECT_EQ(queued(attacker), (std::vector<uint8_t>{}));
    EXPECT_EQ(mem.u8(o + 0x0C), 0);
    EXPECT_EQ(mem.u8(o + 0x0D), 1);
    EXPECT_EQ(mem.u32(attacker + 0x104), 999999999u) << "capped";
    EXPECT_EQ(mem.u8(attacker + 0x70), 255);
}

TEST_F(AttackObjects, ItemsModeReflectsEachCancelledItemAndDeliversIt) {
    mem.set_u8(o + 0x04, 0);
    mem.set_u8(o + 0x0C, 1);
    mem.set_u8(o + 0x0D, 2);
    mem.set_u8(o + 0x31, 0);
    mem.set_u8(o + 0x09, 1);
    mem.set_u8(o + 0x08, 3);
    queue(attacker, 15, {30, 50, 33, 2});
    call(attack_offset_state, {o});
    EXPECT_EQ(queued(attacker), (std::vector<uint8_t>{50}));
    EXPECT_EQ(mem.s8(o + 0x31), 3);
    EXPECT_EQ(mem.u8(o + 0x20), 2) << "the newest plain item first";
    EXPECT_EQ(mem.u8(o + 0x21), 33);
    EXPECT_EQ(mem.u8(o + 0x22), 30);
    EXPECT_EQ(mem.u8(attacker + 0x5D), 1);
    ASSERT_EQ(sound->call_count(), 3u);
    EXPECT_EQ(sound->calls()[0].a0, 52u);
    EXPECT_EQ(sound->calls()[0].a1, 0u);
    // Count B is spent on the first two: no drop; then the reflected items go out.
    EXPECT_EQ(mem.u8(o + 0x01), 2);
    EXPECT_EQ(mem.u8(o + 0x02), 0);
    EXPECT_EQ(kind_count(1), 0u);

    // Straight to the reflected items: count A is spent.
    mem.set_u8(o + 0x02, 3);
    mem.set_u32(o + 0x48, 1);
    queue(target, 4, {});
    mem.set_u16(target + 0x8A, (uint16_t)-9995);
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(mem.u8(o + 0x02), 4);
    EXPECT_EQ(mem.u8(o + 0x30), 0);
    for (int frame = 0; frame < 9; frame++) {
        call(attack_deliver_items_state, {o});
    }
    EXPECT_EQ(queued(target), (std::vector<uint8_t>{31, 34, 31})) << "up to 30: 31, else value + 1";
    EXPECT_EQ(mem.s16(target + 0x8A), -10000);
    EXPECT_EQ(mem.s8(o + 0x31), 0);
    call(attack_deliver_items_state, {o});
    call(attack_deliver_items_state, {o});
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(mem.u8(o + 0x02), 5);
}

// A 17th reflected item would be written over the list's read index and
// count; it is cancelled without being kept.
TEST_F(AttackObjects, TheReflectedListKeepsAtMost16Items) {
    mem.set_u8(o + 0x04, 0);
    mem.set_u8(o + 0x0C, 3);
    mem.set_u8(o + 0x31, 15);
    mem.set_u8(o + 0x30, 0x44);
    mem.set_u8(o + 0x09, 9);
    queue(attacker, 0, {7, 8, 9});
    call(attack_offset_state, {o});
    EXPECT_EQ(queued(attacker), (std::vector<uint8_t>{}));
    EXPECT_EQ(mem.u8(o + 0x2F), 9);
    EXPECT_EQ(mem.s8(o + 0x31), 16);
    EXPECT_EQ(mem.u8(o + 0x30), 0x44);
    EXPECT_EQ(mem.u8(o + 0x0C), 0) << "every cancelled item still costs its count";
    EXPECT_EQ(sound->call_count(), 3u);
}

TEST_F(AttackObjects, OffsetEndsByDroppingCountBAndMovingOnOrFreeing) {
    mem.set_u8(o + 0x04, 1);
    mem.set_u8(o + 0x0C, 0);
    mem.set_u8(o + 0x0D, 3);
    mem.set_u8(o + 0x09, 1);
    mem.set_u8(o + 0x08, 4);
    mem.set_u32(o + 0x50, 6);
    mem.set_u8(trail_record_at(6), 1);
    queue(attacker, 0, {});
    call(attack_offset_state, {o});
    ASSERT_EQ(kind_count(1), 1u);
    uint32_t drop = object(1);
    EXPECT_EQ(mem.u8(drop + 0x0D), 3);
    EXPECT_EQ(mem.u32(drop + 0x34), attacker);
    EXPECT_EQ(mem.u8(o + 0x0D), 0);
    EXPECT_EQ(mem.u8(o + 0x00), 0) << "nothing left to deliver: freed at once";
    EXPECT_EQ(mem.u8(trail_record_at(6)), 0);

    mem.set_u8(o + 0x00, 1);
    mem.set_u8(o + 0x0C, 2);
    mem.set_u8(o + 0x09, 1);
    call(attack_offset_state, {o});
    EXPECT_EQ(mem.u8(o + 0x01), 3) << "counts mode delivers counts";
    mem.set_u8(o + 0x04, 0);
    mem.set_u8(o + 0x09, 1);
    call(attack_offset_state, {o});
    EXPECT_EQ(mem.u8(o + 0x01), 2);
}

TEST_F(AttackObjects, CountsDeliveryOfTenIsFourFourAndTwoThreeFramesApart) {
    mem.set_u8(o + 0x02, 2);
    mem.set_u8(o + 0x08, 1);
    mem.set_u8(o + 0x0C, 10);
    mem.set_u8(o + 0x31, 0);
    queue(target, 9, {});
    call(attack_deliver_counts_state, {o});
    EXPECT_EQ(mem.u8(o + 0x02), 3);
    EXPECT_EQ(kind_count(1), 0u) << "power 1 drops nothing";
    std::vector<std::vector<uint8_t>> seen;
    for (int frame = 1; frame <= 9; frame++) {
        call(attack_deliver_counts_state, {o});
        seen.push_back(queued(target));
    }
    using Items = std::vector<uint8_t>;
    EXPECT_EQ(seen, (std::vector<Items>{{}, {}, {4}, {4}, {4}, {4, 4}, {4, 4}, {4, 4}, {4, 4, 2}}));
    EXPECT_EQ(mem.u8(o + 0x0C), 0);
    for (int frame = 0; frame < 3; frame++) {
        call(attack_deliver_counts_state, {o});
    }
    EXPECT_EQ(mem.u8(o + 0x02), 4);
    for (int frame = 0; frame < 3; frame++) {
        call(attack_deliver_counts_state, {o});
    }
    EXPECT_EQ(mem.u8(o + 0x02), 5);
}

TEST_F(AttackObjects, ItemDeliveryChoosesFromTheItemTables) {
    // Item table: 80 bytes per item row, 16 per power row; cell value = 16 x D + r + 80 x row, less one.
    for (uint32_t i = 0; i < 240; i++) {
        mem.set_u8(0x8007DBB8 + i, (uint8_t)i);
    }
    mem.set_u8(0x80082AFC + 16 * 2 + 3, 2);   // power 5, random row 2, count 3
    mem.set_u8(0x80082ABC + 16 * 1 + 1, 0xFF); // power 4: a negative row gives item 1
    mem.set_u32(0x800CCB30, 99);
    const struct {
        int8_t power;
        int32_t random_row;
        uint8_t count, stage;
        uint8_t target_side;
        int32_t base; // the item less the random column, or -1 for item 1
    } cases[] = {
        {5, 2, 3, 3, 1, 16 * 2 + 80},  {4, 1, 1, 3, 1, -1},     {3, 0, 5, 3, 1, 16 * 2 + 80},
        {0, 0, 5, 3, 1, -1},           {3, 0, 5, 1, 0x81, 16 * 2}, {3, 0, 5, 1, 1, 16 * 2 + 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.power << " " << (int)c.stage);
        mem.set_u8(o + 0x02, 3);
        mem.set_u32(o + 0x48, 1);
        mem.set_u8(o + 0x08, (uint8_t)c.power);
        mem.set_u8(o + 0x07, 1);
        mem.set_u32(o + 0x40, (uint32_t)c.random_row);
        mem.set_u8(o + 0x0C, c.count);
        mem.set_u8(match_stage, c.stage);
        mem.set_u8(target + 5, c.target_side);
        mem.set_u16(target + 0x8A, 50);
        queue(target, 0, {});
        uint32_t seed = mem.u32(0x800CCB30);
        uint32_t state = seed * 1103515245u + 12345u;
        uint32_t r = (((state + 1) >> 16) & 0x7FFF) % 16;
        call(attack_deliver_items_state, {o});
        ASSERT_EQ(queued(target).size(), 1u);
        EXPECT_EQ(queued(target)[0], c.base < 0 ? 1 : c.base + (int32_t)r + 1);
        EXPECT_EQ(mem.u8(o + 0x0C), c.count - 1);
        EXPECT_EQ(mem.s16(target + 0x8A), 40);
        EXPECT_EQ(mem.s32(o + 0x48), 3);
    }
}

TEST_F(AttackObjects, TheDemoDeliversItsListThenItem14) {
    mem.set_u8(match_stage, 7);
    mem.set_u8(attacker + 0x11F, 2);
    mem.set_u32(0x80082348 + 8, 0x80385000);
    GuestTable(rdram(), 0x80385000).u8(0).u8(21).u8(22).u8(0);
    mem.set_u16(0x801D558A, 1);
    mem.set_u8(o + 0x0C, 3);
    mem.set_u8(o + 0x02, 3);
    queue(target, 0, {});
    for (int i = 0; i < 3; i++) {
        mem.set_u32(o + 0x48, 1);
        call(attack_deliver_items_state, {o});
    }
    EXPECT_EQ(queued(target), (std::vector<uint8_t>{21, 22, 14}));
    EXPECT_EQ(mem.u16(0x801D558A), 3);
}

TEST_F(AttackObjects, DeliveryOpensWithItsPathAndADropForPowerAboveOne) {
    GuestTable(rdram(), 0x80082A74).u8(1).skip(3).f32(2.0f).f32(0.0f).u8(0);
    mem.set_u8(o + 0x02, 0);
    mem.set_u8(o + 0x08, 2);
    set_float(o, 0x10, 10.0f);
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(mem.u32(o + 0x38), 0x80082A74u);
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(get_float(o, 0x10), 8.0f);
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(mem.u8(o + 0x02), 2);
    EXPECT_EQ(get_float(o, 0x10), 8.0f);
    call(attack_deliver_items_state, {o});
    EXPECT_EQ(mem.u8(o + 0x02), 3);
    EXPECT_LT(mem.s32(o + 0x40), 4);
    ASSERT_EQ(kind_count(1), 1u);
    EXPECT_EQ(mem.u32(object(1) + 0x34), target);
    EXPECT_EQ(mem.u8(object(1) + 0x0D), 1);
}

TEST_F(AttackObjects, AStackDropRaisesTheStackByTwiceCountBUpToTheSpeedLimit) {
    const uint32_t d = object(5);
    mem.set_u8(d + 0x00, 1);
    mem.set_u32(d + 0x34, target);
    mem.set_u8(d + 0x01, 0);
    call(stack_drop_kind, {d});
    EXPECT_EQ(mem.u8(d + 0x01), 1);
    EXPECT_EQ(mem.u8(d + 0x0A), 200);
    EXPECT_EQ(mem.u8(d + 0x66), 20) << "script 0";

    // Towards the right-hand target's wall.
    set_float(d, 0x10, 289.5f);
    call(stack_drop_kind, {d});
    EXPECT_EQ(get_float(d, 0x10), 293.5f);
    call(stack_drop_kind, {d});
    EXPECT_EQ(get_float(d, 0x10), 294.0f);
    EXPECT_EQ(mem.u8(d + 0x01), 2);

    const struct {
        uint8_t count_b, height, level, step;
        uint8_t after;
    } cases[] = {{3, 10, 5, 5, 16}, {3, 10, 0, 9, 10}, {3, 12, 1, 0, 17}, {1, 30, 2, 0, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        mem.set_u8(d + 0x01, 2);
        mem.set_u8(d + 0x0D, c.count_b);
        mem.set_u8(target + 0x63, c.height);
        mem.set_u8(target + 0x74, c.level);
        mem.set_u8(target + 0x64, c.step);
        set_float(d, 0x14, 216.0f - c.height - 5.0f);
        call(stack_drop_kind, {d});
        EXPECT_EQ(mem.u8(d + 0x01), 2) << "one frame above the stack";
        call(stack_drop_kind, {d});
        EXPECT_EQ(mem.u8(d + 0x01), 3);
        EXPECT_EQ(get_float(d, 0x14), 216.0f - c.height);
        EXPECT_EQ(mem.u8(target + 0x51), 60);
        EXPECT_EQ(mem.u8(target + 0x63), c.after);
    }
    EXPECT_EQ(speed_value(0, 9), 10);
    EXPECT_EQ(sound->calls().back().a0, 17u);
    EXPECT_EQ(sound->calls().back().a1, 1u);

    mem.set_u8(d + 0x0A, 11);
    call(stack_drop_kind, {d});
    EXPECT_EQ(mem.u8(d + 0x0A), 1);
    call(stack_drop_kind, {d});
    EXPECT_EQ(mem.u8(d + 0x00), 0);
}

TEST_F(AttackObjects, AStackDropTowardsTheLeftWallStopsAt26) {
    const uint32_t d = object(5);
    mem.set_u32(d + 0x34, attacker);
    mem.set_u8(d + 0x01, 1);
    set_float(d, 0x10, 31.0f);
    call(stack_drop_kind, {d});
    EXPECT_EQ(get_float(d, 0x10), 27.0f);
    EXPECT_EQ(mem.u8(d + 0x01), 1);
    call(stack_drop_kind, {d});
    EXPECT_EQ(get_float(d, 0x10), 26.0f);
    EXPECT_EQ(mem.u8(d + 0x01), 2);
}

TEST_F(AttackObjects, AFollowerReplaysTheTrailAndFreesItselfOnceReleased) {
    const uint32_t f = object(2), leader = trail_record_at(3);
    auto set_double = [&](uint32_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        mem.set_u32(at, (uint32_t)(bits >> 32));
        mem.set_u32(at + 4, (uint32_t)bits);
    };
    set_double(0x800AD5D8, -0.125);
    set_double(0x800AD5E0, 1.0);
    set_double(0x800AD5E8, 0.25);
    set_double(0x800AD5F0, 1.0);
    mem.set_u8(f + 0x00, 1);
    mem.set_u8(f + 0x01, 0);
    mem.set_u32(f + 0x58, 1);
    mem.set_u32(f + 0x50, 3);
    mem.set_u32(f + 0x4C, 2);
    mem.set_u8(leader, 1);
    mem.set_u8(leader + 1, 200);
    for (uint32_t i = 0; i < 32; i++) {
        mem.set_u16(leader + 34 + 2 * i, (uint16_t)(100 + i));
        mem.set_u16(leader + 98 + 2 * i, (uint16_t)(50 + i));
    }
    call(trail_follower_kind, {f});
    EXPECT_EQ(mem.u8(f + 0x01), 1);
    EXPECT_EQ(get_float(f, 0x5C), 0.875f);
    EXPECT_EQ(mem.u8(f + 0x0B), 5);
    EXPECT_EQ(mem.u8(f + 0x66), 22) << "the script of its colour";
    EXPECT_EQ(mem.s32(f + 0x54), -1) << "-2 and the first step";
    call(trail_follower_kind, {f});
    EXPECT_EQ(mem.s32(f + 0x54), 0);
    call(trail_follower_kind, {f});
    EXPECT_EQ(get_float(f, 0x10), 100.0f);
    EXPECT_EQ(get_float(f, 0x14), 50.0f);
    EXPECT_EQ(mem.u8(f + 0x0A), 150);
    mem.set_u32(f + 0x54, 31);
    call(trail_follower_kind, {f});
    EXPECT_EQ(get_float(f, 0x10), 131.0f);
    EXPECT_EQ(mem.s32(f + 0x54), 0) << "the ring wraps";

    mem.set_u8(leader, 0);
    call(trail_follower_kind, {f});
    EXPECT_EQ(mem.u8(f + 0x00), 0);
    EXPECT_EQ(mem.u8(f + 0x01), 0);
}

TEST_F(AttackObjects, QueueFindPlainFindsTheNewestPlainItem) {
    const struct {
        uint8_t head;
        std::vector<uint8_t> items;
        int32_t found; // slot, or -1
    } cases[] = {
        {0, {}, -1},
        {3, {5}, 3},
        {3, {5, 40, 34}, 3},
        {3, {5, 40, 33}, 5},
        {3, {0x85, 0xC0}, 3},          // only the low 7 bits count
        {14, {1, 2, 40, 41}, 15},      // across 15 -> 0
        {14, {40, 41, 42}, -1},
        {15, {40, 7, 44}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.head << " " << c.items.size());
        queue(attacker, c.head, c.items);
        EXPECT_EQ((int32_t)v0(call(queue_find_plain, {attacker})), c.found);
    }
}

TEST_F(AttackObjects, QueueCompactClosesTheGapsOfCancelledItems) {
    const struct {
        uint8_t head;
        std::vector<uint8_t> items, after;
    } cases[] = {
        {0, {1, 0, 2, 0, 3}, {1, 2, 3}},
        {2, {0, 0, 7}, {7}},
        {4, {5, 6}, {5, 6}},
        {6, {0, 0}, {}},
        {14, {1, 0, 0, 9, 0, 4}, {1, 9, 4}}, // across 15 -> 0
        {0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.head << " " << c.items.size());
        queue(attacker, c.head, c.items);
        call(queue_compact, {attacker});
        EXPECT_EQ(queued(attacker), c.after);
        EXPECT_EQ(mem.u8(attacker + 0xCC), c.head);
    }
    for (auto [a0, v] : {std::pair{0u, 15u}, {1u, 0u}, {16u, 15u}, {9u, 8u}}) {
        EXPECT_EQ(v0(call(queue_prev_index, {a0})), v) << a0;
    }
}

} // namespace
} // namespace zbc::test
