// Areas that show one of a few pictures by the frame they are drawn in, such
// as the main menu's bobbing cursor hand, and how a shot of one is judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
// all; a comparison shoots every few frames over a whole cycle of its
// pictures, stopping the program where its picture is about to change,
// until a few shots were taken there.
struct PosedArea {
    IgnoredArea area;
    size_t pictures;
    std::function<size_t(uint16_t frame)> picture_at;
    // The frames after which picture_at repeats.
    uint16_t cycle;
};

// Whether the area's picture changes from the frame to the next: where a
// picture drawn a frame early shows, since the frames before a shot's that
// the window may show give that frame's picture or older ones.
bool posed_changes_after(const PosedArea& posed, uint16_t frame);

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

// The first of the frames a shot may show whose picture its area shows;
// none when it shows the picture of none of them.
std::optional<uint16_t> posed_frame_shown(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                                          const PosedShot& shot);

// Whether the area's picture changed at the frame, from the frame before's:
// where a picture drawn a frame late shows, since the frame before gives
// the picture it shows.
bool posed_changed_at(const PosedArea& posed, uint16_t frame);

// What a comparison's posed shots say: each shot must show the picture of
// one of the frames it may show, and of the shots whose frame handed last
// is one at which the picture changed, not all may show an older frame's
// picture, where there are enough of them to tell. A window that still
// shows an older picture explains such a shot by an older frame: on a
// loaded machine the driver puts a picture into the window a while after it
// was handed over, and a stop in between finds the older one in 5 of 8 such
// shots. An area drawn a frame late is explained so in every one (and fails
// where the window may show no older frame).
inline constexpr size_t posed_changes_to_tell = 6;
struct PosedVerdict {
    // The shots handed where the picture changed, and those of them that
    // only an older frame than the one handed last explains.
    size_t changed = 0, older = 0;
    // Why the shots fail, each naming the shot; none when they pass.
    std::vector<std::string> faults;
};

PosedVerdict judge_posed_shots(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                               const std::vector<PosedShot>& shots);

// Judges the shots against the pictures beside the fixture (judge_posed_shots),
// printing which picture each shows.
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
