// Guest threads on the real OS layer: one runs at a time, by priority.
#include <sys/prctl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "death.h"
#include "os_harness.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"
#include "recomp/game.h"

namespace {

using oslayer::OS_MESG_BLOCK;
using oslayer::OSMesgQueue;
using oslayer::OSThread;
using Log = std::vector<std::string>;

constexpr int32_t no_block = 0;

std::string own_host_thread_name() {
    char name[16] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return name;
}

class SchedulingTest : public zbc::test::OsTest {
protected:
    OSThread* thread(uint32_t address) { return oslayer::guest_record<OSThread>(rdram(), address); }
    OSMesgQueue* queue(uint32_t address) { return oslayer::guest_record<OSMesgQueue>(rdram(), address); }
    void send(uint32_t mq, uint32_t message, int32_t flags = no_block) {
        oslayer::osSendMesg(rdram(), mq, message, flags);
    }
};

TEST_F(SchedulingTest, ReadyThreadsOfEqualPriorityRunLastStartedFirst) {
    Log order;
    os.run_guest_program(
        [&] {
            uint32_t done = os.create_queue(3);
            for (const char* name : {"A", "B", "C"}) {
                uint32_t t = os.create_thread(10, [&, name, done](uint32_t) {
                    order.push_back(name);
                    send(done, 0);
                });
                oslayer::osStartThread(rdram(), t);
            }
            for (int i = 0; i < 3; i++) {
                os.receive(done);
            }
        },
        {.priority = 20});
    EXPECT_EQ(order, (Log{"C", "B", "A"}));
}

TEST_F(SchedulingTest, HigherPrioritySwitchesAtOnceAndTheStarterGoesAheadOfItsEquals) {
    Log log;
    os.run_guest_program([&] {
        uint32_t done = os.create_queue(1);
        uint32_t equal = os.create_thread(10, [&](uint32_t) {
            log.push_back("equal runs");
            send(done, 0);
        });
        oslayer::osStartThread(rdram(), equal);
        log.push_back("equal started");
        uint32_t higher = os.create_thread(11, [&](uint32_t) { log.push_back("higher runs"); });
        oslayer::osStartThread(rdram(), higher);
        log.push_back("higher started");
        os.receive(done);
    });
    EXPECT_EQ(log, (Log{"equal started", "higher runs", "higher started", "equal runs"}));
}

TEST_F(SchedulingTest, StopThreadStopsOnlyTheCaller) {
    Log log;
    os.run_guest_program([&] {
        uint32_t self = oslayer::current_guest_thread();
        uint32_t never_started = os.create_thread(20, [&](uint32_t) { log.push_back("never started runs"); });
        oslayer::osStopThread(rdram(), never_started);
        log.push_back("other stopped");
        uint32_t helper = os.create_thread(5, [&, self](uint32_t) {
            log.push_back("helper");
            oslayer::osStartThread(rdram(), self);
        });
        oslayer::osStartThread(rdram(), helper);
        oslayer::osStopThread(rdram(), 0);
        log.push_back("resumed");
    });
    EXPECT_EQ(log, (Log{"other stopped", "helper", "resumed"}));
}

TEST_F(SchedulingTest, DestroyingSelfUnwindsAndRunsTheFirstReadyThread) {
    Log log;
    uint32_t doomed = 0;
    os.run_guest_program([&] {
        doomed = os.create_thread(20, [&](uint32_t) {
            log.push_back("before");
            oslayer::osDestroyThread(rdram(), 0);
            log.push_back("after");
        });
        oslayer::osStartThread(rdram(), doomed);
        log.push_back("main");
    });
    EXPECT_EQ(log, (Log{"before", "main"}));
    EXPECT_EQ(thread(doomed)->context, nullptr);
}

TEST_F(SchedulingTest, DestroyedReadyThreadNeverRuns) {
    Log log;
    os.run_guest_program([&] {
        uint32_t ready = os.create_thread(5, [&](uint32_t) { log.push_back("ready runs"); });
        oslayer::osStartThread(rdram(), ready);
        oslayer::osDestroyThread(rdram(), ready);
        EXPECT_EQ(thread(ready)->context, nullptr);
        // Below 5 the destroyed thread would run now if it were still ready.
        oslayer::osSetThreadPri(rdram(), 0, 2);
        oslayer::osSetThreadPri(rdram(), 0, 10);
    });
    EXPECT_EQ(log, Log{});
}

TEST_F(SchedulingTest, DestroyedThreadBlockedOnAQueueIsNotWokenByALaterSend) {
    Log log;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        uint32_t receiver = os.create_thread(20, [&, mq](uint32_t) {
            os.receive(mq);
            log.push_back("receiver woke");
        });
        oslayer::osStartThread(rdram(), receiver);
        EXPECT_EQ(queue(mq)->recv_waiters, receiver);
        oslayer::osDestroyThread(rdram(), receiver);
        EXPECT_EQ(queue(mq)->recv_waiters, 0u);
        send(mq, 7);
        EXPECT_EQ(queue(mq)->validCount, 1);
        EXPECT_EQ(os.receive(mq, no_block), 7u);
    });
    EXPECT_EQ(log, Log{});
}

TEST_F(SchedulingTest, SetThreadPriSwitchesOnlyWhenAReadyThreadNowOutranksTheCaller) {
    Log log;
    os.run_guest_program([&] {
        uint32_t lower = os.create_thread(8, [&](uint32_t) { log.push_back("8 runs"); });
        oslayer::osStartThread(rdram(), lower);
        oslayer::osSetThreadPri(rdram(), 0, 10);
        log.push_back("same priority kept running");
        oslayer::osSetThreadPri(rdram(), 0, 5);
        log.push_back("lowered to 5");
        EXPECT_EQ(oslayer::osGetThreadPri(rdram(), 0), 5);

        uint32_t raised = os.create_thread(3, [&](uint32_t) { log.push_back("raised runs"); });
        oslayer::osStartThread(rdram(), raised);
        oslayer::osSetThreadPri(rdram(), raised, 6);
        log.push_back("after raising");
    });
    EXPECT_EQ(log, (Log{"same priority kept running", "8 runs", "lowered to 5", "raised runs", "after raising"}));
}

TEST_F(SchedulingTest, ThreadIdAndPriorityReadBackForSelfAndOthers) {
    os.run_guest_program([&] {
        uint32_t other = os.create_thread(33, [](uint32_t) {}, -7);
        EXPECT_EQ(oslayer::osGetThreadId(rdram(), other), -7);
        EXPECT_EQ(oslayer::osGetThreadPri(rdram(), other), 33);
        EXPECT_EQ(oslayer::osGetThreadPri(rdram(), 0), 10);
        EXPECT_EQ(thread(other)->state, 0);
    });
}

TEST_F(SchedulingTest, TheStartStackPointerLeavesTheCallersHomeArea) {
    os.run_guest_program([&] {
        uint32_t record = os.alloc(sizeof(OSThread));
        // Never started, so its entry is never looked up.
        oslayer::osCreateThread(rdram(), record, 1, 0x80123450, 0, 0x80345670, 9);
        EXPECT_EQ(thread(record)->start_stack_pointer, 0x80345660u);
    });
}

// Starting a thread that is not stopped changes nothing but says so; linked
// into a second list, it would turn the run queue into a cycle.
std::string start_ignored(uint32_t thread) {
    char line[96];
    std::snprintf(line, sizeof line,
                  "[WARN] osStartThread ignored: thread 0x%08X is ready, waiting, running or finished\n", thread);
    return line;
}

TEST_F(SchedulingTest, StartingAReadyThreadAgainIsIgnored) {
    Log log;
    uint32_t ready = 0;
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        ready = os.create_thread(5, [&](uint32_t) { log.push_back("ready runs"); });
        oslayer::osStartThread(rdram(), ready);
        oslayer::osStartThread(rdram(), ready);
        EXPECT_EQ(oslayer::thread_list_first(rdram(), oslayer::run_queue), ready);
        ASSERT_NE(thread(ready)->next, ready);
        oslayer::osSetThreadPri(rdram(), 0, 2);
        log.push_back("main again");
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), start_ignored(ready));
    EXPECT_EQ(log, (Log{"ready runs", "main again"}));
}

TEST_F(SchedulingTest, StartingAThreadThatWaitsOnAQueueIsIgnored) {
    Log log;
    uint32_t receiver = 0;
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        receiver = os.create_thread(20, [&, mq](uint32_t) {
            log.push_back("got " + std::to_string(os.receive(mq).value()));
        });
        oslayer::osStartThread(rdram(), receiver);
        oslayer::osStartThread(rdram(), receiver);
        EXPECT_EQ(queue(mq)->recv_waiters, receiver);
        EXPECT_EQ(thread(receiver)->queue, mq);
        send(mq, 7);
        log.push_back("sent");
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), start_ignored(receiver));
    EXPECT_EQ(log, (Log{"got 7", "sent"}));
}

TEST_F(SchedulingTest, StartingTheRunningThreadIsIgnored) {
    uint32_t self = 0;
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        self = oslayer::current_guest_thread();
        oslayer::osStartThread(rdram(), self);
        EXPECT_NE(oslayer::thread_list_first(rdram(), oslayer::run_queue), self);
        EXPECT_EQ(thread(self)->queue, 0u);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), start_ignored(self));
}

// The Game Start Thread is a host thread, which is no guest thread and so
// cannot tell the running one by being it; started again from there, the
// running thread must be left alone just the same.
TEST_F(SchedulingTest, StartingTheRunningThreadFromAHostThreadIsIgnored) {
    Log log;
    uint32_t self = 0;
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        self = oslayer::current_guest_thread();
        std::thread([&] { oslayer::osStartThread(rdram(), self); }).join();
        EXPECT_EQ(thread(self)->queue, 0u);
        uint32_t mq = os.create_queue(1);
        uint32_t sender = os.create_thread(5, [&, mq](uint32_t) {
            log.push_back("sender runs");
            send(mq, 9);
        });
        oslayer::osStartThread(rdram(), sender);
        // Blocks, so the lower-priority sender runs, and only then goes on.
        log.push_back("got " + std::to_string(os.receive(mq).value()));
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), start_ignored(self));
    EXPECT_EQ(log, (Log{"sender runs", "got 9"}));
}

TEST_F(SchedulingTest, StartingAFinishedThreadIsIgnored) {
    Log log;
    uint32_t finished = 0;
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        finished = os.create_thread(20, [&](uint32_t) { log.push_back("runs"); });
        oslayer::osStartThread(rdram(), finished);
        oslayer::osStartThread(rdram(), finished);
        // Below 20 the finished thread would be switched to now if it were ready.
        oslayer::osSetThreadPri(rdram(), 0, 2);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), start_ignored(finished));
    EXPECT_EQ(log, Log{"runs"});
}

// A destroyed thread learns of it from its host side: its destroyer may
// create a new thread in the same record straight away.
TEST_F(SchedulingTest, ADestroyedThreadsRecordCanBeReusedAtOnce) {
    Log log;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        uint32_t record = os.create_thread(20, [&, mq](uint32_t) {
            os.receive(mq);
            log.push_back("first woke");
        });
        oslayer::osStartThread(rdram(), record);
        for (int i = 0; i < 3; i++) {
            oslayer::osDestroyThread(rdram(), record);
            // Never started, so its entry is never looked up.
            oslayer::osCreateThread(rdram(), record, i, 0x80123450, 0, 0x80345670, 20);
        }
        send(mq, 1);
        oslayer::osSetThreadPri(rdram(), 0, 2);
    });
    EXPECT_EQ(log, Log{});
}

struct NameCase {
    int32_t id;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << "id " << c.id; }

class ThreadNameTest : public SchedulingTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ThreadNameTest, WithoutCallbackHostThreadIsNamedAfterTheId) {
    std::string name;
    os.run_guest_program([&] {
        uint32_t named = os.create_thread(
            20,
            [&](uint32_t) { name = own_host_thread_name(); },
            GetParam().id);
        oslayer::osStartThread(rdram(), named);
    });
    EXPECT_EQ(name, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ids, ThreadNameTest,
                         ::testing::Values(NameCase{-3, "Game Thread -3"}, NameCase{12, "Game Thread 12"},
                                           // The platform keeps 15 characters.
                                           NameCase{-2147483647, "Game Thread -21"}),
                         [](const auto& info) { return "Id" + std::to_string(info.index); });

std::string name_from_record(const OSThread* thread) {
    return "[T] id" + std::to_string(thread->id) + "p" + std::to_string(thread->priority);
}

TEST_F(SchedulingTest, ThreadsCallbackNamesTheHostThreadFromTheRecord) {
    os.callbacks.threads = {name_from_record};
    std::string name;
    os.run_guest_program([&] {
        uint32_t named = os.create_thread(20, [&](uint32_t) { name = own_host_thread_name(); }, 3);
        oslayer::osStartThread(rdram(), named);
    });
    EXPECT_EQ(name, "[T] id3p20");
}

TEST_F(SchedulingTest, BlockingWithNothingLeftToRunEndsTheProcess) {
    EXPECT_EXIT(os.run_guest_program([&] { os.receive(os.create_queue(1)); }, {.idle_thread = false}),
                ::testing::ExitedWithCode(1),
                "^No threads left to run!\nExiting with exit status '1'\\. Function resume_next_ready, "
                "at file .*threads\\.cpp:[0-9]+\n$");
}

// Once a quit is under way the threads that make others ready stop: a guest
// that runs dry then waits for the end instead of ending the program with an
// error. (The process ends here by the helper's exit.)
TEST_F(SchedulingTest, BlockingWithNothingLeftToRunWhileTheProgramEndsWaitsForTheEnd) {
    EXPECT_EXIT(
        {
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                std::_Exit(0);
            }).detach();
            os.run_guest_program(
                [&] {
                    recomp::request_exit();
                    os.receive(os.create_queue(1));
                },
                {.idle_thread = false});
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// A thread started with no game selected cannot enter its function: while the
// program runs that is fatal with the reason; once an exit is requested the
// thread just ends.
TEST_F(SchedulingTest, AThreadThatCannotEnterItsFunctionEndsTheProgramInOrder) {
    EXPECT_EXIT(os.run_guest_program([&] {
                    recomp::reset_games();
                    oslayer::osStartThread(os.rdram(), os.create_thread(100, [](uint32_t) {}));
                }),
                ::testing::ExitedWithCode(1),
                "^A game thread stopped with an error: bad optional access\nExiting with exit status '1'\\. "
                "Function guest_thread_host_entry, at file .*threads\\.cpp:[0-9]+\n$");
}

// An error's text may quote a name from a file: its control bytes are shown
// escaped.
TEST_F(SchedulingTest, AnErrorThatEndsAThreadIsQuotedEscaped) {
    EXPECT_EXIT(os.run_guest_program([&] {
                    oslayer::osStartThread(os.rdram(), os.create_thread(100, [](uint32_t) {
                                               throw std::runtime_error("no file saves/mod\x1b[2J");
                                           }));
                }),
                ::testing::ExitedWithCode(1),
                "^A game thread stopped with an error: no file saves/mod\\\\x1b\\[2J\nExiting with exit status '1'\\. "
                "Function guest_thread_host_entry, at file .*threads\\.cpp:[0-9]+\n$");
}

TEST_F(SchedulingTest, AThreadStartedWhileTheProgramEndsEndsQuietly) {
    bool ran_on = false;
    os.run_guest_program([&] {
        recomp::request_exit();
        oslayer::osStartThread(os.rdram(), os.create_thread(100, [](uint32_t) {}));
        ran_on = true;
    });
    EXPECT_TRUE(ran_on);
}

// Producers block on a small queue, the consumer on an empty one: every
// message arrives once and the program ends.
TEST_F(SchedulingTest, MultiThreadProgramRunsToCompletion) {
    constexpr int producers = 3;
    constexpr uint32_t messages_each = 200;
    uint64_t sum = 0;
    uint32_t received = 0;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(4);
        for (int p = 0; p < producers; p++) {
            uint32_t producer = os.create_thread(
                12 + p,
                [&, mq](uint32_t base) {
                    for (uint32_t i = 1; i <= messages_each; i++) {
                        send(mq, base + i, OS_MESG_BLOCK);
                    }
                },
                p, (uint32_t)p * 1000);
            oslayer::osStartThread(rdram(), producer);
        }
        for (uint32_t i = 0; i < producers * messages_each; i++) {
            sum += os.receive(mq).value();
            received++;
        }
        EXPECT_EQ(os.receive(mq, no_block), std::nullopt);
    });
    EXPECT_EQ(received, producers * messages_each);
    uint64_t expected = 0;
    for (int p = 0; p < producers; p++) {
        expected += (uint64_t)p * 1000 * messages_each + messages_each * (messages_each + 1) / 2;
    }
    EXPECT_EQ(sum, expected);
}

// Calls that need a calling guest thread (to block, to stop, or to name
// itself with 0), made on a host thread that runs none.
struct GuestOnlyCall {
    const char* name;
    void (*call)(zbc::test::OsHarness& os);
};

void PrintTo(const GuestOnlyCall& c, std::ostream* out) { *out << c.name; }

// The harness thread plays the Game Start Thread once the layer has booted.
void on_game_start_thread(zbc::test::OsHarness& os, void (*call)(zbc::test::OsHarness& os)) {
    os.run_guest_program([] {});
    call(os);
}

const GuestOnlyCall guest_only_calls[] = {
    {"osRecvMesg",
     [](zbc::test::OsHarness& os) {
         on_game_start_thread(os, [](zbc::test::OsHarness& os) { os.receive(os.create_queue(1)); });
     }},
    {"osSendMesg",
     [](zbc::test::OsHarness& os) {
         on_game_start_thread(os, [](zbc::test::OsHarness& os) {
             uint32_t mq = os.create_queue(1);
             oslayer::osSendMesg(os.rdram(), mq, 1, OS_MESG_BLOCK);
             oslayer::osSendMesg(os.rdram(), mq, 2, OS_MESG_BLOCK);
         });
     }},
    {"osJamMesg",
     [](zbc::test::OsHarness& os) {
         on_game_start_thread(os, [](zbc::test::OsHarness& os) {
             uint32_t mq = os.create_queue(1);
             oslayer::osJamMesg(os.rdram(), mq, 1, OS_MESG_BLOCK);
             oslayer::osJamMesg(os.rdram(), mq, 2, OS_MESG_BLOCK);
         });
     }},
    {"osStopThread",
     [](zbc::test::OsHarness& os) {
         on_game_start_thread(os, [](zbc::test::OsHarness& os) { oslayer::osStopThread(os.rdram(), 0); });
     }},
    {"osSetThreadPri",
     [](zbc::test::OsHarness& os) {
         on_game_start_thread(os, [](zbc::test::OsHarness& os) { oslayer::osSetThreadPri(os.rdram(), 0, 5); });
     }},
    // An event thread, which never runs guest code.
    {"osGetThreadPri",
     [](zbc::test::OsHarness& os) { std::thread([&] { oslayer::osGetThreadPri(os.rdram(), 0); }).join(); }},
    {"osGetThreadId",
     [](zbc::test::OsHarness& os) { std::thread([&] { oslayer::osGetThreadId(os.rdram(), 0); }).join(); }},
};

class GuestOnlyCallTest : public SchedulingTest, public ::testing::WithParamInterface<GuestOnlyCall> {};

TEST_P(GuestOnlyCallTest, OnAHostThreadWithoutAGuestThreadIsAFatalErrorNamingTheCall) {
    std::string name = GetParam().name;
    EXPECT_EXIT(GetParam().call(os), ::testing::ExitedWithCode(1),
                "^" + name + " needs a guest thread, but was called on a host thread that runs none\n"
                "Exiting with exit status '1'\\. Function " + name + ", at file .*threads\\.cpp:[0-9]+\n$");
}

INSTANTIATE_TEST_SUITE_P(Calls, GuestOnlyCallTest, ::testing::ValuesIn(guest_only_calls),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
