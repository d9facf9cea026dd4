// A render device without a GPU that records what the texture cache asks of
// it: every texture and its name, every command recorded on a list, every
// submission, and which textures were destroyed. Its direct queue can hold a
// pass in its fence wait, so tests can queue work while a pass runs.
#pragma once

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rhi/render_interface.h"

namespace zbc::test {

struct RecordingLog {
    struct TextureRecord {
        Prism::RenderTextureDesc desc;
        std::string name;
        bool destroyed = false;
    };
    struct Command {
        std::string what;
        uint32_t stages = 0;
        std::vector<Prism::RenderTextureBarrier> barriers;
        std::vector<uint32_t> values;
        const Prism::RenderTexture* texture = nullptr;
        const Prism::RenderBuffer* buffer = nullptr;
        Prism::RenderTextureFootprint footprint;

        static Command named(const char* what) {
            Command command;
            command.what = what;
            return command;
        }
    };
    struct Submission {
        Prism::RenderCommandListType queueType = Prism::RenderCommandListType::UNKNOWN;
        // The commands of the submitted list, from its begin to its end.
        std::vector<Command> commands;
        uint32_t waitCount = 0;
        uint32_t signalCount = 0;
        bool fence = false;
    };

    std::mutex mutex;
    std::vector<TextureRecord> textures;
    std::vector<Submission> submissions;
    std::vector<Prism::RenderPoolDesc> pools;
    std::vector<Prism::RenderBufferDesc> poolBuffers;
    // (descriptor index, texture, layout) of every setTexture.
    struct Binding {
        uint32_t index;
        const Prism::RenderTexture* texture;
        Prism::RenderTextureLayout layout;
    };
    std::vector<Binding> bindings;

    // Holding: the direct queue's fence wait blocks until released.
    bool holding = false;
    uint32_t heldPasses = 0;
    uint32_t releasedPasses = 0;
    std::condition_variable changed;

    size_t textureIndex(const Prism::RenderTexture* texture) const;
};

class RecordingTexture : public Prism::RenderTexture {
public:
    RecordingTexture(RecordingLog* log, size_t index) : log(log), index(index) {}
    ~RecordingTexture() override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->textures[index].destroyed = true;
    }
    std::unique_ptr<Prism::RenderTextureView> createTextureView(const Prism::RenderTextureViewDesc&) override { return nullptr; }
    void setName(const std::string& name) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->textures[index].name = name;
    }
    RecordingLog* log;
    size_t index;
};

inline size_t RecordingLog::textureIndex(const Prism::RenderTexture* texture) const {
    return static_cast<const RecordingTexture*>(texture)->index;
}

class RecordingBuffer : public Prism::RenderBuffer {
public:
    explicit RecordingBuffer(uint64_t size) : bytes(size) {}
    void* map(uint32_t, const void*) override { return bytes.data(); }
    void unmap(uint32_t, const void*) override {}
    std::unique_ptr<Prism::RenderBufferFormattedView> createBufferFormattedView(Prism::RenderFormat) override { return nullptr; }
    void setName(const std::string&) override {}
    std::vector<uint8_t> bytes;
};

class RecordingPool : public Prism::RenderPool {
public:
    explicit RecordingPool(RecordingLog* log) : log(log) {}
    std::unique_ptr<Prism::RenderBuffer> createBuffer(const Prism::RenderBufferDesc& desc) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->poolBuffers.push_back(desc);
        return std::make_unique<RecordingBuffer>(desc.size);
    }
    std::unique_ptr<Prism::RenderTexture> createTexture(const Prism::RenderTextureDesc&) override { return nullptr; }
    RecordingLog* log;
};

class RecordingDescriptorSet : public Prism::RenderDescriptorSet {
public:
    explicit RecordingDescriptorSet(RecordingLog* log) : log(log) {}
    void setBuffer(uint32_t, const Prism::RenderBuffer*, uint64_t, const Prism::RenderBufferStructuredView*,
                   const Prism::RenderBufferFormattedView*) override {}
    void setTexture(uint32_t index, const Prism::RenderTexture* texture, Prism::RenderTextureLayout layout,
                    const Prism::RenderTextureView*) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->bindings.push_back({index, texture, layout});
    }
    void setSampler(uint32_t, const Prism::RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const Prism::RenderAccelerationStructure*) override {}
    RecordingLog* log;
};

class RecordingCommandList : public Prism::RenderCommandList {
public:
    void begin() override { commands.clear(); }
    void end() override {}
    void barriers(uint32_t stages, const Prism::RenderBufferBarrier*, uint32_t, const Prism::RenderTextureBarrier* textureBarriers,
                  uint32_t textureBarriersCount) override {
        auto command = RecordingLog::Command::named("barriers");
        command.stages = stages;
        command.barriers.assign(textureBarriers, textureBarriers + textureBarriersCount);
        commands.push_back(command);
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        auto command = RecordingLog::Command::named("dispatch");
        command.values = {x, y, z};
        commands.push_back(command);
    }
    void traceRays(uint32_t, uint32_t, uint32_t, Prism::RenderBufferReference, const Prism::RenderShaderBindingGroupsInfo&) override {}
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void setPipeline(const Prism::RenderPipeline*) override { commands.push_back(RecordingLog::Command::named("setPipeline")); }
    void setComputePipelineLayout(const Prism::RenderPipelineLayout*) override { commands.push_back(RecordingLog::Command::named("setComputePipelineLayout")); }
    void setComputePushConstants(uint32_t rangeIndex, const void* data) override {
        auto command = RecordingLog::Command::named("setComputePushConstants");
        command.values.resize(8);
        std::memcpy(command.values.data(), data, 8 * sizeof(uint32_t));
        command.stages = rangeIndex;
        commands.push_back(command);
    }
    void setComputeDescriptorSet(Prism::RenderDescriptorSet*, uint32_t setIndex) override {
        auto command = RecordingLog::Command::named("setComputeDescriptorSet");
        command.values = {setIndex};
        commands.push_back(command);
    }
    void setGraphicsPipelineLayout(const Prism::RenderPipelineLayout*) override {}
    void setGraphicsPushConstants(uint32_t, const void*) override {}
    void setGraphicsDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override {}
    void setRaytracingPipelineLayout(const Prism::RenderPipelineLayout*) override {}
    void setRaytracingPushConstants(uint32_t, const void*) override {}
    void setRaytracingDescriptorSet(Prism::RenderDescriptorSet*, uint32_t) override {}
    void setIndexBuffer(const Prism::RenderIndexBufferView*) override {}
    void setVertexBuffers(uint32_t, const Prism::RenderVertexBufferView*, uint32_t) override {}
    void setViewports(const Prism::RenderViewport*, uint32_t) override {}
    void setScissors(const Prism::RenderRect*, uint32_t) override {}
    void setFramebuffer(const Prism::RenderFramebuffer*) override {}
    void clearColor(uint32_t, Prism::RenderColor, const Prism::RenderRect*, uint32_t) override {}
    void clearDepth(bool, float, const Prism::RenderRect*, uint32_t) override {}
    void copyBufferRegion(Prism::RenderBufferReference, Prism::RenderBufferReference, uint64_t) override {}
    void copyTextureRegion(const Prism::RenderTextureCopyLocation& dst, const Prism::RenderTextureCopyLocation& src, uint32_t,
                           uint32_t, uint32_t, const Prism::RenderBox*) override {
        auto command = RecordingLog::Command::named("copyTextureRegion");
        command.texture = dst.texture;
        command.buffer = src.buffer;
        command.footprint = src.placedFootprint;
        commands.push_back(command);
    }
    void copyBuffer(const Prism::RenderBuffer*, const Prism::RenderBuffer*) override {}
    void copyTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override {}
    void resolveTexture(const Prism::RenderTexture*, const Prism::RenderTexture*) override {}
    void resolveTextureRegion(const Prism::RenderTexture*, uint32_t, uint32_t, const Prism::RenderTexture*, const Prism::RenderRect*) override {}
    void buildBottomLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference,
                            const Prism::RenderBottomLevelASBuildInfo&) override {}
    void buildTopLevelAS(const Prism::RenderAccelerationStructure*, Prism::RenderBufferReference, Prism::RenderBufferReference,
                         const Prism::RenderTopLevelASBuildInfo&) override {}

    std::vector<RecordingLog::Command> commands;
};

class RecordingFence : public Prism::RenderCommandFence {};
class RecordingSemaphore : public Prism::RenderCommandSemaphore {};

class RecordingQueue : public Prism::RenderCommandQueue {
public:
    RecordingQueue(RecordingLog* log, Prism::RenderCommandListType type) : log(log), type(type) {}
    std::unique_ptr<Prism::RenderCommandList> createCommandList(Prism::RenderCommandListType) override {
        return std::make_unique<RecordingCommandList>();
    }
    std::unique_ptr<Prism::RenderSwapChain> createSwapChain(Prism::RenderWindow, uint32_t, Prism::RenderFormat) override {
        return nullptr;
    }
    void executeCommandLists(const Prism::RenderCommandList* const* lists, uint32_t listCount, Prism::RenderCommandSemaphore* const*,
                             uint32_t waitCount, Prism::RenderCommandSemaphore* const*, uint32_t signalCount,
                             Prism::RenderCommandFence* fence) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        RecordingLog::Submission submission;
        submission.queueType = type;
        for (uint32_t i = 0; i < listCount; i++) {
            const auto* list = static_cast<const RecordingCommandList*>(lists[i]);
            submission.commands.insert(submission.commands.end(), list->commands.begin(), list->commands.end());
        }
        submission.waitCount = waitCount;
        submission.signalCount = signalCount;
        submission.fence = fence != nullptr;
        log->submissions.push_back(std::move(submission));
    }
    void waitForCommandFence(Prism::RenderCommandFence*) override {
        std::unique_lock<std::mutex> lock(log->mutex);
        const uint32_t pass = log->heldPasses++;
        log->changed.notify_all();
        log->changed.wait(lock, [&] { return !log->holding || log->releasedPasses > pass; });
    }
    RecordingLog* log;
    Prism::RenderCommandListType type;
};

class RecordingDevice : public Prism::RenderDevice {
public:
    explicit RecordingDevice(RecordingLog* log) : log(log) {}
    std::unique_ptr<Prism::RenderDescriptorSet> createDescriptorSet(const Prism::RenderDescriptorSetDesc&) override {
        return std::make_unique<RecordingDescriptorSet>(log);
    }
    std::unique_ptr<Prism::RenderShader> createShader(const void*, uint64_t, const char*, Prism::RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderSampler> createSampler(const Prism::RenderSamplerDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createComputePipeline(const Prism::RenderComputePipelineDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createGraphicsPipeline(const Prism::RenderGraphicsPipelineDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderPipeline> createRaytracingPipeline(const Prism::RenderRaytracingPipelineDesc&,
                                                                    const Prism::RenderPipeline*) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderCommandQueue> createCommandQueue(Prism::RenderCommandListType type) override {
        return std::make_unique<RecordingQueue>(log, type);
    }
    std::unique_ptr<Prism::RenderBuffer> createBuffer(const Prism::RenderBufferDesc& desc) override {
        return std::make_unique<RecordingBuffer>(desc.size);
    }
    std::unique_ptr<Prism::RenderTexture> createTexture(const Prism::RenderTextureDesc& desc) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->textures.push_back({desc, "", false});
        return std::make_unique<RecordingTexture>(log, log->textures.size() - 1);
    }
    std::unique_ptr<Prism::RenderAccelerationStructure> createAccelerationStructure(
        const Prism::RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    std::unique_ptr<Prism::RenderPool> createPool(const Prism::RenderPoolDesc& desc) override {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->pools.push_back(desc);
        return std::make_unique<RecordingPool>(log);
    }
    std::unique_ptr<Prism::RenderPipelineLayout> createPipelineLayout(const Prism::RenderPipelineLayoutDesc&) override { return nullptr; }
    std::unique_ptr<Prism::RenderCommandFence> createCommandFence() override { return std::make_unique<RecordingFence>(); }
    std::unique_ptr<Prism::RenderCommandSemaphore> createCommandSemaphore() override {
        return std::make_unique<RecordingSemaphore>();
    }
    std::unique_ptr<Prism::RenderFramebuffer> createFramebuffer(const Prism::RenderFramebufferDesc&) override { return nullptr; }
    void fillBottomLevelASBuildInfo(Prism::RenderBottomLevelASBuildInfo&, const Prism::RenderBottomLevelASMesh*, uint32_t, bool,
                                    bool) override {}
    void fillTopLevelASBuildInfo(Prism::RenderTopLevelASBuildInfo&, const Prism::RenderTopLevelASInstance*, uint32_t, bool,
                                 bool) override {}
    void fillShaderBindingTableInfo(Prism::RenderShaderBindingTableInfo&, const Prism::RenderShaderBindingGroups&,
                                    const Prism::RenderPipeline*) override {}
    const Prism::RenderDeviceCapabilities* getCapabilities() const override { return &capabilities; }
    const Prism::RenderDeviceDescription* getDescription() const override { return &description; }
    uint32_t getSupportedSampleCounts(Prism::RenderFormat) const override { return 1; }

    RecordingLog* log;
    Prism::RenderDeviceCapabilities capabilities;
    Prism::RenderDeviceDescription description;
};

} // namespace zbc::test
