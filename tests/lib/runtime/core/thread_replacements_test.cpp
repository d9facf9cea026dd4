// The SDK replacements that create guest threads, on the real OS layer, which
// boots once per process: CTest runs every test of this program separately.
#include <gtest/gtest.h>

#include "guest_call.h"
#include "os_harness.h"
#include "oslayer/guest_records.h"
#include "oslayer/threads.h"

// The runtime defines it; the game's own header declares it for game code.
extern "C" void osCreateThread_recomp(uint8_t* rdram, recomp_context* ctx);

namespace {

using zbc::test::RecordedCall;

constexpr uint32_t created_entry_vram = 0x801F0000;

class ThreadReplacements : public zbc::test::OsTest {};

// The fifth and sixth arguments are the stack words at sp+16 and sp+20;
// swapped, the thread would get its priority for a stack and run on the
// stack top as its priority.
TEST_F(ThreadReplacements, CreateThreadTakesTheStackTopAndThePriorityFromTheStackInOrder) {
    constexpr int32_t id = 7;
    constexpr uint32_t argument = 0x13572468;
    constexpr int32_t priority = 20; // above the program's 10: runs as soon as it starts
    zbc::test::FakeFunction& entry = zbc::test::install_fake(created_entry_vram);
    uint32_t thread = os.alloc(sizeof(oslayer::OSThread));
    uint32_t stack_top = os.alloc(0x1000) + 0x1000;
    int32_t priority_seen = 0;

    os.run_guest_program([&] {
        zbc::test::call_function(rdram(), osCreateThread_recomp,
                                 {thread, (uint32_t)id, created_entry_vram, argument, stack_top, (uint32_t)priority});
        oslayer::osStartThread(rdram(), thread);
        priority_seen = oslayer::osGetThreadPri(rdram(), thread);
    });

    EXPECT_EQ(priority_seen, priority);
    const auto* record = oslayer::guest_record<oslayer::OSThread>(rdram(), thread);
    EXPECT_EQ(record->id, id);
    ASSERT_EQ(entry.call_count(), 1u);
    const RecordedCall& call = entry.calls().front();
    EXPECT_EQ(call.a0, argument);
    // The thread's frame sits below the stack top, with room for its home area.
    EXPECT_EQ(call.sp, stack_top - 16);
}

} // namespace
