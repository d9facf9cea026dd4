// How many frames the workload thread shows for one workload, and at which
// interpolation weights. A workload made at the game's rate R is shown as
// several frames at a higher target rate S, each drawn with the transforms
// interpolated between the previous and the current workload; the ticks of
// frames shown (R each) are kept against the ticks of time that passed (S per
// workload), so that 20 Hz at 50 Hz alternates between two and three frames.
//
// The frame loop reaches the GPU, the clock and the present thread only
// through its hooks, so the pacing can be followed frame by frame.
#pragma once

#include <cstdint>
#include <functional>

#include "render/render_target.h"

namespace Prism {

// Kept by the workload thread across workloads; all zero at its start.
struct FramePacing {
    // Every workload adds S to targetTicks; every frame shown or skipped adds
    // R to presentedTicks.
    uint64_t presentedTicks = 0;
    uint64_t targetTicks = 0;
    uint32_t lastTargetRate = 0;
    uint32_t lastRefreshRate = 0;
    // The thread had to wait for the present thread to free an interpolation
    // target: the next interpolated workload drops one frame.
    bool presentBehind = false;
};

// What one frame is drawn with, besides its weights.
struct WorkloadFrame {
    RenderTargetKey displayedKey;
    int32_t displayedPairIndex = -1;
    // Receives this frame instead of the displayed framebuffer's own target.
    RenderTarget* interpolationTarget = nullptr;
    // 1-based position in the shared list; 0 without a target.
    uint32_t interpolationTargetNumber = 0;
    bool matchingUploaded = false;
    bool extraUploaded = false;
    bool tilesInterpolated = false;
};

struct PacingDecision {
    bool interpolate = false;
    // Frames planned for the workload.
    uint32_t frameCount = 1;
    // Seconds one frame stands for.
    double frameDuration = 1.0 / 30.0;
};

// refreshRate: the workload's rate R; targetRate: S, 0 without one;
// displayed: the workload draws a framebuffer the present thread shows.
PacingDecision decideFrames(FramePacing& pacing, int32_t refreshRate, uint32_t targetRate, bool repeat, bool displayed);

// The weights of the next frame of an interpolated workload; the frame's
// ticks count as presented.
void nextFrameWeights(FramePacing& pacing, uint32_t refreshRate, uint32_t targetRate, float& previousFrameWeight,
                      float& frameWeight);

struct FrameLoopHooks {
    // Microseconds since the workload was taken.
    std::function<int64_t()> elapsedMicroseconds;
    // Blocks until interpolation target j is free; true when it had to wait.
    std::function<bool(uint32_t j)> waitForTarget;
    // Draws frame `frame` (0-based); target is 0 for the displayed
    // framebuffer's own target, else the 1-based target number.
    std::function<void(uint32_t frame, float previousFrameWeight, float frameWeight, uint32_t target)> render;
    // After frame 0: the workload's result may be shown.
    std::function<void()> publish;
    // Whether a newer workload waits in the ring.
    std::function<bool()> newerWorkloadWaiting;
    // A frame rendered into a target is handed to the present thread;
    // skipped tells it that no further frames follow.
    std::function<void(bool skipped)> handOver;
    // Late frames were dropped and no early stop said so.
    std::function<void()> markSkipped;
};

struct FrameLoopInput {
    PacingDecision decision;
    uint32_t refreshRate = 0;
    uint32_t targetRate = 0;
    bool multisampled = false;
    // Not interpolating: a repeat draws at its own weight.
    bool repeat = false;
    float repeatWeight = 0.0f;
};

// Returns the frames rendered.
uint32_t runFrameLoop(FramePacing& pacing, const FrameLoopInput& input, const FrameLoopHooks& hooks);

} // namespace Prism
