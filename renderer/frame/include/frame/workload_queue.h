// The ring of workloads between the frame state and the workload thread. Holds
// only what the frame state fills so far: the ring and its write cursor.
#pragma once

#include <array>
#include <cstdint>

#include "frame/workload.h"

namespace Prism {

class WorkloadQueue {
public:
    static constexpr uint32_t WorkloadCount = 4;

    WorkloadQueue() {
        for (Workload& workload : workloads) {
            workload.reset();
        }
    }

    // The workload the frame state fills.
    Workload& writeWorkload() { return workloads[writeCursor]; }

    std::array<Workload, WorkloadCount> workloads;
    uint32_t writeCursor = 0;
};

} // namespace Prism
