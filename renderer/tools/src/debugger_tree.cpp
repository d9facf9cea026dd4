// The debugger's tree over the inspected workload: framebuffer pairs, their
// projections and draw calls with everything recorded for each, the jump to a
// chosen draw call, and the dumps.
#include <cmath>
#include <cstdio>
#include <fstream>

#include "app/render_values.h"
#include "command_fields.h"
#include "frame/framebuffer_manager.h"
#include "imgui_platform/imgui_compat.h"
#include "render/raster_shader_cache.h"
#include "textures/texture_cache.h"
#include "tools/debugger.h"
#include "tools/file_dialog.h"
#include "tools/texture_replacement_popup.h"

namespace Prism {

namespace {

std::string unknown(int value) {
    char text[32];
    snprintf(text, sizeof(text), "Unknown (%d)", value);
    return text;
}

// A label line and, on the same line, a name.
void named(const char* label, const std::string& name) {
    ImGui::Text("%s", label);
    ImGui::SameLine();
    ImGui::Text("%s", name.c_str());
}

void matrixRows(const Mat4& m) {
    ImGui::Indent();
    for (int r = 0; r < 4; r++) {
        ImGui::Text("%f %f %f %f", m[r][0], m[r][1], m[r][2], m[r][3]);
    }
    ImGui::Unindent();
}

const char* const FlushReasons[] = {"No valid reason provided.",
                                    "The next framebuffer pair samples from this color image.",
                                    "The next framebuffer pair samples from this depth image.",
                                    "The color image was changed.",
                                    "The depth image was changed.",
                                    "All display lists were processed."};

const char* const PMNames[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
const char* const ANames[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
const char* const BNames[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

void paintProjection(Projection& projection, uint32_t color) {
    for (uint32_t k = 0; k < projection.drawCallCount; k++) {
        projection.drawCalls[k].highlightColor = color;
    }
}

void tileCorners(const TileDescriptor& tile) {
    ImGui::Text("Upper left S %u (%0.2f)", tile.uls, tile.uls * 0.25f);
    ImGui::Text("Upper left T %u (%0.2f)", tile.ult, tile.ult * 0.25f);
    ImGui::Text("Lower right S %u (%0.2f)", tile.lrs, tile.lrs * 0.25f);
    ImGui::Text("Lower right T %u (%0.2f)", tile.lrt, tile.lrt * 0.25f);
}

void tileAddressing(const TileDescriptor& tile) {
    named("Addressing S", addressingName(tile.cms));
    named("Addressing T", addressingName(tile.cmt));
    ImGui::Text("Mask S %u", tile.masks);
    ImGui::Text("Mask T %u", tile.maskt);
    ImGui::Text("Shift S %u", tile.shifts);
    ImGui::Text("Shift T %u", tile.shiftt);
}

void framebufferOperation(const FramebufferOperation& operation) {
    switch (operation.type) {
    case FramebufferOperationType::WriteChanges:
        ImGui::SameLine();
        ImGui::Text("WriteChanges");
        ImGui::Text("Address: 0x%08X", operation.writeChanges.address);
        ImGui::Text("Tile ID: %lu", (unsigned long)operation.writeChanges.storageId);
        break;
    case FramebufferOperationType::CreateTileCopy: {
        const auto& copy = operation.createTileCopy;
        ImGui::SameLine();
        ImGui::Text("CreateTileCopy");
        ImGui::Text("Address (Operation): 0x%08X", copy.address);
        ImGui::Text("Tile ID: %lu", (unsigned long)copy.id);
        ImGui::Text("Address (Tile): 0x%08X", copy.region.address);
        ImGui::Text("Left: %u", copy.region.x0);
        ImGui::Text("Top: %u", copy.region.y0);
        ImGui::Text("Right: %u", copy.region.x1);
        ImGui::Text("Bottom: %u", copy.region.y1);
        named("Pixel Size:", imageSizeName(copy.region.siz));
        named("Pixel Format:", imageFormatName(copy.region.fmt));
        break;
    }
    case FramebufferOperationType::ReinterpretTile: {
        const auto& r = operation.reinterpretTile;
        ImGui::SameLine();
        ImGui::Text("ReinterpretTile");
        ImGui::Text("Source Tile ID: %lu", (unsigned long)r.srcId);
        named("Source Pixel Size:", imageSizeName(r.srcSiz));
        named("Source Pixel Format:", imageFormatName(r.srcFmt));
        ImGui::Text("Destination Tile ID: %lu", (unsigned long)r.dstId);
        named("Destination Pixel Size:", imageSizeName(r.dstSiz));
        named("Destination Pixel Format:", imageFormatName(r.dstFmt));
        ImGui::Text("UL Scale S: %d", r.ulScaleS);
        ImGui::Text("UL Scale T: %d", r.ulScaleT);
        ImGui::Text("Texel Shift: %u %u", r.texelShift[0], r.texelShift[1]);
        ImGui::Text("Texel Mask: 0x%X 0x%X", r.texelMask[0], r.texelMask[1]);
        ImGui::Text("TLUT Hash: 0x%016lx", (unsigned long)r.tlutHash);
        break;
    }
    default:
        ImGui::SameLine();
        ImGui::Text("Unknown");
        break;
    }
}

void blenderLines(uint32_t otherModeL, uint32_t otherModeH) {
    const BlenderAnalysis analysis = analyzeBlender(otherModeL, otherModeH);
    ImGui::Text("Blender cycles used: %d", analysis.cyclesUsed);
    ImGui::Text("Blender cycles computed: %d", analysis.cyclesComputed);
    ImGui::Text("Blender simple emulation: %d", int(analysis.simpleEmulation));
    if (!analysis.simpleEmulation) {
        ImGui::Text("Blender approximation: %d", analysis.approximation);
    }
    for (int c = 0; c < 2; c++) {
        const uint32_t* s = analysis.selectors[c];
        ImGui::Text("Cycle #%d:", c);
        ImGui::Indent();
        ImGui::Text("P: %s", PMNames[s[0]]);
        ImGui::Text("M: %s", PMNames[s[2]]);
        ImGui::Text("A: %s", ANames[s[1]]);
        ImGui::Text("B: %s", BNames[s[3]]);
        ImGui::Text("Color = (%s * %s + %s * %s)", PMNames[s[0]], ANames[s[1]], PMNames[s[2]], BNames[s[3]]);
        if (c == analysis.cyclesComputed - 1) {
            ImGui::SameLine();
            ImGui::Text(" / (%s + %s)", ANames[s[1]], BNames[s[3]]);
        }
        if (!analysis.simpleEmulation) {
            ImGui::Text("Passthrough: %d", int(analysis.cycles[c].passthrough));
            ImGui::Text("Numerator can overflow: %d", int(analysis.cycles[c].numeratorCanOverflow));
            ImGui::Text("Uses framebuffer color: %d", int(analysis.cycles[c].usesFramebufferColor));
        }
        ImGui::Unindent();
    }
}

void otherModeLowNode(uint32_t L, uint32_t H) {
    if (!ImGui::TreeNode("Other mode low", "Other mode low: %u", L)) {
        return;
    }
    static const char* const AlphaCompare[] = {"Alpha compare: G_AC_NONE", "Alpha compare: G_AC_THRESHOLD", "Alpha compare: UNKNOWN",
                                               "Alpha compare: G_AC_DITHER"};
    static const char* const Coverage[] = {"Coverage destination: CVG_DST_CLAMP", "Coverage destination: CVG_DST_WRAP",
                                           "Coverage destination: CVG_DST_FULL", "Coverage destination: CVG_DST_SAVE"};
    static const char* const ZModes[] = {"Z mode: ZMODE_OPA", "Z mode: ZMODE_INTER", "Z mode: ZMODE_XLU", "Z mode: ZMODE_DEC"};
    ImGui::Text("%s", AlphaCompare[field(L, 0, 2)]);
    ImGui::Text("%s", Coverage[field(L, 8, 2)]);
    ImGui::Text("Coverage multiply alpha: %d", int(field(L, 12, 1)));
    ImGui::Text("Alpha coverage select: %d", int(field(L, 13, 1)));
    ImGui::Text("Color on coverage: %d", int(field(L, 7, 1)));
    ImGui::Text("Anti-aliasing enabled: %d", int(field(L, 3, 1)));
    ImGui::Text(field(L, 2, 1) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
    ImGui::Text("Z compare: %d", int(field(L, 4, 1)));
    ImGui::Text("Z update: %d", int(field(L, 5, 1)));
    ImGui::Text("%s", ZModes[field(L, 10, 2)]);
    ImGui::Text("Force blender: %d", int(field(L, 14, 1)));
    blenderLines(L, H);
    ImGui::TreePop();
}

void otherModeHighNode(uint32_t H) {
    if (!ImGui::TreeNode("Other mode high", "Other mode high: %u", H)) {
        return;
    }
    static const char* const Cycles[] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const Filters[] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static const char* const Details[] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const LUTs[] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static const char* const AlphaDither[] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const RGBDither[] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    named("Cycle type:", Cycles[field(H, 20, 2)]);
    named("Texture filtering:", Filters[field(H, 12, 2)]);
    named("Texture detail:", Details[field(H, 17, 2)]);
    named("Texture LUT:", LUTs[field(H, 14, 2)]);
    named("Alpha Dither:", AlphaDither[field(H, 4, 2)]);
    named("RGB Dither:", RGBDither[field(H, 6, 2)]);
    ImGui::Text("Combiner key: %s", field(H, 8, 1) != 0 ? "G_CK_KEY" : "G_CK_NONE");
    ImGui::Text("Texture LOD: %s", field(H, 16, 1) != 0 ? "G_TL_LOD" : "G_TL_TILE");
    ImGui::Text("Texture perspective: %s", field(H, 19, 1) != 0 ? "G_TP_PERSP" : "G_TP_NONE");
    ImGui::TreePop();
}

void dumpShader(const DrawCall& call, bool pixel) {
    const RasterShader::ShaderText text = RasterShader::generateShaderText(call.renderParams);
    const std::filesystem::path path = FileDialog::saveFile({{"HLSL", "hlsl"}});
    if (path.empty()) {
        return;
    }
    std::ofstream file(path);
    if (file.is_open()) {
        file << (pixel ? text.pixel : text.vertex);
    }
}

void dumpTMEM(TextureCache* cache, uint64_t hash, uint64_t submissionFrame) {
    uint32_t index = 0;
    if (cache == nullptr || !cache->useTextureIndex(hash, submissionFrame, index)) {
        return;
    }
    const Texture* texture = cache->getTexture(index);
    if (texture == nullptr) {
        return;
    }
    const std::filesystem::path path = FileDialog::saveFile({{"BIN File", "bin"}});
    if (path.empty()) {
        return;
    }
    std::ofstream file(path, std::ios::binary);
    if (file.is_open()) {
        file.write(reinterpret_cast<const char*>(texture->bytesTMEM.data()), std::streamsize(texture->bytesTMEM.size()));
    }
}

} // namespace

BlenderAnalysis analyzeBlender(uint32_t L, uint32_t H) {
    BlenderAnalysis analysis;
    const uint32_t cycleType = field(H, 20, 2);
    const bool forceBlend = field(L, 14, 1) != 0;
    analysis.selectors[0][0] = field(L, 30, 2);
    analysis.selectors[0][1] = field(L, 26, 2);
    analysis.selectors[0][2] = field(L, 22, 2);
    analysis.selectors[0][3] = field(L, 18, 2);
    analysis.selectors[1][0] = field(L, 28, 2);
    analysis.selectors[1][1] = field(L, 24, 2);
    analysis.selectors[1][2] = field(L, 20, 2);
    analysis.selectors[1][3] = field(L, 16, 2);
    analysis.cyclesUsed = cycleType == 1 ? 2 : (cycleType == 0 ? 1 : 0);
    analysis.cyclesComputed = cycleType == 1 ? (forceBlend ? 2 : 1) : (cycleType == 0 ? (forceBlend ? 1 : 0) : 0);
    for (int c = 0; c < analysis.cyclesComputed; c++) {
        const uint32_t P = analysis.selectors[c][0];
        const uint32_t A = analysis.selectors[c][1];
        const uint32_t M = analysis.selectors[c][2];
        const uint32_t B = analysis.selectors[c][3];
        BlenderCycleFlags& flags = analysis.cycles[c];
        flags.passthrough = A == 3 || B == 3 || (B == 0 && P == M);
        flags.numeratorCanOverflow = !flags.passthrough && B != 0;
        flags.usesFramebufferColor = P == 1 || M == 1;
    }
    const BlenderCycleFlags& c0 = analysis.cycles[0];
    const BlenderCycleFlags& c1 = analysis.cycles[1];
    if (analysis.cyclesComputed == 1) {
        analysis.simpleEmulation = !(c0.numeratorCanOverflow && c0.usesFramebufferColor);
    } else if (analysis.cyclesComputed == 2) {
        const bool complex = (c0.usesFramebufferColor && (c0.numeratorCanOverflow || !c0.passthrough)) ||
                             (c1.numeratorCanOverflow && c1.usesFramebufferColor);
        if (complex) {
            analysis.simpleEmulation = false;
            const uint32_t(&s)[2][4] = analysis.selectors;
            const bool C = s[0][2] == 1 && s[1][2] == 1 && s[0][3] == 0 && s[1][3] == 0 && s[1][0] == 0;
            if (C && s[0][0] == 0 && s[0][1] == 0 && s[1][1] == 0) {
                analysis.approximation = 1;
            } else if (C && s[0][0] != 1) {
                analysis.approximation = 2;
            }
        }
    }
    return analysis;
}

DrawCallKey drawCallKeyOf(const Workload& workload, const DrawCall& call) {
    DrawCallKey key;
    const DrawData& data = workload.drawData;
    for (uint32_t n = 0; n < call.tileCount && n < 8; n++) {
        const uint32_t g = call.tileStart + n;
        if (g < data.callTiles.size() && data.callTiles[g].textureHash != 0) {
            key.tmemHashes[n] = data.callTiles[g].textureHash;
        }
    }
    key.combineL = call.combine[0];
    key.combineH = call.combine[1];
    key.otherModeL = call.otherMode[0];
    key.otherModeH = call.otherMode[1];
    key.geometryMode = call.geometryMode;
    return key;
}

std::string imageFormatName(int value) {
    static const char* const Names[] = {"G_IM_FMT_RGBA", nullptr, "G_IM_FMT_CI", "G_IM_FMT_IA", "G_IM_FMT_I"};
    return value >= 0 && value < 5 && Names[value] != nullptr ? Names[value] : unknown(value);
}

std::string imageSizeName(int value) {
    static const char* const Names[] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    return value >= 0 && value < 4 ? Names[value] : unknown(value);
}

std::string addressingName(int value) {
    static const char* const Names[] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    return value >= 0 && value < 4 ? Names[value] : unknown(value);
}

FixedRect viewportRect(const Vec3& scale, const Vec3& translate) {
    return FixedRect(int32_t(std::lround((translate.x - std::fabs(scale.x)) * 4.0f)),
                     int32_t(std::lround((translate.y - std::fabs(scale.y)) * 4.0f)),
                     int32_t(std::lround(4.0f * (translate.x + std::fabs(scale.x)))),
                     int32_t(std::lround(4.0f * (translate.y + std::fabs(scale.y)))));
}

void Debugger::framebufferPairTree(Workload& workload, FramebufferManager& framebufferManager, TextureCache* textureCache,
                                   DrawCallKey& drawCallKey, bool& createDrawCallMod) {
    DrawData& data = workload.drawData;
    for (uint32_t i = 0; i < workload.framebufferPairCount; i++) {
        FramebufferPair& pair = workload.framebufferPairs[i];
        ImGui::PushID(int(i));
        const bool pairForced = jumpRequested && i == jumpTarget.framebufferPairIndex;
        if (jumpRequested) {
            ImGui::SetNextItemOpen(pairForced, ImGuiCond_Always);
        }
        const bool pairOpen = ImGui::CollapsingHeader(framebufferPairLabel(i).c_str());
        const bool pairHovered = ImGui::IsItemHovered();
        if (!pairOpen) {
            if (pairHovered) {
                for (uint32_t j = 0; j < pair.projectionCount; j++) {
                    paintProjection(pair.projections[j], DebuggerColors::Hover);
                }
            }
            ImGui::PopID();
            continue;
        }
        ImGui::Indent();
        ImGui::Text("Display List Address: 0x%08X", pair.displayListAddress);
        ImGui::Text("Display List Counter: %lu", (unsigned long)pair.displayListCounter);
        ImGui::Text("Flush Reason:");
        ImGui::SameLine();
        ImGui::Text("%s", FlushReasons[pair.flushReason <= 5 ? pair.flushReason : 0]);
        ImGui::NewLine();
        ImGui::Text("Color:");
        ImGui::Indent();
        ImGui::Text("Address: %u / 0x%X", pair.colorAddress, pair.colorAddress);
        named("Color format:", imageFormatName(pair.colorFmt));
        named("Pixel size:", imageSizeName(pair.colorSiz));
        ImGui::Text("Width: %u", pair.colorWidth);
        ImGui::Unindent();
        ImGui::Text("Depth:");
        ImGui::Indent();
        ImGui::Text("Address: %u / 0x%X", pair.depthAddress, pair.depthAddress);
        ImGui::Text("Read: %d", int(pair.depthRead));
        ImGui::Text("Write: %d", int(pair.depthWrite));
        ImGui::Unindent();
        ImGui::Text("Draw Color Area: %d %d %d %d", pair.colorDrawArea.ulx, pair.colorDrawArea.uly, pair.colorDrawArea.lrx,
                    pair.colorDrawArea.lry);
        ImGui::Text("Draw Depth Area: %d %d %d %d", pair.depthDrawArea.ulx, pair.depthDrawArea.uly, pair.depthDrawArea.lrx,
                    pair.depthDrawArea.lry);
        ImGui::Unindent();
        ImGui::NewLine();

        const std::vector<FramebufferOperation>* lists[2] = {&pair.operations, &pair.endOperations};
        for (int l = 0; l < 2; l++) {
            ImGui::PushID(l);
            if (!lists[l]->empty() &&
                ImGui::TreeNode(l == 0 ? "Framebuffer Operations(Start)" : "Framebuffer Operations(End)")) {
                ImGui::Indent();
                for (size_t o = 0; o < lists[l]->size(); o++) {
                    const std::string label = "Operation #" + std::to_string(o);
                    if (ImGui::TreeNode(label.c_str())) {
                        ImGui::Indent();
                        framebufferOperation((*lists[l])[o]);
                        ImGui::Unindent();
                        ImGui::TreePop();
                    }
                }
                ImGui::Unindent();
                ImGui::TreePop();
            }
            ImGui::PopID();
        }

        ImGui::Indent();
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            Projection& projection = pair.projections[j];
            ImGui::PushID(int(j));
            const bool projectionForced = pairForced && j == jumpTarget.projectionIndex;
            if (jumpRequested) {
                ImGui::SetNextItemOpen(projectionForced, ImGuiCond_Always);
            }
            const bool projectionOpen = ImGui::CollapsingHeader(drawCallLabel(workload, i, j).c_str());
            const bool projectionHovered = pairHovered || ImGui::IsItemHovered();
            if (!projectionOpen) {
                if (projectionHovered) {
                    paintProjection(projection, DebuggerColors::Hover);
                }
                ImGui::PopID();
                continue;
            }
            ImGui::Indent();
            ImGui::Text("Scissor: %d %d %d %d", projection.scissorBounds.ulx, projection.scissorBounds.uly,
                        projection.scissorBounds.lrx, projection.scissorBounds.lry);
            ImGui::NewLine();
            const uint32_t t = projection.transformIndex;
            if (projection.usesTransforms() && t < data.rspViewports.size()) {
                const RSPViewport& viewport = data.rspViewports[t];
                const FixedRect rect = viewportRect(viewport.scale, viewport.translate);
                ImGui::NewLine();
                ImGui::Text("Viewport Scale: %f %f %f", viewport.scale.x, viewport.scale.y, viewport.scale.z);
                ImGui::Text("Viewport Translate: %f %f %f", viewport.translate.x, viewport.translate.y, viewport.translate.z);
                ImGui::Text("Viewport Rect: %d %d %d %d", rect.ulx, rect.uly, rect.lrx, rect.lry);
                ImGui::NewLine();
                if (t < data.viewTransforms.size() && t < data.projTransforms.size() && t < data.viewProjTransforms.size()) {
                    ImGui::Text("View (estimate):");
                    matrixRows(data.viewTransforms[t]);
                    ImGui::NewLine();
                    ImGui::Text("Projection (estimate):");
                    matrixRows(data.projTransforms[t]);
                    ImGui::NewLine();
                    ImGui::Text("Merged projection (RSP):");
                    matrixRows(data.viewProjTransforms[t]);
                    ImGui::NewLine();
                    ImGui::NewLine();
                }
            }
            for (uint32_t k = 0; k < projection.drawCallCount; k++) {
                DrawCall& call = projection.drawCalls[k];
                ImGui::PushID(int(k));
                if (jumpRequested) {
                    const bool target = projectionForced && k == jumpTarget.drawCallIndex;
                    ImGui::SetNextItemOpen(target, ImGuiCond_Always);
                }
                const bool callOpen = ImGui::CollapsingHeader(("Call #" + std::to_string(k)).c_str());
                if (jumpRequested && projectionForced && k == jumpTarget.drawCallIndex) {
                    ImGui::SetScrollHereY(0.0f);
                }
                if (projectionHovered || ImGui::IsItemHovered()) {
                    call.highlightColor = DebuggerColors::Hover;
                }
                if (callOpen) {
                    ImGui::Indent();
                    if (ImGui::Button("Create draw call mod")) {
                        drawCallKey = drawCallKeyOf(workload, call);
                        createDrawCallMod = true;
                    }
                    if (call.changeMask != 0) {
                        ImGui::Text("Draw Attributes Changed");
                        ImGui::Indent();
                        for (uint32_t bit = 0; bit < 28; bit++) {
                            if ((call.changeMask >> bit) & 1) {
                                ImGui::Text("%s", drawAttributeName(bit));
                            }
                        }
                        ImGui::Unindent();
                    }
                    if (projection.type == ProjectionType::Rectangle) {
                        ImGui::NewLine();
                        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", call.rect.ulx, call.rect.uly, call.rect.lrx,
                                    call.rect.lry, call.rect.ulx * 0.25f, call.rect.uly * 0.25f, call.rect.lrx * 0.25f,
                                    call.rect.lry * 0.25f);
                        ImGui::Text("Dsdx: %u (%0.6f)", uint32_t(int32_t(call.dsdx)), call.dsdx / 1024.0f);
                        ImGui::Text("Dtdy: %u (%0.6f)", uint32_t(int32_t(call.dtdy)), call.dtdy / 1024.0f);
                    }
                    ImGui::NewLine();
                    ImGui::Text("Triangle count: %u", call.triangleCount);
                    if (projection.usesTransforms()) {
                        ImGui::Text("Face Indices Start: %u", call.faceIndexStart);
                        if (ImGui::TreeNode("Vertex contents")) {
                            for (uint32_t p = call.faceIndexStart; p < call.faceIndexStart + call.triangleCount * 3 && p < data.faceIndices.size();
                                 p++) {
                                const uint32_t v = data.faceIndices[p];
                                const bool complete = v < data.posScreen.size() && v < data.posTransformed.size() &&
                                                      size_t(v) * 3 + 2 < data.posShorts.size() && size_t(v) * 2 + 1 < data.tcFloats.size() &&
                                                      size_t(v) * 4 + 3 < data.normColBytes.size() && v < data.viewProjIndices.size() &&
                                                      v < data.worldIndices.size() && v < data.fogIndices.size() &&
                                                      v < data.lightIndices.size() && v < data.lightCounts.size() &&
                                                      v < data.lookAtIndices.size();
                                if (!complete) {
                                    continue;
                                }
                                const Vec4& tf = data.posTransformed[v];
                                const Vec4& scr = data.posScreen[v];
                                ImGui::Text("#%u: INDEX %u POS %d %d %d TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
                                            "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
                                            p, v, data.posShorts[v * 3], data.posShorts[v * 3 + 1], data.posShorts[v * 3 + 2],
                                            data.tcFloats[v * 2], data.tcFloats[v * 2 + 1], data.normColBytes[v * 4],
                                            data.normColBytes[v * 4 + 1], data.normColBytes[v * 4 + 2], data.normColBytes[v * 4 + 3],
                                            data.viewProjIndices[v], data.worldIndices[v], data.fogIndices[v], data.lightIndices[v],
                                            data.lightCounts[v], data.lookAtIndices[v], tf.x, tf.y, tf.z, tf.w, scr.x, scr.y, scr.z);
                            }
                            ImGui::TreePop();
                        }
                        if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", call.minWorldTransformIndex,
                                            call.maxWorldTransformIndex)) {
                            const uint32_t ends[2] = {call.minWorldTransformIndex, call.maxWorldTransformIndex};
                            for (int e = 0; e < 2; e++) {
                                const uint32_t w = ends[e];
                                const char* which = e == 0 ? "Min" : "Max";
                                if (w < data.worldTransformSegmentedAddresses.size()) {
                                    ImGui::Text("%s matrix segmented address: 0x%08X", which, data.worldTransformSegmentedAddresses[w]);
                                }
                                if (w < data.worldTransformPhysicalAddresses.size()) {
                                    ImGui::Text("%s matrix physical address: 0x%08X", which, data.worldTransformPhysicalAddresses[w]);
                                }
                                if (w < data.worldTransformGroups.size() && data.worldTransformGroups[w] < data.transformGroups.size()) {
                                    const TransformGroup& group = data.transformGroups[data.worldTransformGroups[w]];
                                    ImGui::Text("%s matrix group:", which);
                                    ImGui::Indent();
                                    ImGui::Text("%u (POS %u ROT %u SCA %u ORDER %u)", group.groupId, group.positionMode, group.rotationMode,
                                                group.scaleMode, group.orderingMode);
                                    ImGui::Unindent();
                                }
                                if (w < data.worldTransforms.size()) {
                                    ImGui::Text("%s matrix:", which);
                                    matrixRows(data.worldTransforms[w]);
                                }
                            }
                            ImGui::TreePop();
                        }
                        ImGui::NewLine();
                    } else if (ImGui::TreeNode("Triangle contents")) {
                        for (uint32_t p = call.rawVertexStart; p < call.rawVertexStart + call.triangleCount * 3; p++) {
                            if (size_t(p) * 4 + 3 >= data.triPosFloats.size() || size_t(p) * 2 + 1 >= data.triTcFloats.size() ||
                                size_t(p) * 4 + 3 >= data.triColorFloats.size()) {
                                break;
                            }
                            const float* pos = &data.triPosFloats[size_t(p) * 4];
                            const float* tc = &data.triTcFloats[size_t(p) * 2];
                            const float* col = &data.triColorFloats[size_t(p) * 4];
                            ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f", p, pos[0], pos[1],
                                        pos[2], pos[3], tc[0], tc[1], col[0], col[1], col[2], col[3]);
                        }
                        ImGui::TreePop();
                    }

                    for (uint32_t n = 0; n < call.loadOperationCount; n++) {
                        const uint32_t g = call.loadOperationStart + n;
                        if (g >= data.loadOperations.size()) {
                            break;
                        }
                        const LoadOperation& load = data.loadOperations[g];
                        ImGui::PushID(int(n));
                        const bool highlighted = int32_t(g) == highlightedLoadOperation;
                        if (jumpRequested) {
                            ImGui::SetNextItemOpen(highlighted, ImGuiCond_Always);
                        }
                        if (ImGui::TreeNode("Load operation", "Load operation #%d:", int(n))) {
                            if (jumpRequested && highlighted) {
                                ImGui::SetScrollHereY(0.0f);
                            }
                            ImGui::Text("Texture");
                            ImGui::Indent();
                            ImGui::Text("Address: 0x%08X", load.texture.address);
                            named("Color format:", imageFormatName(load.texture.fmt));
                            named("Pixel size:", imageSizeName(load.texture.siz));
                            ImGui::Text("Width: %u", load.texture.width);
                            ImGui::Unindent();
                            ImGui::Text("Tile");
                            ImGui::Indent();
                            tileAddressing(load.tile);
                            tileCorners(load.tile);
                            named("Color format:", imageFormatName(load.tile.fmt));
                            named("Pixel size:", imageSizeName(load.tile.siz));
                            ImGui::Text("Line %u", load.tile.line);
                            ImGui::Text("TMEM %u", load.tile.tmem);
                            ImGui::Text("Palette %u", load.tile.palette);
                            ImGui::Unindent();
                            ImGui::Text("Operation");
                            ImGui::Indent();
                            ImGui::Text("Type:");
                            const uint32_t kind = uint32_t(load.kind);
                            if (kind <= 2) {
                                static const char* const Kinds[] = {"Tile", "Block", "TLUT"};
                                ImGui::SameLine();
                                ImGui::Text("%s", Kinds[kind]);
                                ImGui::Text("Tile #%u", load.load.tile);
                                ImGui::Text("Upper left S %u (%0.2f)", load.load.uls, load.load.uls * 0.25f);
                                ImGui::Text("Upper left T %u (%0.2f)", load.load.ult, load.load.ult * 0.25f);
                                ImGui::Text("Lower right S %u (%0.2f)", load.load.lrs, load.load.lrs * 0.25f);
                                if (load.kind == LoadOperationKind::Block) {
                                    ImGui::Text("DXT %u", load.load.lrt);
                                } else {
                                    ImGui::Text("Lower right T %u (%0.2f)", load.load.lrt, load.load.lrt * 0.25f);
                                }
                            }
                            ImGui::Unindent();
                            ImGui::TreePop();
                        }
                        ImGui::PopID();
                    }

                    for (uint32_t n = 0; n < call.tileCount; n++) {
                        const uint32_t g = call.tileStart + n;
                        if (g >= data.callTiles.size()) {
                            break;
                        }
                        const DrawCallTile& tile = data.callTiles[g];
                        ImGui::PushID(int(n) + 0x10000);
                        const bool highlighted = int32_t(g) == highlightedTile;
                        if (jumpRequested) {
                            ImGui::SetNextItemOpen(highlighted, ImGuiCond_Always);
                        }
                        if (ImGui::TreeNode("Texture tile", "Texture tile #%d:", int(n))) {
                            if (jumpRequested && highlighted) {
                                ImGui::SetScrollHereY(0.0f);
                            }
                            tileAddressing(tile);
                            tileCorners(tile);
                            named("Color format:", imageFormatName(tile.fmt));
                            named("Pixel size:", imageSizeName(tile.siz));
                            ImGui::Text("Line %u", tile.line);
                            ImGui::Text("TMEM %u", tile.tmem);
                            ImGui::Text("Palette %u", tile.palette);
                            ImGui::Text("Sample Width %u", tile.textureWidth);
                            ImGui::Text("Sample Height %u", tile.textureHeight);
                            if (tile.maxS >= tile.minS && tile.maxT >= tile.minT) {
                                ImGui::Text("Min Texcoord: %d %d", tile.minS, tile.minT);
                                ImGui::Text("Max Texcoord: %d %d", tile.maxS, tile.maxT);
                            }
                            if (tile.fromFramebuffer != 0) {
                                auto found = framebufferManager.tileCopies.find(tile.textureHash);
                                if (found != framebufferManager.tileCopies.end()) {
                                    const TileCopy& copy = found->second;
                                    if (ImGui::TreeNode("Tile Copy", "Tile Copy ID %lu", (unsigned long)copy.id)) {
                                        ImGui::Text("Address %u / 0x%X", copy.address, copy.address);
                                        ImGui::Text("Left %u", copy.left);
                                        ImGui::Text("Top %u", copy.top);
                                        ImGui::Text("Width %u", copy.width);
                                        ImGui::Text("Height %u", copy.height);
                                        ImGui::TreePop();
                                    }
                                }
                            } else if (textureCache != nullptr) {
                                const uint32_t filter = field(call.otherMode[1], 12, 2);
                                const uint32_t cycle = field(call.otherMode[1], 20, 2);
                                TextureReplacementPopup popup{textureCache, "Replace directory only", "Replace outdated", "Replace error"};
                                popup.inspect(tile.textureHash, ReplacementShift(filter != 0 && cycle != 2 ? 2 : 0));
                            }
                            if (ImGui::Button("Dump TMEM")) {
                                dumpTMEM(textureCache, tile.textureHash, workload.submissionFrame);
                            }
                            ImGui::TreePop();
                        }
                        ImGui::PopID();
                    }

                    if (ImGui::TreeNode("Combine", "Combine: %u %u", call.combine[0], call.combine[1])) {
                        for (uint32_t cycle = 0; cycle < 2; cycle++) {
                            ImGui::Text("Cycle #%u:", cycle);
                            ImGui::Indent();
                            ImGui::Text("Color: %s", colorCombinerText(call.combine[1], call.combine[0], cycle == 1).c_str());
                            ImGui::Text("Alpha: %s", alphaCombinerText(call.combine[1], call.combine[0], cycle == 1).c_str());
                            ImGui::Unindent();
                        }
                        ImGui::TreePop();
                    }
                    otherModeLowNode(call.otherMode[0], call.otherMode[1]);
                    otherModeHighNode(call.otherMode[1]);
                    if (ImGui::TreeNode("Geometry mode", "Geometry mode: %u", call.geometryMode)) {
                        ImGui::Text("Lighting: %d", int(field(call.geometryMode, 17, 1)));
                        ImGui::Text("Point lighting: %d", int(field(call.geometryMode, 22, 1)));
                        ImGui::Text("Texture gen: %d", int(field(call.geometryMode, 18, 1)));
                        ImGui::Text("Texture gen linear: %d", int(field(call.geometryMode, 19, 1)));
                        ImGui::Text("Fog: %d", int(field(call.geometryMode, 16, 1)));
                        ImGui::Text("Cull flags: %u", call.geometryMode & call.cullMask);
                        ImGui::Text("Shading: %u", field(call.geometryMode, 2, 1));
                        ImGui::Text("Shading smooth: %u", (call.geometryMode & call.shadeSmoothMask) != 0 ? 1u : 0u);
                        ImGui::TreePop();
                    }
                    const RDPParams& rdp = call.rdpParams;
                    ImGui::Text("Prim color: %f %f %f %f", rdp.primColor.x, rdp.primColor.y, rdp.primColor.z, rdp.primColor.w);
                    ImGui::Text("Prim LOD (Frac/Min): %f %f", rdp.primLOD.x, rdp.primLOD.y);
                    ImGui::Text("Prim depth (Z/DZ): %f %f", rdp.primDepth.x, rdp.primDepth.y);
                    ImGui::Text("Env color: %f %f %f %f", rdp.envColor.x, rdp.envColor.y, rdp.envColor.z, rdp.envColor.w);
                    ImGui::Text("Fog color: %f %f %f %f", rdp.fogColor.x, rdp.fogColor.y, rdp.fogColor.z, rdp.fogColor.w);
                    const Color4 fill = pair.colorSiz == 3 ? rgba32ToFloat4(call.fillColor) : rgba5551ToFloat4(uint16_t(call.fillColor));
                    ImGui::Text("Fill color: %f %f %f %f", fill.r, fill.g, fill.b, fill.a);
                    ImGui::Text("Blend color: %f %f %f %f", rdp.blendColor.x, rdp.blendColor.y, rdp.blendColor.z, rdp.blendColor.w);
                    ImGui::Text("Convert K: %d %d %d %d %d %d", rdp.convertK[0], rdp.convertK[1], rdp.convertK[2], rdp.convertK[3],
                                rdp.convertK[4], rdp.convertK[5]);
                    ImGui::Text("Key center: %f %f %f", rdp.keyCenter.x, rdp.keyCenter.y, rdp.keyCenter.z);
                    ImGui::Text("Key scale: %f %f %f", rdp.keyScale.x, rdp.keyScale.y, rdp.keyScale.z);
                    ImGui::Text("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
                    ImGui::Text("Scissor Mode: %u", call.scissorMode);
                    if (ImGui::Button("Dump Pixel Shader")) {
                        dumpShader(call, true);
                    }
                    if (ImGui::Button("Dump Vertex Shader")) {
                        dumpShader(call, false);
                    }
                    ImGui::Unindent();
                }
                ImGui::PopID();
            }
            ImGui::Unindent();
            ImGui::PopID();
        }
        ImGui::Unindent();
        ImGui::PopID();
    }
}

} // namespace Prism
