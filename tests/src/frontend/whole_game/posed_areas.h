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
// pictures, stopping the program where its picture is about to change or has
// just changed, until a few shots pin the frame there (posed_shot_tells).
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
// one handed last first, and those of them whose picture the rest of the
// same shot shows (its pixels outside the random areas match the fixture
// at that frame): the window shows one picture, whole, so the area shows
// the picture of one of these. Where the rest shows the same at every frame
// they are all the frames; none where the rest was not judged.
struct PosedShot {
    Screenshot picture;
    std::vector<uint16_t> frames;
    std::vector<uint16_t> rest_frames = {};
};

// The frames a posed shot is judged against: those the rest of the shot
// shows, or all the window may show where the rest named none.
const std::vector<uint16_t>& posed_frames_allowed(const PosedShot& shot);

// The first of the frames the rest of the shot shows (posed_frames_allowed)
// whose picture its area shows; none when it shows the picture of none of
// them.
std::optional<uint16_t> posed_frame_shown(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                                          const PosedShot& shot);

// Whether the area's picture changed at the frame, from the frame before's:
// where a picture drawn a frame late shows, since the frame before gives
// the picture it shows.
bool posed_changed_at(const PosedArea& posed, uint16_t frame);

// Whether the rest of a shot pins the area's picture where it changes: its
// frames all give one picture, and the area's picture changed at each of
// them (`after` false: a picture drawn a frame late differs from it) or
// changes after each (`after` true: one drawn a frame early differs). The
// window's lag cancels: the rest and the area are of one picture, however
// old. Where the rest shows the same at every frame, only a shot the window
// may show one frame in tells.
bool posed_shot_tells(const PosedArea& posed, const PosedShot& shot, bool after);

// What a comparison's posed shots say: each shot must show the picture of a
// frame the rest of the same shot shows, and so a shot that pins the
// picture where it changes (posed_shot_tells) fails an area drawn a frame
// late or early. A comparison needs a few such shots of each kind to tell;
// with fewer its line says so, and the route that judges the area fails.
inline constexpr size_t posed_changes_to_tell = 6;
struct PosedVerdict {
    // The shots handed where the picture changed, and those that pin the
    // picture at a frame at which it changed and at one after which it
    // changes.
    size_t changed = 0, told_late = 0, told_early = 0;
    // The shots whose rest matched every one of several frames the window
    // may show: a rest that looks the same at each.
    size_t unnarrowed = 0;
    // Whether there were enough of both kinds to tell.
    bool told = false;
    // What the shots tell, as the comparison prints it.
    std::string line;
    // Why the shots fail, each naming the shot; none when they pass.
    std::vector<std::string> faults;
};

PosedVerdict judge_posed_shots(const PosedArea& posed, const std::vector<Screenshot>& pictures,
                               const std::vector<PosedShot>& shots);

// Judges the shots against the pictures beside the fixture (judge_posed_shots),
// printing which picture each shows and what the shots tell; too few shots
// to tell fail.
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
