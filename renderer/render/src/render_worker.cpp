#include "render/render_worker.h"

namespace Prism {

RenderWorker::RenderWorker(RenderDevice* device, const std::string& name, RenderCommandListType commandListType)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(commandListType);
    if (commandQueue != nullptr) {
        commandList = commandQueue->createCommandList(commandListType);
    }
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    // The fence and the list go before the queue they were made on.
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
    name.clear();
}

void RenderWorker::execute() {
    const RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() {
    commandQueue->waitForCommandFence(commandFence.get());
}

RenderWorkerExecution::RenderWorkerExecution(RenderWorker* worker) : worker(worker) {
    worker->commandList->begin();
}

RenderWorkerExecution::~RenderWorkerExecution() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

} // namespace Prism
