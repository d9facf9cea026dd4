// Runs guest programs on the real OS layer: guest threads on host threads,
// one at a time, with message queues and timers, and null callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "oslayer/callbacks.h"
#include "oslayer/message_queues.h"

namespace zbc::test {

struct GuestProgramOptions {
    // Priority of the first guest thread.
    int32_t priority = 10;
    // A priority-1 thread that idles in pause_self, as the game keeps one, so
    // that a blocking call always finds a thread to run.
    bool idle_thread = true;
};

// The calling host thread plays the Game Start Thread. The OS layer boots
// once per process, at the first run_guest_program: run each test in its own
// process (CTest does). Guest memory is never released, since parked guest
// threads and the Timer Thread may touch it until the process ends.
class OsHarness {
public:
    OsHarness();
    OsHarness(const OsHarness&) = delete;
    OsHarness& operator=(const OsHarness&) = delete;

    uint8_t* rdram() const { return rdram_; }

    // The groups the layer boots with; all null unless a test fills some in
    // before its first run_guest_program.
    struct CallbackGroups {
        oslayer::RspCallbacks rsp{};
        oslayer::renderer::Callbacks renderer{};
        oslayer::AudioCallbacks audio{};
        oslayer::InputCallbacks input{};
        oslayer::EventsCallbacks events{};
        oslayer::ErrorHandlingCallbacks error_handling{};
        oslayer::ThreadsCallbacks threads{};
    };
    CallbackGroups callbacks;

    // Runs body as the first guest thread (started by the Game Start Thread)
    // and returns when body has returned; fails the test if that takes more
    // than a minute (a deadlocked program). From then on no guest thread runs:
    // the first one keeps the processor without running guest code.
    void run_guest_program(std::function<void()> body, GuestProgramOptions options = {});

    // The helpers below are for guest code (and the harness thread before the
    // program starts).

    // Zeroed guest memory from the harness arena, 16-byte aligned.
    uint32_t alloc(uint32_t size);
    // Creates, without starting, a guest thread whose entry runs body with
    // its argument; returns the OSThread address.
    uint32_t create_thread(int32_t priority, std::function<void(uint32_t argument)> body, int32_t id = 0,
                           uint32_t argument = 0);
    // Allocates and creates a message queue of the given capacity.
    uint32_t create_queue(int32_t capacity);
    // osRecvMesg into a fresh word: the message, or nothing when it failed.
    std::optional<uint32_t> receive(uint32_t mq, int32_t flags = oslayer::OS_MESG_BLOCK);

private:
    void boot();

    uint8_t* rdram_;
    uint32_t arena_next_;
    uint32_t next_entry_vram_;
};

// A fixture holding one harness.
class OsTest : public ::testing::Test {
protected:
    OsTest();

    uint8_t* rdram() const { return os.rdram(); }

    OsHarness os;
};

} // namespace zbc::test
