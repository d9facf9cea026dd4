// Draw-call picking: the draw calls under a point of the picture, nearest
// first, and the popup that lists them.
#include <algorithm>
#include <cmath>

#include "frame/transform_math.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/debugger.h"

namespace Prism {

namespace {

constexpr const char* PopupId = "##popupCallindices";

struct Candidate {
    Debugger::CallIndices indices;
    float depth = 0.0f;
};

} // namespace

void Debugger::pickDrawCalls(Workload& workload, float x, float y) {
    const int32_t rx = int32_t(std::lround(4.0f * x));
    const int32_t ry = int32_t(std::lround(4.0f * y));
    const DrawData& data = workload.drawData;
    std::vector<Candidate> candidates;
    uint32_t counter = 0;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        const FramebufferPair& pair = workload.framebufferPairs[i];
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            if (projection.type == ProjectionType::Rectangle) {
                for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                    if (projection.drawCalls[k].rect.contains(rx, ry)) {
                        candidates.push_back({{i, j, k}, 1.0f - float(counter) / float(workload.drawCallCount)});
                    }
                    counter++;
                }
                continue;
            }
            for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                const DrawCall& call = projection.drawCalls[k];
                for (uint32_t t = 0; t < call.triangleCount; t++) {
                    Vec4 v[3];
                    bool inRange = true;
                    for (uint32_t c = 0; c < 3 && inRange; c++) {
                        if (projection.usesTransforms()) {
                            const size_t face = size_t(call.faceIndexStart) + 3 * t + c;
                            inRange = face < data.faceIndices.size() && data.faceIndices[face] < data.posScreen.size();
                            if (inRange) {
                                v[c] = data.posScreen[data.faceIndices[face]];
                            }
                        } else {
                            const size_t vertex = size_t(call.rawVertexStart) + 3 * t + c;
                            inRange = vertex * 4 + 3 < data.triPosFloats.size();
                            if (inRange) {
                                v[c] = {data.triPosFloats[vertex * 4], data.triPosFloats[vertex * 4 + 1], data.triPosFloats[vertex * 4 + 2],
                                        data.triPosFloats[vertex * 4 + 3]};
                            }
                        }
                    }
                    if (!inRange) {
                        break;
                    }
                    const Vec3 w = barycentricWeights({x, y}, {v[0].x, v[0].y}, {v[1].x, v[1].y}, {v[2].x, v[2].y});
                    if (w.x >= 0.0f && w.y >= 0.0f && w.x + w.y <= 1.0f) {
                        const float z = v[0].z + (v[1].z - v[0].z) * w.x + (v[2].z - v[0].z) * w.y;
                        if (z >= 0.0f && z <= 1.0f) {
                            candidates.push_back({{i, j, k}, z});
                            break;
                        }
                    }
                }
            }
            counter += projection.drawCallCount;
        }
    }
    if (candidates.empty()) {
        return;
    }
    pickedCalls.clear();
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.depth < b.depth; });
    for (const Candidate& candidate : candidates) {
        if (std::find(pickedCalls.begin(), pickedCalls.end(), candidate.indices) == pickedCalls.end()) {
            pickedCalls.push_back(candidate.indices);
        }
    }
    ImGui::OpenPopup(PopupId);
}

bool Debugger::callIndicesPopup(Workload& workload) {
    hoveredCall = {};
    if (ImGui::BeginPopup(PopupId)) {
        for (const CallIndices& call : pickedCalls) {
            // The list can outlive the workload it was made from.
            if (call.framebufferPairIndex >= workload.framebufferPairCount) {
                continue;
            }
            FramebufferPair& pair = workload.framebufferPairs[call.framebufferPairIndex];
            if (call.projectionIndex >= pair.projectionCount || call.drawCallIndex >= pair.projections[call.projectionIndex].drawCallCount) {
                continue;
            }
            const std::string label = framebufferPairLabel(call.framebufferPairIndex) + " - " +
                                      drawCallLabel(workload, call.framebufferPairIndex, call.projectionIndex) + " - Call #" +
                                      std::to_string(call.drawCallIndex);
            const bool clicked = ImGui::Selectable(label.c_str(), false);
            if (ImGui::IsItemHovered()) {
                pair.projections[call.projectionIndex].drawCalls[call.drawCallIndex].highlightColor = DebuggerColors::Hover;
                hoveredCall = call;
            }
            if (clicked) {
                jumpTarget = call;
                highlightedLoadOperation = -1;
                highlightedTile = -1;
                jumpRequested = true;
                ImGui::CloseCurrentPopup();
                break;
            }
        }
        ImGui::EndPopup();
    } else {
        pickedCalls.clear();
    }
    return jumpRequested;
}

} // namespace Prism
