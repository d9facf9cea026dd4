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

namespace {

// One command handler run on a channel: the bytes after the command byte,
// how far it reads, and one field it sets.
struct CommandCase {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> args;
    uint32_t reads;
    uint32_t offset;
    uint32_t width; // 1, 2 or 4 bytes
    uint32_t expected;
};

constexpr uint32_t ends_track = 0xFFFFFFFF;

class Commands : public SeqEvents, public testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, AHandlerReadsItsArgumentsAndSetsItsField) {
    const CommandCase& k = GetParam();
    uint32_t c = channel_with({48, 0xFF, 0xFF});
    mem.set_u32(c + chf::note_pitch, float_bits(3.5f));
    mem.set_u32(c + 0x88, float_bits(0.25f)); // detune
    mem.set_u32(c + chf::pitch_offset, float_bits(1.0f));
    mem.set_u32(c + 0x6C, float_bits(3.0f)); // bend value
    mem.set_u8(c + 0xCA, 1); // velocity flag
    std::vector<uint8_t> bytes = k.args;
    bytes.insert(bytes.begin(), k.command);
    uint32_t at = s.place(bytes);
    uint32_t next = v0(call(seq_handlers[k.command - 0x80], {c, at + 1}));
    EXPECT_EQ(next, k.reads == ends_track ? 0u : at + 1 + k.reads);
    uint32_t got = k.width == 1 ? mem.u8(c + k.offset) : k.width == 2 ? mem.u16(c + k.offset) : mem.u32(c + k.offset);
    EXPECT_EQ(got, k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, Commands,
    testing::Values(
        CommandCase{"SoundLong", c_sound, {0x81, 0x05}, 2, 0xA6, 2, 0x105},
        CommandCase{"GlideSetsTheReachedPitch", c_glide, {12}, 1, 0x4C, 4, 0x40600000},
        CommandCase{"GlideTime", c_glide, {12}, 1, 0xB0, 1, 12},
        CommandCase{"GateEarly", c_gate_early, {5}, 1, 0xAC, 2, 5},
        CommandCase{"GateTime", c_gate_time, {0x01, 0x02}, 2, 0xAA, 2, 0x102},
        CommandCase{"VibratoDepth", c_vibrato, {3, 8, 32}, 3, 0x1C, 4, 0x40000000},
        CommandCase{"VibratoPeriod", c_vibrato, {3, 8, 32}, 3, 0xCD, 1, 8},
        CommandCase{"VibratoInverted", c_vibrato_inverted, {1, 2, 64}, 3, 0x1C, 4, 0xC0000000},
        CommandCase{"VibratoOff", c_vibrato_off, {}, 0, 0xCD, 1, 0},
        CommandCase{"FixedDelta", c_fixed_delta, {0x80, 0x30}, 2, 0xA4, 2, 0x30},
        CommandCase{"ExplicitDelta", c_explicit_delta, {}, 0, 0xAF, 1, 1},
        CommandCase{"NoteOffset", c_note_offset, {0xFD}, 1, 0xB1, 1, 0xFD},
        CommandCase{"SkipOffset", c_skip_offset, {}, 0, 0xB2, 1, 1},
        // (1.0 - 0.25) + 50 / 100
        CommandCase{"DetuneOffset", c_detune, {50}, 1, 0x2C, 4, 0x3FA00000},
        CommandCase{"Detune", c_detune, {0xCE}, 1, 0x88, 4, 0xBF000000},
        CommandCase{"KeepEnvelope", c_keep_envelope, {}, 0, 0xCE, 1, 1},
        CommandCase{"Legato", c_legato, {}, 0, 0xCF, 1, 1},
        CommandCase{"TrillInterval", c_trill, {0xFE, 3, 4}, 3, 0xD0, 1, 0xFE},
        CommandCase{"TrillOn", c_trill, {0xFE, 3, 4}, 3, 0xC6, 1, 3},
        CommandCase{"TrillOff", c_trill_off, {}, 0, 0xC6, 1, 0},
        CommandCase{"NoteVelocityOff", c_note_velocity_off, {}, 0, 0xCA, 1, 0},
        CommandCase{"DefaultVelocity", c_default_velocity, {77}, 1, 0xCB, 1, 77},
        CommandCase{"DefaultVelocityClearsTheFlag", c_default_velocity, {77}, 1, 0xCA, 1, 0},
        CommandCase{"PanHalves", c_pan, {101}, 1, 0xB5, 1, 50},
        CommandCase{"SkipTwo", c_skip2, {9, 9}, 2, 0xB5, 1, 64},
        CommandCase{"SkipOne", c_skip1, {9}, 1, 0xB5, 1, 64},
        CommandCase{"KeyMapOff", c_key_map_off, {}, 0, 0x7C, 4, 0},
        CommandCase{"FxMix", c_fx_mix, {40}, 1, 0xC2, 1, 40},
        CommandCase{"Volume", c_volume, {90}, 1, 0xB4, 1, 90},
        // 8 × 0.25 = 2.0; the offset is the bend value 3 × 2.0.
        CommandCase{"BendRange", c_bend_range, {8}, 1, 0x68, 4, 0x40000000},
        CommandCase{"BendRangeOffset", c_bend_range, {8}, 1, 0x20, 4, 0x40C00000},
        CommandCase{"AutoPan", c_autopan, {7}, 1, 0xCC, 1, 7},
        CommandCase{"RandomWithRangeZeroIsTheBase", c_random_volume, {0, 33}, 2, 0xB4, 1, 33},
        CommandCase{"EndClearsTheHandle", c_end, {}, ends_track, 0x40, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
