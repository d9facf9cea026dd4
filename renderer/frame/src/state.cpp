#include "frame/state.h"

#include "hle/rsp_processor.h"
#include "render/framebuffer_renderer.h"
#include "render/raster_shader_cache.h"
#include "render/render_worker.h"

namespace Prism {

State::State(uint8_t* rdram, uint64_t rdramSize, uint32_t* miInterrupt, InterruptCallback interruptCallback)
    : rdram(rdram), rdramBytes(rdramSize), miInterrupt(miInterrupt), interruptCallback(interruptCallback) {
    rsp = std::make_unique<RSP>(this);
    rdp = std::make_unique<RDP>(this);
    textureManager.dumpSource = {&textureDumpPath, rdram, rdramSize, &rdp->loadOperationsByTMEM};
    reset();
}

State::~State() = default;

void State::setup(const StateExternals& newExternals) {
    externals = newExternals;
    // Without a device (the display-list tests) the State renders nothing itself.
    if (externals.device != nullptr && externals.framebufferGraphicsWorker != nullptr &&
        externals.shaderLibrary != nullptr) {
        rspProcessor = std::make_unique<RSPProcessor>(externals.device);
        framebufferRenderer =
            std::make_unique<FramebufferRenderer>(externals.framebufferGraphicsWorker, externals.shaderLibrary);
        renderFramebufferManager = std::make_unique<RenderFramebufferManager>(externals.device);
        const uint32_t sampleCount = externals.userConfig != nullptr ? externals.userConfig->msaaSampleCount() : 1;
        renderTargetManager.setMultisampling(
            RasterShader::multisamplingPattern(sampleCount, externals.device->getCapabilities()->sampleLocations));
        renderTargetManager.setUsesHDR(externals.shaderLibrary->usesHDR);
    }
    if (externals.userConfig != nullptr) {
        updateMultisamplingIndex(externals.userConfig->msaaSampleCount());
    }
}

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    ramWritesCheckPending = true;
    frameCounter = 0;
    lastRAMFramebufferHash = 0;
    unchangedVICount = 0;
    lastClosedWorkloadIndex = 0;
    perCallLights = false;
    ramTextureTag.hash = 0;
    rsp->reset();
    rdp->reset();
    resetDrawCall();
}

void State::resetDrawCall() {
    changeMask.clearChanges();
    drawCall.changeMask = 0;
    changeMask.assign(AllAttributes);

    // Key and convert values, the vertex-test index and the call index are
    // kept: the all-ones mask makes the next status update copy the first two.
    DrawCall& d = drawCall;
    d.minWorldTransformIndex = 0xFFFF;
    d.maxWorldTransformIndex = 0;
    d.triangleCount = 0;
    d.rect.reset();
    d.scissor.reset();
    d.dsdx = 0;
    d.dtdy = 0;
    d.rectLeftOrigin = 0x800;
    d.rectRightOrigin = 0x800;
    d.scissorMode = 0;
    d.scissorLeftOrigin = 0x800;
    d.scissorRightOrigin = 0x800;
    d.textureOn = 0;
    d.textureTile = 0;
    d.textureLevels = 0;
    d.combine[0] = d.combine[1] = 0;
    d.otherMode[0] = d.otherMode[1] = 0;
    d.rdpParams.primColor = float4();
    d.rdpParams.primLOD = float2();
    d.rdpParams.primDepth = float2();
    d.rdpParams.envColor = float4();
    d.rdpParams.fogColor = float4();
    d.rdpParams.blendColor = float4();
    d.fillColor = 0;
    d.tileStart = 0;
    d.tileCount = 0;
    d.loadOperationStart = 0;
    d.loadOperationCount = 0;
    d.geometryMode = 0;
    d.objRenderMode = 0;
    d.cullMask = 0;
    d.shadeSmoothMask = 0;
    d.noNearClipping = 0;
    d.vertexTestMode = 0;
    d.extendedFlags = 0;
}

void State::resetExtendedState() {
    extendedRefreshRate = RefreshRateFromVI;
    renderToRAMOverride = RenderToRAMFromConfiguration;
    vertexTestActive = 0;
    extendedFactor = 1.0f;
    extendedRAMAddressing = false;
    rsp->clearExtendedState();
    rdp->clearExtendedAlignment();
}

void State::updateMultisamplingIndex(uint32_t sampleCount) {
    switch (sampleCount) {
    case 1:
        multisamplingIndex = 0;
        break;
    case 2:
        multisamplingIndex = 1;
        break;
    case 4:
        multisamplingIndex = 2;
        break;
    case 8:
        multisamplingIndex = 3;
        break;
    default:
        break;
    }
}

uint8_t* State::fromRDRAM(uint32_t address, uint64_t size) const {
    // Compared without forming address + size, which could wrap.
    if (address > rdramBytes || size > rdramBytes - address) {
        return nullptr;
    }
    return rdram + address;
}

bool State::inRDRAM(const void* pointer, uint64_t size) const {
    const uintptr_t start = reinterpret_cast<uintptr_t>(rdram);
    const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
    if (at < start) {
        return false;
    }
    const uint64_t offset = at - start;
    return offset <= rdramBytes && size <= rdramBytes - offset;
}

void State::raiseSPInterrupt() {
    *miInterrupt |= InterruptSP;
    if (interruptCallback != nullptr) {
        interruptCallback();
    }
}

void State::raiseDPInterrupt() {
    *miInterrupt |= InterruptDP;
    if (interruptCallback != nullptr) {
        interruptCallback();
    }
}

uint8_t* State::popDisplayList() {
    if (displayListStack.empty()) {
        return nullptr;
    }
    uint8_t* command = displayListStack.back();
    displayListStack.pop_back();
    return command;
}

void State::checkRAMWrites() {
    if (!ramWritesCheckPending || externals.workloadQueue == nullptr) {
        return;
    }
    // The memory of every known framebuffer as it is now goes with the
    // workload, so that its thread converts what the frame state saw.
    Workload& workload = currentWorkload();
    const RDRAMMemory memory{rdram, rdramBytes};
    framebufferManager.copyRAMToStore(workload.ramStore, memory, workload.currentFramebufferPairIndex());
    framebufferManager.findChangedFramebuffers(memory, changedFramebuffers, true);
    RenderWorker* worker = externals.framebufferGraphicsWorker;
    if (!changedFramebuffers.empty() && worker != nullptr && externals.shaderLibrary != nullptr) {
        RenderWorkerExecution execution(worker);
        framebufferManager.uploadChangedFramebuffers(worker, changedFramebuffers.data(), uint32_t(changedFramebuffers.size()),
                                                     workload.framebufferStorage, memory, true, pendingOperations,
                                                     pendingDiscards, externals.shaderLibrary);
    }
    // The discards stay pending too: they travel with the next closed pair
    // to the workload thread's manager.
    framebufferManager.discardFramebuffers(pendingDiscards);
    // Armed again by the next full sync.
    ramWritesCheckPending = false;
}

void State::enableExtendedGBI(uint8_t opcode) {
    if (externals.interpreter != nullptr) {
        externals.interpreter->extendedOpcode = opcode;
    }
}

void State::disableExtendedGBI() {
    enableExtendedGBI(0);
}

} // namespace Prism
