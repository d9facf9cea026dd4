// The stream threads: replacement files of "stream" entries, and every
// "preload" file of a pack load, read and decoded away from the upload
// thread, each thread on a render worker of its own. The queue is served
// newest first, so the textures the game asked for last arrive first.
#include <chrono>

#include "app/timing.h"
#include "recomp/host_thread.h"
#include "textures/texture_cache.h"

namespace Prism {

namespace {
// The thread priority of replacement streaming; shader compilation uses 0.
constexpr int StreamThreadPriority = 2;
} // namespace

TextureCache::StreamThread::StreamThread(TextureCache* textureCache) : textureCache(textureCache) {
    running = true;
    worker = std::make_unique<RenderWorker>(textureCache->directWorker->device, "Prism Stream Worker",
                                            RenderCommandListType::COPY);
    thread = std::make_unique<recomp::HostThread>(recomp::start_host_thread("Prism Stream", &StreamThread::loop, this));
}

TextureCache::StreamThread::~StreamThread() {
    {
        // Under the queue's mutex, so a thread between its test and its wait
        // cannot miss the stop.
        std::lock_guard<std::mutex> lock(textureCache->streamQueueMutex);
        running = false;
    }
    textureCache->streamQueueChanged.notify_all();
    thread->join();
    thread.reset();
    uploadBuffer.reset();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    setCurrentThreadName("Prism Stream");
    setCurrentThreadPriority(StreamThreadPriority);

    std::vector<uint8_t> bytes;
    while (running) {
        StreamRequest request;
        {
            std::unique_lock<std::mutex> lock(textureCache->streamQueueMutex);
            textureCache->streamThreadsBusy--;
            textureCache->streamQueueChanged.wait(lock,
                                                  [this] { return !running || !textureCache->streamQueue.empty(); });
            textureCache->streamThreadsBusy++;
            if (textureCache->streamQueue.empty()) {
                continue;
            }
            request = std::move(textureCache->streamQueue.back());
            textureCache->streamQueue.pop_back();
        }

        if (request.relativePath.empty()) {
            continue;
        }

        // The pack state changes only while every stream thread waits.
        const Timestamp start;
        const auto& fileSystems = textureCache->textureMap.replacementMap.fileSystems;
        bool read = false;
        if (request.fileSystemIndex < fileSystems.size()) {
            read = readReplacementFile(*fileSystems[request.fileSystemIndex], request.relativePath, worker->device,
                                       bytes);
        }
        textureCache->addStreamTime(uint64_t(std::max<int64_t>(start.elapsedMicroseconds(), 0)));
        if (!read) {
            continue;
        }

        RenderCommandList* commandList = worker->commandList.get();
        commandList->begin();
        Texture* texture = loadTextureFromBytes(worker->device, commandList, bytes, uploadBuffer);
        commandList->end();
        if (texture == nullptr) {
            continue;
        }
        worker->execute();
        worker->wait();
        {
            std::lock_guard<std::mutex> lock(textureCache->uploadQueueMutex);
            textureCache->streamResultQueue.push_back(
                {texture, request.fileSystemIndex, request.relativePath, request.preload});
        }
        textureCache->uploadQueueChanged.notify_all();
    }
}

void TextureCache::waitForStreamThreads(bool clearQueue) {
    if (clearQueue) {
        std::deque<StreamRequest> discarded;
        std::lock_guard<std::mutex> lock(streamQueueMutex);
        streamQueue.swap(discarded);
    }
    while (true) {
        {
            std::lock_guard<std::mutex> lock(streamQueueMutex);
            if (streamThreadsBusy == 0 && streamQueue.empty()) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace Prism
