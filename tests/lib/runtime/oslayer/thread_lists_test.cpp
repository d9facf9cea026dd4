// Priority-ordered thread lists, on guest records alone.
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "oslayer/threads.h"

namespace {

using oslayer::GuestAddress;
using oslayer::OSThread;

constexpr GuestAddress list_head = 0x80010000;
constexpr GuestAddress first_record = 0x80020000;
constexpr uint32_t record_stride = 0x200;

class ThreadListTest : public zbc::test::GuestTest {
protected:
    // One record per priority, at consecutive addresses.
    std::vector<GuestAddress> make_threads(const std::vector<int32_t>& priorities) {
        std::vector<GuestAddress> threads;
        for (size_t i = 0; i < priorities.size(); i++) {
            GuestAddress thread = first_record + (uint32_t)i * record_stride;
            oslayer::guest_record<OSThread>(rdram(), thread)->priority = priorities[i];
            threads.push_back(thread);
        }
        return threads;
    }

    std::vector<GuestAddress> list_order(GuestAddress list) {
        std::vector<GuestAddress> order;
        for (GuestAddress t = oslayer::thread_list_first(rdram(), list); t != 0;
             t = oslayer::guest_record<OSThread>(rdram(), t)->next) {
            order.push_back(t);
        }
        return order;
    }
};

struct InsertCase {
    const char* name;
    std::vector<int32_t> priorities;       // inserted in this order
    std::vector<size_t> expected_order;    // indices into priorities
};

void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

class ThreadListInsertTest : public ThreadListTest, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(ThreadListInsertTest, OrdersByPriorityWithNewestFirstAmongEquals) {
    const InsertCase& c = GetParam();
    std::vector<GuestAddress> threads = make_threads(c.priorities);
    for (GuestAddress t : threads) {
        oslayer::thread_list_insert(rdram(), list_head, t);
    }
    std::vector<GuestAddress> expected;
    for (size_t index : c.expected_order) {
        expected.push_back(threads[index]);
    }
    EXPECT_EQ(list_order(list_head), expected);
    for (GuestAddress t : threads) {
        EXPECT_EQ(oslayer::guest_record<OSThread>(rdram(), t)->queue, list_head);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadListInsertTest,
    ::testing::Values(InsertCase{"EqualPrioritiesComeOutLastInsertedFirst", {10, 10, 10}, {2, 1, 0}},
                      InsertCase{"HigherPriorityFirst", {5, 20, 10}, {1, 2, 0}},
                      InsertCase{"NewcomerGoesAheadOfItsEqualsOnly", {20, 10, 10, 5, 10}, {0, 4, 2, 1, 3}},
                      InsertCase{"NegativePrioritiesAfterZero", {-1, 0, -5}, {1, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadListTest, TakeFirstUnlinksHeadAndClearsItsQueueField) {
    std::vector<GuestAddress> threads = make_threads({10, 20});
    oslayer::thread_list_insert(rdram(), list_head, threads[0]);
    oslayer::thread_list_insert(rdram(), list_head, threads[1]);
    EXPECT_EQ(oslayer::thread_list_take_first(rdram(), list_head), threads[1]);
    EXPECT_EQ(oslayer::guest_record<OSThread>(rdram(), threads[1])->queue, 0u);
    EXPECT_EQ(list_order(list_head), std::vector<GuestAddress>{threads[0]});
    EXPECT_EQ(oslayer::thread_list_take_first(rdram(), list_head), threads[0]);
    EXPECT_TRUE(oslayer::thread_list_is_empty(rdram(), list_head));
    EXPECT_EQ(oslayer::thread_list_take_first(rdram(), list_head), 0u);
}

TEST_F(ThreadListTest, UnlinkFindsThreadsAnywhereAndReportsAbsentOnes) {
    std::vector<GuestAddress> threads = make_threads({30, 20, 10, 5});
    for (size_t i = 0; i < 3; i++) {
        oslayer::thread_list_insert(rdram(), list_head, threads[i]);
    }
    EXPECT_TRUE(oslayer::thread_list_unlink(rdram(), list_head, threads[1]));
    EXPECT_EQ(oslayer::guest_record<OSThread>(rdram(), threads[1])->next, 0u);
    EXPECT_EQ(list_order(list_head), (std::vector<GuestAddress>{threads[0], threads[2]}));
    EXPECT_TRUE(oslayer::thread_list_unlink(rdram(), list_head, threads[0]));
    EXPECT_FALSE(oslayer::thread_list_unlink(rdram(), list_head, threads[3]));
    EXPECT_EQ(list_order(list_head), std::vector<GuestAddress>{threads[2]});
}

TEST_F(ThreadListTest, MakeReadyMarksTheThreadStartedAndQueuesItToRun) {
    std::vector<GuestAddress> threads = make_threads({7});
    OSThread* record = oslayer::guest_record<OSThread>(rdram(), threads[0]);
    EXPECT_EQ(mem.u16(threads[0] + 0x10), 0);
    oslayer::make_ready(rdram(), threads[0]);
    // The state halfword sits at guest offset 0x10, as the game reads it.
    EXPECT_EQ(mem.u16(threads[0] + 0x10), 1);
    EXPECT_EQ(record->queue, oslayer::run_queue);
    EXPECT_EQ(oslayer::thread_list_take_first(rdram(), oslayer::run_queue), threads[0]);
}

} // namespace
