#include "game_session.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "hang_guard.h"

namespace zbc::test {

namespace {

// Output that shows the program or the game in trouble: the fault handlers of
// translated code, fatal errors of the OS layer, guard paths and warnings.
constexpr const char* trouble_markers[] = {
    "[WARN]",
    "Guest memory fault",
    "Failed to find function",
    "Switch-case out of bounds",
    "Encountered break",
    "Unhandled status register",
    "Stub `",
    "Exiting with exit status",
    "outside guest memory",
    "failed",
    "Error",
};

} // namespace

GameSession::GameSession(const GameSessionSetup& setup) : setup_(setup) {
    if (!x_.connected()) {
        failure_ = "no X server at $DISPLAY";
        return;
    }
    ChildLaunch launch;
    launch.program = setup.program.string();
    if (!setup.rom.empty()) {
        launch.arguments.push_back(setup.rom.string());
    }
    launch.working_directory = setup.data_directory.parent_path();
    // The renderer keeps its settings under $HOME: a home of the session's
    // own keeps a user's settings out of the screenshots. Compiled GPU
    // programs stay in the user's cache.
    const char* home = std::getenv("HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string user_cache =
        cache != nullptr ? std::string(cache) : home != nullptr ? std::string(home) + "/.cache" : std::string();
    launch.set_environment = {
        {"HOME", setup.data_directory.parent_path().string()},
        {"XDG_CACHE_HOME", user_cache},
        {"ZBC_DATA_DIR", setup.data_directory.string()},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", setup.audio_file.string()},
    };
    if (setup.validation) {
        launch.set_environment.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    } else {
        launch.unset_environment.push_back("VK_INSTANCE_LAYERS");
    }
    process_ = std::make_unique<ChildProcess>(launch);
    if (!process_->started()) {
        failure_ = "the program did not start: " + launch.program;
        return;
    }
    window_ = x_.wait_for_window(window_title, process_->pid(), hang_guard);
    if (window_ == 0) {
        failure_ = "the program's window did not appear\n" + process_->output();
        return;
    }
    if (!x_.keep_contents_off_screen(window_)) {
        failure_ = "the X server has no Composite extension";
        return;
    }
    memory_ = GuestMemoryReader{process_->pid()};
    const auto give_up = std::chrono::steady_clock::now() + hang_guard;
    while (!memory_.find()) {
        if (!process_->running()) {
            failure_ = "the program ended with status " +
                       std::to_string(*process_->wait_for_exit(std::chrono::milliseconds(0))) +
                       " before its guest memory was found\n" + process_->output();
            return;
        }
        if (std::chrono::steady_clock::now() > give_up) {
            failure_ = "the game's guest memory was not found\n" + process_->output();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

GameSession::~GameSession() = default;

std::optional<uint64_t> GameSession::frames_drawn() const {
    if (!setup_.frames_drawn || !process_) {
        return std::nullopt;
    }
    return setup_.frames_drawn(process_->pid());
}

bool GameSession::wait_until(const std::function<bool(const GuestMemoryReader&)>& condition, uint64_t frames) {
    why_not_.clear();
    DrawnFramesLimit limit(frames, stall_, setup_.frames_in_all);
    for (;;) {
        if (condition(memory_)) {
            return true;
        }
        if (!process_->running()) {
            why_not_ = "the program ended";
            return false;
        }
        why_not_ = limit.reached(frames_drawn(), std::chrono::steady_clock::now());
        if (!why_not_.empty()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

namespace {

// Whether every thread of the process has stopped: each one's state in its
// stat line (after the name in parentheses) is 'T' or 't'.
bool all_threads_stopped(pid_t pid) {
    std::error_code error;
    int threads = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t name_end = line.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= line.size()) {
            continue; // the thread has ended meanwhile
        }
        const char state = line[name_end + 2];
        if (state != 'T' && state != 't') {
            return false;
        }
        threads++;
    }
    return !error && threads > 0;
}

} // namespace

std::optional<Screenshot> GameSession::screenshot_while_stopped(
    const std::function<void(const GuestMemoryReader&)>& read) {
    const pid_t pid = process_->pid();
    if (!process_->running() || kill(pid, SIGSTOP) != 0) {
        return std::nullopt;
    }
    // The program runs on whatever happens between the stop and the
    // continue: a failed check must not leave it stopped.
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{pid};
    const auto give_up = std::chrono::steady_clock::now() + hang_guard;
    while (!all_threads_stopped(pid)) {
        if (std::chrono::steady_clock::now() > give_up || !process_->running()) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    read(memory_);
    return x_.screenshot(window_);
}

std::optional<uint64_t> GameSession::press(const std::string& key,
                                           const std::function<bool(const GuestMemoryReader&)>& ready,
                                           const std::function<bool(const GuestMemoryReader&)>& seen,
                                           const std::function<bool(const GuestMemoryReader&)>& needless) {
    bool wanted = true;
    const auto still_wanted = [&](const GuestMemoryReader& m) {
        wanted = wanted && !(needless && needless(m));
        return wanted;
    };
    const HeldKey held(window_, key, [&] {
        wait_until([&](const GuestMemoryReader& m) { return !still_wanted(m) || ready(m); }, press_frame_limit);
        return wanted;
    });
    if (!held.pressed()) {
        return std::nullopt;
    }
    const uint64_t down = frames_drawn().value_or(0);
    wait_until([&](const GuestMemoryReader& m) { return !still_wanted(m) || seen(m); }, press_frame_limit);
    return frames_drawn().value_or(down) - down;
}

std::vector<std::string> GameSession::trouble_lines() const {
    std::vector<std::string> lines;
    std::istringstream output(process_ ? process_->output() : std::string());
    std::string line;
    while (std::getline(output, line)) {
        for (const char* marker : trouble_markers) {
            if (line.find(marker) != std::string::npos) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

uint64_t GameSession::audio_bytes() const {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(setup_.audio_file, error);
    return error ? 0 : uint64_t(size);
}

float GameSession::audio_peak(uint64_t from) const {
    std::ifstream file(setup_.audio_file, std::ios::binary);
    file.seekg(std::streamoff(from & ~uint64_t(3)));
    float peak = 0.0f;
    float sample = 0.0f;
    while (file.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
        if (std::isfinite(sample)) {
            peak = std::max(peak, std::fabs(sample));
        }
    }
    return peak;
}

std::vector<bool> ignored_pixels(int width, int height, const std::vector<IgnoredArea>& areas) {
    std::vector<bool> ignored(size_t(width) * size_t(height), false);
    for (const IgnoredArea& area : areas) {
        // Every pixel the area touches, so that the scaled edges keep nothing
        // of it in.
        const int top = area.top * height / 240, bottom = (area.bottom * height + 239) / 240;
        const int left = area.left * width / 320, right = (area.right * width + 319) / 320;
        for (int y = std::max(0, top); y < std::min(height, bottom); y++) {
            for (int x = std::max(0, left); x < std::min(width, right); x++) {
                ignored[size_t(y) * width + x] = true;
            }
        }
    }
    return ignored;
}

double ignored_share(const std::vector<bool>& ignored) {
    if (ignored.empty()) {
        return 0.0;
    }
    return double(std::count(ignored.begin(), ignored.end(), true)) / double(ignored.size());
}

std::vector<bool> differing_pixels(const Screenshot& shot, const Screenshot& fixture, int tolerance,
                                   const std::vector<bool>& ignored, const LooserPixels& looser) {
    std::vector<bool> differing(size_t(shot.width) * size_t(shot.height), false);
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            const size_t at = size_t(y) * shot.width + x;
            if (at < ignored.size() && ignored[at]) {
                continue;
            }
            const uint32_t expected = fixture.pixel(x, y);
            const uint32_t seen = shot.pixel(x, y);
            const int allowed =
                at < looser.pixels.size() && looser.pixels[at] ? std::max(tolerance, looser.tolerance) : tolerance;
            for (int shift = 0; shift <= 16; shift += 8) {
                if (std::abs(int((seen >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > allowed) {
                    differing[at] = true;
                    break;
                }
            }
        }
    }
    return differing;
}

std::string compare_with_fixture(const Screenshot& shot, const Screenshot& fixture, int tolerance,
                                 const std::vector<bool>& ignored, const LooserPixels& looser) {
    if (shot.width != fixture.width || shot.height != fixture.height) {
        return "the screenshot is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
               ", the fixture " + std::to_string(fixture.width) + "x" + std::to_string(fixture.height);
    }
    const std::vector<bool> differing = differing_pixels(shot, fixture, tolerance, ignored, looser);
    size_t wrong = 0;
    std::string first;
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            if (!differing[size_t(y) * shot.width + x]) {
                continue;
            }
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06X where the fixture has 0x%06X", x, y,
                              shot.pixel(x, y), fixture.pixel(x, y));
                first = text;
            }
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (wrong == 0) {
        return std::string();
    }
    char box[160];
    std::snprintf(box, sizeof box, "; all within x %d..%d, y %d..%d (the game's %d..%d, %d..%d)", left, right, top,
                  bottom, left * 320 / shot.width, right * 320 / shot.width, top * 240 / shot.height,
                  bottom * 240 / shot.height);
    return std::to_string(wrong) + " pixels differ, " + first + box;
}

Screenshot moving_pixels(const std::vector<Screenshot>& shots, int tolerance) {
    Screenshot marked = shots.front();
    const Screenshot& first = shots.front();
    for (const Screenshot& shot : shots) {
        if (shot.width != first.width || shot.height != first.height) {
            continue;
        }
        for (int y = 0; y < shot.height; y++) {
            for (int x = 0; x < shot.width; x++) {
                const uint32_t here = shot.pixel(x, y), kept = first.pixel(x, y);
                bool moves = false;
                for (int shift = 0; shift <= 16; shift += 8) {
                    moves |= std::abs(int((here >> shift) & 0xFF) - int((kept >> shift) & 0xFF)) > tolerance;
                }
                if (moves) {
                    uint8_t* p = &marked.rgb[(size_t(y) * shot.width + x) * 3];
                    p[0] = 0xFF;
                    p[1] = 0x00;
                    p[2] = 0xFF;
                }
            }
        }
    }
    return marked;
}

} // namespace zbc::test
