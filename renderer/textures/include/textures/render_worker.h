// Stand-in for the renderer's render worker until the GPU rendering layer
// provides it: one command queue, one command list and one fence on a device,
// under a name. Same names and members, so users need no change when it goes.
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

} // namespace Prism
