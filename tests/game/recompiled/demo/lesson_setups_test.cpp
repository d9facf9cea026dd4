// The lesson set-ups: the field each prepares, compared with a picture of
// the expected one, and the record, pieces and extras each leaves.
#include <gtest/gtest.h>

#include "demo_fixture.h"

namespace zbc::test {
namespace {

using namespace layout;
using namespace demo_layout;

constexpr uint32_t setup_vram[23] = {0,          0x80025C90, 0x80025D50, 0x80025E34, 0x80025F68, 0x8002604C,
                                     0x80026158, 0x80026220, 0x800262C0, 0x8002632C, 0x80026380, 0x800264A8,
                                     0x80026520, 0x800266D8, 0x80026798, 0x80026844, 0x80026928, 0x80026A28,
                                     0x80026B28, 0x80026BFC, 0x80026CF8, 0x80026DD0, 0x80026F2C};

// Each field starts as a previous lesson left it: every cell 3 ('o').
constexpr uint8_t earlier = 3;

enum class Prepared { none, second, working };

struct FieldCase {
    int lesson;
    Prepared field;
    // Rows -6..-1 on one line, then rows 0..17: '.' empty, '#' the lesson
    // cell, 'o' as the previous lesson left it.
    const char* hidden;
    const char* rows[18];
};

const FieldCase field_cases[] = {
#include "lesson_fields.inc"
};

class LessonSetups : public DemoTest {
protected:
    LessonSetups() { prepare(); }

    // The state every case starts from.
    void prepare() {
        for (uint32_t k = 0; k < 7; k++) {
            mem.set_u8(normal_spawn + 2 * k, (uint8_t)(k + 1));
            mem.set_u8(normal_spawn + 2 * k + 1, (uint8_t)(20 + k));
        }
        for (uint32_t f : {field1, copy1}) {
            for (int32_t r = -6; r <= 17; r++) {
                for (int32_t c = 0; c < 10; c++) {
                    mem.set_u8(cell(f, r, c), earlier);
                }
            }
        }
    }

    std::string drawn(uint32_t f, int32_t from, int32_t to) const {
        std::string text;
        for (int32_t r = from; r <= to; r++) {
            for (int32_t c = 0; c < 10; c++) {
                uint8_t v = mem.u8(cell(f, r, c));
                text += v == 0 ? '.' : v == 11 ? '#' : v == earlier ? 'o' : '?';
            }
        }
        return text;
    }
};

TEST_F(LessonSetups, EachLessonPreparesItsField) {
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.lesson);
        prepare();
        mem.set_u8(player1 + demo_op, 60);
        call(setup_vram[c.lesson], {player1});
        EXPECT_EQ(mem.u8(player1 + demo_op), 0);
        uint32_t prepared = c.field == Prepared::working ? field1 : copy1;
        uint32_t other = c.field == Prepared::working ? copy1 : field1;
        std::string expected;
        for (const char* row : c.rows) {
            expected += row;
            expected += '\n';
        }
        std::string got;
        for (int32_t r = 0; r <= 17; r++) {
            got += drawn(prepared, r, r) + '\n';
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(drawn(prepared, -6, -1), c.hidden);
        // The restart of lesson 3 resets the fields, which copies the empty
        // working field into the second one.
        EXPECT_EQ(drawn(other, -6, 17), std::string(240, c.lesson == 3 ? '.' : 'o'));
    }
}

struct RecordCase {
    int lesson;
    bool restart;
    int show_next, piece_active; // -1: not written
    int kind, next, shared, forced;
    bool score_cleared;
};

TEST_F(LessonSetups, EachLessonSetsTheRecordAndThePieces) {
    const RecordCase cases[] = {
        {1, true, -1, -1, 0, 0, 0, -1, true},   {2, true, -1, -1, 0, 0, 0, -1, true},
        {3, true, 0, 0, 6, 6, 6, -1, true},     {4, true, -1, -1, 2, 3, 3, -1, true},
        {5, true, -1, -1, 0, 5, 5, -1, true},   {6, true, 1, 0, 0, 0, 0, -1, true},
        {7, true, 1, 0, 0, 0, -1, -1, true},    {8, false, 1, 1, 6, 6, 2, -1, true},
        {9, false, -1, -1, 5, 0, 2, -1, false}, {10, true, -1, -1, 0, 5, 1, -1, true},
        {11, true, -1, 0, 0, 0, 0, -1, true},   {12, true, 1, 0, 5, 0, 1, -1, true},
        {13, true, -1, 0, 0, 0, 0, -1, true},   {14, true, -1, 0, 1, 1, 1, -1, true},
        {15, true, 1, 1, 6, 6, 6, 6, true},     {16, true, 1, 1, 2, 2, 2, 2, true},
        {17, true, 1, 1, 2, 2, 2, 2, true},     {18, true, 1, 1, 2, 2, 2, 2, true},
        {19, true, 1, 1, 2, 2, 2, 2, true},     {20, true, 1, 1, 2, 6, 2, 2, true},
        {21, true, 1, 1, 0, 5, 1, 5, true},     {22, true, 1, 1, 3, 5, 2, -1, true},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.lesson);
        prepare();
        GuestMemory& m = mem;
        m.set_u8(player1 + show_next, 0x5A);
        m.set_u8(player1 + piece_visible, 0x5B);
        m.set_u8(shared_next_kind, 0x5C);
        m.set_u8(player1 + forced_next, 0x5D);
        m.set_u32(player1 + score, 1234);
        m.set_u8(player1 + state, 4);
        m.set_u8(player1 + in_play, 0);
        m.set_u8(player1 + substate, 7);
        m.set_u8(player1 + substate2, 8);
        call(setup_vram[c.lesson], {player1});
        EXPECT_EQ(m.u8(player1 + show_next), c.show_next < 0 ? 0x5A : c.show_next);
        EXPECT_EQ(m.u8(player1 + piece_visible), c.piece_active < 0 ? 0x5B : c.piece_active);
        EXPECT_EQ(m.u8(player1 + kind), c.kind);
        EXPECT_EQ(m.u8(player1 + next_kind), c.next);
        EXPECT_EQ(m.u8(shared_next_kind), c.shared < 0 ? 0x5C : c.shared);
        if (c.forced >= 0 || !c.restart) {
            EXPECT_EQ(m.u8(player1 + forced_next), c.forced < 0 ? 0x5D : c.forced);
        }
        EXPECT_EQ(m.s32(player1 + score), c.score_cleared ? 0 : 1234);
        // The spawn place of the kind in play.
        EXPECT_EQ(m.s32(player1 + column), c.kind + 1 + 4);
        EXPECT_EQ(m.s32(player1 + row), 20 + c.kind);
        EXPECT_EQ(m.u8(player1 + state), c.restart ? 1 : 4);
        EXPECT_EQ(m.u8(player1 + in_play), c.restart ? 1 : 0);
        EXPECT_EQ(m.u8(player1 + substate), c.restart ? 0 : 7);
        EXPECT_EQ(m.u8(player1 + substate2), c.restart ? 0 : 8);
    }
}

TEST_F(LessonSetups, Setup07PushesFourteenItemsFromTheAttackList) {
    FakeFunction& push = install_entry_fake(attack_queue_push);
    for (uint32_t i = 0; i < 14; i++) {
        mem.set_u8(attack_list + i, (uint8_t)(int8_t)(i == 3 ? -1 : 20 + (int32_t)i));
    }
    call(setup_vram[7], {player1});
    ASSERT_EQ(push.call_count(), 14u);
    for (uint32_t i = 0; i < 14; i++) {
        EXPECT_EQ(push.calls()[i].a0, player1);
        EXPECT_EQ(push.calls()[i].a1, i == 3 ? 0u : 21 + i) << i;
    }
}

TEST_F(LessonSetups, Setup02PushesThreeItemsInOrder) {
    FakeFunction& push = install_entry_fake(attack_queue_push);
    call(setup_vram[2], {player1});
    ASSERT_EQ(push.call_count(), 3u);
    EXPECT_EQ(push.calls()[0].a1, 16u);
    EXPECT_EQ(push.calls()[1].a1, 15u);
    EXPECT_EQ(push.calls()[2].a1, 14u);
}

TEST_F(LessonSetups, TheWarningLevelFollowsTheThresholdTable) {
    mem.set_u8(player1 + level, 2);
    mem.set_u8(player1 + warn_step, 3);
    mem.set_u8(thresholds + 11 * 2 + 3, 40);
    call(setup_vram[12], {player1});
    EXPECT_EQ(mem.u8(player1 + warn_count), 34);
    call(setup_vram[21], {player1});
    EXPECT_EQ(mem.u8(player1 + warn_count), 32);
}

TEST_F(LessonSetups, MatchObjectsAndThePartnersQueueAreEmptiedWhereTheLessonSays) {
    struct Case {
        int lesson;
        bool objects, queue;
    } cases[] = {{13, true, true}, {16, false, true}, {17, true, false}, {21, false, true},
                 {22, true, false}, {18, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lesson);
        prepare();
        for (uint32_t n = 0; n < 24; n++) {
            mem.set_u32(match_objects + 104 * n, 0x01020304);
        }
        mem.set_u8(player2 + attack_head, 3);
        mem.set_u8(player2 + attack_tail, 5);
        call(setup_vram[c.lesson], {player1});
        EXPECT_EQ(mem.u32(match_objects + 104 * 23), c.objects ? 0u : 0x01020304u);
        EXPECT_EQ(mem.u8(player2 + attack_head), c.queue ? 0 : 3);
        EXPECT_EQ(mem.u8(player2 + attack_tail), c.queue ? 0 : 5);
    }
}

} // namespace
} // namespace zbc::test
