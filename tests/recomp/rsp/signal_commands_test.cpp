// The four signal commands against the scalar model on random constants,
// fields and voice records, and the cases their arithmetic is known by.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "audio_task.h"
#include "guest_memory_fixture.h"
#include "reference_model.h"
#include "rsp/dmem.h"
#include "rsp/rsp.h"

namespace {

using namespace zbc::test;

constexpr uint32_t record_vram = 0x80210000;  // voice records
constexpr uint32_t loop_vram = 0x80220000;    // a loop-state record
constexpr uint32_t guest_span = 0x20000;       // both, with room for stray offsets

// Where two memory images first differ, as text; empty when they are equal.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected) {
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < got.size() && shown < 400; i++) {
        if (got[i] != expected[i]) {
            char line[96];
            std::snprintf(line, sizeof(line), "offset 0x%zX: 0x%02X, model 0x%02X; ", i, got[i], expected[i]);
            text += line;
            shown++;
        }
    }
    return text;
}

class SignalCommands : public GuestTest {
protected:
    SignalCommands() : model(std::make_unique<rspref::Rsp>()) {
        model->rdram = rdram();
        set_dmem_bytes(std::vector<uint8_t>(0x1000, 0));
        write_dispatch_table();
    }

    // Runs the list through the microcode and through the model from the same
    // DMEM and guest memory, and expects the same DMEM and records after.
    void expect_same_as_model(const std::vector<AudioCommandWords>& list, const std::string& what) {
        place_audio_list(rdram(), list);
        std::vector<uint8_t> dmem_before = dmem_bytes();
        std::vector<uint8_t> guest_before = mem.read_be_bytes(record_vram, guest_span);

        ASSERT_EQ(aspMain(rdram(), 0), rsp::exit_task_done) << what;
        std::vector<uint8_t> dmem_after = dmem_bytes();
        std::vector<uint8_t> guest_after = mem.read_be_bytes(record_vram, guest_span);

        mem.write_be_bytes(record_vram, guest_before);
        std::copy(dmem_before.begin(), dmem_before.end(), model->dmem);
        model->dma_read(0x2B0, audio_list_vram, (uint32_t)list.size() * 8 - 1);
        for (const AudioCommandWords& c : list) {
            model->unit = rspref::Unit{};
            switch (c.w0 >> 24) {
                case cmd_adpcm: model->adpcm(c.w0, c.w1); break;
                case cmd_resample: model->resample(c.w0, c.w1); break;
                case cmd_envmix: model->envmix(c.w0, c.w1); break;
                case cmd_mix: model->mix(c.w0, c.w1); break;
                case cmd_set_volume: model->set_volume(c.w0, c.w1); break;
                case cmd_set_loop:
                    model->set_u16(0x0E, (uint16_t)((c.w1 & 0xFFFFFF) >> 16));
                    model->set_u16(0x10, (uint16_t)c.w1);
                    break;
                default: FAIL() << "no model for command " << (c.w0 >> 24);
            }
        }
        ASSERT_EQ(first_difference(dmem_after, std::vector<uint8_t>(model->dmem, model->dmem + 0x1000)), "")
            << what << " (DMEM)";
        ASSERT_EQ(first_difference(guest_after, mem.read_be_bytes(record_vram, guest_span)), "")
            << what << " (records at 0x" << std::hex << record_vram << ")";
    }

    void randomise(std::mt19937& rng, bool plain_constants) {
        std::vector<uint8_t> bytes(0x1000);
        for (uint8_t& b : bytes) b = (uint8_t)rng();
        set_dmem_bytes(bytes);
        write_dispatch_table();
        if (plain_constants) write_plain_constants();
        std::vector<uint8_t> guest(guest_span);
        for (uint8_t& b : guest) b = (uint8_t)rng();
        mem.write_be_bytes(record_vram, guest);
    }

    static uint32_t record_address(std::mt19937& rng) {
        // Any low bits: the DMA aligns them away.
        return (record_vram & 0xFFFFFF) + (rng() % 0x1000) * 8 + rng() % 8;
    }

    static uint32_t buffer_offset(std::mt19937& rng) {
        // Mostly whole groups, sometimes misaligned, now and then anywhere.
        switch (rng() % 4) {
            case 0: return rng() % 0x1000;
            case 1: return (rng() % 0x60) * 16 + rng() % 16;
            default: return (rng() % 0x60) * 16;
        }
    }

    std::unique_ptr<rspref::Rsp> model;
};

TEST_F(SignalCommands, AdpcmDecodeMatchesTheModel) {
    std::mt19937 rng(301);
    for (int round = 0; round < 300; round++) {
        randomise(rng, round % 4 == 0);
        uint32_t count = rng() % 3 == 0 ? rng() % 0x1000 : rng() % 0x180;
        uint32_t w1 = (rng() & 0xF0000000u) | count << 16 | (rng() % 16) << 12 | (buffer_offset(rng) & 0xFFF);
        expect_same_as_model({audio_command(cmd_set_loop, 0, loop_vram + rng() % 8),
                              audio_command(cmd_adpcm, record_address(rng), w1)},
                             "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// Multipliers at the ends of their range, and every other round masks and
// data of all ones: the largest residual products, each lane's wrapped to 16
// bits.
TEST_F(SignalCommands, AdpcmWithExtremeMultipliersAndDataMatchesTheModel) {
    std::mt19937 rng(308);
    const int16_t extremes[] = {INT16_MIN, INT16_MAX, -1, 1 << 14, -(1 << 14) - 1};
    for (int round = 0; round < 200; round++) {
        randomise(rng, false);
        const bool all_ones = round % 2 == 1;
        for (uint32_t lane = 0; lane < 4; lane++) {
            rsp::dmem_write_u16(0x20 + 2 * lane, all_ones ? 0xFFFF : (uint16_t)rng());
            rsp::dmem_write_u16(0x28 + 2 * lane, (uint16_t)extremes[rng() % 5]);
        }
        if (all_ones) {
            for (uint32_t a = 0x4F0; a < 0x4F0 + 0x100; a++) rsp::dmem_write_u8(a, 0xFF);
        }
        uint32_t count = 32 + rng() % 0x60;
        uint32_t w1 = (rng() & 0xF0000000u) | count << 16 | (rng() % 16) << 12 | (0x200 + (rng() % 0x40) * 16);
        expect_same_as_model({audio_command(cmd_set_loop, 0, loop_vram + rng() % 8),
                              audio_command(cmd_adpcm, record_address(rng), w1)},
                             "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST_F(SignalCommands, AdpcmPredictorsPastTheCodebookAreaMatchTheModel) {
    std::mt19937 rng(302);
    for (int round = 0; round < 40; round++) {
        randomise(rng, true);
        // Predictors 8 and above read their rows from the main buffer on.
        uint32_t input = rng() % 16;
        for (uint32_t frame = 0; frame < 12; frame++) {
            rsp::dmem_write_u8(0x4F0 + input + 9 * frame, (uint8_t)((rng() % 16) << 4 | (8 + rng() % 8)));
        }
        uint32_t w1 = 0x10000000u | 0x170u << 16 | input << 12 | 0x600;
        expect_same_as_model({audio_command(cmd_adpcm, record_address(rng), w1)}, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST_F(SignalCommands, ResampleMatchesTheModel) {
    std::mt19937 rng(303);
    for (int round = 0; round < 300; round++) {
        randomise(rng, round % 4 == 0);
        uint32_t w1 = rng();
        if (round % 2 == 0) w1 = (w1 & ~(0xFFFu << 2)) | (buffer_offset(rng) & 0xFFF) << 2;
        expect_same_as_model({audio_command(cmd_resample, record_address(rng), w1)}, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// The game's ones and output selectors of 0 or 1 (not only the unit ones),
// with every other constant random: extreme address multipliers included.
// Now and then one lane of the ones or the selectors is something else.
TEST_F(SignalCommands, ResampleWithOnesAndZeroOrOneSelectorsMatchesTheModel) {
    std::mt19937 rng(307);
    for (int round = 0; round < 300; round++) {
        randomise(rng, false);
        for (uint32_t lane = 0; lane < 8; lane++) {
            rsp::dmem_write_u16(0x40 + 2 * lane, 1);
        }
        for (uint32_t k = 0; k < 4; k++) {
            for (uint32_t lane = 0; lane < 8; lane++) {
                rsp::dmem_write_u16(0x60 + 16 * k + 2 * lane, (uint16_t)(rng() % 2));
            }
        }
        const uint16_t odd_values[] = {2, 0xFFFF, 0x0101, 0x8001};
        switch (round % 8) {
            case 5: rsp::dmem_write_u16(0x40 + 2 * (rng() % 8), odd_values[rng() % 4]); break;
            case 7: rsp::dmem_write_u16(0x60 + 2 * (rng() % 32), odd_values[rng() % 4]); break;
            default: break;
        }
        if (round % 3 == 0) {
            rsp::dmem_write_u16(0x50 + 2 * 2, 0x8000);
            rsp::dmem_write_u16(0x50 + 2 * 4, round % 2 == 0 ? 0x8000 : 0x7FFF);
        }
        uint32_t w1 = rng();
        if (round % 2 == 0) w1 = (w1 & ~(0xFFFu << 2)) | (buffer_offset(rng) & 0xFFF) << 2;
        expect_same_as_model({audio_command(cmd_resample, record_address(rng), w1)}, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST_F(SignalCommands, EnvelopeMixMatchesTheModel) {
    std::mt19937 rng(304);
    for (int round = 0; round < 300; round++) {
        randomise(rng, round % 4 == 0);
        std::vector<AudioCommandWords> list;
        if (rng() % 4 != 0) {
            list.push_back(audio_command(cmd_set_volume, 0x00'0000 | (rng() & 0xFFFF), rng()));
            list.push_back(audio_command(cmd_set_volume, 0x04'0000 | (rng() & 0xFFFF), rng()));
            list.push_back(audio_command(cmd_set_volume, 0x06'0000 | (rng() & 0xFFFF), rng()));
        }
        list.push_back(audio_command(cmd_envmix, (rng() & 0x10000) | (rng() & 0xFFFF), record_address(rng)));
        expect_same_as_model(list, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
        if (HasFatalFailure()) return;
    }
}

TEST_F(SignalCommands, MixMatchesTheModel) {
    std::mt19937 rng(305);
    for (int round = 0; round < 300; round++) {
        randomise(rng, round % 4 == 0);
        uint32_t gain = round % 10 == 0 ? 0 : rng() & 0xFFFF;
        uint32_t w1 = (buffer_offset(rng) & 0xFFFF) << 16 | (buffer_offset(rng) & 0xFFFF);
        expect_same_as_model({audio_command(cmd_mix, gain, w1)}, "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

// ---- Known cases, with plain constants: ones at 0x40, K = (0, 32, 2, 0x800,
// 8, 0x7FFF, 0, 0), masks picking one nibble each into the top of the lane.

class SignalCases : public SignalCommands {
protected:
    SignalCases() { write_plain_constants(); }

    int run(const std::vector<AudioCommandWords>& list) {
        place_audio_list(rdram(), list);
        return aspMain(rdram(), 0);
    }

    static std::vector<int16_t> samples(uint32_t address, size_t count) {
        std::vector<int16_t> values(count);
        for (size_t i = 0; i < count; i++) values[i] = (int16_t)rsp::dmem_read_u16(address + 2 * (uint32_t)i);
        return values;
    }
};

struct ScaleCase {
    uint8_t scale;
    std::vector<int16_t> first_samples;
};

class AdpcmScale : public SignalCases, public testing::WithParamInterface<ScaleCase> {};

// With a zero codebook each output is its residual: nibble k of the data
// word in the top four bits, scaled.
TEST_P(AdpcmScale, ResidualsAreScaledByTheHeader) {
    const ScaleCase& c = GetParam();
    rsp::dmem_write_u8(0x4F0, (uint8_t)(c.scale << 4));
    rsp::dmem_write_u16(0x4F1, 0x1F7F);
    ASSERT_EQ(run({audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0x10000000u | 32 << 16 | 0x200)}),
              rsp::exit_task_done);
    EXPECT_EQ(samples(0x4F0 + 0x200 + 32, 4), c.first_samples);
}

INSTANTIATE_TEST_SUITE_P(Scales, AdpcmScale,
                         testing::Values(ScaleCase{11, {0x0800, -0x0800, 0x3800, -0x0800}},
                                         ScaleCase{0, {1, -1, 7, -1}},
                                         ScaleCase{1, {2, -2, 14, -2}},
                                         ScaleCase{12, {0x1000, -0x1000, 0x7000, -0x1000}},
                                         ScaleCase{15, {0x1000, -0x1000, 0x7000, -0x1000}}));

TEST_F(SignalCases, AdpcmOfOneFrameWritesTheStartStateAndTheFrame) {
    rsp::dmem_write_u8(0x4F0, 0xC0);
    for (uint32_t i = 1; i < 9; i++) rsp::dmem_write_u8(0x4F0 + i, (uint8_t)(0x11 * i));
    ASSERT_EQ(run({audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0x10000000u | 32 << 16 | 0x100)}),
              rsp::exit_task_done);
    EXPECT_EQ(samples(0x5F0, 16), std::vector<int16_t>(16, 0));
    auto frame = samples(0x610, 16);
    EXPECT_NE(frame, std::vector<int16_t>(16, 0));
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(mem.s16(record_vram + 2 * i), frame[i]);
    // Nothing past the frame.
    EXPECT_EQ(samples(0x630, 8), std::vector<int16_t>(8, 0));
}

TEST_F(SignalCases, AdpcmOfThirtyThreeBytesDecodesTwoFrames) {
    for (uint32_t frame = 0; frame < 2; frame++) {
        rsp::dmem_write_u8(0x4F0 + 9 * frame, 0xC0);
        rsp::dmem_write_u16(0x4F1 + 9 * frame, (uint16_t)(0x1000 * (frame + 1)));
    }
    ASSERT_EQ(run({audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0x10000000u | 33 << 16 | 0x100)}),
              rsp::exit_task_done);
    EXPECT_EQ(samples(0x610, 1)[0], 0x1000);
    EXPECT_EQ(samples(0x630, 1)[0], 0x2000);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(mem.s16(record_vram + 2 * i), samples(0x630, 16)[i]);
}

TEST_F(SignalCases, AdpcmOfNoBytesWritesTheStartStateBack) {
    for (uint32_t i = 0; i < 16; i++) mem.set_u16(record_vram + 2 * i, (uint16_t)(i * 100));
    auto record = mem.read_be_bytes(record_vram, 32);
    ASSERT_EQ(run({audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0 << 16 | 0x100)}), rsp::exit_task_done);
    EXPECT_EQ(mem.read_be_bytes(record_vram, 32), record);
    // From silence the record becomes zeros.
    ASSERT_EQ(run({audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0x10000000u | 0x100)}), rsp::exit_task_done);
    EXPECT_EQ(mem.read_be_bytes(record_vram, 32), std::vector<uint8_t>(32, 0));
}

TEST_F(SignalCases, AdpcmWithTheLoopBitStartsFromTheLoopStateAndWritesItsOwnRecord) {
    for (uint32_t i = 0; i < 16; i++) mem.set_u16(loop_vram + 2 * i, (uint16_t)(i + 1));
    ASSERT_EQ(run({audio_command(cmd_set_loop, 0, loop_vram & 0xFFFFFF),
                   audio_command(cmd_adpcm, record_vram & 0xFFFFFF, 0x20000000u | 0x100)}),
              rsp::exit_task_done);
    EXPECT_EQ(mem.read_be_bytes(record_vram, 32), mem.read_be_bytes(loop_vram, 32));
}

TEST_F(SignalCases, ResampleFromSilenceReadsZerosBeforeItsInput) {
    mem.fill(record_vram, 16, 0x77);
    for (uint32_t i = 0; i < 16; i++) rsp::dmem_write_u8(0x4F0 + 0x40 - 8 + i, 0x55);
    ASSERT_EQ(run({audio_command(cmd_resample, record_vram & 0xFFFFFF, 0xC0000000u | 0x8000u << 14 | 0x40 << 2 | 1)}),
              rsp::exit_task_done);
    EXPECT_EQ(samples(0x4F0 + 0x40 - 8, 4), std::vector<int16_t>(4, 0));
}

struct StillResampleCase {
    uint16_t fraction;
    int16_t output;
};

class StillResample : public SignalCases, public testing::WithParamInterface<StillResampleCase> {};

// At pitch 0 every output sits at the record's position: the four history
// samples just before the input, filtered by the table entry of the fraction.
TEST_P(StillResample, EveryOutputFiltersTheHistoryWithTheFractionsEntry) {
    const StillResampleCase& c = GetParam();
    const int16_t history[4] = {100, 0x4000, -5, 7};
    for (uint32_t i = 0; i < 4; i++) mem.set_u16(record_vram + 2 * i, (uint16_t)history[i]);
    mem.set_u16(record_vram + 8, c.fraction);
    rsp::dmem_write_u16(0xB0 + 2, 0x7FFF);           // entry 0 takes the second sample
    rsp::dmem_write_u16(0xB0 + 32 * 8 + 4, 0x7FFF);  // entry 32 the third
    ASSERT_EQ(run({audio_command(cmd_resample, record_vram & 0xFFFFFF, 0x40 << 2 | 1)}), rsp::exit_task_done);
    EXPECT_EQ(samples(0x660, 184), std::vector<int16_t>(184, c.output));
    EXPECT_EQ(mem.s16(record_vram + 2), 0x4000);
    EXPECT_EQ(mem.u16(record_vram + 8), c.fraction);
}

INSTANTIATE_TEST_SUITE_P(Fractions, StillResample,
                         testing::Values(StillResampleCase{0x0000, 0x4000}, StillResampleCase{0x03FF, 0x4000},
                                         StillResampleCase{0x8000, -5}, StillResampleCase{0x83FF, -5},
                                         StillResampleCase{0x0400, 0}));

TEST_F(SignalCases, EnvelopeWithZeroRateKeepsTheStartVolumeBelowItsTarget) {
    ASSERT_EQ(run({audio_command(cmd_set_volume, 0x00'6000, 0), audio_command(cmd_set_volume, 0x04'6000, 0),
                   audio_command(cmd_set_volume, 0x06'1000, 0x7FFF'7FFF),
                   audio_command(cmd_envmix, 0x1'2000, record_vram & 0xFFFFFF)}),
              rsp::exit_task_done);
    for (uint32_t lane = 0; lane < 8; lane++) {
        EXPECT_EQ(mem.u16(record_vram + 2 * lane), 0x1000) << lane;      // left integer parts
        EXPECT_EQ(mem.u16(record_vram + 32 + 2 * lane), 0x2000) << lane; // right integer parts
    }
}

TEST_F(SignalCases, EnvelopeBelowTheStartVolumeIsPulledDownAtTheFirstGroup) {
    for (uint32_t k = 0; k < 8; k++) rsp::dmem_write_u16(0x4F0 + 2 * k, 0x4000);
    ASSERT_EQ(run({audio_command(cmd_set_volume, 0x00'0800, 0x0001'0000), audio_command(cmd_set_volume, 0x04'0800, 0),
                   audio_command(cmd_set_volume, 0x06'1000, 0x7FFF'0000),
                   audio_command(cmd_envmix, 0x1'1000, record_vram & 0xFFFFFF)}),
              rsp::exit_task_done);
    for (uint32_t lane = 0; lane < 8; lane++) {
        EXPECT_EQ(mem.u16(record_vram + 2 * lane), 0x0800) << lane;
        EXPECT_EQ(mem.u16(record_vram + 32 + 2 * lane), 0x0800) << lane;
    }
    // The first group is mixed with the target volume: in x 0x800 x 0x7FFF.
    int32_t gain = (0x0800 * 0x7FFF * 2 + 0x8000) >> 16;
    int32_t expected = (0x4000 * gain * 2 + 0x8000) >> 16;
    EXPECT_EQ(samples(0x9D0, 8), std::vector<int16_t>(8, (int16_t)expected));
    EXPECT_EQ(samples(0xCB0, 8), std::vector<int16_t>(8, 0));
}

TEST_F(SignalCases, MixWithGainZeroOnlyScalesTheOutput) {
    const int16_t values[] = {0x4000, -0x4000, 0x7FFF, -32768, 1, -1, 0x1234, 0};
    for (uint32_t k = 0; k < 184; k++) {
        rsp::dmem_write_u16(0x4F0 + 2 * k, (uint16_t)values[k % 8]);
        rsp::dmem_write_u16(0x660 + 2 * k, 0x7FFF);
    }
    ASSERT_EQ(run({audio_command(cmd_mix, 0, 0x0170'0000)}), rsp::exit_task_done);
    for (uint32_t k = 0; k < 184; k++) {
        int64_t expected = std::clamp<int64_t>(((int64_t)values[k % 8] * 0x7FFF * 2 + 0x8000) >> 16, -32768, 32767);
        ASSERT_EQ(samples(0x4F0 + 2 * k, 1)[0], expected) << k;
    }
}

// Whole frames of synthesis, list walk included, against the model: the
// output, voice records and the reverb's delay line all come out the same.
struct WholeFrame {
    const char* name;
    std::vector<AudioCommandWords> (*list)(uint8_t*, std::mt19937&);
    uint32_t output_bytes;
};

void PrintTo(const WholeFrame& frame, std::ostream* out) {
    *out << frame.name;
}

class WholeFrames : public SignalCommands, public testing::WithParamInterface<WholeFrame> {};

TEST_P(WholeFrames, MatchTheModel) {
    // Voice records, output and delay line in one span.
    constexpr uint32_t span = reverb_line_vram + reverb_line_bytes - synthetic_records_vram;
    std::mt19937 rng(306);
    write_plain_constants();
    std::vector<AudioCommandWords> list = GetParam().list(rdram(), rng);
    place_audio_list(rdram(), list);
    std::vector<uint8_t> dmem_before = dmem_bytes();
    std::vector<uint8_t> guest_before = mem.read_be_bytes(synthetic_records_vram, span);

    ASSERT_EQ(aspMain(rdram(), 0), rsp::exit_task_done);
    std::vector<uint8_t> dmem_after = dmem_bytes();
    std::vector<uint8_t> guest_after = mem.read_be_bytes(synthetic_records_vram, span);
    // The frame made sound.
    EXPECT_NE(mem.read_be_bytes(synthetic_output_vram, GetParam().output_bytes),
              std::vector<uint8_t>(GetParam().output_bytes, 0));

    mem.write_be_bytes(synthetic_records_vram, guest_before);
    std::copy(dmem_before.begin(), dmem_before.end(), model->dmem);
    model->run_task();
    EXPECT_EQ(first_difference(dmem_after, std::vector<uint8_t>(model->dmem, model->dmem + 0x1000)), "");
    EXPECT_EQ(first_difference(guest_after, mem.read_be_bytes(synthetic_records_vram, span)), "");
}

INSTANTIATE_TEST_SUITE_P(Lists, WholeFrames,
                         testing::Values(WholeFrame{"SixteenVoicesAt32kHz", synthetic_frame_list, 0x900},
                                         WholeFrame{"GameFrameWithReverb", game_frame_list, 4 * 0x2E0}),
                         [](const testing::TestParamInfo<WholeFrame>& info) { return std::string(info.param.name); });

} // namespace
