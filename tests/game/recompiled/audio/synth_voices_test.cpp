// The synthesizer's construction, voice allocation and stealing, and the
// timing of parameter updates at chunk boundaries.
#include <gtest/gtest.h>

#include "audio_synth.h"
#include "death.h"
#include "game_fixture.h"
#include "voice_routines.h"

namespace {

using namespace zbc::test;

constexpr uint32_t ramp_rate = 0x8005EE60, ramp_advance = 0x8005EFA0;
constexpr uint32_t time_exact = 0x8005DF1C, time_coarse = 0x8005DF6C;

// Physical voice fields.
constexpr uint32_t pv_owner = 0x08, pv_wave = 0x20, pv_dma_callback = 0x28, pv_dma_state = 0x2C;
constexpr uint32_t pv_ramp_length = 0x74, pv_first_update = 0x7C, pv_active = 0x84, pv_offset = 0x88;
// Update fields.
constexpr uint32_t up_time = 0x08, up_type = 0x10, up_value = 0x14, up_ramp = 0x18;

class Synth : public GameTest {
protected:
    std::vector<AdpcmFrame> long_sample() {
        return std::vector<AdpcmFrame>(200, steady_adpcm_frame(0, 3));
    }

    // Commands of one opcode in a frame.
    static std::vector<std::pair<uint32_t, uint32_t>> of(const SynthScene::Frame& frame, uint32_t opcode) {
        std::vector<std::pair<uint32_t, uint32_t>> found;
        for (const auto& c : frame.commands) {
            if (c.first >> 24 == opcode) found.push_back(c);
        }
        return found;
    }

    std::vector<uint32_t> queued_types(uint32_t pv) const {
        std::vector<uint32_t> types;
        for (uint32_t u = mem.u32(pv + pv_first_update); u != 0; u = mem.u32(u)) types.push_back(mem.u16(u + up_type));
        return types;
    }
};

TEST_F(Synth, ConstructionLinksEveryVoiceAndUpdate) {
    SynthScene scene(rdram(), 4, 8);
    uint32_t driver = SynthScene::driver;
    // The free list runs from the last voice to the first.
    std::vector<uint32_t> free_order;
    for (uint32_t pv = mem.u32(driver + 4); pv != 0; pv = mem.u32(pv)) free_order.push_back(pv);
    EXPECT_EQ(free_order, (std::vector<uint32_t>{scene.pvoice(3), scene.pvoice(2), scene.pvoice(1), scene.pvoice(0)}));
    EXPECT_EQ(scene.pvoice(1) - scene.pvoice(0), 140u);
    for (int32_t n = 0; n < 4; n++) {
        EXPECT_EQ(mem.u32(scene.pvoice(n) + pv_dma_callback), SynthScene::dma_callback_vram);
        EXPECT_EQ(mem.u32(scene.pvoice(n) + pv_dma_state), 0x800C38D0u);
    }
    uint32_t updates = 0;
    for (uint32_t u = mem.u32(driver + 0x38); u != 0; u = mem.u32(u)) updates++;
    EXPECT_EQ(updates, 8u);
    EXPECT_EQ(mem.u32(driver + 0x50), 184u);
    EXPECT_EQ(mem.u32(mem.u32(driver + 0x3C) + 4), 0x8005DFC0u);
}

TEST_F(Synth, AFrameWithoutAPlayerIsEmpty) {
    SynthScene scene(rdram(), 2, 4);
    mem.set_u32(SynthScene::count_vram, 77);
    SynthScene::Frame frame = scene.frame(736);
    EXPECT_EQ(frame.end, SynthScene::list_vram);
    EXPECT_EQ(frame.count, 0u);
}

TEST_F(Synth, AllocationTakesTheFreeListInOrder) {
    SynthScene scene(rdram(), 3, 4);
    EXPECT_EQ(scene.alloc_voice(0, 5, false), 1u);
    EXPECT_EQ(mem.u32(SynthScene::voice(0) + 8), scene.pvoice(2));
    EXPECT_EQ(mem.u32(scene.pvoice(2) + pv_owner), SynthScene::voice(0));
    EXPECT_EQ(mem.u32(scene.pvoice(2) + pv_offset), 0u);
    EXPECT_EQ(scene.alloc_voice(1, 5, false), 1u);
    EXPECT_EQ(mem.u32(SynthScene::voice(1) + 8), scene.pvoice(1));
}

TEST_F(Synth, AllocationFailsWhenEveryOwnerOutranksTheRequest) {
    SynthScene scene(rdram(), 2, 4);
    ASSERT_EQ(scene.alloc_voice(0, 10, false), 1u);
    ASSERT_EQ(scene.alloc_voice(1, 12, false), 1u);
    EXPECT_EQ(scene.alloc_voice(2, 9, false), 0u);
    EXPECT_EQ(mem.u32(SynthScene::voice(2) + 8), 0u);
    EXPECT_EQ(mem.u32(SynthScene::voice(0) + 8), scene.pvoice(1));
}

TEST_F(Synth, EqualLowestPrioritiesLoseTheEarlierAllocatedVoice) {
    SynthScene scene(rdram(), 2, 8);
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    ASSERT_EQ(scene.alloc_voice(1, 5, false), 1u);
    uint32_t first = mem.u32(SynthScene::voice(0) + 8);
    EXPECT_EQ(scene.alloc_voice(2, 5, false), 1u);
    EXPECT_EQ(mem.u32(SynthScene::voice(2) + 8), first);
    EXPECT_EQ(mem.u32(SynthScene::voice(0) + 8), 0u);
    EXPECT_NE(mem.u32(SynthScene::voice(1) + 8), 0u);
    // A voice being stolen from cannot be stolen again.
    EXPECT_EQ(scene.alloc_voice(3, 5, false), 1u);
    EXPECT_NE(mem.u32(SynthScene::voice(3) + 8), first);
}

TEST_F(Synth, AStolenVoiceFadesOverThreeHundredSixtyEightSamplesAndStopsAtPlusFiveHundredTwelve) {
    SynthScene scene(rdram(), 1, 8);
    uint32_t old_wave = scene.adpcm_wave(0, long_sample(), 0, {});
    uint32_t new_wave = scene.adpcm_wave(1, long_sample(), 0x2000, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, old_wave);
    scene.frame(184);
    uint32_t pv = scene.pvoice(0);
    ASSERT_EQ(mem.u32(pv + pv_active), 1u);

    scene.set_param_time(184);
    ASSERT_EQ(scene.alloc_voice(1, 10, true), 1u);
    EXPECT_EQ(mem.u32(SynthScene::voice(0) + 8), 0u);
    EXPECT_EQ(mem.u32(pv + pv_offset), 512u);
    uint32_t fade = mem.u32(pv + pv_first_update);
    ASSERT_NE(fade, 0u);
    EXPECT_EQ(mem.u16(fade + up_type), 11u);
    EXPECT_EQ(mem.u32(fade + up_value), 0u);
    EXPECT_EQ(mem.u32(fade + up_ramp), 448u);
    EXPECT_EQ(mem.u64(fade + up_time), 184u);
    EXPECT_EQ(mem.u64(mem.u32(fade) + up_time), 184u + 512u);
    // The new owner's start carries the same time as the stop.
    scene.voice_call(start_voice, 1, new_wave);
    EXPECT_EQ(queued_types(pv), (std::vector<uint32_t>{11, 15, 14}));
    EXPECT_EQ(mem.u64(mem.u32(mem.u32(fade)) + up_time), 184u + 512u);

    SynthScene::Frame chunk1 = scene.frame(184);
    EXPECT_EQ(mem.u32(pv + pv_ramp_length), 368u);
    auto volumes = of(chunk1, 0x09);
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].first & 0xFFFF, 0u); // left target 0
    EXPECT_EQ(volumes[2].first & 0xFFFF, 0u); // right target 0
    EXPECT_EQ(of(scene.frame(184), 0x03).size(), 1u);
    EXPECT_EQ(mem.u32(pv + pv_wave), old_wave);

    // The chunk from 552 still plays the old sound; at 736 the voice is reset
    // and the new start applies right after.
    SynthScene::Frame chunk3 = scene.frame(184);
    EXPECT_EQ(of(chunk3, 0x03).size(), 1u);
    EXPECT_EQ(scene.sample_clock(), 736);
    EXPECT_EQ(mem.u32(pv + pv_wave), new_wave);
    EXPECT_EQ(mem.u32(pv + pv_active), 1u);
    EXPECT_EQ(mem.u32(pv + pv_first_update), 0u);

    SynthScene::Frame chunk4 = scene.frame(184);
    auto loads = of(chunk4, 0x04);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].second, (SynthScene::sample_ram + 0x2000) & 0x1FFFFFFF);
}

struct StampCase {
    const char* name;
    int64_t offset;
    uint32_t chunk1_pitch, chunk2_pitch;
};

class UpdateStamps : public Synth, public testing::WithParamInterface<StampCase> {};

TEST_P(UpdateStamps, RoundToTheNearestChunkBoundary) {
    SynthScene scene(rdram(), 1, 8);
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    scene.voice_call(start_voice, 0, wave);
    SynthScene::Frame chunk0 = scene.frame(184);
    ASSERT_EQ(of(chunk0, 0x05).size(), 1u);
    EXPECT_EQ((of(chunk0, 0x05)[0].second >> 14) & 0xFFFF, 0x8000u);

    scene.set_param_time(184 + GetParam().offset);
    scene.voice_call(set_pitch, 0, float_bits(1.5f));
    SynthScene::Frame chunk1 = scene.frame(184);
    SynthScene::Frame chunk2 = scene.frame(184);
    EXPECT_EQ((of(chunk1, 0x05).at(0).second >> 14) & 0xFFFF, GetParam().chunk1_pitch);
    EXPECT_EQ((of(chunk2, 0x05).at(0).second >> 14) & 0xFFFF, GetParam().chunk2_pitch);
}

INSTANTIATE_TEST_SUITE_P(Offsets, UpdateStamps,
                         testing::Values(StampCase{"At91AppliesInTheCurrentChunk", 91, 0xC000, 0xC000},
                                         StampCase{"At92AppliesInTheNextChunk", 92, 0x8000, 0xC000},
                                         StampCase{"AtMinus92AppliesInTheCurrentChunk", -92, 0xC000, 0xC000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Synth, APanChangeInMidRampStartsFromTheVolumesReachedAndRampsOverTheFullLength) {
    SynthScene scene(rdram(), 1, 8);
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0, {});
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_fx_mix, 0, 0);
    scene.voice_call(set_volume, 0, 0x7FFF, 16700); // 736 samples
    SynthScene::Frame chunk0 = scene.frame(184);
    auto start = of(chunk0, 0x09);
    ASSERT_EQ(start.size(), 3u);
    EXPECT_EQ(start[1].first & 0xFFFF, 1u); // from the reset volume
    EXPECT_EQ(mem.u32(scene.pvoice(0) + pv_ramp_length), 736u);
    int32_t rate = (int16_t)(start[0].second >> 16);
    uint32_t fraction = start[0].second & 0xFFFF;
    ASSERT_GT(rate, 0);

    scene.frame(184);
    // Stamped 100 samples into the chunk from 368: it lands at 552, after
    // that chunk played on.
    scene.set_param_time(368 + 100);
    scene.voice_call(set_pan, 0, 100);
    EXPECT_EQ(of(scene.frame(184), 0x09).size(), 0u);
    SynthScene::Frame chunk3 = scene.frame(184);
    auto changed = of(chunk3, 0x09);
    ASSERT_EQ(changed.size(), 3u);
    uint32_t reached = (uint32_t)(1 + rate * 69 + (int32_t)((69u * fraction) >> 16)) & 0xFFFF;
    EXPECT_EQ(changed[1].first & 0xFFFF, reached);
    int16_t left_target = (int16_t)((scene_pan_gain(100) * 0x7FFE) >> 15);
    EXPECT_EQ(changed[0].first & 0xFFFF, (uint16_t)left_target);

    constexpr uint32_t fraction_slot = 0x80140000;
    recomp_context ctx = make_call_context(rdram(), {0, 0, 0, 0, 736, fraction_slot});
    ctx.f12.d = (double)(int16_t)reached;
    ctx.f14.d = (double)left_target;
    find_function_for_vram((int32_t)ramp_rate)(rdram(), &ctx);
    EXPECT_EQ(changed[0].second, v0(ctx) << 16 | mem.u16(fraction_slot));
}

using SynthDeathTest = Synth;

TEST_F(SynthDeathTest, AWaveTablePointerOutsideGuestMemoryEndsWithAMessage) {
    SynthScene scene(rdram(), 1, 4);
    scene.add_player();
    ASSERT_EQ(scene.alloc_voice(0, 5, true), 1u);
    scene.voice_call(start_voice, 0, 0x00001000);
    EXPECT_EXIT(scene.frame(184), testing::ExitedWithCode(1),
                fatal_error_pattern("[audio] guest address 0x00001000 lies outside guest memory", "checked",
                                    "audio_records.h"));
}

TEST_F(Synth, OperationsWithoutAFreeUpdateAreDropped) {
    SynthScene scene(rdram(), 1, 1);
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0, {});
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    scene.voice_call(start_voice, 0, wave);
    scene.voice_call(set_volume, 0, 0x4000, 0);
    EXPECT_EQ(queued_types(scene.pvoice(0)), std::vector<uint32_t>{14});
}

TEST_F(Synth, OperationsOnAnUnboundVoiceDoNothing) {
    SynthScene scene(rdram(), 1, 4);
    scene.voice_call(start_voice, 5, 0x80482000);
    EXPECT_EQ(queued_types(scene.pvoice(0)), std::vector<uint32_t>{});
    EXPECT_EQ(mem.u32(SynthScene::driver + 0x38) != 0, true);
}

TEST_F(Synth, HandlersRunWhileDueAndStampUpdatesWithTheirTime) {
    SynthScene scene(rdram(), 1, 8);
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0, {});
    ASSERT_EQ(scene.alloc_voice(0, 5, false), 1u);
    std::vector<uint64_t> stamps;
    scene.add_player([&] {
        stamps.push_back(mem.u64(SynthScene::driver + 0x20));
        scene.nested_call(start_voice, {SynthScene::voice(0), wave});
        return 5000u; // 5 ms: 220.5 + 0.5 samples
    });
    SynthScene::Frame frame = scene.frame(736);
    // Due at 0, 221, 442 and 663: each stamp has its low four bits cleared.
    EXPECT_EQ(stamps, (std::vector<uint64_t>{0, 208, 432, 656}));
    EXPECT_EQ(frame.count, (frame.end - SynthScene::list_vram) / 8);
    EXPECT_EQ(scene.sample_clock(), 736);
}

TEST_F(Synth, TimeConversion) {
    SynthScene scene(rdram(), 1, 1);
    EXPECT_EQ(v0(call(time_exact, {1000})), 44u); // 44.1 + 0.5
    EXPECT_EQ(v0(call(time_coarse, {1000})), 32u);
    EXPECT_EQ(v0(call(time_exact, {0})), 0u);
}

struct RampCase {
    const char* name;
    double current, target;
    int32_t n;
    uint32_t rate, fraction;
};

class RampRate : public Synth, public testing::WithParamInterface<RampCase> {};

TEST_P(RampRate, GivesTheStepPerEightSamples) {
    SynthScene scene(rdram(), 1, 1);
    constexpr uint32_t fraction = 0x80140000;
    mem.set_u32(fraction, 0x12345678);
    recomp_context ctx = make_call_context(rdram(), {0, 0, 0, 0, (uint32_t)GetParam().n, fraction});
    ctx.f12.d = GetParam().current;
    ctx.f14.d = GetParam().target;
    find_function_for_vram((int32_t)ramp_rate)(rdram(), &ctx);
    EXPECT_EQ(v0(ctx), GetParam().rate);
    EXPECT_EQ(mem.u16(fraction), GetParam().fraction);
    EXPECT_EQ(mem.u16(fraction + 2), 0x5678u); // the low half stays
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RampRate,
    testing::Values(RampCase{"NoLengthToTheSameVolumeJumps", 100, 100, 0, 0x7FFF, 0xFFFF},
                    RampCase{"NoLengthDownwardIsZero", 100, 50, 0, 0, 0},
                    RampCase{"OneStepUp", 100, 132, 256, 1, 0}, RampCase{"HalfAStepUp", 100, 116, 256, 0, 0x8000},
                    RampCase{"OneStepDown", 132, 100, 256, 0xFFFFFFFF, 0},
                    RampCase{"HalfAStepDown", 132, 116, 256, 0xFFFFFFFF, 0x8000},
                    // Volumes below 1 count as 1 at both ends.
                    RampCase{"FromZeroCountsFromOne", 0, 33, 256, 1, 0},
                    RampCase{"ToZeroGoesToOne", 33, 0, 256, 0xFFFFFFFF, 0},
                    // Both parts convert to the lowest integer; their sum less
                    // one wraps to -1.
                    RampCase{"BeyondThirtyTwoBitsWraps", 100, 1e12, 1, 0xFFFFFFFF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A reset (stop) puts the voice back to its defaults and reloads the loop
// count of ADPCM and raw waves from their loop record.
struct ResetCase {
    const char* name;
    uint8_t wave_type;
    uint32_t loop_count;
};

class VoiceReset : public Synth, public testing::WithParamInterface<ResetCase> {};

TEST_P(VoiceReset, RestoresTheDefaultsAndTheLoopCount) {
    SynthScene scene(rdram(), 1, 4);
    WaveLoopShape loop{16, 80, 7};
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0x40, {}, &loop);
    uint32_t pv = scene.pvoice(0);
    mem.set_u32(pv + pv_wave, wave);
    mem.set_u8(wave + 8, GetParam().wave_type);
    mem.set_u32(pv + 0x1C, 3);    // loop count
    mem.set_u32(pv + 0x30, 500);  // sample position
    mem.set_u32(pv + 0x34, 9);    // samples of the last frame
    mem.set_u32(pv + 0x38, 0);    // decoder first
    mem.set_u32(pv + 0x48, 1);    // unity pitch
    mem.set_f32(pv + 0x4C, 0.25f); // resampler carry
    mem.set_u32(pv + 0x50, 0);    // resampler first
    mem.set_u16(pv + 0x5A, 0x1234); // volume
    mem.set_u32(pv + 0x78, 0);
    mem.set_u32(pv + pv_active, 1);
    call(0x8005EBA0, {pv, 4, 0});
    EXPECT_EQ(mem.u32(pv + 0x1C), GetParam().loop_count);
    EXPECT_EQ(mem.u32(pv + 0x30), 0u);
    EXPECT_EQ(mem.u32(pv + 0x34), 0u);
    EXPECT_EQ(mem.u32(pv + 0x38), 1u);
    EXPECT_EQ(mem.u32(pv + 0x3C), SynthScene::sample_rom + 0x40);
    EXPECT_EQ(mem.u32(pv + 0x48), 0u) << "unity pitch cleared";
    EXPECT_EQ(mem.f32(pv + 0x4C), 0.0f);
    EXPECT_EQ(mem.u32(pv + 0x50), 1u);
    EXPECT_EQ(mem.u16(pv + 0x5A), 1u);
    EXPECT_EQ(mem.u32(pv + 0x78), 1u);
    EXPECT_EQ(mem.u32(pv + pv_active), 0u);
}

INSTANTIATE_TEST_SUITE_P(WaveTypes, VoiceReset,
                         testing::Values(ResetCase{"Adpcm", 0, 7}, ResetCase{"Raw", 1, 7}, ResetCase{"Other", 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// Update type 13 starts a voice with all its parameters at once; nothing in
// the game queues one, so the test queues it itself.
struct StartWithParamsCase {
    const char* name;
    int32_t ramp;
    uint16_t unity;
    uint32_t ramp_length;
    bool jumps; // the current volumes jump to the targets
};

class StartWithParams : public Synth, public testing::WithParamInterface<StartWithParamsCase> {};

TEST_P(StartWithParams, SetsEveryParameterOfTheVoice) {
    const StartWithParamsCase& c = GetParam();
    SynthScene scene(rdram(), 1, 4);
    uint32_t wave = scene.adpcm_wave(0, long_sample(), 0, {});
    scene.add_player();
    uint32_t pv = scene.pvoice(0);
    constexpr uint32_t u = 0x80150000;
    mem.fill(u, 40, 0);
    mem.set_u16(u + up_type, 13);
    mem.set_u16(u + 0x12, c.unity);
    mem.set_u32(u + up_value, float_bits(1.5f));
    mem.set_u16(u + 0x18, 0x4000); // volume
    mem.set_u8(u + 0x1A, 100);     // pan
    mem.set_u8(u + 0x1B, 30);      // effects send
    mem.set_u32(u + 0x1C, (uint32_t)c.ramp);
    mem.set_u32(u + 0x20, wave);
    call(0x8005EBA0, {pv, 3, u});
    SynthScene::Frame frame = scene.frame(184);

    EXPECT_EQ(mem.u32(pv + pv_wave), wave);
    EXPECT_EQ(mem.u32(pv + pv_active), 1u);
    EXPECT_EQ(mem.u32(pv + 0x48), c.unity != 0 ? 1u : 0u);
    EXPECT_EQ(mem.f32(pv + 0x44), 1.5f);
    EXPECT_EQ(mem.u16(pv + 0x5A), 0x2000u) << "0x4000 squared";
    EXPECT_EQ(mem.u16(pv + 0x58), 100u);
    EXPECT_EQ(mem.s16(pv + 0x60), scene_pan_gain(30));
    EXPECT_EQ(mem.s16(pv + 0x62), scene_pan_gain(97));
    EXPECT_EQ(mem.u32(pv + pv_ramp_length), c.ramp_length);
    // From 0, one chunk on, and kept within the ramp length.
    EXPECT_EQ(mem.u32(pv + 0x70), std::min(184u, c.ramp_length));
    int16_t left = (int16_t)((scene_pan_gain(100) * 0x2000) >> 15);
    int16_t right = (int16_t)((scene_pan_gain(27) * 0x2000) >> 15);
    EXPECT_EQ(mem.s16(pv + 0x5C), c.jumps ? left : 1);
    EXPECT_EQ(mem.s16(pv + 0x5E), c.jumps ? right : 1);
    EXPECT_EQ(of(frame, 0x09).size(), 3u) << "the volumes are sent";
    EXPECT_EQ(mem.u32(pv + pv_first_update), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartWithParams,
                         testing::Values(StartWithParamsCase{"RampedUnity", 300, 1, 368, false},
                                         StartWithParamsCase{"AtOnceResampled", 0, 0, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Synth, RampAdvanceMovesByWholeEightSampleSteps) {
    SynthScene scene(rdram(), 1, 1);
    EXPECT_EQ(v0(call(ramp_advance, {100, 7, 3, 0x8000})), 100u);
    EXPECT_EQ(v0(call(ramp_advance, {100, 16, 3, 0x8000})), 107u);
    EXPECT_EQ(v0(call(ramp_advance, {0x7FFF, 8, 1, 0})), 0xFFFF8000u); // wraps at 16 bits
}

} // namespace
