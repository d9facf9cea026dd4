// The debugger window: pause and view controls, the recolouring of the
// frame's draw calls, frame totals, the free camera switch and the frame's
// records (VI registers, warnings, S2D commands, fog, lights, look-ats,
// vertex modifications).
#include <algorithm>
#include <cmath>

#include "command_fields.h"
#include "frame/transform_math.h"
#include "frame/vi.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/debugger.h"
#include "tools/texture_replacement_popup.h"

namespace Prism {

namespace DebuggerColors {

namespace {

// Each channel times 255, rounded half away from zero: a half alpha is 128.
uint32_t pack(float r, float g, float b, float a) {
    const auto channel = [](float value) { return uint32_t(std::lround(std::clamp(value * 255.0f, 0.0f, 255.0f))); };
    return channel(r) << 24 | channel(g) << 16 | channel(b) << 8 | channel(a);
}

} // namespace

const uint32_t Hover = pack(1.0f, 0.0f, 1.0f, 0.5f);
const uint32_t NoTiles = pack(0.25f, 0.25f, 0.25f, 0.5f);
const uint32_t AllNative = pack(0.25f, 0.75f, 0.25f, 0.5f);
const uint32_t SomeNative = pack(0.25f, 0.25f, 0.75f, 0.5f);
const uint32_t NoneNative = pack(0.75f, 0.25f, 0.25f, 0.5f);
const uint32_t GroupZero = pack(0.25f, 0.25f, 0.25f, 0.5f);

// The same group always gets the same colour: the seed is the group, or for
// calls without a group their first transform.
uint32_t transformGroup(uint32_t groupId, uint32_t minTransformIndex) {
    if (groupId == 0) {
        return GroupZero;
    }
    uint32_t seed = groupId == 0xFFFFFFFF ? minTransformIndex : groupId;
    const float r1 = nextRandomFloat(seed);
    const float r2 = nextRandomFloat(seed);
    if (groupId == 0xFFFFFFFF) {
        return pack(0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f);
    }
    return pack(0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f);
}

} // namespace DebuggerColors

namespace {

const char* const ColorTypeNames[] = {"BLANK", "RESERVED", "16_BIT", "TYPE_32_BIT"};
const char* const AntiAliasNames[] = {"RESAMP_ALWAYS_FETCH", "RESAMP_FETCH_IF_NEEDED", "RESAMP_ONLY", "Unknown"};

void burstLines(uint32_t burst) {
    ImGui::Indent();
    ImGui::Text("H Sync Width: %u", field(burst, 0, 8));
    ImGui::Text("Color Width: %u", field(burst, 8, 8));
    ImGui::Text("V Sync Width: %u", field(burst, 16, 4));
    ImGui::Text("Color Start: %u", field(burst, 20, 10));
    ImGui::Unindent();
}

void viRegisters(const VI& vi) {
    ImGui::Indent();
    ImGui::Text("Status:");
    ImGui::Indent();
    ImGui::Text("Type:");
    ImGui::SameLine();
    ImGui::Text("%s", ColorTypeNames[field(vi.status, 0, 2)]);
    ImGui::Text("Gamma Dither Enable: %u", field(vi.status, 2, 1));
    ImGui::Text("Gamma Correction Enable: %u", field(vi.status, 3, 1));
    ImGui::Text("Divot Enable: %u", field(vi.status, 4, 1));
    ImGui::Text("V Bus Clock Enable: %u", field(vi.status, 5, 1));
    ImGui::Text("Serrate: %u", field(vi.status, 6, 1));
    ImGui::Text("Test Mode: %u", field(vi.status, 7, 1));
    ImGui::Text("Anti-Aliasing Mode:");
    ImGui::SameLine();
    ImGui::Text("%s", AntiAliasNames[field(vi.status, 8, 2)]);
    ImGui::Text("Reserved: %u", field(vi.status, 10, 1));
    ImGui::Text("Diagnostics: %u", field(vi.status, 11, 1));
    ImGui::Text("Pixel Advance: %u", field(vi.status, 12, 4));
    ImGui::Text("Dither Filter: %u", field(vi.status, 16, 1));
    ImGui::Unindent();
    ImGui::Text("Origin: %u / 0x%X", vi.origin, vi.origin);
    ImGui::Text("Width: %u", vi.width);
    ImGui::Text("Intr: %u", vi.interruptLine);
    ImGui::Text("V Current Line: %u", vi.currentLine);
    ImGui::Text("Burst:");
    burstLines(vi.burst);
    ImGui::Text("V Sync: %u", vi.verticalSync);
    ImGui::Text("H Sync:");
    ImGui::Indent();
    ImGui::Text("H Sync: %u", field(vi.horizontalSync, 0, 12));
    ImGui::Text("Leap: %u", field(vi.horizontalSync, 16, 5));
    ImGui::Unindent();
    ImGui::Text("Leap:");
    ImGui::Indent();
    ImGui::Text("Leap A: %u", field(vi.leap, 16, 12));
    ImGui::Text("Leap B: %u", field(vi.leap, 0, 12));
    ImGui::Unindent();
    ImGui::Text("H Region:");
    ImGui::Indent();
    ImGui::Text("H Start: %u", field(vi.horizontalVideo, 16, 10));
    ImGui::Text("H End: %u", field(vi.horizontalVideo, 0, 10));
    ImGui::Unindent();
    ImGui::Text("V Region:");
    ImGui::Indent();
    ImGui::Text("V Start: %u", field(vi.verticalVideo, 16, 10));
    ImGui::Text("V End: %u", field(vi.verticalVideo, 0, 10));
    ImGui::Unindent();
    ImGui::Text("V Burst:");
    burstLines(vi.verticalBurst);
    ImGui::Text("X Transform:");
    ImGui::Indent();
    ImGui::Text("X Scale: %f", vi.horizontalScale());
    ImGui::Text("X Offset: %f", vi.horizontalOffset());
    ImGui::Unindent();
    ImGui::Text("Y Transform:");
    ImGui::Indent();
    ImGui::Text("Y Scale: %f", vi.verticalScale());
    ImGui::Text("Y Offset: %f", vi.verticalOffset());
    ImGui::Unindent();
    ImGui::Unindent();
}

// Every draw call of an S2D command's range.
void paintRange(Workload& workload, const RAMTextureDraws& draws, uint32_t color) {
    if (draws.framebufferPairIndex >= workload.framebufferPairCount) {
        return;
    }
    FramebufferPair& pair = workload.framebufferPairs[draws.framebufferPairIndex];
    if (draws.projectionIndex >= pair.projectionCount) {
        return;
    }
    Projection& projection = pair.projections[draws.projectionIndex];
    for (uint32_t k = draws.drawCallStart; k < draws.drawCallStart + draws.drawCallCount && k < projection.drawCallCount; k++) {
        projection.drawCalls[k].highlightColor = color;
    }
}

} // namespace

void Debugger::highlightDrawCall(Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex, uint32_t drawCallIndex) {
    workload.framebufferPairs[framebufferPairIndex].projections[projectionIndex].drawCalls[drawCallIndex].highlightColor =
        DebuggerColors::Hover;
}

void Debugger::switchFreeCameraOn(const Workload& workload) {
    camera.enabled = true;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            if (pair.projections[j].type == ProjectionType::Perspective) {
                enableFreeCamera(workload, i, j);
                break;
            }
        }
    }
}

Debugger::FrameTotals Debugger::recolor(Workload& workload) {
    FrameTotals totals;
    const DrawData& data = workload.drawData;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        if (int32_t(i) == viewFramebufferIndex) {
            viewFramebufferAddress = viewDepthBuffer ? pair.depthAddress : pair.colorAddress;
        }
        if (i + 1 == workload.framebufferPairCount || pair.syncRequired != 0) {
            totals.rdramSynchronizations++;
        }
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            totals.drawCalls += projection.drawCallCount;
            for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                DrawCall& call = projection.drawCalls[k];
                totals.triangles += call.triangleCount;
                if (CallIndices{i, j, k} == hoveredCall) {
                    continue;
                }
                if (viewNativeSamplers) {
                    uint32_t native = 0;
                    for (uint32_t t = 0; t < call.tileCount; t++) {
                        const uint32_t index = call.tileStart + t;
                        if (index < data.rdpTiles.size() && data.rdpTiles[index].nativeSampler != 0) {
                            native++;
                        }
                    }
                    if (call.tileCount == 0) {
                        call.highlightColor = DebuggerColors::NoTiles;
                    } else if (native == call.tileCount) {
                        call.highlightColor = DebuggerColors::AllNative;
                    } else if (native > 0) {
                        call.highlightColor = DebuggerColors::SomeNative;
                    } else {
                        call.highlightColor = DebuggerColors::NoneNative;
                    }
                } else if (viewTransformGroups && projection.usesTransforms()) {
                    const uint32_t transform = call.minWorldTransformIndex;
                    uint32_t groupId = 0xFFFFFFFF;
                    if (transform < data.worldTransformGroups.size()) {
                        const uint32_t group = data.worldTransformGroups[transform];
                        if (group < data.transformGroups.size()) {
                            groupId = data.transformGroups[group].groupId;
                        }
                    }
                    call.highlightColor = DebuggerColors::transformGroup(groupId, transform);
                } else {
                    call.highlightColor = 0;
                }
            }
        }
    }
    return totals;
}

void Debugger::selectWarning(const Workload& workload, size_t index) {
    const WorkloadMessage& warning = workload.messages[index];
    if (warning.kind == 2) {
        jumpTarget = {uint32_t(warning.location), uint32_t(warning.location >> 32), warning.callIndex};
        jumpRequested = true;
        highlightedLoadOperation = -1;
        highlightedTile = -1;
        return;
    }
    const uint64_t target = warning.location;
    // The scan goes on to the end: the last draw call that holds the index wins.
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                const DrawCall& call = projection.drawCalls[k];
                const bool loads = warning.kind == 0;
                const uint64_t first = loads ? call.loadOperationStart : call.tileStart;
                const uint64_t count = loads ? call.loadOperationCount : call.tileCount;
                if (target >= first && target < first + count) {
                    if (loads) {
                        highlightedLoadOperation = int32_t(target);
                    } else {
                        highlightedTile = int32_t(target);
                    }
                    jumpTarget = {i, j, k};
                    jumpRequested = true;
                }
            }
        }
    }
}

void Debugger::inspect(const VI& vi, Workload& workload, FramebufferManager& framebufferManager, TextureCache* textureCache,
                       DrawCallKey& drawCallKey, bool& createDrawCallMod) {
    createDrawCallMod = false;
    ImGui::BeginChild("##debugger", ImVec2(0, 0), false, 0);

    if (ImGui::Button(paused ? "Resume (F4)" : "Pause (F4)") || ImGuiCompat::isKeyPressed(ImGuiCompat::Key::F4, true)) {
        paused = !paused;
    }

    const int32_t lastPair = int32_t(workload.framebufferPairCount) - 1;
    ImGui::SliderInt("View Framebuffer", &viewFramebufferIndex, -1, lastPair, "%d");
    viewFramebufferIndex = std::min(viewFramebufferIndex, lastPair);
    ImGui::SameLine();
    ImGui::BeginDisabled(viewFramebufferIndex < 0);
    ImGui::Checkbox("View Depth Buffer", &viewDepthBuffer);
    ImGui::EndDisabled();

    ImGui::SliderInt("View Draw Call", &viewDrawCall, -1, int32_t(workload.drawCallCount), "%d");
    viewDrawCall = std::min(viewDrawCall, int32_t(workload.drawCallCount));
    ImGui::SliderFloat("Interpolation Weight", &interpolationWeight, 0.0f, 1.0f, "%.3f");
    ImGui::Checkbox("View Transform Groups", &viewTransformGroups);
    ImGui::Checkbox("View Native Samplers", &viewNativeSamplers);
    ImGui::NewLine();

    const FrameTotals totals = recolor(workload);
    ImGui::Text("Frame stats");
    ImGui::Text("Draw calls: %u", totals.drawCalls);
    ImGui::Text("Triangles: %u", totals.triangles);
    ImGui::Text("Framebuffer Pairs: %u", workload.framebufferPairCount);
    ImGui::Text("RDRAM Synchronizations: %u", totals.rdramSynchronizations);
    ImGui::NewLine();

    const bool wasEnabled = camera.enabled;
    ImGui::Checkbox("Free Camera Enabled", &camera.enabled);
    if (camera.enabled && !wasEnabled) {
        switchFreeCameraOn(workload);
    }

    if (ImGui::CollapsingHeader("VI")) {
        viRegisters(vi);
    }

    if (!workload.messages.empty() && ImGui::CollapsingHeader("Warnings")) {
        ImGui::Indent();
        for (size_t i = 0; i < workload.messages.size(); i++) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(workload.messages[i].text.c_str())) {
                selectWarning(workload, i);
            }
            ImGui::PopID();
        }
        ImGui::Unindent();
    }

    if (!workload.ramTextureDraws.empty()) {
        const bool open = ImGui::CollapsingHeader("S2D Commands");
        if (ImGui::IsItemHovered()) {
            for (const RAMTextureDraws& draws : workload.ramTextureDraws) {
                paintRange(workload, draws, DebuggerColors::Hover);
            }
        }
        if (open) {
            ImGui::Indent();
            for (size_t i = 0; i < workload.ramTextureDraws.size(); i++) {
                ImGui::PushID(int(i));
                const std::string label = "Command #" + std::to_string(i);
                const bool commandOpen = ImGui::CollapsingHeader(label.c_str());
                if (ImGui::IsItemHovered()) {
                    paintRange(workload, workload.ramTextureDraws[i], DebuggerColors::Hover);
                }
                if (commandOpen && textureCache != nullptr) {
                    TextureReplacementPopup popup{textureCache, "Replace directory only", "Replace outdated", "Replace error"};
                    popup.inspect(workload.ramTextureDraws[i].hash, ReplacementShift(2));
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
        }
    }

    const DrawData& data = workload.drawData;
    if (!data.rspFog.empty() && ImGui::CollapsingHeader("Fog")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspFog.size(); i++) {
            ImGui::Text("Fog #%zu: Mul %f Offset %f", i, data.rspFog[i].mul, data.rspFog[i].offset);
        }
        ImGui::Unindent();
    }
    if (!data.rspLights.empty() && ImGui::CollapsingHeader("Lights")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspLights.size(); i++) {
            const RSPLight& l = data.rspLights[i];
            ImGui::Text("Light #%zu: DirPos %f %f %f COL %f %f %f COLC %f %f %f KC %u KL %u KQ %u", i, l.posDir.x, l.posDir.y,
                        l.posDir.z, l.col.x, l.col.y, l.col.z, l.colc.x, l.colc.y, l.colc.z, l.kc, l.kl, l.kq);
        }
        ImGui::Unindent();
    }
    if (!data.rspLookAt.empty() && ImGui::CollapsingHeader("LookAt")) {
        ImGui::Indent();
        for (size_t i = 0; i < data.rspLookAt.size(); i++) {
            const RSPLookAt& l = data.rspLookAt[i];
            ImGui::Text("LookAt #%zu: X %f %f %f Y %f %f %f", i, l.x.x, l.x.y, l.x.z, l.y.x, l.y.y, l.y.z);
        }
        ImGui::Unindent();
    }
    if (data.modifyPosUints.size() >= 2 && ImGui::CollapsingHeader("Modify")) {
        ImGui::Indent();
        for (size_t i = 0; i + 1 < data.modifyPosUints.size(); i += 2) {
            const uint32_t word = data.modifyPosUints[i];
            ImGui::Text((word & 1) != 0 ? "Modify Z" : "Modify XY");
            ImGui::SameLine();
            ImGui::Text("#%u: %u (Raw value)", word >> 1, data.modifyPosUints[i + 1]);
        }
        ImGui::Unindent();
    }
    ImGui::NewLine();
    framebufferPairTree(workload, framebufferManager, textureCache, drawCallKey, createDrawCallMod);

    ImGui::EndChild();
    jumpRequested = false;
}

} // namespace Prism
