// Message queues between guest threads, and external messages from host
// threads.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>
#include <string>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "guest_memory_fixture.h"
#include "hang_guard.h"
#include "os_harness.h"
#include "oslayer/events.h"
#include "oslayer/message_queues.h"
#include "oslayer/threads.h"

namespace {

using oslayer::EventKind;
using oslayer::OS_MESG_BLOCK;
using oslayer::OSMesgQueue;

constexpr int32_t dont_block = 0;

class MessageQueueTest : public zbc::test::OsTest {
protected:
    OSMesgQueue* queue(uint32_t address) { return oslayer::guest_record<OSMesgQueue>(rdram(), address); }
    int32_t send(uint32_t mq, uint32_t message, int32_t flags = dont_block) {
        return oslayer::osSendMesg(rdram(), mq, message, flags);
    }
    int32_t jam(uint32_t mq, uint32_t message, int32_t flags = dont_block) {
        return oslayer::osJamMesg(rdram(), mq, message, flags);
    }
    // Runs on a host thread that is no guest thread, as an event thread does.
    template <typename Body>
    void on_host_thread(Body body) {
        std::thread(body).join();
    }
};

TEST_F(MessageQueueTest, JamOnAFullQueueFailsThenPutsTheMessageFirst) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(2);
        EXPECT_EQ(send(mq, 5), 0);
        EXPECT_EQ(send(mq, 6), 0);
        EXPECT_EQ(jam(mq, 7), -1);
        EXPECT_EQ(os.receive(mq), 5u);
        EXPECT_EQ(jam(mq, 7), 0);
        EXPECT_EQ(os.receive(mq), 7u);
        EXPECT_EQ(os.receive(mq), 6u);
        EXPECT_EQ(os.receive(mq, dont_block), std::nullopt);
    });
}

TEST_F(MessageQueueTest, FirstSendWakesTheReceiverThatBlockedLast) {
    std::vector<std::pair<char, uint32_t>> woken;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        for (char name : {'1', '2'}) {
            uint32_t receiver = os.create_thread(20, [&, name, mq](uint32_t) {
                woken.emplace_back(name, os.receive(mq).value());
            });
            oslayer::osStartThread(rdram(), receiver);
        }
        send(mq, 100);
        send(mq, 200);
    });
    EXPECT_EQ(woken, (std::vector<std::pair<char, uint32_t>>{{'2', 100}, {'1', 200}}));
}

TEST_F(MessageQueueTest, BlockedSenderIsWokenWhenRoomAppears) {
    std::vector<uint32_t> received;
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        uint32_t sender = os.create_thread(20, [&, mq](uint32_t) {
            send(mq, 1, OS_MESG_BLOCK);
            send(mq, 2, OS_MESG_BLOCK);
        });
        oslayer::osStartThread(rdram(), sender);
        EXPECT_EQ(queue(mq)->send_waiters, sender);
        received.push_back(os.receive(mq).value());
        received.push_back(os.receive(mq).value());
    });
    EXPECT_EQ(received, (std::vector<uint32_t>{1, 2}));
}

TEST_F(MessageQueueTest, ReceiveWithoutAMessagePointerConsumesTheMessage) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(2);
        send(mq, 1);
        send(mq, 2);
        EXPECT_EQ(oslayer::osRecvMesg(rdram(), mq, 0, dont_block), 0);
        EXPECT_EQ(queue(mq)->validCount, 1);
        EXPECT_EQ(os.receive(mq, dont_block), 2u);
    });
}

TEST_F(MessageQueueTest, FullQueueDropsAViMessageButKeepsATimerMessageForLater) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        send(mq, 1);
        on_host_thread([&] {
            oslayer::enqueue_external_message(mq, 7, false, EventKind::vi);
            oslayer::enqueue_external_message(mq, 8, false, EventKind::timer);
        });
        EXPECT_EQ(os.receive(mq, dont_block), 1u);
        EXPECT_EQ(os.receive(mq, dont_block), 8u);
        EXPECT_EQ(os.receive(mq, dont_block), std::nullopt);
    });
}

// The idle thread meets a refused timer record before a record to another
// queue; a receiver of that other queue must still get its message, and the
// refused ones arrive in order once there is room.
TEST_F(MessageQueueTest, ARefusedRecordDoesNotHoldUpRecordsToOtherQueues) {
    os.run_guest_program([&] {
        uint32_t full = os.create_queue(1);
        uint32_t other = os.create_queue(1);
        send(full, 1);
        // Runs once the receive below has blocked, so that the idle thread
        // delivers its records; it stays parked, so they all come from one
        // poster.
        uint32_t poster = os.create_thread(5, [&, full, other](uint32_t) {
            oslayer::enqueue_external_message(full, 2, false, EventKind::timer);
            oslayer::enqueue_external_message(full, 3, false, EventKind::timer);
            oslayer::enqueue_external_message(other, 4, false, EventKind::si);
            oslayer::osStopThread(rdram(), 0);
        });
        oslayer::osStartThread(rdram(), poster);
        EXPECT_EQ(os.receive(other), 4u);
        EXPECT_EQ(os.receive(full, dont_block), 1u);
        EXPECT_EQ(os.receive(full, dont_block), 2u);
        EXPECT_EQ(os.receive(full, dont_block), 3u);
        EXPECT_EQ(os.receive(full, dont_block), std::nullopt);
    });
}

// The scheduler state of a host thread: 'S' while it sleeps in a wait,
// 'R' while it runs or could.
char host_thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t name_end = line.rfind(')');
    return name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : '?';
}

// With only refused records left, nothing changes until a new record comes:
// the idle thread sleeps until then instead of retrying them on a busy core.
TEST_F(MessageQueueTest, TheIdleThreadSleepsWhileOnlyRefusedRecordsRemain) {
    std::atomic<pid_t> idle_tid{0};
    std::atomic<bool> slept{false};
    zbc::test::GuestProgramOptions options;
    options.idle_thread = false;
    os.run_guest_program(
        [&] {
            uint32_t full = os.create_queue(1);
            uint32_t wake = os.create_queue(1);
            send(full, 1);
            uint32_t idle = os.create_thread(1, [&](uint32_t) {
                idle_tid = gettid();
                pause_self(rdram());
            });
            oslayer::osStartThread(rdram(), idle);
            // Refused while the receive below drains, then held.
            oslayer::enqueue_external_message(full, 2, false, EventKind::timer);
            std::thread watcher([&] {
                // Only a failing run waits until the hang guard.
                slept = zbc::test::eventually(
                    [&] { return idle_tid != 0 && host_thread_state(idle_tid) == 'S'; }, std::chrono::milliseconds(10));
                oslayer::enqueue_external_message(wake, 3, false, EventKind::si);
            });
            EXPECT_EQ(os.receive(wake), 3u);
            watcher.join();
            EXPECT_EQ(os.receive(full, dont_block), 1u);
            EXPECT_EQ(os.receive(full, dont_block), 2u);
        },
        options);
    EXPECT_TRUE(slept);
}

// Records refused at different times come out oldest first, and a later
// arrival to their queue does not overtake them.
TEST_F(MessageQueueTest, LaterArrivalsQueueBehindRefusedRecords) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(2);
        send(mq, 1);
        send(mq, 2);
        on_host_thread([&] {
            oslayer::enqueue_external_message(mq, 3, false, EventKind::dp);
            oslayer::enqueue_external_message(mq, 4, false, EventKind::sp);
        });
        EXPECT_EQ(os.receive(mq, dont_block), 1u);
        on_host_thread([&] {
            oslayer::enqueue_external_message(mq, 5, false, EventKind::timer);
            oslayer::enqueue_external_message(mq, 6, false, EventKind::vi);
        });
        std::vector<uint32_t> received;
        while (std::optional<uint32_t> message = os.receive(mq, dont_block)) {
            received.push_back(*message);
        }
        EXPECT_EQ(received, (std::vector<uint32_t>{2, 3, 4, 5}));
    });
}

// Standard error goes into a full pipe while this lives, so that every line
// written there waits until somebody reads as much.
class StderrIntoFullPipe {
public:
    StderrIntoFullPipe() {
        EXPECT_EQ(pipe(fds_), 0);
        fcntl(fds_[1], F_SETPIPE_SZ, 4096);
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        char byte = 0;
        while (write(fds_[1], &byte, 1) == 1) {
        }
        fcntl(fds_[1], F_SETFL, 0);
        saved_ = dup(STDERR_FILENO);
        dup2(fds_[1], STDERR_FILENO);
    }
    ~StderrIntoFullPipe() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }
    void read_exactly(size_t size) {
        std::vector<char> bytes(size);
        for (size_t done = 0; done < size;) {
            ssize_t got = read(fds_[0], bytes.data() + done, size - done);
            ASSERT_GT(got, 0);
            done += (size_t)got;
        }
    }
    void write_line(const std::string& line) { EXPECT_EQ(write(fds_[1], line.data(), line.size()), (ssize_t)line.size()); }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

// A host thread that keeps posting must not keep a receiver in the drain: it
// takes only what was there when it started. The poster frees room for one
// more warning line only after it has posted the next record, so whenever the
// drain has delivered a record, the next one is already there.
TEST_F(MessageQueueTest, ADrainEndsWhileAHostThreadKeepsPosting) {
    const std::string warning =
        "[WARN] Dropped message 0x00000002 addressed to no message queue (guest address 0)\n";
    // Far more than the pipe's room in warning lines.
    constexpr int most_posts = 1000;
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    int posted_when_drained = 0;
    os.run_guest_program([&] {
        StderrIntoFullPipe pipe;
        auto post = [&] {
            oslayer::enqueue_external_message(0, 2, false, EventKind::vi);
            posted++;
        };
        std::thread poster([&] {
            post();
            while (!stop) {
                if (posted < most_posts) {
                    post();
                }
                pipe.read_exactly(warning.size());
            }
        });
        while (posted == 0) {
            std::this_thread::yield();
        }
        EXPECT_EQ(os.receive(os.create_queue(1), dont_block), std::nullopt);
        posted_when_drained = posted;
        stop = true;
        pipe.write_line(warning);
        poster.join();
    });
    EXPECT_LT(posted_when_drained, most_posts);
}

TEST_F(MessageQueueTest, SendFromAHostThreadReturnsZeroEvenWhenTheMessageIsLaterDropped) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        send(mq, 1);
        int32_t result = -1;
        on_host_thread([&] { result = send(mq, 9); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(queue(mq)->validCount, 1);
        // Delivered (and refused) before this send.
        EXPECT_EQ(send(mq, 2), -1);
        EXPECT_EQ(os.receive(mq, dont_block), 1u);
        EXPECT_EQ(os.receive(mq, dont_block), std::nullopt);
    });
}

TEST_F(MessageQueueTest, IdleThreadDeliversExternalMessagesToABlockedReceiver) {
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        std::thread poster([&] { oslayer::enqueue_external_message(mq, 42, false, EventKind::pi); });
        EXPECT_EQ(os.receive(mq), 42u);
        poster.join();
    });
}

TEST_F(MessageQueueTest, MessageToQueueAddressZeroIsDroppedWithAWarning) {
    testing::internal::CaptureStderr();
    os.run_guest_program([&] {
        uint32_t mq = os.create_queue(1);
        on_host_thread([&] {
            oslayer::enqueue_external_message(0, 3, false, EventKind::sp);
            oslayer::enqueue_external_message(mq, 4, false, EventKind::sp);
        });
        EXPECT_EQ(os.receive(mq, dont_block), 4u);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] Dropped message 0x00000003 addressed to no message queue (guest address 0)\n");
}

TEST(MessageQueueCounts, ReportValidCountEmptinessAndFullness) {
    OSMesgQueue mq{0, 0, 2, 0, 2, 0};
    EXPECT_EQ(oslayer::mesg_queue_count(&mq), 2);
    EXPECT_TRUE(oslayer::mesg_queue_is_full(&mq));
    EXPECT_FALSE(oslayer::mesg_queue_is_empty(&mq));
    mq.validCount = 0;
    EXPECT_TRUE(oslayer::mesg_queue_is_empty(&mq));
    EXPECT_FALSE(oslayer::mesg_queue_is_full(&mq));
}

struct EventCase {
    int32_t event;
    oslayer::EventMessage oslayer::EventsContext::*entry;
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << "event " << c.event; }

class EventTableTest : public zbc::test::GuestTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTableTest, SetEventMesgRegistersTheQueueAndMessageOfItsEvent) {
    oslayer::osSetEventMesg(rdram(), GetParam().event, 0x80400000, 667);
    oslayer::EventsContext& context = oslayer::events_context();
    for (auto entry : {&oslayer::EventsContext::sp, &oslayer::EventsContext::si, &oslayer::EventsContext::ai,
                       &oslayer::EventsContext::dp}) {
        bool registered = entry == GetParam().entry;
        EXPECT_EQ((context.*entry).mq, registered ? 0x80400000u : 0u);
        EXPECT_EQ((context.*entry).message, registered ? 667u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, EventTableTest,
                         ::testing::Values(EventCase{4, &oslayer::EventsContext::sp},
                                           EventCase{5, &oslayer::EventsContext::si},
                                           EventCase{6, &oslayer::EventsContext::ai},
                                           EventCase{9, &oslayer::EventsContext::dp},
                                           // Counter, cartridge, pre-reset and others are ignored.
                                           EventCase{14, nullptr}, EventCase{3, nullptr},
                                           EventCase{-1, nullptr}),
                         [](const auto& info) { return "Event" + std::to_string(info.index); });

} // namespace
