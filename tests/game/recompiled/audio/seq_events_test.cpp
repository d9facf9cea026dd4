// The sequence format: delta and velocity decoding, loops, a tempo change
// across a song, jumps, effects from a song and the random numbers.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "seq_scene.h"

namespace {

using namespace zbc::test;

constexpr uint32_t event_step_vram = 0x8005B030, random_vram = 0x8005CAF0, song_start_vram = 0x80059CA4;

class SeqEvents : public GameTest {
protected:
    SeqEvents() : s(rdram(), 3) { s.build_bank(2); }

    // Points channel 0 at the bytes as a fresh effect would, and returns it.
    uint32_t channel_with(const std::vector<uint8_t>& bytes) {
        s.set_effect(1, bytes, 1);
        s.play_effect(1);
        return s.channel(0);
    }
    // Runs one event of channel 0; returns the note's pitch (note + tuning
    // -48, so the note number less 48).
    void step(uint32_t c) { call(event_step_vram, {c, 0}); }
    int32_t note_of(uint32_t c) const { return (int32_t)mem.f32(c + chf::note_pitch) + 48; }

    SeqScene s;
};

struct DeltaCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t consumed;  // bytes of the first note, commands included
    uint32_t velocity;
    uint32_t delta;
};

class DeltaDecoding : public SeqEvents, public testing::WithParamInterface<DeltaCase> {};

TEST_P(DeltaDecoding, ANoteReadsItsVelocityAndDelta) {
    const DeltaCase& c = GetParam();
    uint32_t ch = channel_with(c.bytes);
    uint32_t start = mem.u32(ch + chf::event_ptr);
    mem.set_u32(ch + chf::next_event, 0x1000);
    step(ch);
    EXPECT_EQ(mem.u32(ch + chf::event_ptr) - start, c.consumed);
    EXPECT_EQ(mem.u8(ch + chf::velocity), c.velocity);
    EXPECT_EQ(mem.u16(ch + chf::delta), c.delta);
    EXPECT_EQ(mem.u32(ch + chf::note_start), 0x1000u);
    EXPECT_EQ(mem.u32(ch + chf::next_event), 0x1000u + 256 * c.delta);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, DeltaDecoding,
    testing::Values(DeltaCase{"ShortDelta", {50, 0x7F}, 2, 127, 127},
                    DeltaCase{"LongDelta", {50, 0x81, 0x00}, 3, 127, 256},
                    DeltaCase{"VelocityAndShortDelta", {c_note_velocity, 50, 90, 5}, 4, 90, 5},
                    DeltaCase{"VelocityAndLongDelta", {c_note_velocity, 50, 90, 0x80, 0x30}, 5, 90, 0x30},
                    DeltaCase{"DefaultVelocity", {c_default_velocity, 33, 50, 7}, 4, 33, 7},
                    DeltaCase{"FixedDelta", {c_fixed_delta, 24, 50, 0x7F}, 3, 127, 24},
                    DeltaCase{"FixedDeltaLong", {c_fixed_delta, 0x81, 0x02, 50}, 4, 127, 0x102}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SeqEvents, TheExplicitDeltaCommandMakesOnlyTheNextNoteReadItsDelta) {
    uint32_t c = channel_with({c_fixed_delta, 24, 50, c_explicit_delta, 51, 0x81, 0x00, 52, 53});
    std::vector<uint32_t> deltas;
    for (int i = 0; i < 4; i++) {
        step(c);
        deltas.push_back(mem.u16(c + chf::delta));
    }
    EXPECT_EQ(deltas, (std::vector<uint32_t>{24, 256, 24, 24}));
}

TEST_F(SeqEvents, NoteNinetySixReleasesWithoutStartingANote) {
    uint32_t c = channel_with(envelope(1, 127, 1, 127, 1, 127, 4) + std::vector<uint8_t>{50, 1, 96, 1});
    step(c);
    uint32_t pending = mem.u32(c + chf::pending);
    float pitch = mem.f32(c + chf::note_pitch);
    mem.set_u32(c + chf::clock, 0x345);
    step(c);
    EXPECT_EQ(mem.u8(c + chf::phase), 4u);
    EXPECT_EQ(mem.u32(c + chf::release_time), 0x345u);
    EXPECT_EQ(mem.u32(c + chf::pending), pending);
    EXPECT_EQ(mem.f32(c + chf::note_pitch), pitch);
}

struct LoopCase {
    uint8_t count;
    size_t passes; // 0: never leaves the loop
};

class LoopCounts : public SeqEvents, public testing::WithParamInterface<LoopCase> {};

TEST_P(LoopCounts, TheBodyRunsCountTimesAndZeroOr255Forever) {
    uint32_t c = channel_with({c_loop_start, GetParam().count, 60, 1, 61, 1, c_loop_end, 70, 1});
    // Forever outlasts a count of 255 passes.
    constexpr size_t steps = 600;
    std::vector<int32_t> notes;
    for (size_t i = 0; i < steps; i++) {
        step(c);
        notes.push_back(note_of(c));
    }
    std::vector<int32_t> expected;
    size_t passes = GetParam().passes;
    for (size_t p = 0; expected.size() < steps; p++) {
        if (passes != 0 && p == passes) {
            expected.push_back(70);
            break;
        }
        expected.push_back(60);
        expected.push_back(61);
    }
    notes.resize(expected.size());
    EXPECT_EQ(notes, expected);
    EXPECT_EQ(mem.u8(c + chf::loop_depth), passes != 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Counts, LoopCounts,
                         testing::Values(LoopCase{3, 3}, LoopCase{1, 1}, LoopCase{0, 0}, LoopCase{255, 0}),
                         [](const auto& info) { return "Count" + std::to_string(info.param.count); });

TEST_F(SeqEvents, ALoopRepeatRestoresTheStreamsAndTheChannelVolume) {
    uint32_t c = channel_with({c_loop_start, 2, 60, 1, c_volume, 20, c_loop_end, 61, 1});
    mem.set_u8(c + chf::channel_volume, 99);
    mem.set_u32(c + 0x34, 0x80443000); // volume stream pointer
    mem.set_u16(c + 0x9A, 7);
    step(c);
    mem.set_u32(c + 0x34, 0x80443100);
    mem.set_u16(c + 0x9A, 3);
    step(c); // the volume command, then the loop end repeats and restores
    EXPECT_EQ(mem.u32(c + 0x34), 0x80443000u);
    EXPECT_EQ(mem.u16(c + 0x9A), 7u);
    EXPECT_EQ(mem.u8(c + chf::channel_volume), 99u);
    EXPECT_EQ(note_of(c), 60);
}

TEST_F(SeqEvents, ATempoChangeOnOneTrackSetsTheWholeSongScaledByThatTrack) {
    constexpr uint32_t header = 0x80446000;
    mem.set_u32(header + 0x00, 2);
    mem.set_u32(header + 0x04, 0x40);
    mem.set_u32(header + 0x08, 0x80);
    mem.set_u32(header + 0x0C, 0xC0);
    mem.set_u32(header + 0x40, 0x100);
    mem.set_u32(header + 0x44, 0x110);
    for (uint32_t t = 0; t < 2; t++) {
        mem.set_u32(header + 0x80 + 4 * t, 0);
        mem.set_u32(header + 0xC0 + 4 * t, 0);
    }
    const uint8_t tempo[] = {c_tempo, 90, 48, 0xFF, 0xFF};
    for (uint32_t b = 0; b < 5; b++) mem.set_u8(header + 0x100 + b, tempo[b]);
    const uint8_t held[] = {48, 0xFF, 0xFF};
    for (uint32_t b = 0; b < 3; b++) mem.set_u8(header + 0x110 + b, held[b]);
    call(song_start_vram, {header});
    s.set_effect(2, {48, 0xFF, 0xFF}, 1);
    s.play_effect(2);
    uint32_t first = s.channel(0), second = s.channel(1), effect = s.channel(2);
    mem.set_u16(first + 0x90, 64);
    mem.set_u16(second + 0x90, 200);
    call(event_step_vram, {first, 0});
    uint32_t q = (90u * 0x6000 / 120) / 60;
    for (uint32_t ch : {first, second}) {
        EXPECT_EQ(mem.u16(ch + chf::tempo_base), q);
        EXPECT_EQ(mem.u16(ch + chf::tempo_step), q * 64 >> 7);
    }
    EXPECT_EQ(mem.u16(effect + chf::tempo_step), 409u);
}

TEST_F(SeqEvents, AJumpRestartsBothStreamsAndContinuesAtTheEventBase) {
    uint32_t c = channel_with({c_jump, 0x00, 0x0B, 0x00, 0x10, 0x00, 0x20, 0, 0, 0, 0, 55, 1});
    mem.set_u32(c + 0x84, 0x80443000); // volume-stream base
    mem.set_u32(c + 0x80, 0x80444000); // bend-stream base
    step(c);
    EXPECT_EQ(note_of(c), 55);
    EXPECT_EQ(mem.u32(c + 0x34), 0x80443010u);
    EXPECT_EQ(mem.u32(c + 0x30), 0x80444020u);
    EXPECT_EQ(mem.u16(c + 0x9A), 1u);
    EXPECT_EQ(mem.u16(c + 0x9C), 1u);
}

TEST_F(SeqEvents, AnEffectStartedFromASongJoinsTheSongsHandleAndBank) {
    s.set_effect(5, {48, 0xFF, 0xFF}, 1);
    uint32_t c = channel_with({c_play_effect, 5, 50, 1});
    uint32_t handle = mem.u32(c + chf::handle);
    // A second bank sharing the first one's sounds.
    for (uint32_t field : {0x10u, 0x20u, 0x24u, 0x28u, 0x2Cu}) mem.set_u32(0x80449000 + field, mem.u32(SeqScene::bank + field));
    mem.set_u32(c + chf::bank, 0x80449000);
    step(c);
    uint32_t started = s.channel(1);
    EXPECT_EQ(mem.u16(started + chf::effect_index), 5u);
    EXPECT_EQ(mem.u32(started + chf::handle), handle);
    EXPECT_EQ(mem.u32(started + chf::bank), 0x80449000u);
    EXPECT_EQ(mem.s32(started + chf::priority), 1);
    EXPECT_EQ(mem.s32(c + chf::priority), 1);
}

TEST_F(SeqEvents, RandomNumbersStayWithinHalfTheRangeAndRangeZeroGivesZero) {
    int32_t low = 0, high = 0;
    for (int i = 0; i < 2000; i++) {
        int32_t r = (int32_t)call(random_vram, {255}).r2;
        ASSERT_GE(r, -127);
        ASSERT_LE(r, 127);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, -100);
    EXPECT_GT(high, 100);
    uint32_t before = mem.u32(0x800DBD38);
    EXPECT_EQ(call(random_vram, {0}).r2, 0);
    EXPECT_NE(mem.u32(0x800DBD38), before);
    // Bit 27 feeds back whatever bit 30 holds: eight steps from 0x48000000
    // carry the fed-back bit up to bit 7.
    mem.set_u32(0x800DBD38, 0x48000000);
    call(random_vram, {0});
    EXPECT_EQ(mem.u32(0x800DBD38), 0x80u);
}

} // namespace
