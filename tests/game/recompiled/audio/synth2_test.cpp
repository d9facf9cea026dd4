// The second synthesizer family: frames cut into chunks, the voice chain's
// parameter updates and the commands they produce, the buses, the output
// stage and the family's reverb, and a heap too small for every voice.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "audio_synth.h"
#include "game_fixture.h"

namespace synth2_test {
namespace {

using namespace zbc::test;

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t s2_init = 0x800654C0, s2_frame = 0x8006590C, s2_take_update = 0x80065ABC,
                   s2_envmix_pull = 0x80063640, s2_envmix_param = 0x80063B8C, s2_fx_load_line = 0x80064F7C,
                   s2_fx_save_line = 0x800650EC, s2_fx_pull = 0x800647B0, s2_next_player = 0x80065C28;
constexpr uint32_t globals = 0x80462000, config = 0x80460100, heap = 0x80460000;
constexpr uint32_t heap_region = 0x80300000;
constexpr uint32_t dma_new_fake = 0x80461000, dma_fake = 0x80461100;
constexpr uint32_t players = 0x80463000, player_fake = 0x80463F00;
constexpr uint32_t s2_list = 0x80470000, s2_count = 0x8046FFF0, s2_output = 0x80500000;
constexpr uint32_t samples_rom = 0x00F00000, samples_ram = 0x80400000;
constexpr uint32_t check_report = 0x800621E0;

void plant_f64(GuestMemory& mem, uint32_t at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    mem.set_u64(at, bits);
}

class SecondSynth : public GameTest {
protected:
    void build(int32_t voices, int32_t updates, uint8_t fx_type = 0, uint32_t heap_length = 0x40000) {
        plant_f64(mem, 0x800AF2D0, 1000000.0);
        plant_f64(mem, 0x800AF2D8, 0.5);
        plant_f64(mem, 0x800AF2E0, 1000000.0);
        plant_f64(mem, 0x800AF2E8, 0.5);
        plant_f64(mem, 0x800AF230, 1.99996);
        plant_f64(mem, 0x800AF1E0, 1.0);
        plant_f64(mem, 0x800AF110, 16384.0);
        plant_f64(mem, 0x800AF118, 1000.0);
        plant_f64(mem, 0x800AF120, 4096.0);
        plant_f64(mem, 0x800AF2A0, 1.0);
        plant_f64(mem, 0x800AF2A8, 1.0);
        plant_f64(mem, 0x800AF2B0, 2.0);
        plant_f64(mem, 0x800AF2B8, 0.5);
        for (int32_t x = 0; x < 128; x++) mem.set_u16(0x800A6D20 + 2 * (uint32_t)x, (uint16_t)scene_pan_gain(x));
        install_fake(dma_new_fake).behaves([](uint8_t*, recomp_context* ctx) { ctx->r2 = (gpr)(int32_t)dma_fake; });
        install_fake(dma_fake).behaves([](uint8_t*, recomp_context* ctx) {
            ctx->r2 = (gpr)(int32_t)((samples_ram + ((uint32_t)ctx->r4 - samples_rom)) & 0x1FFFFFFF);
        });
        call(0x80065570, {heap, heap_region, heap_length});
        mem.set_u32(config + 4, (uint32_t)voices);
        mem.set_u32(config + 8, (uint32_t)updates);
        mem.set_u32(config + 16, dma_new_fake);
        mem.set_u32(config + 20, heap);
        mem.set_u32(config + 24, 32000);
        mem.set_u8(config + 28, fx_type);
        mem.set_u32(0x800A6E40, 0);
        call(s2_init, {globals, config});
    }
    // A player whose frame routine is due every `usec` microseconds.
    void add_player(uint32_t index, uint32_t sample_time, uint32_t usec = 1000000) {
        uint32_t p = players + 0x20 * index;
        mem.set_u32(p + 0, mem.u32(globals));
        mem.set_u32(p + 8, player_fake);
        mem.set_u32(p + 16, sample_time);
        mem.set_u32(globals, p);
        install_fake(player_fake).behaves([this, usec](uint8_t*, recomp_context* ctx) {
            due.push_back((uint32_t)ctx->r4);
            ctx->r2 = (gpr)(int32_t)usec;
        });
    }
    Words frame(uint32_t samples) {
        uint32_t end = v0(call(s2_frame, {s2_list, s2_count, s2_output, samples}));
        return commands(s2_list, end);
    }
    Words commands(uint32_t from, uint32_t end) const {
        Words words;
        for (uint32_t at = from; at < end; at += 8) words.emplace_back(mem.u32(at), mem.u32(at + 4));
        return words;
    }
    uint32_t field(uint32_t offset) const { return mem.u32(globals + offset); }
    uint32_t voice(uint32_t n) const {
        // The free list holds the voices in reverse order of creation.
        uint32_t v = mem.u32(globals + 4);
        std::vector<uint32_t> all;
        for (; v != 0; v = mem.u32(v)) all.push_back(v);
        return all[all.size() - 1 - n];
    }
    static uint32_t phys(uint32_t vram) { return vram & 0x1FFFFFFF; }

    std::vector<uint32_t> due;
};

// The fixed commands of one chunk of c samples with no voice sounding and
// no reverb.
Words silent_chunk(uint32_t c, uint32_t dram) {
    return {{0x07000000, 0},          {0x02000440, 2 * c},      {0x02000580, 2 * c},      {0x020006C0, 2 * c},
            {0x02000800, 2 * c},      {0x08000000, 2 * c},      {0x0C007FFF, 0x06C00440}, {0x0C007FFF, 0x08000580},
            {0x08000000, 2 * c},      {0x0D000000, 0x04400580}, {0x08000000, 4 * c},      {0x06000000, dram}};
}

TEST_F(SecondSynth, AFrameOf400SamplesIsThreeChunksOf160160And80EachAfterASegment) {
    build(2, 8);
    add_player(0, 1u << 30);
    Words words = frame(400);
    Words expected;
    for (auto [c, dram] : {std::pair<uint32_t, uint32_t>{160, s2_output}, {160, s2_output + 640}, {80, s2_output + 1280}}) {
        Words chunk = silent_chunk(c, dram);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(words, expected);
    EXPECT_EQ(mem.u32(s2_count), expected.size());
    EXPECT_EQ(field(32), 400u);
}

TEST_F(SecondSynth, AnEmptyPlayerListEmitsNothing) {
    build(2, 8);
    EXPECT_TRUE(frame(400).empty());
    EXPECT_EQ(mem.u32(s2_count), 0u);
    EXPECT_EQ(field(32), 0u);
}

TEST_F(SecondSynth, PlayersAreCalledWhenDueTheNearerTheHeadFirstOnATie) {
    build(2, 8);
    add_player(0, 100, 10000); // 320 samples at 32 kHz
    add_player(1, 100, 10000);
    frame(400);
    // Both due at 100, the second (at the head) first; next due at 420.
    EXPECT_EQ(due, (std::vector<uint32_t>{players + 0x20, players}));
    EXPECT_EQ(mem.u32(players + 16), 100u + 320);
    mem.set_u32(0x80463E00, 7);
    EXPECT_EQ(v0(call(s2_next_player, {globals, 0x80463E00})), 420u);
    EXPECT_EQ(mem.u32(0x80463E00), players + 0x20);
}

TEST_F(SecondSynth, AnEmptyUpdatePoolGivesNoRecord) {
    build(1, 0);
    EXPECT_EQ(v0(call(s2_take_update)), 0u);
    mem.set_u32(0x800A6E40, 0);
    build(1, 2);
    uint32_t first = v0(call(s2_take_update));
    uint32_t second = v0(call(s2_take_update));
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first - 28);
    EXPECT_EQ(v0(call(s2_take_update)), 0u);
}

// A voice's envelope mixer pulled for one chunk with updates queued on it.
class VoiceUpdates : public SecondSynth {
protected:
    static constexpr uint32_t wave = 0x80464000;

    void SetUp() override {
        build(2, 16);
        // A raw 16-bit wave of 4096 samples.
        mem.set_u32(wave + 0, samples_rom);
        mem.set_u32(wave + 4, 8192);
        mem.set_u8(wave + 8, 1);
        mem.set_u32(wave + 12, 0);
        mem.set_u32(wave + 16, 0);
        v = voice(0);
        e = v + 140;
        r = v + 88;
        l = v + 16;
    }
    void queue(uint32_t time, int16_t type, uint32_t value, std::initializer_list<std::pair<uint32_t, uint32_t>> words = {}) {
        uint32_t u = v0(call(s2_take_update));
        ASSERT_NE(u, 0u);
        mem.set_u32(u + 4, time);
        mem.set_u16(u + 8, (uint16_t)type);
        mem.set_u16(u + 10, 0);
        mem.set_u32(u + 12, value);
        for (auto [offset, word] : words) mem.set_u32(u + offset, word);
        call(s2_envmix_param, {e, 3, u});
    }
    Words pull(uint32_t n, uint32_t offset) {
        return commands(s2_list, v0(call(s2_envmix_pull, {e, 0, n, offset, s2_list})));
    }
    // The commands of the envelope mixer itself in a pull: from each pair of
    // set-buffers on.
    static Words mixer_words(const Words& words) {
        Words mixer;
        for (size_t i = 1; i < words.size(); i++) {
            if ((words[i].first & 0xFFFF0000) != 0x08080000) continue;
            for (size_t k = i - 1; k < words.size(); k++) {
                mixer.push_back(words[k]);
                if (words[k].first >> 24 == 3) break;
            }
        }
        return mixer;
    }

    uint32_t v = 0, e = 0, r = 0, l = 0;
};

TEST_F(VoiceUpdates, AStartSetsTheWaveAndMotionAndTheChunkIsMixedFromTheFirstSample) {
    queue(0, 14, wave);
    Words words = pull(160, 0);
    EXPECT_EQ(mem.u32(e + 72), 1u);
    EXPECT_EQ(mem.u32(r + 48), 1u);
    EXPECT_EQ(mem.u32(l + 40), wave);
    EXPECT_EQ(mem.u32(l + 4), 0x80062E64u); // the raw pull
    uint32_t state = phys(mem.u32(e + 20));
    // Main and auxiliary buffers, the current volumes, the targets with
    // their rates, dry and wet, and the mixer starting from them.
    Words expected = {{0x08000000, 0x04400000 | 320}, {0x08080580, 0x06C00800}, {0x09060001, 0}, {0x09040001, 0},
                      {0, 0}, {0, 0}, {0x09080000, 0}, {0x03090000, state}};
    Words mixer = mixer_words(words);
    ASSERT_EQ(mixer.size(), expected.size());
    EXPECT_EQ(mixer[0], expected[0]);
    EXPECT_EQ(mixer[1], expected[1]);
    EXPECT_EQ(mixer[2], expected[2]);
    EXPECT_EQ(mixer[3], expected[3]);
    EXPECT_EQ(mixer[6], expected[6]);
    EXPECT_EQ(mixer[7], expected[7]);
    // The resampler runs at ratio 1 over the raw samples loaded at 0x140.
    EXPECT_TRUE(std::find(words.begin(), words.end(), std::make_pair(0x08000140u, 320u)) != words.end());
    EXPECT_TRUE(std::find(words.begin(), words.end(), std::make_pair(0x04000000u, phys(samples_ram))) != words.end());
}

// An update due before the pull's offset, or more than a chunk past it, is
// reported through the game's check report, and the pull goes on.
TEST_F(VoiceUpdates, AnUpdateOutsideTheChunkIsReported) {
    const struct {
        uint32_t time, samples, offset;
        size_t reports;
    } cases[] = {
        {20, 160, 20, 0}, {180, 200, 20, 0}, {19, 160, 20, 1}, {181, 200, 20, 1}, {0, 160, 0, 0},
    };
    FakeFunction& report = install_entry_fake(check_report);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "update at " << c.time << ", pull at " << c.offset);
        SetUp();
        const size_t before = report.call_count();
        queue(c.time, 14, wave);
        pull(c.samples, c.offset);
        EXPECT_EQ(report.call_count() - before, c.reports);
        EXPECT_EQ(mem.u32(l + 40), wave) << "the update still applies";
    }
}

TEST_F(VoiceUpdates, AVolumeUpdateSplitsTheChunkAndRestartsTheRamp) {
    queue(0, 14, wave);
    queue(64, 11, 0x4000, {{16, 320}});
    Words words = pull(160, 0);
    Words mixer = mixer_words(words);
    // Two sub-chunks: 64 samples at output offset 0, then 96 at 128 bytes in.
    ASSERT_EQ(mixer.size(), 16u);
    EXPECT_EQ(mixer[0].second, 0x04400000u | 128);
    EXPECT_EQ(mixer[8].second, (0x440u + 128) << 16 | 192);
    EXPECT_EQ(mixer[9], std::make_pair(0x08080000u | (0x580 + 128), (0x6C0u + 128) << 16 | (0x800 + 128)));
    EXPECT_EQ(mem.u16(e + 26), (0x4000u * 0x4000) >> 15);
    EXPECT_EQ(mem.u32(e + 52), 320u);
    EXPECT_EQ(mem.u32(e + 48), 96u);
    EXPECT_EQ(mixer[15].first, 0x03090000u);
}

TEST_F(VoiceUpdates, PanAndEffectsSendSettleTheVolumesAndTakeTheirValues) {
    queue(0, 14, wave);
    queue(32, 12, 100);
    queue(64, 16, 30);
    pull(160, 0);
    EXPECT_EQ(mem.u16(e + 24), 100u);
    EXPECT_EQ(mem.s16(e + 32), scene_pan_gain(30));
    EXPECT_EQ(mem.s16(e + 34), scene_pan_gain(97));
    // With no ramp running, the current volumes are the targets (never 0).
    EXPECT_NE(mem.u16(e + 28), 0u);
}

TEST_F(VoiceUpdates, AStartWithParametersSetsVolumePanSendAndPitch) {
    queue(0, 13, 0x3FC00000 /* 1.5 */, {{16, 0x2000u << 16 | 40u << 8 | 20u}, {20, 0}, {24, wave}});
    Words words = pull(160, 0);
    EXPECT_EQ(mem.u16(e + 26), (0x2000u * 0x2000) >> 15);
    EXPECT_EQ(mem.u16(e + 24), 40u);
    EXPECT_EQ(mem.s16(e + 32), scene_pan_gain(20));
    EXPECT_EQ(mem.s16(e + 34), scene_pan_gain(107));
    int16_t left = (int16_t)((scene_pan_gain(40) * (int32_t)((0x2000 * 0x2000) >> 15)) >> 15);
    EXPECT_EQ(mem.s16(e + 28), left);
    EXPECT_EQ(mem.f32(r + 24), 1.5f);
    // The resample command carries the ratio of 1.5 and the first flag.
    bool found = false;
    for (const auto& w : words) {
        if (w.first >> 24 == 5) {
            EXPECT_EQ(w.first, 0x05010000u | 0xC000);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(VoiceUpdates, AStopMixesUpToItsTimeAndTheRestIsSilentMotionless) {
    queue(0, 14, wave);
    queue(80, 15, 0);
    Words mixer = mixer_words(pull(160, 0));
    EXPECT_EQ(mixer.size(), 8u);
    EXPECT_EQ(mem.u32(e + 72), 0u);
    EXPECT_EQ(mem.u32(r + 48), 0u);
    EXPECT_EQ(mem.u32(l + 64), 1u);
}

TEST_F(VoiceUpdates, APitchUpdateReachesTheResamplerAndAFreeUpdateReleasesTheVoice) {
    queue(0, 14, wave);
    queue(40, 7, 0x3F400000 /* 0.75 */);
    queue(40, 0, v);
    mem.set_u32(v + 216, 99);
    pull(160, 0);
    EXPECT_EQ(mem.f32(r + 24), 0.75f);
    EXPECT_EQ(mem.u32(v + 216), 0u);
    EXPECT_EQ(mem.u32(globals + 20), v);
    // The frame's end moves released voices back to the free list.
    call(0x80065B00, {globals});
    EXPECT_EQ(mem.u32(globals + 20), 0u);
    // Updates were returned to the pool.
    uint32_t taken = 0;
    while (v0(call(s2_take_update)) != 0) taken++;
    EXPECT_EQ(taken, 16u);
}

// The reverb between the buses: its commands for one chunk.
class SecondReverb : public SecondSynth {
protected:
    void SetUp() override {
        plant_reverb_table(rdram(), 0x800A6B90, 0x200, {{0x10, 0x40, 0x1000, 0x2000, 0x3000, 0, 0, 0}});
        build(1, 8, 1);
        add_player(0, 1u << 30);
        reverb = mem.u32(globals + 52) + 32;
        base = mem.u32(reverb + 20);
    }
    uint32_t reverb = 0, base = 0;
};

TEST_F(SecondReverb, TheMainBusPullsTheReverbWhichPullsTheAuxiliaryBus) {
    Words words = frame(160);
    uint32_t end = base + 0x400;
    uint32_t in = end - 0x20, out = end - 0x80;
    Words expected = {{0x07000000, 0},
                      {0x02000440, 320},
                      {0x02000580, 320},
                      {0x020006C0, 320},
                      {0x02000800, 320},
                      {0x08000000, 320},
                      {0x0C00DA83, 0x06C006C0},
                      {0x0C005A82, 0x080006C0},
                      {0x08000000, 0x06C00000 | 320},
                      {0x06000000, phys(base)},
                      {0x02000800, 320},
                      // input tap 0x10 samples back, split at the line's end
                      {0x08000000, 0x20},
                      {0x04000000, phys(in)},
                      {0x08000020, 320 - 0x20},
                      {0x04000000, phys(base)},
                      // output tap 0x40 samples back
                      {0x08000140, 0x80},
                      {0x04000000, phys(out)},
                      {0x080001C0, 320 - 0x80},
                      {0x04000000, phys(base)},
                      {0x0C002000, 0x00000140},
                      {0x08000000, 0x01400000 | 0x80},
                      {0x06000000, phys(out)},
                      {0x08000000, 0x01C00000 | (320 - 0x80)},
                      {0x06000000, phys(base)},
                      {0x0C001000, 0x01400000},
                      {0x08000000, 0x00000000 | 0x20},
                      {0x06000000, phys(in)},
                      {0x08000000, 0x00200000 | (320 - 0x20)},
                      {0x06000000, phys(base)},
                      {0x08000000, 0x01400000 | 0x80},
                      {0x06000000, phys(out)},
                      {0x08000000, 0x01C00000 | (320 - 0x80)},
                      {0x06000000, phys(base)},
                      {0x0C003000, 0x01400800},
                      {0x0A000800, 0x06C00000 | 320},
                      // the main bus mixes the auxiliary channels in
                      {0x08000000, 320},
                      {0x0C007FFF, 0x06C00440},
                      {0x0C007FFF, 0x08000580},
                      {0x08000000, 320},
                      {0x0D000000, 0x04400580},
                      {0x08000000, 640},
                      {0x06000000, s2_output}};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(mem.u32(reverb + 24), base + 320);
}

TEST_F(SecondReverb, LineTransfersSplitAtTheEndAndWrapBelowTheBase) {
    uint32_t end = base + 0x400;
    auto run = [&](uint32_t vram, uint32_t p, uint32_t b, uint32_t n) {
        return commands(s2_list, v0(call(vram, {reverb, p, b, n, s2_list})));
    };
    EXPECT_EQ(run(s2_fx_load_line, end - 0x100, 0x140, 0x80),
              (Words{{0x08000140, 0x100}, {0x04000000, phys(end - 0x100)}}));
    EXPECT_EQ(run(s2_fx_save_line, end - 0x100, 0x140, 0x81),
              (Words{{0x08000000, 0x01400100}, {0x06000000, phys(end - 0x100)}, {0x08000000, 0x02400002},
                     {0x06000000, phys(base)}}));
    EXPECT_EQ(run(s2_fx_load_line, base - 0x10, 0x000, 4), (Words{{0x08000000, 8}, {0x04000000, phys(end - 0x10)}}));
}

TEST_F(SecondSynth, VoicesTheHeapCannotHoldAreLeftOutWithOneWarning) {
    testing::internal::CaptureStdout();
    // Room for the buses, the stage and about one and a half voices.
    build(4, 4, 0, 0xB0 + 0x370 + 0x108);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[audio] second synthesizer: the audio heap is full; voices are left out\n");
    EXPECT_LT(field(60), 4u);
    // Every voice on the free list has its states; a frame runs.
    for (uint32_t v = mem.u32(globals + 4); v != 0; v = mem.u32(v)) {
        EXPECT_NE(mem.u32(v + 16 + 20), 0u);
        EXPECT_NE(mem.u32(v + 140 + 20), 0u);
    }
    add_player(0, 1u << 30);
    EXPECT_FALSE(frame(160).empty());
}

// A heap too small for the buses leaves the synthesizer without an output
// stage (0), either when nothing fits or when the stage fits and the buses
// do not: its frames are those of an empty player list, whoever was added.
TEST_F(SecondSynth, WithoutAnOutputStageAFrameRunsNoPlayerAndWarnsOnce) {
    std::string out;
    for (uint32_t heap_length : {0x10u, 0x40u}) {
        SCOPED_TRACE(heap_length);
        build(2, 2, 0, heap_length);
        EXPECT_EQ(field(56), 0u);
        due.clear();
        add_player(0, 100);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; i++) {
            mem.set_u32(s2_count, 7);
            EXPECT_TRUE(frame(400).empty());
            EXPECT_EQ(mem.u32(s2_count), 0u);
        }
        out += testing::internal::GetCapturedStdout();
        EXPECT_TRUE(due.empty());
        EXPECT_EQ(field(32), 0u);
    }
    EXPECT_EQ(out, "[audio] second synthesizer: no output stage; its players are not run\n");
}

} // namespace
} // namespace synth2_test
