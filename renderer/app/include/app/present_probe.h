// A watch on which game frame each picture handed to the window shows, for a
// test build of the program: the threads that run display lists, draw
// workloads and present report what they did. The shipped program installs
// none, and nothing any thread does depends on one.
#pragma once

#include <cstdint>

namespace Prism {

struct PresentProbe {
    // Graphics thread: the display list at the physical address has run and
    // closed the workloads after firstWorkloadId up to lastWorkloadId.
    void (*listRun)(uint32_t displayList, uint64_t firstWorkloadId, uint64_t lastWorkloadId) = nullptr;
    // Workload thread, still holding the render lock: the workload has been
    // drawn into its framebuffers' targets.
    void (*workloadDrawn)(uint64_t workloadId) = nullptr;
    // Present thread, holding the render lock: the present shows the
    // framebuffer at the physical address (0 for none).
    void (*picked)(uint64_t presentId, uint32_t framebufferAddress) = nullptr;
    // Present thread: frame `frame` of a present is about to be handed to the
    // window (handed false) or has been (true), in the swap chain's image
    // `image`.
    void (*handing)(uint64_t presentId, uint32_t frame, uint32_t image, bool handed) = nullptr;
};

void setPresentProbe(const PresentProbe* probe);
// Null unless a test build installed one.
const PresentProbe* getPresentProbe();

} // namespace Prism
