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

} // namespace zbc::test
