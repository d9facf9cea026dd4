// The float-centred actor families: the dropping picture that waits for a
// low piece, the bouncing picture and the chain of cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "guest_table.h"

namespace zbc::test {
namespace float_actor_tests {

constexpr uint32_t float_actor_run = 0x8001E46C, float_actor_run2 = 0x8001EB0C, float_actor_init = 0x8001E5BC;
constexpr uint32_t float_actor_drop = 0x8001E774, wait_piece_low = 0x8001E7D4, bounce_drop = 0x8001E890;
constexpr uint32_t cell_init = 0x8001EC30, cell_pop = 0x8001EDF8, cell_grow = 0x8001EEAC, cell_shrink = 0x8001EF08;
constexpr uint32_t cell_fly_out = 0x8001EFA4, cell_fly_in = 0x8001F088;
constexpr uint32_t actor_fade_out_20 = 0x8001E438, actor_wait = 0x8001F1B8, empty_step = 0x8001E430;
constexpr uint32_t float_states = 0x80081880, float_states_unpaused = 0x80081890, float_bg_templates = 0x800818B0;
constexpr uint32_t piece_bottom_row = 0x800152D4, sound_play_side = 0x8000637C, sound_play = 0x800064C0;
constexpr uint32_t gfx_set_load = 0x8001F45C;
constexpr uint32_t cells_done = 0x801D7B95, stage_intro = 0x801D7B87, float_pause = 0x801D7B8F;
constexpr uint32_t player2 = 0x801D79F0;

constexpr uint32_t float_actor(uint32_t k) { return 0x801D3520 + 112 * (7 + k); }
namespace field {
constexpr uint32_t active = 40, state = 43, substate = 44, layer = 45, visible = 46, alpha = 47, tlut = 48;
constexpr uint32_t scale_x = 0x34, scale_y = 0x38, pos_x = 0x3C, pos_y = 0x40, param0 = 0x44, param4 = 0x54;
constexpr uint32_t image_x = 0, frame_x = 4, frame_w = 6, frame_y = 12;
} // namespace field

void plant_doubles(uint8_t* rdram, uint32_t at, std::initializer_list<double> values) {
    GuestTable table(rdram, at);
    for (double v : values) {
        table.u64(double_bits(v));
    }
}

class FloatActors : public GameTest {
protected:
    FloatActors() {
        for (uint32_t k = 0; k < 10; k++) {
            mem.set_u8(float_actor(k) + field::active, 1);
        }
    }
    void template_at(uint32_t n, uint16_t image_w, uint16_t image_h, uint16_t frame_x, uint16_t frame_y) {
        uint32_t t = float_bg_templates + 40 * n;
        mem.set_u16(t + 2, image_w);
        mem.set_u16(t + 10, image_h);
        mem.set_u16(t + field::frame_x, frame_x);
        mem.set_u16(t + field::frame_y, frame_y);
    }
    float f(uint32_t k, uint32_t offset) { return mem.f32(float_actor(k) + offset); }
};

TEST_F(FloatActors, PausedSidesHideTheirActors) {
    const struct {
        uint8_t pause;
        bool side0_runs, side1_runs;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pause);
        FakeFunction& step = install_fake(0x80391000);
        mem.set_u32(float_states, 0x80391000);
        mem.set_u8(float_pause, c.pause);
        for (uint32_t side = 0; side < 2; side++) {
            mem.set_u8(float_actor(side) + field::state, 0);
            mem.set_u8(float_actor(side) + field::visible, 1);
            mem.set_u32(float_actor(side) + field::param0, side);
            call(float_actor_run, {float_actor(side)});
            bool runs = side == 0 ? c.side0_runs : c.side1_runs;
            EXPECT_EQ(mem.u8(float_actor(side) + field::visible), runs ? 1 : 0) << side;
        }
        EXPECT_EQ(step.call_count(), (size_t)(c.side0_runs + c.side1_runs));
        // The family without the pause test runs whatever the pause byte.
        mem.set_u32(float_states_unpaused, 0x80391000);
        call(float_actor_run2, {float_actor(0)});
        EXPECT_EQ(step.call_count(), (size_t)(c.side0_runs + c.side1_runs + 1));
        remove_all_fakes();
    }
}

// Initialised above its resting place, the picture drops to 152, waits for
// player 2's piece to show and come down to row 7, and fades out.
TEST_F(FloatActors, DropWaitsForALowPieceThenFades) {
    GuestTable(rdram(), float_states).u32(float_actor_init).u32(float_actor_drop).u32(wait_piece_low)
        .u32(actor_fade_out_20);
    template_at(10, 0x80, 0x40, 0x100, 0x280);
    plant_doubles(rdram(), 0x800AD338, {20.0});
    int32_t row = 3;
    install_entry_fake(piece_bottom_row).behaves([&row](uint8_t*, recomp_context* ctx) {
        ctx->r2 = (gpr)row;
    });
    FakeFunction& side_sound = install_entry_fake(sound_play_side);
    uint32_t a = float_actor(0);
    mem.set_u32(a + field::param0, 1);
    mem.set_u8(player2 + 0x01, 1);
    mem.set_u8(player2 + 0x49, 0);

    call(float_actor_run, {a});
    EXPECT_EQ(mem.u8(a + field::state), 1);
    EXPECT_EQ(mem.u32(a + field::tlut), 0x80102010u);
    EXPECT_EQ(mem.u8(a + field::layer), 3);
    // Player 1's side: 172 pixels further right; centre 64 + 172 + 16, 160 - 80 + 8.
    EXPECT_EQ(f(0, field::pos_x), 252.0f);
    EXPECT_EQ(f(0, field::pos_y), 88.0f);
    EXPECT_EQ(mem.u16(a + field::frame_x), (252 - 16) * 4);
    std::vector<float> ys;
    std::vector<uint8_t> alphas;
    while (mem.u8(a + field::state) == 1 && ys.size() < 10) {
        call(float_actor_run, {a});
        ys.push_back(f(0, field::pos_y));
        alphas.push_back(mem.u8(a + field::alpha));
    }
    EXPECT_EQ(ys, (std::vector<float>{108, 128, 148, 152}));
    EXPECT_EQ(alphas, (std::vector<uint8_t>{40, 80, 120, 160}));
    for (int n = 0; n < 3; n++) {
        call(float_actor_run, {a});
        EXPECT_EQ(mem.u8(a + field::substate), 0) << "no piece shown yet";
    }
    mem.set_u8(player2 + 0x49, 1);
    call(float_actor_run, {a});
    EXPECT_EQ(mem.u8(a + field::substate), 1);
    call(float_actor_run, {a});
    EXPECT_EQ(mem.u8(a + field::state), 2);
    row = 7;
    call(float_actor_run, {a});
    EXPECT_EQ(mem.u8(a + field::state), 3);
    ASSERT_EQ(side_sound.call_count(), 1u);
    EXPECT_EQ(side_sound.calls()[0].a0, 1u);
    EXPECT_EQ(side_sound.calls()[0].a1, 1u);
    for (int n = 0; n < 20 && mem.u8(a + field::active) == 1; n++) {
        call(float_actor_run, {a});
    }
    EXPECT_EQ(mem.u8(a + field::active), 0);
}

TEST_F(FloatActors, WaitEndsWhenTheSideLeavesPlay) {
    install_entry_fake(piece_bottom_row).returns(2);
    install_entry_fake(sound_play_side);
    uint32_t a = float_actor(0);
    mem.set_u32(a + field::param0, 1);
    mem.set_u8(a + field::state, 2);
    mem.set_u8(player2 + 0x01, 0);
    call(wait_piece_low, {a});
    EXPECT_EQ(mem.u8(a + field::substate), 1);
    call(wait_piece_low, {a});
    EXPECT_EQ(mem.u8(a + field::state), 3);
    EXPECT_EQ(mem.u8(a + field::substate), 0);
}

TEST_F(FloatActors, BounceFallsSquashesReboundsAndLeaves) {
    // Fall +1 up to 8; squash by 0.25 to 0.5; unsquash by 0.25 (1.0 above
    // 0.9); rebound +1; leave +0.5.
    plant_doubles(rdram(), 0x800AD358, {1.0, 8.0, 0.25, 0.5, 0.25, 0.9, 1.0, 0.5});
    FakeFunction& side_sound = install_entry_fake(sound_play_side);
    uint32_t a = float_actor(0);
    mem.set_f32(a + field::pos_y, 150.0f);
    mem.set_f32(a + field::scale_y, 1.0f);
    mem.set_u32(a + field::param0, 0);
    mem.set_u8(a + field::alpha, 255);
    std::vector<uint8_t> substates;
    std::vector<float> ys;
    for (int n = 0; n < 80 && mem.u8(a + field::active) == 1; n++) {
        call(bounce_drop, {a});
        substates.push_back(mem.u8(a + field::substate));
        ys.push_back(f(0, field::pos_y));
    }
    EXPECT_EQ(mem.u8(a + field::active), 0);
    // 0; falls 1, 2, ... 7, 8, 8, 8 onto the floor at 200.
    EXPECT_EQ(std::vector<float>(ys.begin(), ys.begin() + 11),
              (std::vector<float>{150, 151, 153, 156, 160, 165, 171, 178, 186, 194, 200}));
    EXPECT_EQ(substates[10], 2);
    ASSERT_EQ(side_sound.call_count(), 1u);
    EXPECT_EQ(side_sound.calls()[0].a0, 1u);
    EXPECT_EQ(side_sound.calls()[0].a1, float_bits(8.0f)) << "the raw speed word";
    // Squashed with its bottom on 216: 0.75, then 0.5 and the rebound.
    EXPECT_EQ(ys[11], 204.0f);
    EXPECT_EQ(ys[12], 208.0f);
    EXPECT_EQ(substates[12], 3);
    EXPECT_EQ(mem.f32(a + field::scale_y), 1.0f);
    // Rising at -7, -6, ..., slowing to 0, then falling back to 208.
    EXPECT_EQ(ys[13], 201.0f);
    EXPECT_NE(std::find(substates.begin(), substates.end(), 4), substates.end());
    EXPECT_GE(ys.back(), 208.0f);
}

// Ten cells pop in one after another, pulse until cell 0 finds the stage
// intro over, fly out, come back from the left and wait.
TEST_F(FloatActors, CellChainRuns) {
    GuestTable(rdram(), float_states_unpaused).u32(cell_init).u32(cell_pop).u32(cell_grow).u32(cell_shrink)
        .u32(cell_fly_out).u32(cell_fly_in).u32(actor_wait).u32(empty_step);
    template_at(11, 0x118, 0x40, 0x80, 0x100);
    // pop 0.5 to 1.0; grow 0.25 above 1.9; shrink 0.25 below 1.1; fly out
    // grows 0.1; spacing 7, scale step 0.1, start 40, offset 120, scale base
    // 1.0; fly in shrinks 0.1 below 1.05.
    plant_doubles(rdram(), 0x800AD398,
                  {0.5, 1.0, 0.25, 1.9, 0.25, 1.1, 0.1, 7.0, 0.1, 40.0, 120.0, 1.0, 0.1, 1.05});
    FakeFunction& loads = install_entry_fake(gfx_set_load);
    FakeFunction& sounds = install_entry_fake(sound_play);
    for (uint32_t n = 0; n < 10; n++) {
        mem.set_u32(float_actor(n) + field::param0, n);
    }
    mem.set_u8(stage_intro, 1);
    mem.set_u8(cells_done, 0);
    auto frame = [this] {
        for (uint32_t n = 0; n < 10; n++) {
            call(float_actor_run2, {float_actor(n)});
        }
    };
    frame();
    for (uint32_t n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mem.u8(float_actor(n) + field::state), 1);
        EXPECT_EQ(mem.u16(float_actor(n) + field::image_x), 0xE0 * n);
        EXPECT_EQ(mem.u32(float_actor(n) + field::param4), 2 * n + 1);
        EXPECT_EQ(f(n, field::pos_x), (float)(32 + 3 + 7 * n));
        EXPECT_EQ(f(n, field::pos_y), 72.0f);
        EXPECT_EQ(mem.u32(float_actor(n) + field::tlut), 0x8014F360u);
    }
    // While the stage intro lasts the cells pulse between growing and
    // shrinking.
    int grown_again = 0;
    for (int k = 0; k < 60; k++) {
        uint8_t before = mem.u8(float_actor(0) + field::state);
        frame();
        grown_again += before == 3 && mem.u8(float_actor(0) + field::state) == 2;
    }
    EXPECT_GE(grown_again, 2);
    for (uint32_t n = 0; n < 10; n++) {
        uint8_t s = mem.u8(float_actor(n) + field::state);
        EXPECT_TRUE(s == 2 || s == 3) << n << " " << (int)s;
    }
    EXPECT_EQ(mem.u8(cells_done), 0);
    mem.set_u8(stage_intro, 0);
    int frames = 0;
    bool all_waiting = false;
    for (; frames < 300 && !all_waiting; frames++) {
        frame();
        all_waiting = true;
        for (uint32_t n = 0; n < 10; n++) {
            all_waiting = all_waiting && mem.u8(float_actor(n) + field::state) == 7;
        }
    }
    ASSERT_TRUE(all_waiting);
    EXPECT_EQ(loads.call_count(), 10u);
    EXPECT_EQ(loads.calls()[0].a0, 6u);
    ASSERT_FALSE(sounds.calls().empty());
    for (const auto& call : sounds.calls()) {
        EXPECT_EQ(call.a0, 34u);
    }
    EXPECT_EQ(mem.u8(cells_done), 0) << "cell 9 clears it when it has flown in";
    for (uint32_t n = 0; n < 10; n++) {
        SCOPED_TRACE(n);
        // From 7n - 80 and 15 frames of 8 to the right, at scale 1.0.
        EXPECT_EQ(f(n, field::pos_x), (float)(7 * n + 40));
        EXPECT_EQ(f(n, field::scale_x), 1.0f);
        EXPECT_EQ(mem.u8(float_actor(n) + field::alpha), 255);
        EXPECT_EQ(mem.u16(float_actor(n) + field::frame_w), 28);
        EXPECT_EQ(mem.u16(float_actor(n) + field::frame_x), (7 * n + 36) * 4);
    }
}

} // namespace float_actor_tests
} // namespace zbc::test
