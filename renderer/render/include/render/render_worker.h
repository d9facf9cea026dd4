// The renderer's unit of GPU submission: one command queue, one command list
// and one fence on a device, under a name. Every part of the renderer that
// records GPU work begins the list, records, ends, executes and waits.
#pragma once

#include <memory>
#include <string>

#include "rhi/render_interface.h"

namespace Prism {

class RenderWorker {
public:
    RenderWorker(RenderDevice* device, const std::string& name, RenderCommandListType commandListType);
    ~RenderWorker();

    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Submits the worker's one command list, signalling its fence.
    void execute();
    // Blocks until the last execution has finished; the fence is ready for the next one.
    void wait();

    RenderDevice* device = nullptr;
    std::string name;
    std::unique_ptr<RenderCommandQueue> commandQueue;
    std::unique_ptr<RenderCommandList> commandList;
    std::unique_ptr<RenderCommandFence> commandFence;
};

// Begins the worker's command list; leaving the scope ends it, executes it and
// waits, so the recorded work has finished on the GPU when the scope is left.
class RenderWorkerExecution {
public:
    explicit RenderWorkerExecution(RenderWorker* worker);
    ~RenderWorkerExecution();

    RenderWorkerExecution(const RenderWorkerExecution&) = delete;
    RenderWorkerExecution& operator=(const RenderWorkerExecution&) = delete;

    RenderWorker* worker = nullptr;
};

} // namespace Prism
