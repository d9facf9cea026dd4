#include "app/shared_queue_state.h"

#include <algorithm>

#include "render/render_target.h"

namespace Prism {

uint32_t targetRateFor(const UserConfiguration& config, uint32_t displayRefreshRate) {
    uint32_t rate = 0;
    switch (config.refreshRate) {
    case RefreshRate::Display:
        rate = displayRefreshRate;
        break;
    case RefreshRate::Manual:
        rate = uint32_t(std::max(config.refreshRateTarget, 0));
        break;
    default:
        return 0;
    }
    if (displayRefreshRate != 0) {
        rate = std::min(rate, displayRefreshRate);
    }
    return rate;
}

SharedQueueState::SharedQueueState() = default;
SharedQueueState::~SharedQueueState() = default;

void SharedQueueState::storeSwapChainSize(uint32_t width, uint32_t height) {
    if (width == swapChainWidth && height == swapChainHeight) {
        return;
    }
    swapChainWidth = width;
    swapChainHeight = height;
    swapChainSizeChanged = true;
}

void SharedQueueState::pushUserConfig(const UserConfiguration& config, bool rebuild) {
    userConfig = config;
    userConfigChanged = true;
    rebuildRenderTargets = rebuildRenderTargets || rebuild;
    userConfigApplied = false;
}

bool SharedQueueState::applyPendingUserConfig(UserConfiguration& config) {
    if (!userConfigChanged) {
        return false;
    }
    config = userConfig;
    userConfigChanged = false;
    userConfigApplied = true;
    return true;
}

bool SharedQueueState::readyFramesPresented() const {
    const PresentProgress& progress = presentProgress[presentProgressIndex];
    return progress.presentedFrames >= progress.readyFrames;
}

void SharedQueueState::waitForPresentedFrames(std::unique_lock<std::mutex>& stateLock) {
    for (;;) {
        {
            std::lock_guard progressLock(progressMutex);
            if (readyFramesPresented()) {
                return;
            }
        }
        stateLock.unlock();
        {
            std::unique_lock progressLock(progressMutex);
            progressCondition.wait(progressLock, [this] { return readyFramesPresented(); });
        }
        // Taken again in lock order, then the progress is checked once more:
        // it may have moved on while neither lock was held.
        stateLock.lock();
    }
}

void SharedQueueState::setPresentedFrames(uint32_t presentedFrames) {
    {
        std::lock_guard progressLock(progressMutex);
        presentProgress[presentProgressIndex].presentedFrames = presentedFrames;
    }
    progressCondition.notify_all();
}

} // namespace Prism
