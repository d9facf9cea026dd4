// The sound interface: effect requests on channels by priority, carried out
// over the following updates on the real sequence player, the stop of all
// effects, and music with its two parts, fade-out and pitch glide.
#include <gtest/gtest.h>

#include "audio_microcode.h"
#include "game_fixture.h"
#include "seq_scene.h"

namespace {

using namespace zbc::test;

constexpr uint32_t request_vram = 0x8000658C, update_vram = 0x80005F7C, stop_effects_vram = 0x80006708,
                   channel_fade_vram = 0x800067B0, reset_vram = 0x80005EC0, music_play_vram = 0x800067C8,
                   fast_fade_vram = 0x80006998, slow_fade_vram = 0x800069C0, transpose_vram = 0x800069E4,
                   music_volume_vram = 0x80006A78, sound_play_vram = 0x800064C0, side_vram = 0x8000637C;
constexpr uint32_t channels = 0x800C3DF0, music = 0x800E7760;

float f32_of(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class SoundRequests : public GameTest {
protected:
    SoundRequests() : s(rdram(), 4) {
        s.build_bank(1);
        mem.set_u8(0x801D2074, 1);
        call(reset_vram);
    }
    uint32_t record(uint32_t c) const { return channels + 32 * c; }
    int32_t state(uint32_t c) const { return mem.s32(record(c)); }
    void set_state(uint32_t c, int32_t state, int32_t priority = 0) {
        mem.set_u32(record(c), (uint32_t)state);
        mem.set_u32(record(c) + 0x0C, (uint32_t)priority);
    }
    uint32_t request(uint32_t effect, uint32_t channel, int32_t priority, uint32_t volume = 128, uint32_t pan = 0x80) {
        return v0(call(request_vram, {effect, channel, (uint32_t)priority, volume, pan}));
    }
    // An effect that plays until it is stopped.
    void held_effect(uint32_t e) { s.set_effect(e, envelope(1, 127, 1, 127, 1, 127, 1) + std::vector<uint8_t>{48, 0xFF, 0xFF}, 1); }
    // An update, then a frame of the player so stops take effect.
    void update() {
        call(update_vram);
        s.frame();
    }

    SeqScene s;
};

struct RequestCase {
    int32_t state;
    int32_t request_priority;
    uint32_t accepted;
    int32_t next;
};

class RequestStates : public SoundRequests, public testing::WithParamInterface<RequestCase> {};

TEST_P(RequestStates, ARequestIsAcceptedByStateAndPriority) {
    const RequestCase& c = GetParam();
    set_state(2, c.state, 5);
    mem.set_u32(record(2) + 0x08, 77);
    mem.set_u32(record(2) + 0x1C, 1);
    EXPECT_EQ(request(12, 2, c.request_priority, 100, 0x40), c.accepted);
    EXPECT_EQ(state(2), c.next);
    EXPECT_EQ(mem.u32(record(2) + 0x08), c.accepted ? 12u : 77u);
    if (c.accepted) {
        EXPECT_EQ(mem.s32(record(2) + 0x0C), c.request_priority);
        EXPECT_EQ(mem.u32(record(2) + 0x10), 2u);
        EXPECT_EQ(mem.u32(record(2) + 0x14), 0x40u);
        EXPECT_EQ(mem.u32(record(2) + 0x18), 100u);
    }
    EXPECT_EQ(mem.u32(record(2) + 0x1C), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestStates,
    testing::Values(RequestCase{0, -9, 1, 4}, RequestCase{1, 5, 1, 2}, RequestCase{1, 4, 0, 1},
                    RequestCase{2, 5, 1, 2}, RequestCase{2, 4, 0, 2}, RequestCase{4, 6, 1, 4},
                    RequestCase{4, 4, 0, 4}, RequestCase{3, 5, 1, 3}, RequestCase{3, 4, 0, 3},
                    RequestCase{5, 5, 1, 3}, RequestCase{5, 4, 0, 5}, RequestCase{6, 9, 0, 6},
                    RequestCase{-1, 9, 0, -1}),
    [](const auto& info) {
        return "State" + std::to_string(info.param.state + 1) + "Priority" + std::to_string(info.param.request_priority + 10);
    });

TEST_F(SoundRequests, AnEffectStartsReplacesAfterTheEndAndGoesIdleWhenItEnds) {
    held_effect(3);
    s.set_effect(4, {48, 2, c_end}, 1);
    mem.set_u32(record(0) + 0x1C, 1);
    request(3, 0, 5);
    update();
    EXPECT_EQ(state(0), 1);
    EXPECT_EQ(mem.u32(record(0) + 0x1C), 0u);
    uint32_t first = mem.u32(record(0) + 0x04);
    EXPECT_NE(first, 0u);
    // An equal priority replaces: stop, wait for the end, start.
    request(4, 0, 5);
    EXPECT_EQ(state(0), 2);
    update();
    EXPECT_EQ(state(0), 3);
    update();
    EXPECT_EQ(state(0), 1);
    uint32_t second = mem.u32(record(0) + 0x04);
    EXPECT_NE(second, first);
    // The short effect ends by itself.
    for (int i = 0; i < 6; i++) update();
    EXPECT_EQ(state(0), 0);
}

TEST_F(SoundRequests, StoppingAllEffectsSparesChannelNine) {
    held_effect(3);
    const int32_t before[10] = {4, 1, 2, 0, 3, 5, 4, 1, 0, 1};
    for (uint32_t c = 0; c < 10; c++) {
        set_state(c, before[c]);
        mem.set_u32(record(c) + 0x04, 0);
    }
    call(stop_effects_vram);
    const int32_t after[10] = {0, 5, 5, 5, 5, 5, 0, 5, 5, 1};
    for (uint32_t c = 0; c < 10; c++) EXPECT_EQ(state(c), after[c]) << c;
    // Stopped channels with nothing playing are idle after the next update;
    // channel 9's effect has ended too (handle 0).
    update();
    for (uint32_t c = 0; c < 10; c++) EXPECT_EQ(state(c), 0) << c;
}

TEST_F(SoundRequests, AFadedChannelStopsItsSoundAndPlaysTheNextRequest) {
    held_effect(3);
    held_effect(4);
    request(3, 1, 8);
    update();
    call(channel_fade_vram, {1});
    std::vector<int32_t> volumes;
    for (int i = 0; i < 32; i++) {
        update();
        volumes.push_back(mem.s32(record(1) + 0x18));
    }
    EXPECT_EQ(volumes.front(), 124);
    EXPECT_EQ(volumes[30], 4);
    EXPECT_EQ(volumes[31], 0);
    // The sound stops; the channel takes requests by priority and goes idle.
    int32_t faded = state(1);
    EXPECT_EQ(faded, 5);
    EXPECT_EQ(request(4, 1, 1), 0u);
    update();
    EXPECT_EQ(state(1), 0);
    // A later request of any priority plays at full volume.
    EXPECT_EQ(request(4, 1, 1), 1u);
    update();
    update();
    update();
    EXPECT_EQ(state(1), 1);
    uint32_t handle = mem.u32(record(1) + 0x04);
    uint32_t playing = 0;
    for (uint32_t i = 0; i < 4; i++) {
        if (mem.u32(s.channel(i) + chf::handle) == handle) playing = s.channel(i);
    }
    ASSERT_NE(playing, 0u);
    EXPECT_EQ(mem.u16(playing + chf::volume), 128u);
    EXPECT_EQ(mem.u32(record(1) + 0x1C), 0u);
}

TEST_F(SoundRequests, ARequestDuringTheFadesEndStartsOnceTheSoundHasEnded) {
    held_effect(3);
    held_effect(4);
    request(3, 1, 8);
    update();
    call(channel_fade_vram, {1});
    for (int i = 0; i < 32; i++) update();
    ASSERT_EQ(state(1), 5);
    EXPECT_EQ(request(4, 1, 8), 1u);
    EXPECT_EQ(state(1), 3);
    update();
    EXPECT_EQ(state(1), 1);
    EXPECT_EQ(mem.u32(record(1) + 0x1C), 0u);
    // The new effect is not faded.
    for (int i = 0; i < 3; i++) update();
    EXPECT_EQ(mem.s32(record(1) + 0x18), 128);
}

// Music: part A and part B effects started some updates apart.
class MusicRequests : public SoundRequests {
protected:
    MusicRequests() {
        held_effect(20);
        held_effect(21);
        held_effect(22);
        mem.set_u32(0x8007DF60 + 12 * 2 + 0, 20);
        mem.set_u32(0x8007DF60 + 12 * 2 + 4, 21);
        mem.set_u32(0x8007DF60 + 12 * 2 + 8, 3);
        mem.set_u32(0x8007E0E0 + 4 * 2, 22);
    }
    uint32_t channel_of(uint32_t handle) const {
        for (uint32_t i = 0; i < 4; i++) {
            if (handle != 0 && mem.u32(s.channel(i) + chf::handle) == handle) return s.channel(i);
        }
        return 0;
    }
};

TEST_F(MusicRequests, PartBStartsItsDelayAfterPartAAndNotAtAllWithDelayZero) {
    EXPECT_EQ(v0(call(music_play_vram, {2})), 1u);
    std::vector<int32_t> states;
    for (int i = 0; i < 5; i++) {
        update();
        states.push_back(mem.s32(music));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{2, 2, 2, 3, 3}));
    EXPECT_EQ(mem.u16(channel_of(mem.u32(music + 4)) + chf::effect_index), 20u);
    EXPECT_EQ(mem.u16(channel_of(mem.u32(music + 8)) + chf::effect_index), 21u);

    mem.set_u32(0x8007DF60 + 12 * 2 + 8, 0);
    call(music_play_vram, {2});
    for (int i = 0; i < 6; i++) update();
    EXPECT_EQ(mem.s32(music), 2);
    EXPECT_LT(mem.s32(music + 0x18), -4);
}

TEST_F(MusicRequests, MonoPlaysOnlyTheMonoPart) {
    mem.set_u8(0x801D2085, 1);
    call(music_play_vram, {2});
    update();
    EXPECT_EQ(mem.s32(music), 3);
    EXPECT_EQ(mem.u16(channel_of(mem.u32(music + 4)) + chf::effect_index), 22u);
    EXPECT_EQ(mem.u32(music + 8), 0u);
}

TEST_F(MusicRequests, AFastFadeLowersBothPartsByTwoAndStopsOnThe65thUpdate) {
    call(music_play_vram, {2});
    for (int i = 0; i < 4; i++) update();
    uint32_t a = channel_of(mem.u32(music + 4)), b = channel_of(mem.u32(music + 8));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    call(fast_fade_vram);
    for (int update_count = 1; update_count <= 64; update_count++) {
        update();
        ASSERT_EQ(mem.u16(a + chf::volume), 128u - 2 * (uint32_t)update_count) << update_count;
        ASSERT_EQ(mem.u16(b + chf::volume), 128u - 2 * (uint32_t)update_count);
        ASSERT_EQ(mem.s32(music), 3);
    }
    update();
    EXPECT_EQ(mem.s32(music), 0);
    EXPECT_EQ(mem.s32(music + 0x1C), 0);
    EXPECT_EQ(mem.u32(a + chf::event_ptr), 0u);
    EXPECT_EQ(mem.u32(b + chf::event_ptr), 0u);
}

TEST_F(MusicRequests, ASlowFadeStopsOnThe129thUpdate) {
    call(music_play_vram, {2});
    update();
    call(slow_fade_vram);
    for (int i = 0; i < 128; i++) call(update_vram);
    EXPECT_EQ(mem.s32(music + 0x14), 0);
    EXPECT_EQ(mem.s32(music + 0x1C), 1);
    call(update_vram);
    EXPECT_EQ(mem.s32(music + 0x1C), 0);
}

TEST_F(MusicRequests, AGlideRisesBySixHundredthsAndLandsExactlyOnItsTarget) {
    mem.set_u32(0x8007E480 + 4, float_bits(1.0f));
    mem.set_u32(0x8007E480 + 8, float_bits(-0.3f));
    call(music_play_vram, {2});
    for (int i = 0; i < 4; i++) update();
    call(transpose_vram, {1});
    EXPECT_EQ(mem.s32(music + 0x24), 1);
    float expected = 0.0f;
    int updates = 0;
    while (mem.s32(music + 0x24) != 0 && updates < 100) {
        update();
        updates++;
        expected = expected + f32_of(0x3D75C28F);
        if (mem.s32(music + 0x24) != 0) {
            EXPECT_EQ(mem.f32(music + 0x2C), expected);
        }
    }
    EXPECT_EQ(updates, 17);
    EXPECT_EQ(mem.f32(music + 0x2C), 1.0f);
    // Both parts carry the offset.
    update();
    EXPECT_EQ(mem.f32(channel_of(mem.u32(music + 4)) + chf::pitch_offset), 1.0f);
    EXPECT_EQ(mem.f32(channel_of(mem.u32(music + 8)) + chf::pitch_offset), 1.0f);
    // Falling by 0.12 towards -0.3.
    call(transpose_vram, {2});
    EXPECT_EQ(mem.s32(music + 0x24), 2);
    for (int i = 0; i < 11; i++) update();
    EXPECT_EQ(mem.f32(music + 0x2C), -0.3f);
    EXPECT_EQ(mem.s32(music + 0x24), 0);
    // A glide that reaches its target exactly ends there: two steps to 0.12.
    mem.set_u32(0x8007E480 + 12, 0x3DF5C28F);
    mem.set_u32(music + 0x2C, 0);
    call(transpose_vram, {3});
    update();
    update();
    EXPECT_EQ(mem.s32(music + 0x24), 0);
    EXPECT_EQ(mem.u32(music + 0x2C), 0x3DF5C28Fu);
}

TEST_F(MusicRequests, GatedRequestsDoNothing) {
    mem.set_u8(0x801D2074, 0);
    EXPECT_EQ(v0(call(music_play_vram, {2})), (uint32_t)-1);
    EXPECT_EQ(mem.s32(music), 0);
    EXPECT_EQ(v0(call(sound_play_vram, {1})), (uint32_t)-1);
    EXPECT_EQ(v0(call(side_vram, {1, 0})), (uint32_t)-1);
    for (uint32_t c = 0; c < 10; c++) EXPECT_EQ(state(c), 0);
    mem.set_u8(0x801D2079, 1);
    EXPECT_EQ(v0(call(music_play_vram, {2})), 1u);
}

TEST_F(MusicRequests, SoundsTakeTheirChannelPriorityAndPanFromTheTables) {
    mem.set_u32(0x8007E340 + 4 * 6, 33);
    mem.set_u8(0x8007E160 + 12, 7);
    mem.set_u8(0x8007E160 + 13, 9);
    mem.set_u8(0x8007E200 + 12, 3);
    mem.set_u8(0x8007E200 + 13, 4);
    mem.set_u8(0x8007E2A0 + 12, 5);
    mem.set_u8(0x8007E2A0 + 13, 6);
    EXPECT_EQ(v0(call(sound_play_vram, {6})), 1u);
    EXPECT_EQ(mem.u32(record(7) + 0x08), 33u);
    EXPECT_EQ(mem.s32(record(7) + 0x0C), 9);
    EXPECT_EQ(mem.u32(record(7) + 0x14), 0x80u);
    call(side_vram, {6, 0});
    EXPECT_EQ(mem.u32(record(3) + 0x14), 0x40u);
    call(side_vram, {6, 1});
    EXPECT_EQ(mem.u32(record(5) + 0x14), 0xC0u);
    mem.set_u8(0x801D2085, 1);
    mem.set_u32(record(5), 0);
    call(side_vram, {6, 1});
    EXPECT_EQ(mem.u32(record(5) + 0x14), 0x80u);
    // Preset volumes reach both parts.
    mem.set_u32(0x8007E48C + 4, 77);
    mem.set_u8(0x801D2085, 0);
    call(music_play_vram, {2});
    for (int i = 0; i < 4; i++) update();
    call(music_volume_vram, {1});
    EXPECT_EQ(mem.u16(channel_of(mem.u32(music + 4)) + chf::volume), 77u);
    EXPECT_EQ(mem.u16(channel_of(mem.u32(music + 8)) + chf::volume), 77u);
}

// The requests reach the routines through the function table, as the match
// code makes them at a match's opening, and play to samples: the sound
// layer's update, the player's frames in the synthesizer, the command list
// through the translated audio microcode.
TEST_F(MusicRequests, OpeningMusicAndAnEffectPlayThroughTheWholePathToSamples) {
    plant_audio_microcode_data(rdram());
    s.set_effect(23, envelope(1, 127, 1, 127, 1, 127, 1) + std::vector<uint8_t>{55, 0xFF, 0xFF}, 1);
    mem.set_u32(0x8007E340 + 4 * 6, 23);
    mem.set_u8(0x8007E160 + 12, 2);
    mem.set_u8(0x8007E160 + 13, 5);
    mem.set_u32(0x8007DF60 + 12 * 2 + 8, 1);
    EXPECT_EQ(v0(call_guest(rdram(), music_play_vram, {2})), 1u);
    EXPECT_EQ(v0(call_guest(rdram(), sound_play_vram, {6})), 1u);
    std::vector<double> levels;
    for (int f = 0; f < 30; f++) {
        call(update_vram);
        SynthScene::Frame frame = s.synth->frame(736);
        ASSERT_TRUE(run_audio_list(rdram(), SynthScene::list_vram, frame.end - SynthScene::list_vram));
        levels.push_back(rms(guest_samples(rdram(), SynthScene::output_vram, 736 * 2)));
    }
    // The synthetic samples hold quiet stretches; nearly every frame sounds.
    size_t sounding_frames = (size_t)std::count_if(levels.begin(), levels.end(), [](double l) { return l > 100.0; });
    EXPECT_GE(sounding_frames, 28u);
    // Both music parts and the effect sound, each on its own voice.
    uint32_t effect_handle = mem.u32(record(2) + 0x04);
    std::vector<uint32_t> sounding_effects;
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t c = s.channel(i);
        if (mem.u8(c + chf::sounding) != 0) sounding_effects.push_back(mem.u16(c + chf::effect_index));
        if (mem.u32(c + chf::handle) == effect_handle) {
            EXPECT_EQ(mem.u32(mem.u32(s.voice(i) + 8) + 0x84), 1u);
        }
    }
    std::sort(sounding_effects.begin(), sounding_effects.end());
    EXPECT_EQ(sounding_effects, (std::vector<uint32_t>{20, 21, 23}));
}

} // namespace
