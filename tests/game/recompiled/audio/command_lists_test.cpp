// The command words the synthesizer lists for a synthetic ADPCM wave table,
// and the lists run through the translated audio microcode as the RSP task
// runner runs them, against the microcode's scalar model.
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_synth.h"
#include "audio_task.h"
#include "game_fixture.h"
#include "recomp/rsp_runner.h"
#include "reference_model.h"
#include "voice_routines.h"
#include "rsp/dmem.h"
#include "rsp/rsp.h"
#include "oslayer/guest_records.h"

namespace {

using namespace zbc::test;

using Words = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t untouched = 0xCAFEF00D;
constexpr uint32_t output_physical = SynthScene::output_vram & 0x1FFFFFFF;

// Physical voice fields.
constexpr uint32_t pv_decoder = 0x0C, pv_loop_state = 0x10, pv_position = 0x30, pv_resampler = 0x40,
                   pv_envmix = 0x54;

class CommandLists : public GameTest {
protected:
    static std::vector<AdpcmFrame> frames(size_t count) {
        std::vector<AdpcmFrame> f;
        for (size_t i = 0; i < count; i++) f.push_back(steady_adpcm_frame((uint8_t)(i % 3), (int8_t)(i % 7) - 3));
        return f;
    }

    // A frame into a list buffer filled with a pattern, so that words the
    // synthesizer leaves alone show.
    SynthScene::Frame build_frame(SynthScene& scene, uint32_t samples) {
        for (uint32_t at = SynthScene::list_vram; at < SynthScene::list_vram + 0x2000; at += 4) {
            mem.set_u32(at, untouched);
        }
        return scene.frame(samples);
    }

    static Words fixed_head() { return {{0x020004E0, 0x2E0}, {0x020007C0, 0x2E0}}; }
    static Words fixed_tail(uint32_t output) {
        return {{0x0C007FFF, 0x07C004E0}, {0x0C007FFF, 0x09300650}, {0x0D000000, untouched}, {0x062E0000, output}};
    }
    static void append(Words& to, const Words& more) { to.insert(to.end(), more.begin(), more.end()); }

    uint32_t phys(uint32_t vram) const { return vram & 0x1FFFFFFF; }
    uint32_t field(uint32_t pv, uint32_t offset) const { return mem.u32(pv + offset); }
    static uint32_t codebook_words(uint32_t wave) { return (wave + 0x60 + 8) & 0x1FFFFFFF; }

    static void expect_count_matches(const SynthScene::Frame& frame) {
        EXPECT_EQ(frame.count, (frame.end - SynthScene::list_vram) / 8);
        EXPECT_EQ(frame.count, frame.commands.size());
    }
};

TEST_F(CommandLists, AChunkWithNoVoiceListsTheSixFixedCommands) {
    SynthScene scene(rdram(), 2, 4);
    scene.add_player();
    SynthScene::Frame frame = build_frame(scene, 368);
    Words expected;
    for (uint32_t chunk = 0; chunk < 2; chunk++) {
        append(expected, fixed_head());
        append(expected, fixed_tail(output_physical + chunk * 0x2E0));
    }
    EXPECT_EQ(frame.commands, expected);
    expect_count_matches(frame);
}

TEST_F(CommandLists, UnityPitchDecodesExactlyOneChunkAndMovesIt) {
    SynthScene scene(rdram(), 1, 4);
    uint32_t wave = scene.adpcm_wave(0, frames(100), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    uint32_t pv = scene.pvoice(0);
    SynthScene::Frame frame = build_frame(scene, 368);

    uint32_t decoder = field(pv, pv_decoder) & 0xFFFFFF, envmix = phys(field(pv, pv_envmix));
    uint32_t samples = phys(SynthScene::sample_ram);
    Words expected = fixed_head();
    append(expected, {
                         {0x0B000020, codebook_words(wave)},
                         // 12 frames (108 bytes) from the aligned start, 8 bytes more.
                         {0x04070000, samples},
                         // Initialise; 192 samples; after the decoder's 16-sample state.
                         {0x01000000 | decoder, 0x11800170},
                         {0x0A000190, 0x00000170},
                         {0x09000000, 0x00000000},
                         {0x09060001, 0x00000000},
                         {0x09040000, 0x00000000},
                         {0x03010001, envmix},
                     });
    append(expected, fixed_tail(output_physical));
    append(expected, fixed_head());
    append(expected, {
                         {0x0B000020, codebook_words(wave)},
                         // 8 samples of frame 12 are left: 11 frames from byte 108,
                         // 4 bytes into an aligned block.
                         {0x04068000, samples + 104},
                         {0x01000000 | decoder, 0x01604170},
                         {0x0A000180, 0x00000170},
                         {0x03000000, envmix},
                     });
    append(expected, fixed_tail(output_physical + 0x2E0));
    EXPECT_EQ(frame.commands, expected);
    expect_count_matches(frame);
}

TEST_F(CommandLists, RatioTwoIsClampedToPitchFieldFFFE) {
    SynthScene scene(rdram(), 1, 4);
    uint32_t wave = scene.adpcm_wave(0, frames(100), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_pitch, 0, float_bits(2.0f));
    uint32_t pv = scene.pvoice(0);

    SynthScene::Frame chunk0 = build_frame(scene, 184);
    uint32_t resampler = field(pv, pv_resampler) & 0xFFFFFF;
    // 184 x 65534 / 32768 = 367.99: 367 samples now and the carry.
    EXPECT_EQ(field(pv, pv_position), 367u);
    Words voice(chunk0.commands.begin() + 2, chunk0.commands.begin() + 6);
    EXPECT_EQ(voice, (Words{{0x0B000020, codebook_words(wave)},
                            // 23 frames: 207 bytes.
                            {0x040D0000, phys(SynthScene::sample_ram)},
                            {0x01000000 | (field(pv, pv_decoder) & 0xFFFFFF), 0x12E00170},
                            {0x05000000 | resampler, 1u << 30 | 0xFFFEu << 14 | 0x190 << 2}}));

    SynthScene::Frame chunk1 = build_frame(scene, 184);
    EXPECT_EQ(field(pv, pv_position), 367u + 368u);
    uint32_t resample_w1 = 0;
    for (const auto& c : chunk1.commands) {
        if (c.first >> 24 == 5) resample_w1 = c.second;
    }
    EXPECT_EQ(resample_w1 >> 30, 0u);
    EXPECT_EQ((resample_w1 >> 14) & 0xFFFF, 0xFFFEu);
    EXPECT_EQ(mem.f32(pv + 0x44), 65534.0f / 32768.0f);
}

TEST_F(CommandLists, AOneShotSampleEndingMidChunkClearsThePastEnd) {
    SynthScene scene(rdram(), 1, 4);
    // 20 frames: 320 samples, 180 bytes.
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    uint32_t pv = scene.pvoice(0);
    build_frame(scene, 184);
    uint32_t decoder = field(pv, pv_decoder) & 0xFFFFFF, envmix = phys(field(pv, pv_envmix));

    SynthScene::Frame chunk1 = build_frame(scene, 184);
    Words expected = fixed_head();
    append(expected, {
                         {0x0B000020, codebook_words(wave)},
                         // 11 frames wanted, 3 of them past the end: 72 bytes.
                         {0x04050000, phys(SynthScene::sample_ram) + 104},
                         {0x01000000 | decoder, 0x01004170},
                         // 48 samples past the end, behind the 136 decoded.
                         {0x02000290, 0x60},
                         {0x0A000180, 0x170},
                         {0x03000000, envmix},
                     });
    append(expected, fixed_tail(output_physical));
    EXPECT_EQ(chunk1.commands, expected);

    // The next chunk lies wholly past the end: the whole request is cleared.
    SynthScene::Frame chunk2 = build_frame(scene, 184);
    Words voice(chunk2.commands.begin() + 2, chunk2.commands.end() - 4);
    EXPECT_EQ(voice, (Words{{0x0B000020, codebook_words(wave)},
                            {0x02000170, 0x180},
                            {0x0A000170, 0x170},
                            {0x03000000, envmix}}));
    EXPECT_EQ(field(pv, pv_position), 368u);
    expect_count_matches(chunk2);
}

TEST_F(CommandLists, ALoopShorterThanAChunkListsSeveralDecodeGroupsAndMoves) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{16, 80, -1};
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    uint32_t pv = scene.pvoice(0);
    SynthScene::Frame frame = build_frame(scene, 184);

    uint32_t decoder = field(pv, pv_decoder) & 0xFFFFFF;
    uint32_t loop_state = field(pv, pv_loop_state) & 0x1FFFFFFF;
    uint32_t samples = phys(SynthScene::sample_ram);
    Words voice(frame.commands.begin() + 2, frame.commands.begin() + 14);
    EXPECT_EQ(voice, (Words{
                         {0x0B000020, codebook_words(wave)},
                         // Up to the loop end: 80 samples, 5 frames.
                         {0x04030000, samples},
                         {0x01000000 | decoder, 0x10A00170},
                         // Each pass decodes from the frame after the loop start.
                         {0x04020000, samples + 16},
                         {0x0F000000, loop_state},
                         {0x01000000 | decoder, 0x20602260},
                         {0x0A000260, 0x02300080},
                         {0x04018000, samples + 16},
                         {0x0F000000, loop_state},
                         {0x01000000 | decoder, 0x203022C0},
                         // Continues at 0x230 + 0x80.
                         {0x0A0002C0, 0x02B00050},
                         {0x0A000190, 0x00000170},
                     }));
    // The loop state came from the wave table's loop record.
    EXPECT_EQ(mem.read_be_bytes(field(pv, pv_loop_state), 4), (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(field(pv, pv_position), 56u);
    expect_count_matches(frame);
}

// Loop passes only when the chunk reaches beyond the loop end: one that ends
// exactly there plays straight up to it.
TEST_F(CommandLists, AChunkEndingExactlyAtTheLoopEndMakesNoPass) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{16, 184, -1};
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    uint32_t pv = scene.pvoice(0);
    auto set_loops = [](const SynthScene::Frame& frame) {
        size_t n = 0;
        for (const auto& c : frame.commands) n += (c.first >> 24) == 0x0F ? 1 : 0;
        return n;
    };
    EXPECT_EQ(set_loops(build_frame(scene, 184)), 0u);
    EXPECT_EQ(field(pv, pv_position), 184u);
    // The next chunk starts at the loop end and wraps at once.
    EXPECT_GT(set_loops(build_frame(scene, 184)), 0u);
}

// Each pass counts a counted loop down; the forever count -1 stays.
struct LoopCountCase {
    const char* name;
    int32_t count;
    int32_t after;
};

class LoopCount : public CommandLists, public testing::WithParamInterface<LoopCountCase> {};

TEST_P(LoopCount, EachPassCountsDownUnlessForever) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{16, 80, GetParam().count};
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    build_frame(scene, 184); // two passes, as above
    EXPECT_EQ((int32_t)field(scene.pvoice(0), 0x1C), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Counts, LoopCount,
                         testing::Values(LoopCountCase{"Forever", -1, -1}, LoopCountCase{"Five", 5, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// At ratio 0.5 a chunk takes 92 samples: the first ends 12 samples into the
// sixth and last frame of the sample. The next lies wholly past the end; its
// silence is the six frames it would fetch, 96 samples, not the 4 samples
// still pending plus those.
TEST_F(CommandLists, AChunkWhollyPastTheEndWithAPartialFramePendingClearsItsFrames) {
    SynthScene scene(rdram(), 1, 4);
    uint32_t wave = scene.adpcm_wave(0, frames(6), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_pitch, 0, float_bits(0.5f));
    uint32_t pv = scene.pvoice(0);
    build_frame(scene, 184);
    ASSERT_EQ(field(pv, pv_position), 92u);
    ASSERT_EQ(field(pv, 0x34), 12u);

    SynthScene::Frame chunk1 = build_frame(scene, 184);
    Words clears;
    for (const auto& c : chunk1.commands) {
        if (c.first >> 24 == 0x02 && c.first != 0x020004E0 && c.first != 0x020007C0) clears.push_back(c);
    }
    EXPECT_EQ(clears, (Words{{0x02000170, 2 * 96}}));
    EXPECT_EQ(field(pv, pv_position), 92u) << "not advanced";
    EXPECT_EQ(field(pv, 0x34), 0u);
    EXPECT_EQ(field(pv, 0x3C), SynthScene::sample_rom + 108) << "the end of the frames it would fetch";
}

// A zero-length loop never fills a request; the list still ends.
TEST_F(CommandLists, AZeroLengthLoopEndsAfterOnePass) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{32, 32, -1};
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    SynthScene::Frame frame = build_frame(scene, 184);
    size_t moves = 0;
    for (const auto& c : frame.commands) moves += (c.first >> 24) == 0x0A ? 1 : 0;
    EXPECT_EQ(moves, 2u);
    expect_count_matches(frame);
}

// The codebook size is order x predictors x 16 of the bank's words, in the
// console's 32-bit arithmetic: 0x10001 x 0x10001 wraps to 0x20001.
TEST_F(CommandLists, TheCodebookSizeWrapsAtThirtyTwoBits) {
    SynthScene scene(rdram(), 1, 4);
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {});
    mem.set_u32(wave + 0x60, 0x10001);
    mem.set_u32(wave + 0x64, 0x10001);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    SynthScene::Frame frame = build_frame(scene, 184);
    ASSERT_GT(frame.commands.size(), 2u);
    EXPECT_EQ(frame.commands[2], (std::pair<uint32_t, uint32_t>{0x0B200010, codebook_words(wave)}));
}

// A position at or past the loop end starts the chunk at the loop start:
// three passes of a 64-sample loop fill 184 samples, however far past the
// end the position lies.
class LoopPositions : public CommandLists, public testing::WithParamInterface<uint32_t> {};

TEST_P(LoopPositions, APositionPastTheLoopEndCountsAsTheLoopEnd) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{16, 80, -1};
    uint32_t wave = scene.adpcm_wave(0, frames(20), 0, {}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    build_frame(scene, 184);
    uint32_t pv = scene.pvoice(0);
    mem.set_u32(pv + pv_position, GetParam());
    mem.set_u32(pv + 0x34, 0); // no samples of the last frame in use
    SynthScene::Frame frame = build_frame(scene, 184);
    size_t moves = 0;
    for (const auto& c : frame.commands) moves += (c.first >> 24) == 0x0A ? 1 : 0;
    EXPECT_EQ(moves, 4u);
    EXPECT_EQ(field(pv, pv_position), 72u);
    expect_count_matches(frame);
}

INSTANTIATE_TEST_SUITE_P(AtAndPastTheEnd, LoopPositions, testing::Values(80u, 81u, 200000u));

// The list run through the translated microcode by the RSP task runner, and
// through the scalar model from the same memory.
class EndToEnd : public CommandLists {
protected:
    static constexpr uint32_t microcode_data = 0x80350000;

    EndToEnd() : model(std::make_unique<rspref::Rsp>()) {
        model->rdram = rdram();
        set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
        write_dispatch_table();
        write_plain_constants();
        // A resample filter whose taps sum to about one.
        for (uint32_t entry = 0; entry < 64; entry++) {
            const uint16_t taps[4] = {(uint16_t)(entry * 32), (uint16_t)(0x7000 - entry * 64),
                                      (uint16_t)(0x1000 + entry * 16), (uint16_t)(0x100 + entry)};
            for (uint32_t t = 0; t < 4; t++) rsp::dmem_write_u16(0xB0 + 8 * entry + 2 * t, taps[t]);
        }
        mem.write_be_bytes(microcode_data, dmem_bytes());
        recomp::set_rsp_callbacks({[](const oslayer::OSTask*) -> recomp::RspUcodeFunc* { return aspMain; }});
    }

    oslayer::OSTask task_for(const SynthScene::Frame& frame) const {
        oslayer::OSTask task{};
        task.type = 2;
        task.ucode = 0x8006D570;
        task.ucode_data = microcode_data;
        task.ucode_data_size = 0x800;
        task.data_ptr = SynthScene::list_vram;
        task.data_size = (frame.end - SynthScene::list_vram) & ~7u;
        return task;
    }

    // Runs the task and then the model from the same start; expects the same
    // output and voice records.
    void expect_same_as_model(const SynthScene::Frame& frame, uint32_t output_bytes) {
        constexpr uint32_t records = SynthScene::heap_base, records_bytes = SynthScene::heap_length;
        std::vector<uint8_t> records_before = mem.read_be_bytes(records, records_bytes);
        oslayer::OSTask task = task_for(frame);
        ASSERT_TRUE(recomp::run_rsp_task(rdram(), &task));
        std::vector<uint8_t> output = mem.read_be_bytes(SynthScene::output_vram, output_bytes);
        std::vector<uint8_t> records_after = mem.read_be_bytes(records, records_bytes);
        produced = output;

        mem.write_be_bytes(records, records_before);
        mem.fill(SynthScene::output_vram, output_bytes, 0x55);
        std::vector<uint8_t> data = mem.read_be_bytes(microcode_data, 0xF80);
        std::copy(data.begin(), data.end(), model->dmem);
        const uint32_t* words = reinterpret_cast<const uint32_t*>(&task);
        for (uint32_t i = 0; i < 16; i++) {
            for (uint32_t b = 0; b < 4; b++) model->dmem[0xFC0 + 4 * i + b] = (uint8_t)(words[i] >> (24 - 8 * b));
        }
        model->run_task();
        EXPECT_EQ(output, mem.read_be_bytes(SynthScene::output_vram, output_bytes));
        EXPECT_EQ(records_after, mem.read_be_bytes(records, records_bytes));
    }

    std::vector<int16_t> left_samples() const {
        std::vector<int16_t> left;
        for (size_t i = 0; i + 3 < produced.size(); i += 4) left.push_back((int16_t)(produced[i] << 8 | produced[i + 1]));
        return left;
    }

    std::unique_ptr<rspref::Rsp> model;
    std::vector<uint8_t> produced;
};

TEST_F(EndToEnd, AVoiceOfASyntheticSampleMatchesTheModelAndSounds) {
    SynthScene scene(rdram(), 2, 8);
    WaveLoopShape loop{16, 160, -1};
    uint32_t one_shot = scene.adpcm_wave(0, frames(60), 0, {0x0800, 0x0400, 0, 0, 0, 0, 0, 0, -0x0200, 0x0600});
    uint32_t looped = scene.adpcm_wave(1, frames(12), 0x1000, {0x0400, 0, 0, 0, 0, 0, 0, 0, 0x0300}, &loop);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    ASSERT_EQ(scene.alloc_voice(1, 5, true), 1u);
    scene.voice_call(start_voice, 0, one_shot);
    scene.voice_call(set_pitch, 0, float_bits(0.75f));
    scene.voice_call(set_volume, 0, 0x7000, 4000);
    scene.voice_call(set_pan, 0, 40);
    scene.voice_call(set_fx_mix, 0, 0);
    scene.voice_call(set_fx_mix, 1, 20);
    scene.voice_call(start_voice, 1, looped);
    scene.voice_call(set_volume, 1, 0x6000, 0);
    mem.fill(SynthScene::output_vram, 736 * 4, 0x55);
    SynthScene::Frame frame = build_frame(scene, 736);
    ASSERT_LE(frame.end - SynthScene::list_vram, 0x2000u);
    expect_same_as_model(frame, 736 * 4);
    EXPECT_NE(produced, std::vector<uint8_t>(736 * 4, 0));
}

// A reverb section with a low-pass cutoff makes the synthesizer write the
// pole filter (command 0x0E), for which the audio microcode has no entry:
// the task stops there with the microcode's report. Without a cutoff the
// same reverb runs to the end.
class ReverbLowPassTask : public EndToEnd, public testing::WithParamInterface<int32_t> {};

TEST_P(ReverbLowPassTask, StopsAtThePoleFilterCommandOnlyWithACutoff) {
    const int32_t cutoff = GetParam();
    plant_reverb_table(rdram(), reverb_table_of_type(1), 0x800, {{0, 0x400, 0x2000, 0x1000, 0x3000, 0, 0, cutoff}});
    SynthScene scene(rdram(), 2, 8, 1);
    scene.add_player();
    SynthScene::Frame frame = build_frame(scene, 736);
    size_t pole_filters = 0;
    for (const auto& c : frame.commands) pole_filters += (c.first >> 24) == 0x0E ? 1 : 0;
    EXPECT_EQ(pole_filters, cutoff != 0 ? 4u : 0u) << "one per chunk";

    oslayer::OSTask task = task_for(frame);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool done = recomp::run_rsp_task(rdram(), &task);
    const std::string report = testing::internal::GetCapturedStdout();
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(done, cutoff == 0);
    if (cutoff != 0) {
        EXPECT_THAT(report, testing::StartsWith("Unhandled jump target 0x"));
        EXPECT_THAT(report, testing::HasSubstr(" in microcode aspMain, coming from [aspMain.cpp:"));
        EXPECT_EQ(warning, "RSP ucode 2 exited unexpectedly. exit_reason: " +
                               std::to_string(rsp::exit_unhandled_jump) + "\n");
    } else {
        EXPECT_EQ(report, "");
        EXPECT_EQ(warning, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, ReverbLowPassTask, testing::Values(0, 0x2000),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == 0 ? std::string("None") : std::string("Quarter");
                         });

TEST_F(EndToEnd, NoVoiceGivesSilence) {
    SynthScene scene(rdram(), 2, 8);
    scene.add_player();
    mem.fill(SynthScene::output_vram, 736 * 4, 0x55);
    SynthScene::Frame frame = build_frame(scene, 736);
    expect_same_as_model(frame, 736 * 4);
    EXPECT_EQ(produced, std::vector<uint8_t>(736 * 4, 0));
}

TEST_F(EndToEnd, ASteadySampleAtASteadyVolumeGivesASteadyOutput) {
    SynthScene scene(rdram(), 1, 8);
    // No prediction: every decoded sample is the residual, the same value.
    uint32_t wave = scene.adpcm_wave(0, std::vector<AdpcmFrame>(200, steady_adpcm_frame(4, 5)), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_volume, 0, 0x7FFF, 0);
    scene.voice_call(set_fx_mix, 0, 0);
    mem.fill(SynthScene::output_vram, 736 * 4, 0x55);
    SynthScene::Frame frame = build_frame(scene, 736);
    expect_same_as_model(frame, 736 * 4);
    // After the first chunk, which starts the envelope.
    std::vector<int16_t> left = left_samples();
    ASSERT_EQ(left.size(), 736u);
    std::vector<int16_t> steady(left.begin() + 184, left.end());
    // Residual 5 at scale 4 decodes to 80; full volume and a full dry send
    // keep it (0x7FFD x 0x7FFF rounds back up).
    EXPECT_EQ(steady[0], 80);
    EXPECT_EQ(steady, std::vector<int16_t>(552, steady[0]));
}

TEST_F(EndToEnd, ASteadySampleUnderAVolumeRampGivesASteadyRamp) {
    SynthScene scene(rdram(), 1, 8);
    uint32_t wave = scene.adpcm_wave(0, std::vector<AdpcmFrame>(200, steady_adpcm_frame(8, 5)), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_fx_mix, 0, 0);
    scene.voice_call(set_volume, 0, 0x7FFF, 16700); // over 736 samples
    mem.fill(SynthScene::output_vram, 736 * 4, 0x55);
    SynthScene::Frame frame = build_frame(scene, 736);
    expect_same_as_model(frame, 736 * 4);
    // The left volume climbs from 1 by the listed rate per 8 samples, a
    // fraction of it each sample; the decoded input is 5 << 8.
    uint32_t rate_word = 0;
    for (const auto& c : frame.commands) {
        if (c.first >> 24 == 0x09 && ((c.first >> 16) & 0xFF) == 0) {
            rate_word = c.second;
            break;
        }
    }
    double per_step = (double)(int16_t)(rate_word >> 16) + (rate_word & 0xFFFF) / 65536.0;
    ASSERT_NEAR(per_step, 32764.0 / 736.0 * 8.0, 0.01);
    std::vector<int16_t> left = left_samples();
    ASSERT_EQ(left.size(), 736u);
    for (size_t i = 0; i < left.size(); i++) {
        double expected = 1280.0 * (1.0 + per_step * (double)(i + 1) / 8.0) / 32768.0;
        EXPECT_NEAR(left[i], expected, 1.0) << "sample " << i;
    }
}

} // namespace
