// The audio manager: the sample cache that serves the ADPCM loaders' reads of
// the cartridge, and the thread that builds one audio frame per retrace,
// hands the previous one to the audio interface and submits the audio task.
#include <algorithm>
#include <cstring>
#include <optional>

#include <SDL.h>
#include <gtest/gtest.h>

#include "audio_microcode.h"
#include "audio_synth.h"
#include "fake_cartridge.h"
#include "frontend/audio_output.h"
#include "game_fixture.h"
#include "oslayer/audio_input.h"
#include "oslayer/guest_records.h"

namespace audio_manager_test {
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
        // The heap above the harness's arena.
        scene = std::make_unique<SynthScene>(rdram(), 2, 32, effect_type, 0, 0x80700000);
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

// A retrace while the interface reports its buffers full makes nothing and
// hands nothing over; the next frame starts the short-long turn over.
TEST_F(AudioManagerThread, ARetraceWhileTheInterfaceIsFullIsSkipped) {
    constexpr uint32_t ai_get_status = 0x80065D90;
    constexpr uint32_t status_full = 0x80000000;
    bool full = false;
    install_entry_fake(ai_get_status).behaves(
        [&full](uint8_t*, recomp_context* ctx) { ctx->r2 = (int64_t)(int32_t)(full ? status_full : 0); });
    std::vector<int64_t> lengths;
    std::vector<bool> submitted;
    os.run_guest_program([&] {
        start();
        queued_frames_remaining = frames_for_remaining(1000);
        for (bool full_now : {false, false, false, true, false, false}) {
            full = full_now;
            const size_t handed_over = queued_buffers.size();
            int64_t before = scene->sample_clock();
            submitted.push_back(retrace().has_value());
            lengths.push_back(scene->sample_clock() - before);
            if (full_now) {
                EXPECT_EQ(queued_buffers.size(), handed_over) << "nothing handed over";
            }
        }
    });
    EXPECT_EQ(submitted, (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(lengths, (std::vector<int64_t>{552, 736, 552, 0, 552, 736}));
}

TEST_F(AudioManagerThread, EachRetraceHandsOverThePreviousFramesBufferAndSubmitsItsTask) {
    std::vector<Task> tasks;
    std::vector<uint32_t> counters;
    std::vector<uint32_t> sample_fetches;
    os.run_guest_program([&] {
        start();
        queued_frames_remaining = 0;
        for (int i = 0; i < 5; i++) {
            // The sample fetches of the frame before: each frame counts its own.
            mem().set_u32(dma_count, 5 + i);
            std::optional<Task> t = retrace();
            ASSERT_TRUE(t);
            tasks.push_back(*t);
            counters.push_back(mem().u32(0x8007DF40));
            sample_fetches.push_back(mem().u32(dma_count));
        }
    });
    EXPECT_EQ(sample_fetches, std::vector<uint32_t>(5, 0));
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

// The whole path: the real synthesizer with a reverb unit builds each frame,
// the translated audio microcode runs the task, the AI buffer reaches the
// audio callbacks and the front end's audio queue.
std::vector<std::vector<int16_t>> heard;

TEST_F(AudioManagerThread, TheSynthesizersFramesWithReverbSoundAtTheVoicesVolumesAndDecayToSilence) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    zbc::init_audio_output();
    ASSERT_NE(zbc::audio_device(), 0u);
    // Nothing drains the queue while the device is paused.
    SDL_PauseAudioDevice(zbc::audio_device(), 1);
    zbc::set_game_sample_rate(44100);
    os.callbacks.audio.queue_samples = [](int16_t* samples, size_t count) {
        heard.emplace_back(samples, samples + count);
        zbc::queue_game_samples(samples, count);
    };
    constexpr uint32_t start_voice = 0x8005D8A0, set_pitch = 0x8005D730, set_volume = 0x8005D7D0,
                       set_fx_mix = 0x8005D5F0, stop_voice = 0x8005D950;
    auto level = [](size_t from, size_t to) {
        std::vector<int16_t> all;
        for (size_t i = from; i < to; i++) all.insert(all.end(), heard[i].begin(), heard[i].end());
        return rms(all);
    };
    double loud = 0, quiet = 0;
    int32_t last_peak = -1, tail_peak = 0;
    os.run_guest_program([&] {
        plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800,
                           {{0, 0x400, 0x2000, 0x1000, 0x3000, 0, 0, 0}, {0x400, 0x700, 0, 0, 0x2000, 1500, 8, 0}});
        plant_audio_microcode_data(rdram());
        start(1);
        run_task = [&](const Task& t) { ASSERT_TRUE(run_audio_list(rdram(), t.data, t.size)); };
        std::vector<AdpcmFrame> frames;
        for (int i = 0; i < 24; i++) frames.push_back(steady_adpcm_frame((uint8_t)(4 + i % 3), (int8_t)(i % 2 ? 5 : -6)));
        WaveLoopShape loop{0, 24 * 16, -1};
        for (int32_t v = 0; v < 2; v++) {
            uint32_t wave = scene->adpcm_wave(v, frames, 0x1000 * (uint32_t)v, {0x0400, 0, 0, 0, 0, 0, 0, 0, 0x0300}, &loop);
            scene->alloc_voice(v, 5, false);
            scene->voice_call(start_voice, v, wave);
            scene->voice_call(set_pitch, v, float_bits(v == 0 ? 1.0f : 0.75f));
            scene->voice_call(set_volume, v, 0x6000, 0);
            scene->voice_call(set_fx_mix, v, 40);
        }
        queued_frames_remaining = 0;
        for (int i = 0; i < 30; i++) retrace();
        loud = level(heard.size() - 10, heard.size());
        for (int32_t v = 0; v < 2; v++) scene->voice_call(set_volume, v, 0x3000, 0);
        for (int i = 0; i < 20; i++) retrace();
        quiet = level(heard.size() - 10, heard.size());
        for (int32_t v = 0; v < 2; v++) scene->voice_call(stop_voice, v);
        for (int i = 0; i < 60; i++) retrace();
        for (size_t i = heard.size() - 60; i < heard.size() - 50; i++) {
            for (int16_t x : heard[i]) tail_peak = std::max<int32_t>(tail_peak, std::abs(x));
        }
        last_peak = 0;
        for (int16_t x : heard.back()) last_peak = std::max<int32_t>(last_peak, std::abs(x));
    });
    EXPECT_GT(loud, 500.0);
    // The voices' volume word is squared: half the word is a quarter of the level.
    EXPECT_GT(quiet / loud, 0.2);
    EXPECT_LT(quiet / loud, 0.3);
    // The reverb rings on after the voices stop, then falls silent.
    EXPECT_GT(tail_peak, 0);
    EXPECT_EQ(last_peak, 0);
    // The front end holds far more than a video frame of it.
    EXPECT_EQ(zbc::get_queued_frames(), 44100u / 60);
    zbc::reset_audio_output();
    SDL_Quit();
}

// The start-up pieces on the OS layer, with the heap above the harness's
// arena: the manager's buffers and thread, the player, the sound bank read
// from the cartridge and the song buffer.
class AudioStartUp : public GameOsTest {
protected:
    static constexpr uint32_t heap_base = 0x80700000;
    static constexpr uint32_t bank_rom = 0x6EFF00, samples_rom = 0x6F2D00;

    AudioStartUp() : cartridge(0x700000) {
        std::vector<uint8_t> bank(0x2E00, 0);
        auto word = [&](uint32_t at, uint32_t v) {
            for (uint32_t b = 0; b < 4; b++) bank[at + b] = (uint8_t)(v >> (24 - 8 * b));
        };
        word(0x20, 1);
        word(0x24, 0x100);
        word(0x28, 0x110);
        word(0x2C, 0x120);
        bank[0x100] = 50;
        word(0x120, 0x140);
        word(0x140, 0x10);
        word(0x144, 0x90);
        word(0x150, 0x180);
        cartridge.place(bank_rom, bank);
        cartridge.use_as_runtime_rom();
    }
    OsMemory mem() const { return OsMemory{rdram()}; }

    FakeCartridge cartridge;
};

TEST_F(AudioStartUp, TheManagerTheSequencePlayerAndTheSoundBankAreBuiltInOrder) {
    struct Seen {
        uint32_t lists[2], ai[3], dma_new, heap, rate, task_words[6], client, cache_built;
        uint32_t song_buffer, channels, bank, current, fallback, wave_base, codebook, song[2];
        float tuning;
        uint32_t effect_handle, effect_ex_handle;
    } seen{};
    os.run_guest_program([&] {
        OsMemory m = mem();
        m.set_u32(0x80000300, 1);
        // The fine tune's scale: hundredths of a semitone.
        const double cents = 100.0;
        uint64_t bits;
        std::memcpy(&bits, &cents, sizeof(bits));
        recomp::guest_write_u64(rdram(), 0x800AEE08, bits);
        m.set_u32(0x8007DEF0 + 0x04, 4);
        m.set_u32(0x8007DEF0 + 0x08, 32);
        m.set_u32(0x8007DEF0 + 0x18, 44100);
        m.set_u32(0x800D2A48 + 0x04, 32);
        m.set_u32(0x800D2A48 + 0x0C, 12);
        m.set_u32(0x800D2A48 + 0x20, 0x80440000);
        m.set_u32(0x800D2A48 + 0x24, 0x80440400);
        m.set_u32(0x80440000 + 4 * 3, 0x80441000);
        m.set_u32(0x80440400 + 4 * 3, 5);
        m.set_u8(0x80441000, 0x80); // the end of the track
        call(0x80005884, {heap_base, 0x80000, 0x8007DEF0});
        for (uint32_t i = 0; i < 2; i++) seen.lists[i] = m.u32(0x800C30F0 + 4 * i);
        for (uint32_t i = 0; i < 3; i++) seen.ai[i] = m.u32(0x800C31A8 + 4 * i);
        seen.dma_new = m.u32(0x8007DEF0 + 0x10);
        seen.heap = m.u32(0x8007DEF0 + 0x14);
        seen.rate = m.u32(0x8007DEF0 + 0x18);
        const uint32_t fields[6] = {0x10, 0x18, 0x1C, 0x20, 0x28, 0x2C};
        for (uint32_t i = 0; i < 6; i++) seen.task_words[i] = m.u32(0x800C3150 + fields[i]);
        seen.client = m.u32(0x800CCE30 + 0x668);
        seen.cache_built = m.u8(0x800C38D0);
        call(0x8000540C, {0x800D2A48, 0x8000});
        seen.song_buffer = m.u32(0x800DB234);
        seen.channels = m.u32(0x800E7664);
        call(0x80006AE0);
        call(0x80005374, {bank_rom, 0x2E00, samples_rom});
        seen.bank = m.u32(0x800E5154);
        seen.current = m.u32(0x800DC7D8);
        seen.fallback = m.u32(0x800E5150);
        seen.wave_base = m.u32(seen.bank + 0x140);
        seen.codebook = m.u32(seen.bank + 0x150);
        seen.tuning = recomp::guest_read_f32(rdram(), seen.bank + 0x110);
        call(0x80005478, {bank_rom + 0x140, 5});
        seen.song[0] = m.u32(seen.song_buffer);
        seen.song[1] = m.u32(seen.song_buffer + 4);
        seen.effect_handle = v0(call(0x800054A4, {3}));
        seen.effect_ex_handle = v0(call(0x800054C0, {3, 100, 64, 0, 7}));
    });
    EXPECT_EQ(seen.lists[0], heap_base);
    EXPECT_EQ(seen.lists[1], heap_base + 0x2000);
    EXPECT_EQ(seen.ai[0], heap_base + 0x4000);
    EXPECT_EQ(seen.ai[1], heap_base + 0xC000);
    EXPECT_EQ(seen.ai[2], heap_base + 0x14000);
    EXPECT_EQ(seen.dma_new, 0x80005680u);
    EXPECT_EQ(seen.heap, 0x800CCB90u);
    EXPECT_EQ(seen.rate, 44100u);
    EXPECT_EQ(seen.task_words[0], 2u);
    EXPECT_EQ(seen.task_words[1], 0x8006D4A0u);
    EXPECT_EQ(seen.task_words[2], 0xD0u);
    EXPECT_EQ(seen.task_words[3], 0x8006D570u);
    EXPECT_EQ(seen.task_words[4], 0x800A82B0u);
    EXPECT_EQ(seen.task_words[5], 0x800u);
    // The thread runs: it joined the scheduler's clients.
    EXPECT_NE(seen.client, 0u);
    EXPECT_EQ(seen.cache_built, 1u);
    EXPECT_GT(seen.song_buffer, heap_base);
    EXPECT_LT(seen.song_buffer, heap_base + 0x80000);
    EXPECT_EQ(seen.channels, 32u);
    EXPECT_GT(seen.bank, seen.song_buffer);
    EXPECT_EQ(seen.current, seen.bank);
    EXPECT_EQ(seen.fallback, seen.bank);
    EXPECT_EQ(seen.wave_base, samples_rom + 0x10);
    EXPECT_EQ(seen.codebook, seen.bank + 0x180);
    EXPECT_FLOAT_EQ(seen.tuning, 2.0f);
    // Five bytes read as six.
    EXPECT_EQ(seen.song[0], 0x00000010u);
    EXPECT_EQ(seen.song[1] >> 16, 0x0000u);
    EXPECT_NE(seen.effect_handle, 0u);
    EXPECT_EQ(seen.effect_ex_handle, seen.effect_handle + 1);
}

} // namespace
} // namespace audio_manager_test
