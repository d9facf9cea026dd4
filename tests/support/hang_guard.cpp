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
    if (!watching_ || progress != progress_) {
        watching_ = true;
        progress_ = progress;
        last_move_ = now;
        return false;
    }
    return now - last_move_ > hang_guard;
}

} // namespace zbc::test
