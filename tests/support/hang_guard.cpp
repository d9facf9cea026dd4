#include "hang_guard.h"

#include <thread>

namespace zbc::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds interval) {
    const auto give_up = std::chrono::steady_clock::now() + hang_guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            return condition();
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

bool StallGuard::stalled(uint64_t progress) {
    return stalled(progress, std::chrono::steady_clock::now());
}

bool StallGuard::stalled(uint64_t progress, std::chrono::steady_clock::time_point now) {
    return stalled(std::optional<uint64_t>(progress), now);
}

bool StallGuard::stalled(std::optional<uint64_t> progress, std::chrono::steady_clock::time_point now) {
    if (!watching_ || (progress && progress != progress_)) {
        watching_ = true;
        if (progress) {
            progress_ = progress;
        }
        last_move_ = now;
        return false;
    }
    return now - last_move_ > limit_;
}

std::string DrawnFramesLimit::reached(std::optional<uint64_t> drawn, std::chrono::steady_clock::time_point now) {
    if (drawn && !from_) {
        from_ = drawn;
    }
    const uint64_t since = drawn ? *drawn - *from_ : 0;
    if (since >= frames_) {
        return "the game drew " + std::to_string(since) + " frames, as many as the wait allows";
    }
    if (drawn && *drawn >= in_all_) {
        return "the game drew " + std::to_string(*drawn) + " frames since the program started, as many as its run "
               "allows in all";
    }
    if (stall_.stalled(drawn, now)) {
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(stall_.limit());
        return "the game drew no frame for " + std::to_string(limit.count()) + " s";
    }
    return {};
}

} // namespace zbc::test
