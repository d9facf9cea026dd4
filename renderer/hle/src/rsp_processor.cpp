#include "hle/rsp_processor.h"

#include "frame/workload.h"
#include "render/render_worker.h"
#include "render/shader_library.h"

namespace Prism {

namespace {

using RangeType = RenderDescriptorRangeType;

// The buffer of a pair the shaders read, with its formatted view when it has
// that many; a buffer without one is bound without a view.
struct FormattedBinding {
    const RenderBuffer* buffer = nullptr;
    const RenderBufferFormattedView* view = nullptr;
};

FormattedBinding formatted(const BufferPair& pair, size_t viewIndex) {
    FormattedBinding binding;
    binding.buffer = pair.defaultBuffer.get();
    if (viewIndex < pair.formattedViews.size()) {
        binding.view = pair.formattedViews[viewIndex].get();
    }
    return binding;
}

void setFormatted(RenderDescriptorSet* set, uint32_t index, const FormattedBinding& binding) {
    set->setBuffer(index, binding.buffer, 0, nullptr, binding.view);
}

void setStructured(RenderDescriptorSet* set, uint32_t index, const RenderBuffer* buffer, uint32_t stride) {
    const RenderBufferStructuredView view{stride, 0};
    set->setBuffer(index, buffer, 0, &view, nullptr);
}

// Where the full sync's uploader puts each draw-data vector the passes read.
namespace UploadedPair {
constexpr uint32_t PosShorts = 0;
constexpr uint32_t VelShorts = 1;
constexpr uint32_t TcFloats = 2;
constexpr uint32_t NormColBytes = 3;
constexpr uint32_t ViewProjIndices = 4;
constexpr uint32_t WorldIndices = 5;
constexpr uint32_t FogIndices = 6;
constexpr uint32_t LightIndices = 7;
constexpr uint32_t LightCounts = 8;
constexpr uint32_t LookAtIndices = 9;
constexpr uint32_t ModifyPosUints = 11;
constexpr uint32_t RSPViewports = 15;
constexpr uint32_t RSPFog = 16;
constexpr uint32_t RSPLights = 17;
constexpr uint32_t RSPLookAt = 18;
} // namespace UploadedPair

// The colour bytes are read as a colour through the first view and as a
// normal through the second.
constexpr size_t ColorView = 0;
constexpr size_t NormalView = 1;

constexpr uint32_t ModifyEntryWords = 2;

} // namespace

uint32_t RSPDescriptorSet::addRange(RenderDescriptorRangeType type, uint32_t binding) {
    const uint32_t index = uint32_t(descriptorRanges.size());
    descriptorRanges.push_back({type, 1, binding, nullptr});
    return index;
}

void RSPDescriptorSet::finish(RenderDevice* device) {
    descriptorSetDesc.descriptorRanges = descriptorRanges.data();
    descriptorSetDesc.descriptorRangesCount = uint32_t(descriptorRanges.size());
    descriptorSetDesc.lastRangeIsBoundless = false;
    descriptorSetDesc.boundlessRangeSize = 0;
    if (device != nullptr) {
        descriptorSet = device->createDescriptorSet(descriptorSetDesc);
    }
}

RSPProcessSet::RSPProcessSet(RenderDevice* device) {
    srcPos = addRange(RangeType::FORMATTED_BUFFER, 1);
    srcVel = addRange(RangeType::FORMATTED_BUFFER, 2);
    srcTc = addRange(RangeType::FORMATTED_BUFFER, 3);
    srcCol = addRange(RangeType::FORMATTED_BUFFER, 4);
    srcNorm = addRange(RangeType::FORMATTED_BUFFER, 5);
    srcViewProjIndices = addRange(RangeType::FORMATTED_BUFFER, 6);
    srcWorldIndices = addRange(RangeType::FORMATTED_BUFFER, 7);
    srcFogIndices = addRange(RangeType::FORMATTED_BUFFER, 8);
    srcLightIndices = addRange(RangeType::FORMATTED_BUFFER, 9);
    srcLightCounts = addRange(RangeType::FORMATTED_BUFFER, 10);
    srcLookAtIndices = addRange(RangeType::FORMATTED_BUFFER, 11);
    rspViewportVector = addRange(RangeType::STRUCTURED_BUFFER, 12);
    rspFogVector = addRange(RangeType::STRUCTURED_BUFFER, 13);
    rspLightVector = addRange(RangeType::STRUCTURED_BUFFER, 14);
    rspLookAtVector = addRange(RangeType::STRUCTURED_BUFFER, 15);
    viewProjTransforms = addRange(RangeType::STRUCTURED_BUFFER, 16);
    worldTransforms = addRange(RangeType::STRUCTURED_BUFFER, 17);
    dstPos = addRange(RangeType::READ_WRITE_STRUCTURED_BUFFER, 18);
    dstTc = addRange(RangeType::READ_WRITE_STRUCTURED_BUFFER, 19);
    dstCol = addRange(RangeType::READ_WRITE_STRUCTURED_BUFFER, 20);
    finish(device);
}

RSPModifySet::RSPModifySet(RenderDevice* device) {
    srcModifyPos = addRange(RangeType::FORMATTED_BUFFER, 1);
    screenPos = addRange(RangeType::READ_WRITE_STRUCTURED_BUFFER, 2);
    finish(device);
}

RSPProcessor::RSPProcessor(RenderDevice* device)
    : processSet(std::make_unique<RSPProcessSet>(device)), modifySet(std::make_unique<RSPModifySet>(device)) {}

RSPProcessor::~RSPProcessor() {
    modifySet.reset();
    processSet.reset();
}

void RSPProcessor::prepare(const PrepareParams& params) {
    const DrawData& drawData = *params.drawData;
    OutputBuffers& outputs = *params.outputBuffers;
    processCB.prevFrameWeight = params.prevFrameWeight;
    processCB.curFrameWeight = params.curFrameWeight;
    processCB.vertexStart = uint32_t(outputs.screenPos.writeOffset / ScreenPosStride);
    processCB.vertexCount = uint32_t(drawData.worldIndices.size()) - processCB.vertexStart;
    outputs.screenPos.writeOffset += uint64_t(ScreenPosStride) * processCB.vertexCount;
    outputs.screenTc.writeOffset += uint64_t(ScreenTcStride) * processCB.vertexCount;
    outputs.screenCol.writeOffset += uint64_t(ScreenColStride) * processCB.vertexCount;
    modifyCB.modifyCount = uint32_t(drawData.modifyPosUints.size() / ModifyEntryWords);

    const BufferPair* pairs = params.drawBuffers->uploaded;
    RenderDescriptorSet* process = processSet->descriptorSet.get();
    const RSPProcessSet& p = *processSet;
    setFormatted(process, p.srcPos, formatted(pairs[UploadedPair::PosShorts], 0));
    setFormatted(process, p.srcVel, formatted(pairs[UploadedPair::VelShorts], 0));
    setFormatted(process, p.srcTc, formatted(pairs[UploadedPair::TcFloats], 0));
    setFormatted(process, p.srcCol, formatted(pairs[UploadedPair::NormColBytes], ColorView));
    setFormatted(process, p.srcNorm, formatted(pairs[UploadedPair::NormColBytes], NormalView));
    setFormatted(process, p.srcViewProjIndices, formatted(pairs[UploadedPair::ViewProjIndices], 0));
    setFormatted(process, p.srcWorldIndices, formatted(pairs[UploadedPair::WorldIndices], 0));
    setFormatted(process, p.srcFogIndices, formatted(pairs[UploadedPair::FogIndices], 0));
    setFormatted(process, p.srcLightIndices, formatted(pairs[UploadedPair::LightIndices], 0));
    setFormatted(process, p.srcLightCounts, formatted(pairs[UploadedPair::LightCounts], 0));
    setFormatted(process, p.srcLookAtIndices, formatted(pairs[UploadedPair::LookAtIndices], 0));
    setStructured(process, p.rspViewportVector, pairs[UploadedPair::RSPViewports].defaultBuffer.get(), sizeof(RSPViewport));
    setStructured(process, p.rspFogVector, pairs[UploadedPair::RSPFog].defaultBuffer.get(), sizeof(RSPFog));
    setStructured(process, p.rspLightVector, pairs[UploadedPair::RSPLights].defaultBuffer.get(), sizeof(RSPLight));
    setStructured(process, p.rspLookAtVector, pairs[UploadedPair::RSPLookAt].defaultBuffer.get(), sizeof(RSPLookAt));
    setStructured(process, p.viewProjTransforms, params.drawBuffers->viewProjTransforms.defaultBuffer.get(), sizeof(Mat4));
    setStructured(process, p.worldTransforms, params.drawBuffers->worldTransforms.defaultBuffer.get(), sizeof(Mat4));
    setStructured(process, p.dstPos, outputs.screenPos.buffer.get(), ScreenPosStride);
    setStructured(process, p.dstTc, outputs.screenTc.buffer.get(), ScreenTcStride);
    setStructured(process, p.dstCol, outputs.screenCol.buffer.get(), ScreenColStride);

    RenderDescriptorSet* modify = modifySet->descriptorSet.get();
    setFormatted(modify, modifySet->srcModifyPos, formatted(pairs[UploadedPair::ModifyPosUints], 0));
    setStructured(modify, modifySet->screenPos, outputs.screenPos.buffer.get(), ScreenPosStride);
}

void RSPProcessor::recordCommandList(RenderWorker* worker, const ShaderLibrary* shaderLibrary, OutputBuffers* outputBuffers) {
    RenderCommandList* commandList = worker->commandList.get();
    if (processCB.vertexCount != 0) {
        RenderBufferBarrier outputs[] = {{outputBuffers->screenPos.buffer.get()},
                                         {outputBuffers->screenTc.buffer.get()},
                                         {outputBuffers->screenCol.buffer.get()}};
        commandList->barriers(RenderBarrierStage::COMPUTE, outputs, 3, nullptr, 0);
        commandList->setPipeline(shaderLibrary->rspProcess.pipeline.get());
        commandList->setComputePipelineLayout(shaderLibrary->rspProcess.pipelineLayout.get());
        commandList->setComputePushConstants(0, &processCB);
        commandList->setComputeDescriptorSet(processSet->descriptorSet.get(), 0);
        commandList->dispatch((processCB.vertexCount + GroupSize - 1) / GroupSize, 1, 1);
        commandList->barriers(RenderBarrierStage::GRAPHICS, outputs, 3, nullptr, 0);
    }
    if (modifyCB.modifyCount != 0) {
        RenderBufferBarrier screenPos{outputBuffers->screenPos.buffer.get()};
        commandList->barriers(RenderBarrierStage::COMPUTE, &screenPos, 1, nullptr, 0);
        commandList->setPipeline(shaderLibrary->rspModify.pipeline.get());
        commandList->setComputePipelineLayout(shaderLibrary->rspModify.pipelineLayout.get());
        commandList->setComputePushConstants(0, &modifyCB);
        commandList->setComputeDescriptorSet(modifySet->descriptorSet.get(), 0);
        commandList->dispatch((modifyCB.modifyCount + GroupSize - 1) / GroupSize, 1, 1);
        commandList->barriers(RenderBarrierStage::GRAPHICS, &screenPos, 1, nullptr, 0);
    }
}

} // namespace Prism
