#include "textures/render_worker.h"

namespace Prism {

RenderWorker::RenderWorker(RenderDevice* device, const std::string& name, RenderCommandListType commandListType)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(commandListType);
    commandList = commandQueue->createCommandList(commandListType);
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    commandList.reset();
    commandFence.reset();
    commandQueue.reset();
}

void RenderWorker::execute() {
    const RenderCommandList* list = commandList.get();
    commandQueue->executeCommandLists(&list, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

} // namespace Prism
