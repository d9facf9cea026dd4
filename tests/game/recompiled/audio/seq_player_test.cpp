// The sequence player: channels for songs and effects by priority, fades,
// tempo, bank preparation, the envelope, auto-pan and pitch, and a synthetic
// sequence driving the synthesizer.
#include <gtest/gtest.h>

#include "game_fixture.h"
#include "seq_scene.h"

namespace {

using namespace zbc::test;

constexpr uint32_t play_song = 0x80059CA4, fade_out = 0x8005A3F8, channel_count = 0x8005A4E4,
                   set_tempo_scale = 0x8005A81C, env_start = 0x8005BAA4, env_step = 0x8005BB70,
                   autopan_start = 0x8005BEB8, autopan_step = 0x8005BF04, update_pitch = 0x8005B8C0,
                   pitch_ratio = 0x8005C524, cmd_envelope = 0x80058480, bank_init = 0x8005AA3C;

// A note held for ever: note 48, delta 0x7FFF.
const std::vector<uint8_t> held_note = {48, 0xFF, 0xFF};

class SeqPlayer : public GameTest {
protected:
    // A song of relative offsets at `header`: its tracks' event streams
    // (each a held note), no volume or bend streams.
    static constexpr uint32_t songs = 0x80446000;
    uint32_t song(uint32_t index, uint32_t tracks) {
        uint32_t header = songs + 0x400 * index;
        mem.set_u32(header + 0x00, tracks);
        mem.set_u32(header + 0x04, 0x40);
        mem.set_u32(header + 0x08, 0x80);
        mem.set_u32(header + 0x0C, 0xC0);
        mem.set_u32(header + 0x10, 0);
        mem.set_u32(header + 0x14, 0);
        for (uint32_t t = 0; t < tracks; t++) {
            uint32_t stream = 0x100 + 0x10 * t;
            mem.set_u32(header + 0x40 + 4 * t, stream);
            mem.set_u32(header + 0x80 + 4 * t, 0);
            mem.set_u32(header + 0xC0 + 4 * t, 0);
            for (size_t b = 0; b < held_note.size(); b++) mem.set_u8(header + stream + (uint32_t)b, held_note[b]);
        }
        return header;
    }
    uint32_t track_stream(uint32_t header, uint32_t t) const { return header + 0x100 + 0x10 * t; }
    uint32_t base_of(SeqScene& s, uint32_t i) const { return mem.u32(s.channel(i) + 0x78); }
};

TEST_F(SeqPlayer, AnEffectTakesAFreeChannelAndStealsOnlyAStrictlyLowerPriority) {
    SeqScene s(rdram(), 3);
    s.set_effect(1, held_note, 5);
    s.set_effect(2, held_note, 9);
    EXPECT_EQ(s.play_effect(1), 1u);
    EXPECT_EQ(s.play_effect(1), 2u);
    EXPECT_EQ(s.play_effect(1), 3u);
    // An equal priority steals neither.
    EXPECT_EQ(s.play_effect_ex(2, 128, 128, 0, 5), 0u);
    // A higher one steals the first of the equals.
    EXPECT_EQ(s.play_effect_ex(2, 100, 90, 0, 6), 4u);
    EXPECT_EQ(mem.u32(s.channel(0) + chf::handle), 4u);
    EXPECT_EQ(mem.u16(s.channel(0) + chf::effect_index), 2u);
    EXPECT_EQ(mem.u16(s.channel(0) + chf::volume), 100u);
    EXPECT_EQ(mem.u16(s.channel(0) + chf::pan_scale), 90u);
    EXPECT_EQ(mem.s32(s.channel(0) + chf::priority), 6);
    // Priority -1 reads the table: 9 steals the lowest, channel 1.
    EXPECT_EQ(s.play_effect_ex(2, 128, 128, 0, -1), 5u);
    EXPECT_EQ(mem.u32(s.channel(1) + chf::handle), 5u);
    // Replace restarts the first channel of the same effect.
    EXPECT_EQ(s.play_effect_ex(2, 128, 128, 1, 0), 6u);
    EXPECT_EQ(mem.u32(s.channel(0) + chf::handle), 6u);
}

TEST_F(SeqPlayer, WithEveryChannelPlayingASongAnEffectGetsNone) {
    SeqScene s(rdram(), 3);
    s.set_effect(1, held_note, 100);
    call(play_song, {song(0, 3)});
    EXPECT_EQ(s.play_effect(1), 0u);
    // An effect of index 0 counts as a song channel: never stolen by an effect.
    SeqScene t(rdram(), 1);
    t.set_effect(0, held_note, 1);
    t.set_effect(1, held_note, 100);
    EXPECT_NE(t.play_effect(0), 0u);
    EXPECT_EQ(t.play_effect(1), 0u);
}

TEST_F(SeqPlayer, ASongsTracksTakeEffectsThenOtherSongsThenTheirOwnTrackThenTheirIndex) {
    SeqScene s(rdram(), 4);
    uint32_t other = song(0, 1);
    call(play_song, {other});
    for (int32_t p : {2, 1, 1}) {
        s.set_effect((uint32_t)p + 10, held_note, p);
        s.play_effect((uint32_t)p + 10);
    }
    uint32_t mine = song(1, 5);
    uint32_t handle = call(play_song, {mine}).r2;
    // Track 0 the last of the lowest effects (3), 1 the other (2), 2 the
    // remaining effect (1), 3 the other song's channel (0), 4 falls to 4 mod 4.
    EXPECT_EQ(base_of(s, 3), track_stream(mine, 0));
    EXPECT_EQ(base_of(s, 2), track_stream(mine, 1));
    EXPECT_EQ(base_of(s, 1), track_stream(mine, 2));
    EXPECT_EQ(base_of(s, 0), track_stream(mine, 4));
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(mem.u32(s.channel(i) + chf::handle), (uint32_t)handle);
        EXPECT_EQ(mem.u16(s.channel(i) + chf::effect_index), 0u);
        EXPECT_EQ(mem.u32(s.channel(i) + chf::song), mine);
    }
    // Played again (not relocated again): each track finds its own channel,
    // and track 3, playing nowhere, takes channel 3 mod 4.
    call(play_song, {mine});
    EXPECT_EQ(mem.u32(mine + 0x40), mine + 0x100);
    EXPECT_EQ(base_of(s, 3), track_stream(mine, 3));
    EXPECT_EQ(base_of(s, 2), track_stream(mine, 1));
    EXPECT_EQ(base_of(s, 1), track_stream(mine, 2));
    EXPECT_EQ(base_of(s, 0), track_stream(mine, 4));
}

// An effect at full level: start, peak and sustain 127.
class SeqFade : public SeqPlayer {
protected:
    uint32_t start(SeqScene& s) {
        s.build_bank(1);
        s.set_effect(1, envelope(1, 127, 1, 127, 1, 127, 1) + held_note, 5);
        uint32_t h = s.play_effect(1);
        s.frame();
        s.frame();
        return h;
    }
    uint32_t last_volume(SeqScene& s) const { return mem.u16(s.channel(0) + chf::last_volume); }
    static constexpr uint32_t full = (127u * 127 * 127 * 128 >> 13) * 0x7FFF >> 15;
};

TEST_F(SeqFade, AFadeOfNFramesPlaysNMoreFramesDownToZeroAndStopsAfter) {
    SeqScene s(rdram(), 1);
    uint32_t h = start(s);
    ASSERT_EQ(last_volume(s), full);
    EXPECT_EQ(call(fade_out, {h, 4}).r2, 1u);
    std::vector<uint32_t> volumes;
    for (int i = 0; i < 4; i++) {
        s.frame();
        volumes.push_back(last_volume(s));
    }
    EXPECT_EQ(volumes, (std::vector<uint32_t>{full * 3 / 4, full * 2 / 4, full / 4, 0}));
    EXPECT_NE(mem.u32(s.channel(0) + chf::event_ptr), 0u);
    s.frame();
    EXPECT_EQ(mem.u32(s.channel(0) + chf::event_ptr), 0u);
    EXPECT_EQ(mem.u32(s.channel(0) + chf::handle), 0u);
    EXPECT_EQ(mem.u8(s.channel(0) + chf::sounding), 0u);
}

TEST_F(SeqFade, AFadeOfZeroStopsAtTheNextFrameAndIsCountedUntilThen) {
    SeqScene s(rdram(), 1);
    uint32_t h = start(s);
    call(fade_out, {h, 0});
    EXPECT_EQ(mem.s32(s.channel(0) + chf::fade_length), 1);
    EXPECT_EQ(call(channel_count, {h}).r2, 1u);
    s.frame();
    EXPECT_EQ(mem.u32(s.channel(0) + chf::event_ptr), 0u);
    EXPECT_EQ(call(channel_count, {h}).r2, 0u);
}

TEST_F(SeqFade, AFadeOfMinusOneEndsARunningFade) {
    SeqScene s(rdram(), 1);
    uint32_t h = start(s);
    call(fade_out, {h, 4});
    s.frame();
    EXPECT_EQ(last_volume(s), full * 3 / 4);
    call(fade_out, {h, (uint32_t)-1});
    for (int i = 0; i < 6; i++) s.frame();
    EXPECT_EQ(last_volume(s), full);
    EXPECT_NE(mem.u32(s.channel(0) + chf::event_ptr), 0u);
    // Handle 0 touches nothing.
    EXPECT_EQ(call(fade_out, {0, 0}).r2, 0u);
}

TEST_F(SeqPlayer, TheTempoStepIs409At60FramesPerSecondAnd491At50) {
    struct Case {
        uint32_t tv;
        uint32_t step;
        uint32_t usec;
    };
    for (Case c : {Case{1, 409, 16666}, Case{0, 491, 20000}}) {
        SeqScene s(rdram(), 1, c.tv);
        s.build_bank(1);
        s.set_effect(1, std::vector<uint8_t>{c_tempo, 150} + held_note, 1);
        uint32_t h = s.play_effect(1);
        EXPECT_EQ(mem.u16(s.channel(0) + chf::tempo_step), c.step);
        EXPECT_EQ(mem.u16(s.channel(0) + chf::tempo_base), c.step);
        EXPECT_EQ(s.frame(), c.usec);
        // 150 beats per minute: (150 × 0x6000 / 120) / fps; an effect keeps
        // its base.
        EXPECT_EQ(mem.u16(s.channel(0) + chf::tempo_step), (150u * 0x6000 / 120) / (c.tv ? 60 : 50));
        EXPECT_EQ(mem.u16(s.channel(0) + chf::tempo_base), c.step);
        // The tempo scale is clamped to 1..256.
        for (auto [scale, used] : {std::pair<int32_t, uint32_t>{0, 1}, {-5, 1}, {1000, 256}, {64, 64}}) {
            call(set_tempo_scale, {h, (uint32_t)scale});
            EXPECT_EQ(mem.u16(s.channel(0) + 0x90), used);
            EXPECT_EQ(mem.u16(s.channel(0) + chf::tempo_step), used * c.step >> 7);
        }
    }
}

// A note lasts its delta in ticks, 48 to the beat: each event starts when the
// notes before it have lasted theirs, at the tempo the track sets (120 beats
// a minute without one), on either television's frame rate.
TEST_F(SeqPlayer, EachNoteStartsWhenTheNotesBeforeItHaveLastedTheirDeltas) {
    struct Case {
        const char* name;
        bool song;
        uint8_t beats_per_minute; // 0: no tempo command
        uint32_t tv;
        double frames_per_second;
    };
    const Case cases[] = {
        {"EffectAtTheDefaultTempo", false, 0, 1, 60.0},
        {"EffectAt150BeatsAMinute", false, 150, 1, 60.0},
        {"SongAt90BeatsAMinute", true, 90, 1, 60.0},
        {"SongAt90BeatsAMinuteOnPal", true, 90, 0, 50.0},
    };
    const uint8_t notes[] = {48, 50, 53, 57, 60};
    const uint8_t deltas[] = {24, 48, 12, 36, 60};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeqScene s(rdram(), 1, c.tv);
        s.build_bank(1);
        std::vector<uint8_t> bytes;
        if (c.beats_per_minute != 0) {
            bytes = {c_tempo, c.beats_per_minute};
        }
        for (size_t i = 0; i < std::size(notes); i++) {
            bytes.push_back(notes[i]);
            bytes.push_back(deltas[i]);
        }
        bytes.push_back(c_end);
        if (c.song) {
            uint32_t header = song(0, 1);
            ASSERT_LE(bytes.size(), 0x10u);
            for (size_t b = 0; b < bytes.size(); b++) mem.set_u8(track_stream(header, 0) + (uint32_t)b, bytes[b]);
            call(play_song, {header});
        } else {
            s.set_effect(1, bytes, 1);
            ASSERT_NE(s.play_effect(1), 0u);
        }
        // The frames at which the channel moves on in its events: each
        // note's start, then the end of the track.
        const uint32_t channel = s.channel(0);
        std::vector<int> moves;
        uint32_t events = mem.u32(channel + chf::event_ptr);
        for (int frame = 1; frame <= 1000 && events != 0; frame++) {
            s.frame();
            if (mem.u32(channel + chf::event_ptr) != events) {
                events = mem.u32(channel + chf::event_ptr);
                moves.push_back(frame);
            }
        }
        ASSERT_EQ(moves.size(), std::size(notes) + 1);
        EXPECT_EQ(moves[0], 1);
        const double beats_per_minute = c.beats_per_minute != 0 ? c.beats_per_minute : 120.0;
        for (size_t i = 0; i < std::size(notes); i++) {
            const double frames = deltas[i] / 48.0 * 60.0 / beats_per_minute * c.frames_per_second;
            EXPECT_NEAR(moves[i + 1] - moves[i], frames, 1.0) << "note " << i;
        }
    }
}

TEST_F(SeqPlayer, ABankIsPreparedOnceAndASharedWaveTableRelocatedOnce) {
    SeqScene s(rdram(), 1);
    constexpr uint32_t bank = 0x80450000, second = 0x80451000, samples = 0x00700000;
    for (uint32_t k : {bank, second}) {
        mem.set_u32(k + 0x10, 0x1234);
        mem.set_u32(k + 0x20, 2);
        mem.set_u32(k + 0x24, 0x100);
        mem.set_u32(k + 0x28, 0x200);
        mem.set_u32(k + 0x2C, 0x300);
        mem.set_u8(k + 0x100, 60);  // +12 semitones
        mem.set_u8(k + 0x101, 0);   // -48
        mem.set_u8(k + 0x200, (uint8_t)-50);
        mem.set_u8(k + 0x204, 25);
        mem.set_u32(k + 0x300, 0x400);
        mem.set_u32(k + 0x304, 0);
    }
    // The first sound: an ADPCM wave with a loop and a codebook.
    mem.set_u32(bank + 0x400, 0x20);
    mem.set_u8(bank + 0x408, 0);
    mem.set_u32(bank + 0x40C, 0x500);
    mem.set_u32(bank + 0x410, 0x600);
    // The second bank's second sound names the first bank's wave table.
    mem.set_u32(bank + 0x304, 0x420);
    mem.set_u32(bank + 0x420, 0xFF001000); // absolute: left as it is
    mem.set_u8(bank + 0x428, 1);
    mem.set_u32(bank + 0x42C, 0);
    mem.set_u32(second + 0x304, bank + 0x400 - second);
    mem.set_u32(second + 0x300, 0x400);
    mem.set_u32(second + 0x400, 0x40);
    mem.set_u8(second + 0x408, 1);
    mem.set_u32(second + 0x40C, 0);

    call(bank_init, {bank, samples});
    call(bank_init, {bank, samples});
    call(bank_init, {second, samples});
    EXPECT_EQ(mem.u32(bank + 0x10), 0x80001234u);
    EXPECT_EQ(mem.u32(bank + 0x24), bank + 0x100);
    EXPECT_EQ(mem.u32(bank + 0x300), bank + 0x400);
    EXPECT_EQ(mem.u32(bank + 0x400), samples + 0x20);
    EXPECT_EQ(mem.u8(bank + 0x409), 1u);
    EXPECT_EQ(mem.u32(bank + 0x40C), bank + 0x500);
    EXPECT_EQ(mem.u32(bank + 0x410), bank + 0x600);
    EXPECT_EQ(mem.u32(bank + 0x420), 0xFF001000u);
    EXPECT_EQ(mem.u32(bank + 0x42C), 0u);
    // Fine tune / 100 plus coarse tune - 48.
    EXPECT_FLOAT_EQ(mem.f32(bank + 0x200), -0.5f + 12.0f);
    EXPECT_FLOAT_EQ(mem.f32(bank + 0x204), 0.25f - 48.0f);
    EXPECT_EQ(mem.u32(second + 0x304), bank + 0x400);
    EXPECT_EQ(mem.u32(second + 0x400), samples + 0x40);
}

// The envelope stepped one tick per frame from a note at clock 0.
class SeqEnvelope : public SeqPlayer {
protected:
    struct Step {
        uint32_t phase;
        uint32_t level;
    };
    std::vector<Step> run(SeqScene& s, const std::vector<uint8_t>& bytes, int frames, int release_at) {
        uint32_t c = s.channel(0);
        uint32_t e = s.place(bytes);
        call(cmd_envelope, {c, e});
        mem.set_u32(c + chf::note_start, 0);
        mem.set_u32(c + chf::next_event, 0x40000);
        mem.set_u16(c + chf::delta, 1);
        call(env_start, {c});
        std::vector<Step> steps;
        for (int f = 1; f <= frames; f++) {
            mem.set_u32(c + chf::clock, 256u * (uint32_t)f);
            if (f == release_at) mem.set_u32(c + chf::release_time, 256u * (uint32_t)f);
            call(env_step, {c});
            steps.push_back({mem.u8(c + chf::phase), mem.u8(c + chf::level)});
        }
        return steps;
    }
    static std::vector<uint32_t> levels(const std::vector<Step>& steps) {
        std::vector<uint32_t> l;
        for (const Step& s : steps) l.push_back(s.level);
        return l;
    }
    static std::vector<uint32_t> phases(const std::vector<Step>& steps) {
        std::vector<uint32_t> p;
        for (const Step& s : steps) p.push_back(s.phase);
        return p;
    }
};

TEST_F(SeqEnvelope, DividerZeroStepsEveryTickThroughEveryPhase) {
    SeqScene s(rdram(), 1);
    // Start 0, attack 4 steps to 100, decay 2 steps to 60, release 3 steps.
    std::vector<Step> steps = run(s, {0, 0, 4, 100, 2, 60, 3}, 12, 8);
    EXPECT_EQ(mem.u8(s.channel(0) + chf::divider), 1u);
    EXPECT_EQ(mem.s32(s.channel(0) + chf::envelope_rate), 1024);
    EXPECT_EQ(levels(steps), (std::vector<uint32_t>{25, 50, 75, 100, 80, 60, 60, 60, 40, 20, 0, 0}));
    EXPECT_EQ(phases(steps), (std::vector<uint32_t>{1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5}));
}

TEST_F(SeqEnvelope, DividerFourChangesTheLevelOnlyEveryFourthFrame) {
    SeqScene s(rdram(), 1);
    std::vector<Step> steps = run(s, {4, 10, 4, 90, 0, 50, 0}, 24, 21);
    EXPECT_EQ(mem.s32(s.channel(0) + chf::envelope_rate), 256);
    // Every fourth frame one step of 4 ticks; a decay of 0 steps ends at its
    // first step, and so does a release of 0 steps.
    std::vector<uint32_t> expected = {10, 10, 10, 30, 30, 30, 30, 50, 50, 50, 50, 70, 70, 70, 70, 90,
                                      90, 90, 90, 50, 0, 0, 0, 0};
    EXPECT_EQ(levels(steps), expected);
    EXPECT_EQ(steps[19].phase, 3u);
    EXPECT_EQ(steps[20].phase, 5u);
}

TEST_F(SeqPlayer, AutoPanBouncesAt127AndMovesOneUnitPerTickAtSpeed64) {
    SeqScene s(rdram(), 1);
    uint32_t c = s.channel(0);
    auto sweep = [&](uint8_t pan, uint8_t speed, int ticks, bool force_rising = false) {
        mem.set_u8(c + chf::pan, pan);
        mem.set_u8(c + chf::autopan_speed, speed);
        mem.set_u32(c + chf::note_start, 0);
        call(autopan_start, {c});
        EXPECT_EQ(mem.u8(c + chf::autopan_falling), pan & 0x40);
        if (force_rising) mem.set_u8(c + chf::autopan_falling, 0);
        std::vector<uint32_t> pans;
        for (int t = 1; t <= ticks; t++) {
            mem.set_u32(c + chf::clock, 256u * (uint32_t)t);
            call(autopan_step, {c});
            pans.push_back(mem.u8(c + chf::pan));
        }
        return pans;
    };
    // Rising from 126 (a pan from 64 up starts falling) at speed 128.
    EXPECT_EQ(sweep(126, 128, 3, true), (std::vector<uint32_t>{127, 125, 123}));
    EXPECT_EQ(sweep(126, 128, 2), (std::vector<uint32_t>{124, 122}));
    EXPECT_EQ(sweep(10, 64, 3), (std::vector<uint32_t>{11, 12, 13}));
    // Falling from 64 and up: it stops at 0 and turns.
    EXPECT_EQ(sweep(66, 192, 3), (std::vector<uint32_t>{63, 60, 57}));
    std::vector<uint32_t> down = sweep(70, 0xC0, 26);
    EXPECT_EQ(down[22], 1u);
    EXPECT_EQ(down[23], 0u);
    EXPECT_EQ(down[24], 3u);
}

TEST_F(SeqPlayer, APitchPastTheLimitPlaysAtRatioTwoWithVelocityZero) {
    SeqScene s(rdram(), 1);
    uint32_t c = s.channel(0);
    uint32_t pv = mem.u32(s.voice(0) + 8);
    auto pitch_of = [&](float note_pitch) {
        mem.set_u32(c + chf::note_pitch, float_bits(note_pitch));
        mem.set_u8(c + chf::velocity, 100);
        call(update_pitch, {c, 0, float_bits(0.0f)});
        return mem.f32(mem.u32(pv + 0x80) + 0x14);
    };
    EXPECT_NEAR(pitch_of(7.0f), std::pow(2.0, 7.0 / 12), 1e-4);
    EXPECT_EQ(mem.u8(c + chf::velocity), 100u);
    EXPECT_EQ(pitch_of(13.0f), 2.0f);
    EXPECT_EQ(mem.u8(c + chf::velocity), 0u);
    EXPECT_NEAR(pitch_of(-12.0f), 0.5, 1e-3);
    // The same pitch again sends nothing.
    uint32_t last = mem.u32(pv + 0x80);
    call(update_pitch, {c, 0, float_bits(0.0f)});
    EXPECT_EQ(mem.u32(pv + 0x80), last);
    recomp_context ctx = make_call_context(rdram(), {});
    ctx.f12.fl = 0.0f;
    find_function_for_vram((int32_t)pitch_ratio)(rdram(), &ctx);
    EXPECT_EQ(ctx.f0.fl, 1.0f);
}

TEST_F(SeqPlayer, ASyntheticSequenceStartsTheSynthesizersVoicesAtItsNotesPitchesAndVolumes) {
    SeqScene s(rdram(), 2);
    s.build_bank(2);
    // Note 48 (ratio 1), then sound 1 at note 55 with velocity 64, then a
    // release and the end; each note lasts 24 ticks (about 15 frames).
    std::vector<uint8_t> bytes = envelope(1, 127, 1, 127, 1, 127, 2) + std::vector<uint8_t>{48, 24} +
                                 std::vector<uint8_t>{c_sound, 1, c_note_velocity, 55, 64, 24} +
                                 std::vector<uint8_t>{96, 64, 24, c_end};
    s.set_effect(3, bytes, 1);
    ASSERT_NE(s.play_effect(3), 0u);
    uint32_t pv = mem.u32(s.voice(0) + 8);
    struct Seen {
        uint32_t wave;
        float ratio;
        uint32_t volume;
        uint32_t active;
    };
    std::vector<Seen> seen;
    for (int f = 0; f < 60; f++) {
        s.synth->frame(735);
        seen.push_back({mem.u32(pv + 0x20), mem.f32(pv + 0x44), mem.u16(pv + 0x5A), mem.u32(pv + 0x84)});
    }
    auto volume_for = [](uint32_t velocity) {
        uint32_t v = (127u * 127 * velocity * 128 >> 13) * 0x7FFF >> 15;
        return v * v >> 15;
    };
    EXPECT_EQ(seen[8].wave, s.waves[0]);
    EXPECT_EQ(seen[8].active, 1u);
    EXPECT_NEAR(seen[8].ratio, 1.0f, 1e-4);
    EXPECT_EQ(seen[8].volume, volume_for(127));
    EXPECT_EQ(seen[24].wave, s.waves[1]);
    EXPECT_NEAR(seen[24].ratio, std::pow(2.0, 7.0 / 12), 1e-3);
    EXPECT_EQ(seen[24].volume, volume_for(64));
    // The release takes two steps to silence; the end of the track stops the voice.
    EXPECT_EQ(seen[40].volume, 0u);
    EXPECT_EQ(seen[59].active, 0u);
    EXPECT_EQ(mem.u32(s.channel(0) + chf::event_ptr), 0u);
}

} // namespace

namespace {

constexpr uint32_t volume_pan_vram = 0x8005B6CC, trill_step_vram = 0x8005C068, vibrato_step_vram = 0x8005C11C;

class SeqVoiceOutput : public SeqPlayer {
protected:
    SeqVoiceOutput() : s(rdram(), 1) {
        c = s.channel(0);
        pv = mem.u32(s.voice(0) + 8);
        mem.set_u8(c + chf::channel_volume, 127);
        mem.set_u8(c + chf::level, 127);
        mem.set_u8(c + chf::velocity, 127);
        mem.set_u8(c + chf::last_pan, mem.u8(c + chf::pan));
    }
    // The last update queued on the voice: its type and value.
    std::pair<int16_t, uint32_t> last_update() const {
        uint32_t u = mem.u32(pv + 0x80);
        return {mem.s16(u + 0x10), mem.u32(u + 0x14)};
    }

    SeqScene s;
    uint32_t c = 0, pv = 0;
};

TEST_F(SeqVoiceOutput, VolumeIsTheProductOfItsFactorsUnderTheMasterAndTheFade) {
    struct Case {
        uint16_t volume;
        uint16_t effect_index;
        uint16_t effects_master, songs_master;
        int32_t remaining, length;
        uint32_t sent;
    };
    const uint32_t full = 127u * 127 * 127 * 128 >> 13; // 32005
    for (Case k : {Case{128, 0, 0x7FFF, 0x4000, -1, 0, full * 0x4000 >> 15},
                   Case{128, 3, 0x2000, 0x7FFF, -1, 0, full * 0x2000 >> 15},
                   Case{300, 0, 0x7FFF, 0x7FFF, -1, 0, 0x7FFFu * 0x7FFF >> 15},
                   Case{128, 0, 0x7FFF, 0x7FFF, 2, 5, (full * 0x7FFF >> 15) * 2 / 5}}) {
        mem.set_u16(c + chf::volume, k.volume);
        mem.set_u16(c + chf::effect_index, k.effect_index);
        mem.set_u16(0x800DC7E4, k.effects_master);
        mem.set_u16(0x800E74A8, k.songs_master);
        mem.set_u32(c + chf::fade_remaining, (uint32_t)k.remaining);
        mem.set_u32(c + chf::fade_length, (uint32_t)k.length);
        mem.set_u16(c + chf::last_volume, 0xFFFF);
        call(volume_pan_vram, {c, 0});
        EXPECT_EQ(mem.u16(c + chf::last_volume), k.sent);
        EXPECT_EQ(last_update(), (std::pair<int16_t, uint32_t>{11, k.sent}));
    }
    // The same volume again sends nothing.
    uint32_t before = mem.u32(pv + 0x80);
    call(volume_pan_vram, {c, 0});
    EXPECT_EQ(mem.u32(pv + 0x80), before);
}

TEST_F(SeqVoiceOutput, ThePanIsScaledByThePanScaleAndSentWhenItChanges) {
    for (auto [scale, pan, sent] : {std::tuple<uint16_t, uint8_t, uint32_t>{128, 100, 100}, {0, 100, 0}, {64, 100, 50},
                                    {256, 100, (200u & 0x7F)}}) {
        mem.set_u16(c + chf::pan_scale, scale);
        mem.set_u8(c + chf::pan, pan);
        mem.set_u8(c + chf::last_pan, 255);
        call(volume_pan_vram, {c, 0});
        EXPECT_EQ(last_update(), (std::pair<int16_t, uint32_t>{12, sent}));
        EXPECT_EQ(mem.u8(c + chf::last_pan), pan);
    }
}

TEST_F(SeqVoiceOutput, ATrillAlternatesByItsCountsAndAnIntervalOfZeroNeverMoves) {
    auto run = [&](int8_t interval, int frames) {
        mem.set_u8(c + 0xD0, (uint8_t)interval);
        mem.set_u8(c + 0xC6, 2); // frames on the interval
        mem.set_u8(c + 0xC7, 3); // frames on the note
        mem.set_u8(c + 0xC8, 3);
        mem.set_u8(c + 0xC9, 0);
        std::vector<float> offsets;
        for (int i = 0; i < frames; i++) {
            recomp_context ctx = call(trill_step_vram, {c});
            offsets.push_back(ctx.f0.fl);
        }
        return offsets;
    };
    EXPECT_EQ(run(-2, 8), (std::vector<float>{0, 0, -2, -2, 0, 0, 0, -2}));
    EXPECT_EQ(run(0, 8), (std::vector<float>(8, 0.0f)));
    // The counter still runs: after 3 frames it counts the interval's 2.
    EXPECT_EQ(mem.u8(c + 0xC8), 1u);
}

TEST_F(SeqVoiceOutput, VibratoWaitsItsDelayThenSwingsByItsDepth) {
    mem.set_u8(c + 0xAE, 2);                        // delay
    mem.set_u8(c + 0xCD, 8);                        // period
    mem.set_u32(c + 0x1C, float_bits(0.5f));         // depth
    mem.set_u32(c + 0x64, float_bits(0.125f));       // value left from before
    mem.set_u16(c + chf::ticks, 2);
    EXPECT_EQ(call(vibrato_step_vram, {c}).f0.fl, 0.125f);
    // Past the delay: depth × sinf(2 × (ticks − delay) / period × pi), with
    // the game's own sinf.
    auto game_sine = [&](float x) {
        recomp_context ctx = make_call_context(rdram(), {});
        ctx.f12.fl = x;
        find_function_for_vram((int32_t)0x80061290)(rdram(), &ctx);
        return ctx.f0.fl;
    };
    for (uint16_t ticks : {3, 6}) {
        mem.set_u16(c + chf::ticks, ticks);
        float t = (float)(ticks - 2) / 8.0f;
        float x = (float)((double)(2.0f * t) * M_PI);
        EXPECT_EQ(call(vibrato_step_vram, {c}).f0.fl, 0.5f * game_sine(x));
        EXPECT_EQ(mem.f32(c + 0x64), 0.5f * game_sine(x));
    }
}

} // namespace
