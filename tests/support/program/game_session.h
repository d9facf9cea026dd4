// The shipped program run on a cartridge image as a user runs it: a process
// of its own under the test's X server, its data folder (and its home, where
// the renderer keeps its settings) in a temporary folder, its SDL audio written to a file by SDL's disk driver, the Khronos
// validation layer on, driven only through its window (keys, screenshots,
// the close button), watched through its output and its guest memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "guest_memory_reader.h"
#include "hang_guard.h"
#include "temp_dir.h"
#include "validation_log.h"
#include "x_window.h"

namespace zbc::test {

struct GameSessionSetup {
    std::filesystem::path program;
    // Passed on the command line; empty for a run on the ROM already stored.
    std::filesystem::path rom;
    std::filesystem::path data_directory;
    std::filesystem::path audio_file;
    // The Khronos validation layer watches the program. A run that measures
    // the program's own memory goes without it: the layer's records of every
    // object are not the program's.
    bool validation = true;
    // How many frames the game in the program with this id has drawn so
    // far; nothing while that cannot be read. The waits count their limits
    // in these frames.
    std::function<std::optional<uint64_t>(pid_t)> frames_drawn;
    // The frames the program may draw in all, as frames_drawn counts them:
    // every wait ends once it has (see DrawnFramesLimit).
    uint64_t frames_in_all = UINT64_MAX;
};

class GameSession {
public:
    static constexpr const char* window_title = "Zorvane Blokko Crucibles - Recompiled";

    // Starts the program and waits for its window and its booted guest
    // memory; check ready() (and failure()) before driving it.
    explicit GameSession(const GameSessionSetup& setup);
    ~GameSession();

    bool ready() const { return failure_.empty(); }
    // Why the session is not ready, with the program's output.
    const std::string& failure() const { return failure_; }

    ChildProcess& process() { return *process_; }
    const GuestMemoryReader& memory() const { return memory_; }
    XSession& x() { return x_; }
    XWindowId window() const { return window_; }

    // Polls the guest memory until the condition holds, the program ends,
    // the game has drawn `frames` more frames or it has drawn none for the
    // hang guard's time, or the program has drawn the setup's frames in all
    // (see DrawnFramesLimit). The limits only guard
    // against a hang: a loaded machine draws the frames more slowly, but a
    // wait needs no more of them, and the time counts only while the game
    // draws nothing. Five minutes without a frame is far beyond a loaded
    // machine's longest gap between two frames: 22 s with four routes at once
    // and a spinning process per core beside them (load 40 to 120 on 8
    // cores), between the first two, as the renderer made its first pictures.
    bool wait_until(const std::function<bool(const GuestMemoryReader&)>& condition, uint64_t frames);
    // Why the last wait ended without its condition: the program ended, the
    // game drew all the frames the wait allowed, or it stood still.
    const std::string& why_not() const { return why_not_; }
    // From now on a wait gives up once the game has drawn nothing for this
    // long (a test of the waits themselves).
    void set_stall_limit(std::chrono::milliseconds limit) { stall_ = StallGuard(limit); }
    // From now on a wait gives up once the program has drawn this many
    // frames since it started (a test of the waits themselves).
    void set_frames_in_all(uint64_t frames) { setup_.frames_in_all = frames; }
    // The frames the game has drawn so far, as the setup counts them.
    std::optional<uint64_t> frames_drawn() const;
    // Presses the key in the window once the game is ready for it (ready
    // holds for the guest memory), and lets it go once the game has seen it
    // (seen holds), the program has ended or the game has drawn
    // press_frame_limit frames or stood still, each: a game that takes a
    // press only at some of its reads misses one made at another moment, and
    // a press of a fixed length whenever a loaded machine draws its frames
    // more slowly than that.
    // Where needless holds before the key goes down, it is not pressed
    // (nothing); where it holds while the key is down, the key is let go at
    // once. Gives the frames the game drew while the key was down.
    std::optional<uint64_t> press(const std::string& key, const std::function<bool(const GuestMemoryReader&)>& ready,
                                  const std::function<bool(const GuestMemoryReader&)>& seen,
                                  const std::function<bool(const GuestMemoryReader&)>& needless = nullptr);
    // Thirty times the four frames a route waits for to be ready, and again
    // to be seen.
    static constexpr uint64_t press_frame_limit = 120;
    Screenshot screenshot() { return x_.screenshot(window_); }
    // A screenshot taken while the program stands still (stopped as a
    // debugger stops it, every thread of it), after read has seen the guest
    // memory as it stands then: what the window shows cannot move under the
    // shot, and it is a frame the game drew a few frames before the memory
    // read. Empty when the program did not stop.
    std::optional<Screenshot> screenshot_while_stopped(const std::function<void(const GuestMemoryReader&)>& read);

    // The lines of the output so far that show a fault, a fatal error or a
    // warning; empty when there are none.
    std::vector<std::string> trouble_lines() const;
    // What the validation layer reported so far, and whether it has opened
    // its log at all (without the layer there is nothing to report).
    std::string validation_reports() const { return validation_.reports(); }
    bool validation_layer_on() const { return validation_.opened(); }
    // Bytes of audio SDL has written so far, and the loudest sample (32-bit
    // float stereo) from byte offset from on.
    uint64_t audio_bytes() const;
    float audio_peak(uint64_t from) const;

private:
    GameSessionSetup setup_;
    ValidationLog validation_;
    XSession x_;
    std::unique_ptr<ChildProcess> process_;
    GuestMemoryReader memory_{0};
    XWindowId window_ = 0;
    std::string failure_;
    // Whether the game has stood still, kept over every wait of the session.
    StallGuard stall_;
    std::string why_not_;
};

// A rectangle of the game's 320x240 screen, [left, right) x [top, bottom),
// that a comparison leaves out, named for what the game makes random there.
struct IgnoredArea {
    std::string name;
    int left, top, right, bottom;
    bool operator==(const IgnoredArea&) const = default;
};

// The pixels of a picture of width x height that the areas cover, scaled
// from the game's screen; a row after row of flags.
std::vector<bool> ignored_pixels(int width, int height, const std::vector<IgnoredArea>& areas);

// The share of the picture that the flags leave out.
double ignored_share(const std::vector<bool>& ignored);

// Pixels where a comparison allows more than its tolerance: those the flags
// mark may differ by up to `tolerance` levels per channel.
struct LooserPixels {
    std::vector<bool> pixels;
    int tolerance = 0;
};

// The pixels of a screenshot that differ from a fixture of its size: those
// the flags do not leave out that are off by more than tolerance in a
// channel (more than the looser one where that marks them), whatever their
// colour; a row after row of flags.
std::vector<bool> differing_pixels(const Screenshot& shot, const Screenshot& fixture, int tolerance,
                                   const std::vector<bool>& ignored, const LooserPixels& looser = {});

// Compares a screenshot with a fixture: every pixel the flags do not leave
// out must match (see differing_pixels). Returns a description of the
// difference (the count, the first and the box around them), empty when
// they match.
std::string compare_with_fixture(const Screenshot& shot, const Screenshot& fixture, int tolerance,
                                 const std::vector<bool>& ignored, const LooserPixels& looser = {});

// For a person who names the areas of a moment: the first shot with every
// pixel that differs in any later shot painted magenta.
Screenshot moving_pixels(const std::vector<Screenshot>& shots, int tolerance);

} // namespace zbc::test
