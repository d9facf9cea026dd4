#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "game_fixture.h"
#include "guest_table.h"
#include "oslayer/time.h"
#include "zbc/game/functions.h"

namespace {

using namespace zbc::test;

constexpr uint32_t list_unlink_vram = 0x80061E40;
constexpr uint32_t timer_services_init_vram = 0x80061E80;
constexpr uint32_t timer_insert_vram = 0x80062070;
constexpr uint32_t timer_interrupt_vram = 0x80061ED4;
constexpr uint32_t head_word = 0x800A6B80;
constexpr uint32_t head = 0x80300000;
constexpr uint32_t last_count = 0x800E4940;

class OsInternals : public GameTest {
protected:
    void SetUp() override {
        mem.set_u32(head_word, head);
        call(timer_services_init_vram);
    }

    void plant_timer(uint32_t at, uint64_t value, uint64_t interval, uint32_t queue, uint32_t message) {
        GuestTable(rdram(), at).u32(0).u32(0).u64(interval).u64(value).u32(queue).u32(message);
    }

    // The list from the head, with each node's value.
    std::vector<std::pair<uint32_t, uint64_t>> list() {
        std::vector<std::pair<uint32_t, uint64_t>> nodes;
        for (uint32_t n = mem.u32(head); n != head; n = mem.u32(n)) {
            EXPECT_EQ(mem.u32(mem.u32(n) + 4), n) << "linked both ways";
            nodes.push_back({n, mem.u64(n + 0x10)});
        }
        return nodes;
    }
};

TEST_F(OsInternals, ListUnlinkRemovesTheNodeWhenFound) {
    constexpr uint32_t link = 0x80310000;
    GuestTable(rdram(), link).u32(0x80310010);
    mem.set_u32(0x80310010, 0x80310020);
    mem.set_u32(0x80310020, 0x80310030);
    mem.set_u32(0x80310030, 0);
    call(list_unlink_vram, {link, 0x80310020});
    EXPECT_EQ(mem.u32(0x80310010), 0x80310030u);
    call(list_unlink_vram, {link, 0x80310010});
    EXPECT_EQ(mem.u32(link), 0x80310030u);
    call(list_unlink_vram, {link, 0x80319999});
    EXPECT_EQ(mem.u32(link), 0x80310030u);
}

TEST_F(OsInternals, TimerServicesInitEmptiesTheList) {
    EXPECT_EQ(mem.u32(head), head);
    EXPECT_EQ(mem.u32(head + 4), head);
    EXPECT_EQ(mem.u64(head + 0x10), 0u);
    EXPECT_TRUE(list().empty());
}

TEST_F(OsInternals, TimerInsertKeepsADeltaList) {
    plant_timer(0x80300100, 100, 0, 0, 0);
    plant_timer(0x80300200, 40, 0, 0, 0);
    plant_timer(0x80300300, 100, 0, 0, 0);
    plant_timer(0x80300400, 300, 0, 0, 0);
    for (uint32_t t : {0x80300100u, 0x80300200u, 0x80300300u, 0x80300400u}) {
        call(timer_insert_vram, {t});
    }
    using Node = std::pair<uint32_t, uint64_t>;
    // Deadlines 40, 100, 100, 300: a timer goes before the first node that is
    // not earlier, so an equal deadline goes ahead.
    EXPECT_EQ(list(), (std::vector<Node>{{0x80300200, 40}, {0x80300300, 60}, {0x80300100, 0}, {0x80300400, 200}}));
}

class TimerInterrupt : public GameOsTest {
protected:
    // Counts of the real count register per step of the scenario: wide
    // enough that the few counts between a reading of the test and the
    // routine's own reading never reach the next deadline.
    static constexpr uint64_t unit = 1ull << 25;
    static constexpr uint32_t head = 0x80100000;

    void SetUp() override {
        recomp::guest_write_u32(rdram(), head_word, head);
        call(timer_services_init_vram);
    }

    void plant_timer(uint32_t at, uint64_t value, uint64_t interval, uint32_t queue, uint32_t message) {
        GuestTable(rdram(), at).u32(0).u32(0).u64(interval).u64(value).u32(queue).u32(message);
        call(timer_insert_vram, {at});
    }

    uint64_t value_of(uint32_t timer) { return recomp::guest_read_u64(rdram(), timer + 0x10); }
    uint32_t last_programmed() { return recomp::guest_read_u32(rdram(), last_count); }
    std::vector<uint32_t> order() {
        std::vector<uint32_t> nodes;
        for (uint32_t n = recomp::guest_read_u32(rdram(), head); n != head; n = recomp::guest_read_u32(rdram(), n)) {
            EXPECT_EQ(recomp::guest_read_u32(rdram(), recomp::guest_read_u32(rdram(), n) + 4), n) << "linked both ways";
            nodes.push_back(n);
        }
        return nodes;
    }

    // Runs the interrupt as if the compare register was last programmed
    // `elapsed` counts before now; returns the counts that went by beyond
    // that at most (the readings around the call bound the routine's own).
    uint32_t interrupt_after(uint64_t elapsed) {
        uint32_t before = oslayer::osGetCount();
        recomp::guest_write_u32(rdram(), last_count, before - (uint32_t)elapsed);
        call(timer_interrupt_vram);
        uint32_t after = oslayer::osGetCount();
        EXPECT_LE(last_programmed() - before, after - before) << "the count is stored when the compare is programmed";
        return after - before;
    }

    std::vector<uint32_t> messages(uint32_t mq) {
        std::vector<uint32_t> received;
        for (auto message = os.receive(mq, 0); message; message = os.receive(mq, 0)) {
            received.push_back(*message);
        }
        return received;
    }
};

TEST_F(TimerInterrupt, FiresDueTimersAndRearmsPeriodicOnes) {
    constexpr uint32_t one_shot = 0x80100100, periodic = 0x80100200, silent = 0x80100300;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        plant_timer(one_shot, 50 * unit, 0, mq, 11);
        plant_timer(periodic, 120 * unit, 70 * unit, mq, 22);
        plant_timer(silent, 500 * unit, 0, 0, 33);

        // 100 units passed: the first timer (50) fired; the second (due at
        // 120) waits 20 more; the last one keeps its distance.
        uint64_t late = interrupt_after(100 * unit);
        EXPECT_EQ(messages(mq), (std::vector<uint32_t>{11}));
        EXPECT_EQ(order(), (std::vector<uint32_t>{periodic, silent}));
        EXPECT_LE(20 * unit - value_of(periodic), late);
        EXPECT_EQ(value_of(silent), 380 * unit);
        uint64_t late_first = 20 * unit - value_of(periodic);

        // 30 more: the periodic one fires and is re-armed with its interval,
        // less the 10 units it was late.
        late = interrupt_after(30 * unit);
        EXPECT_EQ(order(), (std::vector<uint32_t>{periodic, silent}));
        EXPECT_EQ(value_of(silent), 310 * unit) << "re-armed with its interval";
        EXPECT_LE(60 * unit - late_first - value_of(periodic), late);
        EXPECT_EQ(queue(mq)->validCount, 1) << "its message sent";

        // Its message stays in the queue; when the timer fires again the
        // message finds the queue full and is dropped without waiting.
        interrupt_after(60 * unit);
        EXPECT_EQ(value_of(silent), 240 * unit) << "fired again";
        EXPECT_EQ(queue(mq)->send_waiters, 0u);
        EXPECT_EQ(messages(mq), (std::vector<uint32_t>{22}));
    });
}

TEST_F(OsInternals, DevelopmentPortCopyAndMapping) {
    GuestTable(rdram(), 0x80300000).u16(1).u16(2).u16(3).u16(4);
    mem.fill(0x80300100, 8, 0xEE);
    call(0x80057EF0, {0x80300100, 0x80300000, 5});
    EXPECT_EQ(mem.read_be_bytes(0x80300100, 8), (std::vector<uint8_t>{0, 1, 0, 2, 0xEE, 0xEE, 0xEE, 0xEE}));

    GuestTable(rdram(), 0x800A6AA0).u32(0).u32(0x1000).u32(0x1FFE000).u32(7).u32(0x4000).u32(0x7FE000);
    EXPECT_EQ(v0(call(0x80058258, {3, 0x80000000, 0x00100000, 0, 1})), 1u);
    EXPECT_EQ(v0(call(0x80058258, {3, 0x80000000, 0x00100000, 1, 0})), 0u) << "entry 1 does not carry its number";
}

TEST_F(OsInternals, DevelopmentPortMemoryRoutinesWorkOnHalfwords) {
    GuestTable(rdram(), 0x80300000).u16(0x1111).u16(0x2222).u16(0x3333);
    mem.fill(0x80300100, 8, 0xEE);
    call_function(rdram(), devio_copy16_b, {0x80300100, 0x80300000, 4});
    EXPECT_EQ(mem.read_be_bytes(0x80300100, 8), (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22, 0xEE, 0xEE, 0xEE, 0xEE}));

    mem.fill(0x80300200, 8, 0xEE);
    call_function(rdram(), devio_fill16, {0x80300200, 0xABCD, 7});
    EXPECT_EQ(mem.read_be_bytes(0x80300200, 8), (std::vector<uint8_t>{0xAB, 0xCD, 0xAB, 0xCD, 0xAB, 0xCD, 0xEE, 0xEE}))
        << "an odd count is rounded down";

    call_function(rdram(), devio_poke16, {0x80300302, 0xBEEF});
    EXPECT_EQ(mem.u16(0x80300302), 0xBEEF);
    EXPECT_EQ(v0(call_function(rdram(), devio_peek16, {0x80300302})), 0xBEEFu);
}

// The port's registers have no guest memory behind them: a call of a routine
// that touches them ends the program with a report naming it.
TEST_F(OsInternals, DevelopmentPortRegisterRoutinesReportAnUnexpectedCall) {
    const struct {
        const char* name;
        recomp_func_t* routine;
    } routines[] = {
        {"devio_init", devio_init},
        {"devio_write", devio_write},
        {"devio_read", devio_read},
        {"devio_read_data", devio_read_data},
        {"devio_read_status", devio_read_status},
    };
    for (const auto& r : routines) {
        std::string text = std::string("Unexpected call of `") + r.name +
                           "`: the development port's registers are not part of guest memory.";
        EXPECT_EXIT(call_function(rdram(), r.routine, {1}), ::testing::ExitedWithCode(1),
                    fatal_error_pattern(text, r.name, "os_internals.cpp"))
            << r.name;
    }
}

TEST_F(OsInternals, MappingARangeBuildsThePageBitsStepByStep) {
    recomp_context after = call_function(rdram(), tlb_map_range);
    EXPECT_EQ((uint32_t)after.r29, test_stack_top - 0x40) << "the frame is released";
    uint32_t record = test_stack_top - 0x40 - 0x30 + 16;
    uint32_t expected = 0;
    for (uint32_t k = 0; k < 32; k++) {
        expected |= (0x80000 + k) / 2 * 0x2000;
    }
    EXPECT_EQ(mem.u32(record), expected);
    EXPECT_EQ(mem.u32(record + 12), 0x2000u);
}

} // namespace
