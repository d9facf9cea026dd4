#include "frame/frame_pacing.h"

#include <algorithm>

namespace Prism {

namespace {

constexpr double FallbackFrameDuration = 1.0 / 30.0;

float tickWeight(const FramePacing& pacing, uint32_t targetRate) {
    const int64_t ahead = int64_t(pacing.presentedTicks) + int64_t(targetRate) - int64_t(pacing.targetTicks);
    return std::clamp(float(ahead) / float(targetRate), 0.0f, 1.0f);
}

} // namespace

PacingDecision decideFrames(FramePacing& pacing, int32_t refreshRate, uint32_t targetRate, bool repeat, bool displayed) {
    PacingDecision decision;
    const uint32_t r = uint32_t(std::max(refreshRate, 0));
    if (targetRate == 0) {
        decision.frameDuration = r != 0 ? 1.0 / double(r) : FallbackFrameDuration;
        return decision;
    }
    if (r == 0) {
        pacing.presentedTicks = pacing.targetTicks = 0;
        pacing.lastRefreshRate = 0;
        pacing.lastTargetRate = targetRate;
        return decision;
    }
    if (r >= targetRate || repeat || !displayed) {
        pacing.presentedTicks = pacing.targetTicks = 0;
        pacing.lastTargetRate = targetRate;
        pacing.lastRefreshRate = r;
        decision.frameDuration = 1.0 / double(r);
        return decision;
    }

    if (r != pacing.lastRefreshRate || targetRate != pacing.lastTargetRate) {
        pacing.presentedTicks = pacing.targetTicks = 0;
    }
    pacing.targetTicks += targetRate;
    int64_t n = (int64_t(pacing.targetTicks) - int64_t(pacing.presentedTicks)) / int64_t(r);
    if (n > 1 && pacing.presentBehind) {
        pacing.presentedTicks += r;
        pacing.presentBehind = false;
        n--;
    }
    pacing.lastTargetRate = targetRate;
    pacing.lastRefreshRate = r;
    decision.interpolate = true;
    decision.frameCount = uint32_t(n);
    decision.frameDuration = 1.0 / double(targetRate);
    return decision;
}

void nextFrameWeights(FramePacing& pacing, uint32_t refreshRate, uint32_t targetRate, float& previousFrameWeight,
                      float& frameWeight) {
    previousFrameWeight = tickWeight(pacing, targetRate);
    pacing.presentedTicks += refreshRate;
    frameWeight = tickWeight(pacing, targetRate);
}

uint32_t runFrameLoop(FramePacing& pacing, const FrameLoopInput& input, const FrameLoopHooks& hooks) {
    const uint32_t n = input.decision.frameCount;
    const uint32_t r = input.refreshRate;
    const bool interpolate = input.decision.interpolate;
    const int64_t frameTime = r != 0 ? 1000000 / int64_t(r) : 0;
    const int64_t t0 = hooks.elapsedMicroseconds();
    const int64_t budget = n != 0 ? (frameTime - t0) / int64_t(n) : 0;
    int64_t renderTime = 0;
    uint32_t rendered = 0;
    uint32_t nextTarget = 0;
    bool lateSkipped = false;
    bool stoppedEarly = false;

    for (uint32_t i = 0; i < n; i++) {
        const uint32_t k = i + 1;
        if (i > 0 && frameTime != 0) {
            const int64_t now = hooks.elapsedMicroseconds() - t0;
            const int64_t average = rendered != 0 ? renderTime / int64_t(rendered) : 0;
            if (now > int64_t(i) * budget || average + now > frameTime - t0) {
                pacing.presentedTicks += r;
                lateSkipped = true;
                continue;
            }
        }

        float previousFrameWeight = 0.0f;
        float frameWeight = 1.0f;
        if (interpolate) {
            nextFrameWeights(pacing, r, input.targetRate, previousFrameWeight, frameWeight);
        } else if (input.repeat) {
            frameWeight = input.repeatWeight;
            previousFrameWeight = 1.0f - input.repeatWeight;
        }

        uint32_t target = 0;
        if (interpolate && (i > 0 || input.multisampled)) {
            const uint32_t j = nextTarget++;
            if (hooks.waitForTarget(j)) {
                pacing.presentBehind = true;
            }
            target = j + 1;
        }

        const int64_t before = hooks.elapsedMicroseconds();
        hooks.render(i, previousFrameWeight, frameWeight, target);
        renderTime += hooks.elapsedMicroseconds() - before;
        rendered++;

        if (i == 0) {
            hooks.publish();
        }

        if (target != 0) {
            const bool stop = k < n && hooks.newerWorkloadWaiting();
            hooks.handOver(stop);
            if (stop) {
                pacing.presentedTicks += uint64_t(n - k) * r;
                stoppedEarly = true;
                break;
            }
        }
    }

    if (lateSkipped && !stoppedEarly) {
        hooks.markSkipped();
    }
    return rendered;
}

} // namespace Prism
