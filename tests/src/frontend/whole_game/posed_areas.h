// Areas that show one of a few pictures by the frame they are drawn in, such
// as the main menu's bobbing cursor hand, and how a shot of one is judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game_session.h"
#include "guest_memory_reader.h"

namespace zbc::test::whole_game {

// An area that shows one of a few pictures by the frame it is drawn in: it
// is left out of the comparison with the fixture and compared instead with
// the picture of the shot's frame among those beside the fixture
// (<moment>_posed.png, one under the other in their order). An update
// gathers each picture once, shooting every few frames until it has them
// all.
struct PosedArea {
    IgnoredArea area;
    size_t pictures;
    std::function<size_t(uint16_t frame)> picture_at;
};

// The area's pixels in a shot, as ignored_pixels scales them.
Screenshot posed_picture(const Screenshot& shot, const IgnoredArea& area);

// The pictures one under the other, as the fixture holds them.
Screenshot stacked(const std::vector<Screenshot>& pictures);

// How a posed area's shot differs from the picture its frame gives (number
// `expected`), and which other picture it shows if it shows one; empty when
// it shows that picture.
std::string posed_difference(const Screenshot& shot, const std::vector<Screenshot>& pictures, size_t expected);

// A shot of a posed area, with the frames the window may have shown, the
// one handed last first.
struct PosedShot {
    Screenshot picture;
    std::vector<uint16_t> frames;
};

// Each shot's area shows the picture of one of the frames it may show.
void expect_posed_pictures(const std::string& moment, const PosedArea& posed, const std::vector<PosedShot>& shots);

// The height the menus' bobbing pictures are drawn at in a frame, from the
// draw task's frame counter: 0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 2, ... down to -3
// and back over 32 frames.
int menu_bob_offset(uint16_t frame);

// The main menu's cursor hand bobs with the draw task's frame counter and
// holds no height for more than four frames in a row; it is compared at the
// height of the shot's frame, its seven pictures in the order of their
// offsets, -3 to 3. It points at the first item from above its label, which is
// compared with the fixture.
extern const PosedArea cursor_hand;

// What the main menu's comparison with its fixture leaves out: the hand.
std::vector<IgnoredArea> main_menu_random(const GuestMemoryReader&);

} // namespace zbc::test::whole_game
