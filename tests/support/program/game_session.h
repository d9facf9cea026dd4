// The shipped program run on a cartridge image as a user runs it: a process
// of its own under the test's X server, its data folder (and its home, where
// the renderer keeps its settings) in a temporary folder, its SDL audio written to a file by SDL's disk driver, the Khronos
// validation layer on, driven only through its window (keys, screenshots,
// the close button), watched through its output and its guest memory.
#pragma once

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

    // Polls the guest memory until the condition holds, the program ends or
    // the limit passes. The limit only guards against a hang.
    bool wait_until(const std::function<bool(const GuestMemoryReader&)>& condition,
                    std::chrono::milliseconds limit);
    void press(const std::string& key);
    Screenshot screenshot() { return x_.screenshot(window_); }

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
};

// Compares a screenshot with a fixture. The fixture's pure magenta pixels
// (0xFF00FF) are the parts of the picture that move between frames and are
// not compared; every other pixel must match within tolerance per channel.
// Returns a description of the difference, empty when they match.
std::string compare_with_fixture(const Screenshot& shot, const Screenshot& fixture, int tolerance);

// Builds a fixture from shots of one moment taken a few frames apart: pixels
// that differ between them become magenta.
Screenshot fixture_from_shots(const std::vector<Screenshot>& shots, int tolerance);

} // namespace zbc::test
