#include <cstring>

#include "display_list.h"
#include "game_fixture.h"
#include "sound_fakes.h"

namespace zbc::test {
namespace {

constexpr uint32_t scene_pause_run = 0x80044D6C, text_draw_big = 0x8004EC44;
constexpr uint32_t pause_flag = 0x801D7B8F, screen_phase = 0x801D7B71, screen_step = 0x801D7B72;
constexpr uint32_t pause_step = 0x801D7B73, players_hold = 0x801D7B8D, scene_input_block = 0x8008B8F8;
constexpr uint32_t player_1 = 0x801D25A0, player_2 = 0x801D79F0, frame_counter = 0x801D7BC0;
constexpr uint32_t dl_head = 0x800D2FE4, display_list = 0x80400000;
constexpr uint32_t still_string = 0x800ADC60, letter_strings = 0x800ADC68, letter_x = 0x800ADC80;
constexpr uint32_t wave_base_y = 0x800ADCA8, shuffle_offsets = 0x8008B92C, shuffle_rows = 0x8008B8FC;
constexpr uint32_t pad_pressed(uint32_t k) { return 0x800CCC38 + 6 * k; }

struct BigText {
    uint32_t string;
    int32_t x, y;
    bool operator==(const BigText&) const = default;
};
void PrintTo(const BigText& t, std::ostream* out) {
    *out << std::hex << t.string << std::dec << " at " << t.x << ", " << t.y;
}

class ScenePause : public GameTest {
protected:
    SoundFakes sound{SoundFakeReach::entry};
    std::vector<BigText> texts;

    ScenePause() {
        install_entry_fake(text_draw_big).behaves([this](uint8_t*, recomp_context* ctx) {
            texts.push_back({(uint32_t)ctx->r4, (int32_t)ctx->r5, (int32_t)ctx->r6});
            EXPECT_EQ((uint32_t)ctx->r7, 0u);
        });
        mem.set_u32(dl_head, display_list);
        mem.set_u8(screen_phase, 4);
        mem.set_u8(player_1, 1);
        mem.set_u8(player_2, 1);
        // Offsets 3i, rows alternating in direction with factors r + i.
        for (uint32_t i = 0; i < 13; i++) {
            mem.set_u8(shuffle_offsets + i, (uint8_t)(3 * i));
        }
        for (uint32_t r = 0; r < 8; r++) {
            mem.set_u8(shuffle_rows + 6 * r, (uint8_t)(r % 2 == 0 ? 1 : 0));
            for (uint32_t i = 0; i < 5; i++) {
                mem.set_u8(shuffle_rows + 6 * r + 1 + i, (uint8_t)(r + i));
            }
        }
        for (uint32_t i = 0; i < 5; i++) {
            set_double(letter_x + 8 * i, 100.5 + 16 * i);
        }
        set_double(wave_base_y, 100.75);
    }

    void set_double(uint32_t at, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        mem.set_u64(at, bits);
    }
    void press(bool pad0, bool pad1) {
        mem.set_u16(pad_pressed(0), pad0 ? 0x1000 : 0);
        mem.set_u16(pad_pressed(1), pad1 ? 0x1000 : 0);
    }
};

TEST_F(ScenePause, StartTogglesFromThePadsOfThePlayersPresent) {
    const SoundRequest pause_volume{SoundRoutine::music_set_volume, 2}, run_volume{SoundRoutine::music_set_volume, 1};
    const struct {
        const char* name;
        uint8_t p1, p2, phase, block;
        bool pad0, pad1;
        uint8_t paused;
        std::vector<SoundRequest> sounds;
    } cases[] = {
        {"player 1 absent: pad 1", 0, 1, 4, 0, false, true, 1, {pause_volume, {SoundRoutine::sound_play_side, 23, 1}}},
        {"player 1 absent: pad 0", 0, 1, 4, 0, true, false, 0, {}},
        {"player 2 absent: pad 0", 1, 0, 4, 0, true, false, 1, {pause_volume, {SoundRoutine::sound_play_side, 23, 0}}},
        {"player 2 absent: pad 1", 1, 0, 4, 0, false, true, 0, {}},
        {"both: pad 1", 1, 1, 4, 0, false, true, 1, {pause_volume, {SoundRoutine::sound_play_side, 23, 1}}},
        {"both pads in one frame", 1, 1, 4, 0, true, true, 0,
         {pause_volume, {SoundRoutine::sound_play_side, 23, 0}, run_volume}},
        {"phase 0", 1, 1, 0, 0, true, false, 0, {}},
        {"input blocked", 1, 1, 4, 1, true, false, 0, {}},
    };
    for (const auto& c : cases) {
        mem.set_u8(pause_flag, 0);
        mem.set_u8(player_1, c.p1);
        mem.set_u8(player_2, c.p2);
        mem.set_u8(screen_phase, c.phase);
        mem.set_u8(scene_input_block, c.block);
        press(c.pad0, c.pad1);
        sound.clear();
        call(scene_pause_run);
        EXPECT_EQ(mem.u8(pause_flag), c.paused) << c.name;
        EXPECT_EQ(sound.requests(), c.sounds) << c.name;
    }
}

TEST_F(ScenePause, ResumingLetsThePlayersGoAndKeepsTheOverlayState) {
    mem.set_u8(pause_flag, 1);
    mem.set_u8(screen_step, 2);
    mem.set_u8(pause_step, 5);
    mem.set_u8(players_hold, 3);
    press(true, false);
    call(scene_pause_run);
    EXPECT_EQ(mem.u8(pause_flag), 0);
    EXPECT_EQ(mem.u8(players_hold), 0);
    EXPECT_EQ(mem.u8(screen_step), 2);
    EXPECT_EQ(mem.u8(pause_step), 5);
    EXPECT_EQ(mem.u32(dl_head), display_list) << "nothing drawn";
    EXPECT_EQ(sound.requests(), (std::vector<SoundRequest>{{SoundRoutine::music_set_volume, 1}}));
}

TEST_F(ScenePause, APausedFrameDimsTheScreenAndDrawsTheBox) {
    mem.set_u8(pause_flag, 1);
    mem.set_u8(screen_step, 1);
    call(scene_pause_run);
    EXPECT_EQ(mem.u8(players_hold), 3);
    ASSERT_EQ(mem.u32(dl_head), display_list + 40);
    const uint32_t words[] = {0x06000000, 0x80086D70, 0xFA000000, 0x00000080, 0xF65003C0,
                              0x00000000, 0xFA000000, 0x000000C8, 0xF63C0260, 0x00140160};
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(mem.u32(display_list + 4 * i), words[i]) << i;
    }
}

// The overlay's cycle: a frame to start, the still string for 300 frames
// and one more, the shuffle of sixteen steps of thirteen frames, the wave
// for 300 frames and one more, and the still string again.
TEST_F(ScenePause, TheOverlayCyclesStillShuffleAndWave) {
    mem.set_u8(pause_flag, 1);
    mem.set_u8(screen_step, 0);
    mem.set_u16(0x800C4A1C, 77);
    std::vector<std::pair<char, int>> runs;
    for (int frame = 0; frame < 1 + 301 + 208 + 301 + 2; frame++) {
        texts.clear();
        mem.set_u32(dl_head, display_list);
        uint8_t state = mem.u8(screen_step);
        call(scene_pause_run);
        const char kinds[] = {'-', 's', 'x', 'w'};
        const size_t drawn[] = {0, 1, 5, 5};
        ASSERT_LT(state, 4) << frame;
        char kind = kinds[state];
        ASSERT_EQ(texts.size(), drawn[state]) << frame;
        if (kind == 's') {
            ASSERT_EQ(texts[0], (BigText{still_string, 120, 112})) << frame;
        }
        if (!runs.empty() && runs.back().first == kind) {
            runs.back().second++;
        } else {
            runs.push_back({kind, 1});
        }
    }
    EXPECT_EQ(runs, (std::vector<std::pair<char, int>>{{'-', 1}, {'s', 301}, {'x', 208}, {'w', 301}, {'s', 2}}));
}

TEST_F(ScenePause, ShuffleAndWavePositions) {
    mem.set_u8(pause_flag, 1);
    mem.set_u8(screen_step, 2);
    // Step 0, index 0: offset 0 and the letters at their own places.
    call(scene_pause_run);
    ASSERT_EQ(texts.size(), 5u);
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(texts[(size_t)i], (BigText{letter_strings + 4 * (uint32_t)i, 100 + 16 * i, 112})) << i;
    }
    // Step 2 (row 1, the negative direction) at index 4: offset 12.
    texts.clear();
    mem.set_u8(pause_step, 2);
    mem.set_u16(0x800C4A14, 4);
    call(scene_pause_run);
    for (int32_t i = 0; i < 5; i++) {
        double x = -12.0 * (1 + i) + 100.5 + 16 * i;
        EXPECT_EQ(texts[(size_t)i].x, (int32_t)x) << i;
    }
    EXPECT_EQ((int16_t)mem.u16(0x800C4A16), -12);
    // The wave: the blink phase up and down from the base line.
    texts.clear();
    mem.set_u8(screen_step, 3);
    mem.set_u16(frame_counter, 0x0B);
    call(scene_pause_run);
    int16_t v = (int16_t)mem.u16(0x800C4A12);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 15);
    for (int32_t i = 0; i < 5; i++) {
        double y = i % 2 == 0 ? 100.75 + v : 100.75 - v;
        EXPECT_EQ(texts[(size_t)i], (BigText{letter_strings + 4 * (uint32_t)i, 120 + 16 * i, (int32_t)y})) << i;
    }
}

} // namespace
} // namespace zbc::test
