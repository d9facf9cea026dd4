// The audio manager: the sample cache that serves the ADPCM loaders' reads of
// the cartridge, and the thread that builds one audio frame per retrace,
// hands the previous one to the audio interface and submits the audio task.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "audio_synth.h"
#include "fake_cartridge.h"
#include "game_fixture.h"
#include "oslayer/audio_input.h"
#include "oslayer/guest_records.h"

namespace {

using namespace zbc::test;

constexpr uint32_t dma_callback = 0x800054E0, cache_new = 0x80005680, cache_age = 0x800057C0,
                   heap_init = 0x80065570;
constexpr uint32_t frame_counter = 0x8007DF40, dma_count = 0x800C3DE0;
constexpr uint32_t used_head = 0x800C38D4, free_head = 0x800C38D8, entries = 0x800C38E0;
constexpr uint32_t state_word = 0x80470000;

class SampleCache : public GameTest {
protected:
    SampleCache() : cartridge(0x40000) {
        cartridge.use_as_runtime_rom();
        call(heap_init, {0x800CCB90, 0x80200000, 0x80000});
        EXPECT_EQ(v0(call(cache_new, {state_word})), dma_callback);
    }

    uint32_t fetch(uint32_t rom, uint32_t length) { return v0(call(dma_callback, {rom, length})); }
    static uint32_t buffer_of(uint32_t physical) { return physical | 0x80000000; }
    std::vector<uint32_t> used_starts() const {
        std::vector<uint32_t> starts;
        for (uint32_t e = mem.u32(used_head); e != 0; e = mem.u32(e)) starts.push_back(mem.u32(e + 8));
        return starts;
    }
    size_t free_count() const {
        size_t n = 0;
        for (uint32_t e = mem.u32(free_head); e != 0; e = mem.u32(e)) n++;
        return n;
    }

    FakeCartridge cartridge;
};

TEST_F(SampleCache, TheFirstCallBuildsSixtyFourFreeEntriesOnce) {
    EXPECT_EQ(mem.u32(state_word), 0x800C38D0u);
    EXPECT_EQ(mem.u8(0x800C38D0), 1u);
    EXPECT_EQ(mem.u32(used_head), 0u);
    EXPECT_EQ(mem.u32(free_head), entries);
    EXPECT_EQ(free_count(), 64u);
    // Linked in address order, each with its own 1024-byte buffer.
    for (uint32_t i = 0; i < 64; i++) {
        uint32_t e = entries + 20 * i;
        EXPECT_EQ(mem.u32(e), i < 63 ? e + 20 : 0u);
        EXPECT_EQ(mem.u32(e + 16), 0x80200000u + 1024 * i);
    }
    // A second voice's call builds nothing more.
    mem.set_u32(dma_count, 9);
    call(cache_new, {state_word + 4});
    EXPECT_EQ(mem.u32(0x800CCB90 + 4), 0x80200000u + 64 * 1024);
    EXPECT_EQ(mem.u32(dma_count), 0u);
    EXPECT_EQ(mem.u32(state_word + 4), 0x800C38D0u);
}

TEST_F(SampleCache, ARequestEndingAtTheBlocksEndIsAHitAndOneByteMoreAMiss) {
    uint32_t first = fetch(0x1000, 16);
    uint32_t buffer = mem.u32(entries + 16);
    EXPECT_EQ(first, buffer & 0x1FFFFFFF);
    EXPECT_EQ(mem.read_be_bytes(buffer, 1024), std::vector<uint8_t>(cartridge.image().begin() + 0x1000,
                                                                     cartridge.image().begin() + 0x1400));
    EXPECT_EQ(mem.u32(dma_count), 1u);

    EXPECT_EQ(fetch(0x1000 + 1000, 24), (buffer + 1000) & 0x1FFFFFFF);
    EXPECT_EQ(mem.u32(dma_count), 1u);

    uint32_t missed = fetch(0x1000 + 1000, 25);
    EXPECT_NE(buffer_of(missed), buffer + 1000);
    EXPECT_EQ(mem.u32(dma_count), 2u);
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x1000, 0x1000 + 1000}));
    EXPECT_EQ(mem.read_be_bytes(buffer_of(missed), 4),
              std::vector<uint8_t>(cartridge.image().begin() + 0x1000 + 1000, cartridge.image().begin() + 0x1000 + 1004));
}

TEST_F(SampleCache, AnOddAddressIsServedOneByteIntoABlockFetchedFromTheEvenOneBelow) {
    uint32_t physical = fetch(0x3001, 9);
    uint32_t buffer = mem.u32(entries + 16);
    EXPECT_EQ(physical, (buffer & 0x1FFFFFFF) + 1);
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x3000}));
    EXPECT_EQ(mem.u8(buffer), cartridge.byte(0x3000));
}

TEST_F(SampleCache, BlocksStaySortedByStart) {
    for (uint32_t rom : {0x9000u, 0x2000u, 0x5000u, 0x1000u}) fetch(rom, 16);
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x1000, 0x2000, 0x5000, 0x9000}));
}

TEST_F(SampleCache, AnEntryLastUsedInFrameFIsFreedByTheAgeingAtFPlusThree) {
    mem.set_u32(frame_counter, 7);
    fetch(0x1000, 16);
    fetch(0x2000, 16);
    // The second block is used again in frame 8.
    call(cache_age);
    fetch(0x2000, 16);
    call(cache_age); // counter 8 -> 9
    call(cache_age); // counter 9 -> 10
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x1000, 0x2000}));
    call(cache_age); // at 10: 7 + 2 < 10 frees the first
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x2000}));
    EXPECT_EQ(mem.u32(frame_counter), 11u);
    EXPECT_EQ(free_count(), 63u);
    call(cache_age); // at 11: 8 + 2 < 11 frees the second, the head moves on
    EXPECT_EQ(mem.u32(used_head), 0u);
    EXPECT_EQ(free_count(), 64u);
}

TEST_F(SampleCache, WithNoFreeEntryTheFirstUsedBufferIsReturnedWithItsTopBitFlippedAndNothingFetched) {
    for (uint32_t k = 0; k < 64; k++) fetch(0x800 * (63 - k), 16);
    ASSERT_EQ(mem.u32(free_head), 0u);
    EXPECT_EQ(mem.u32(dma_count), 64u);
    uint32_t head = mem.u32(used_head);
    EXPECT_EQ(mem.u32(head + 8), 0u);
    EXPECT_EQ(fetch(0x30000, 16), mem.u32(head + 16) ^ 0x80000000u);
    EXPECT_EQ(mem.u32(dma_count), 64u);
}

// The thread on the real OS layer: the test plays the frame scheduler (its
// client list and audio task queue) and the audio interface (through the
// audio callbacks).
// Typed access to the OS harness's guest memory.
struct OsMemory {
    uint8_t* rdram;
    uint32_t u32(uint32_t vram) const { return recomp::guest_read_u32(rdram, vram); }
    uint8_t u8(uint32_t vram) const { return recomp::guest_read_u8(rdram, vram); }
    void set_u32(uint32_t vram, uint32_t v) const { recomp::guest_write_u32(rdram, vram, v); }
    void set_u16(uint32_t vram, uint16_t v) const { recomp::guest_write_u16(rdram, vram, v); }
    void set_u8(uint32_t vram, uint8_t v) const { recomp::guest_write_u8(rdram, vram, v); }
};

struct QueuedBuffer {
    const int16_t* samples;
    size_t count;
};
std::vector<QueuedBuffer> queued_buffers;
size_t queued_frames_remaining = 0;

class AudioManagerThread : public GameOsTest {
protected:
    static constexpr uint32_t scheduler = 0x80470000;
    static constexpr uint32_t lists[2] = {0x80490000, 0x80492000};
    static constexpr uint32_t ai[3] = {0x804A0000, 0x804A8000, 0x804B0000};
    static constexpr uint32_t callback_word = 0x8007DF50, output_flag = 0x8007DF4C, reset_counter = 0x8007DF4D;

    AudioManagerThread() {
        queued_buffers.clear();
        os.callbacks.audio.queue_samples = [](int16_t* samples, size_t count) {
            queued_buffers.push_back({samples, count});
        };
        os.callbacks.audio.get_frames_remaining = [] { return queued_frames_remaining; };
    }

    struct Task {
        uint32_t record;
        uint32_t data;
        uint32_t size;
        uint32_t done_queue;
    };

    // Builds the synthesizer, the manager's buffers and a scheduler, and
    // starts the thread; runs inside the guest program.
    void start(uint8_t effect_type = 0) {
        scene = std::make_unique<SynthScene>(rdram(), 2, 16, effect_type);
        scene->add_player();
        mem().set_u32(0x800C30F0, lists[0]);
        mem().set_u32(0x800C30F4, lists[1]);
        for (uint32_t i = 0; i < 3; i++) mem().set_u32(0x800C31A8 + 4 * i, ai[i]);
        mem().set_u8(output_flag, 1);
        call(0x80061740, {scheduler + 4, scheduler + 0x20, 8}); // the audio task queue
        start_game_thread(0x80005B00, scheduler, 70);
        uint32_t client = mem().u32(scheduler + 0x668);
        frame_queue = mem().u32(client + 4);
        message = os.alloc(16);
    }

    // One message of the scheduler; plays the RSP for a task the thread
    // submits. Returns the task.
    std::optional<Task> send(int16_t type) {
        mem().set_u16(message, (uint16_t)type);
        call(0x80061AD0, {frame_queue, message, 1});
        std::optional<uint32_t> task = os.receive(scheduler + 4, 0 /* no block */);
        if (!task) return std::nullopt;
        Task t{*task, mem().u32(*task + 0x40), mem().u32(*task + 0x44), mem().u32(*task + 0x50)};
        if (run_task) run_task(t);
        call(0x80061AD0, {t.done_queue, 0, 1});
        return t;
    }
    std::optional<Task> retrace() { return send(1); }

    OsMemory mem() const { return OsMemory{rdram()}; }
    // The number of frames the audio interface reports so that the thread
    // reads `remaining` sample frames still queued.
    static size_t frames_for_remaining(uint32_t remaining) {
        for (size_t frames = 0;; frames++) {
            queued_frames_remaining = frames;
            if ((oslayer::osAiGetLength() >> 2) >= remaining) return frames;
        }
    }

    std::unique_ptr<SynthScene> scene;
    uint32_t frame_queue = 0;
    uint32_t message = 0;
    std::function<void(const Task&)> run_task;
};

TEST_F(AudioManagerThread, FramesAlternateShortAndLongOnlyWhileTheInterfaceHoldsAChunk) {
    std::vector<int64_t> lengths;
    os.run_guest_program([&] {
        start();
        auto frame = [&] {
            int64_t before = scene->sample_clock();
            retrace();
            lengths.push_back(scene->sample_clock() - before);
        };
        queued_frames_remaining = frames_for_remaining(1000);
        for (int i = 0; i < 4; i++) frame();
        queued_frames_remaining = 0;
        for (int i = 0; i < 3; i++) frame();
        // Exactly one chunk still queued allows a short frame; one sample
        // frame less does not.
        queued_frames_remaining = frames_for_remaining(184);
        frame();
        frame();
        queued_frames_remaining = frames_for_remaining(183);
        frame();
    });
    EXPECT_EQ(lengths, (std::vector<int64_t>{552, 736, 552, 736, 736, 736, 736, 552, 736, 736}));
}

TEST_F(AudioManagerThread, EachRetraceHandsOverThePreviousFramesBufferAndSubmitsItsTask) {
    std::vector<Task> tasks;
    std::vector<uint32_t> counters;
    os.run_guest_program([&] {
        start();
        queued_frames_remaining = 0;
        for (int i = 0; i < 5; i++) {
            std::optional<Task> t = retrace();
            ASSERT_TRUE(t);
            tasks.push_back(*t);
            counters.push_back(mem().u32(0x8007DF40));
        }
    });
    // The first retrace hands nothing over; then the buffers go in turn.
    ASSERT_EQ(queued_buffers.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(queued_buffers[i].samples,
                  reinterpret_cast<const int16_t*>(recomp::guest_host_address(rdram(), ai[i % 3])))
            << i;
        EXPECT_EQ(queued_buffers[i].count, 736u * 2);
    }
    for (size_t i = 0; i < tasks.size(); i++) {
        EXPECT_EQ(tasks[i].record, 0x800C30F8u + 88 * (i % 2)) << i;
        EXPECT_EQ(tasks[i].data, lists[i % 2]);
        // Four chunks of six commands.
        EXPECT_EQ(tasks[i].size, 4u * 6 * 8);
        EXPECT_EQ(counters[i], i + 1);
    }
    EXPECT_EQ(tasks[0].done_queue, tasks[4].done_queue);
    // The output of frame n is built into AI buffer n mod 3: the last save
    // of frame 0's list, kept in list 0 until frame 2 overwrites it... so
    // read frame 4's, again in list 0, saving into buffer 4 mod 3.
    EXPECT_EQ(mem().u32(lists[0] + 4 * 6 * 8 - 4), (ai[1] & 0x1FFFFFFF) + 3 * 184 * 4);
}

TEST_F(AudioManagerThread, TheTwentiethRetraceAfterAPreNmiStopsTheOutput) {
    std::vector<bool> submitted;
    uint8_t counter_after_second = 0;
    uint8_t flag = 1;
    os.run_guest_program([&] {
        start();
        mem().set_u32(callback_word, 0x80005348);
        queued_frames_remaining = 0;
        retrace();
        EXPECT_EQ(mem().u8(reset_counter), 0u);
        send(3);
        EXPECT_EQ(mem().u8(reset_counter), 1u);
        for (int i = 0; i < 21; i++) {
            submitted.push_back(retrace().has_value());
            if (i == 18) {
                flag = mem().u8(output_flag);
            }
        }
        send(3);
        counter_after_second = mem().u8(reset_counter);
    });
    EXPECT_EQ(flag, 1u);
    std::vector<bool> expected(20, true);
    expected.push_back(false);
    EXPECT_EQ(submitted, expected);
    // 1 + 21 dispatches, then the second pre-NMI message.
    EXPECT_EQ(counter_after_second, 23u);
    // Nothing handed over after the output went off: 20 buffers for the
    // first 21 retraces' predecessors.
    EXPECT_EQ(queued_buffers.size(), 20u);
}

} // namespace
