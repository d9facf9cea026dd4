// The checks that stop the game because its data points outside guest memory:
// each keeps its own line on standard error for whoever debugs it, and the
// user's box says in a sentence that the game's data is not what this build
// expects, with the address the line names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "death.h"
#include "match/match_fixture.h"
#include "oslayer/callbacks.h"
#include "stage_layer_fixture.h"

namespace {

using namespace zbc::test;

void print_box_line(const std::string& text) { std::fprintf(stderr, "box: %s\n", text.c_str()); }

std::string guest_data_box_line(uint32_t address) {
    char line[192];
    std::snprintf(line, sizeof(line),
                  "box: The game's data is not what this build expects: it refers to guest address 0x%08X, outside "
                  "the game's memory, so the game has stopped.",
                  address);
    return line;
}

class GuestDataStop : public layers::StageLayerTest {
protected:
    GuestDataStop() { oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {print_box_line}, {}); }
    ~GuestDataStop() override { oslayer::set_callbacks({}, {}, {}, {}, {}, {}, {}, {}); }
};

// Test-owned: a match object record.
constexpr uint32_t match_object = 0x80380000;

TEST_F(GuestDataStop, EveryCheckBoxesTheSentenceWithTheAddressOfItsLine) {
    const struct {
        const char* name;
        std::function<void()> plant_and_run;
        uint32_t address;
        const char* line;
        const char* routine;
        const char* file;
    } cases[] = {
        {"match end: no reference player",
         [&] {
             mem.set_u8(match::player_1, 1);
             mem.set_u8(match::player_2, 1);
             mem.set_u32(match::reference_player, 0);
             call(match::stage_choose);
         },
         0x00000000, "`stage_choose`: guest pointer 0x00000000 read from 0x801D7BB8 lies outside guest memory",
         "stage_choose", "match_end.cpp"},
        {"attack objects: a trail index past guest memory",
         [&] {
             mem.set_u8(match_object + 0x01, 1);
             mem.set_u32(match_object + 0x50, 0x01000000);
             mem.set_u32(match_object + 0x54, 0);
             call(0x80029160, {match_object});
         },
         0x221CD3B0,
         "`trail_follower_kind`: guest pointer 0x221CD3B0 read from 0x80380050 lies outside guest memory",
         "trail_follower_kind", "match_objects.h"},
        {"screen copy: a frame index past the framebuffers",
         [&] {
             mem.set_u32(match::frame_index, 0x1000);
             call(match::screen_copy_to_buffer);
         },
         0xA5B6A000,
         "`screen_copy_to_buffer`: guest pointer 0xA5B6A000 read from 0x800CCB40 lies outside guest memory",
         "screen_copy_to_buffer", "screen_routines.cpp"},
        {"layer placement: a rect table past guest memory",
         [&] {
             mem.set_u32(layers::rect_tables + 4 * stage::stage_number, 0x9FFFFFF8);
             call(layers::layer_rect_place, {make_layer(5, 0, 0, 0)});
         },
         0x9FFFFFF8, "stage rect 0 at 0x9FFFFFF8 lies outside guest memory", "layer_rect_place",
         "layer_placement.cpp"},
        {"scale handlers: a leader outside guest memory",
         [&] {
             uint32_t actor = make_layer(5);
             mem.set_u8(actor + stage::state, 2);
             mem.set_u32(layers::stage_leader, 0x00001000);
             run(layers::follow, actor);
         },
         0x00001000, "stage leader 0x00001000 lies outside guest memory", "layer_follow_run", "scale_handlers.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.plant_and_run(), ::testing::ExitedWithCode(1),
                    fatal_error_pattern(std::string(c.line) + "\n" + guest_data_box_line(c.address), c.routine,
                                        c.file));
    }
}

} // namespace
