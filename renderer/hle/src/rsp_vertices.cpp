// Vertex processing and triangle set-up: loaded slots become per-vertex draw
// data of the current workload, pointing by index at the transform, viewport,
// light, fog and look-at records written once per change; triangles become
// indices of the pending draw call and bounds of the framebuffer pair.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/state.h"
#include "hle/guest_record.h"
#include "hle/rsp.h"
#include "render/rdp_mode_bits.h"

namespace Prism {

namespace {

constexpr uint32_t GeometryLighting = 0x20000;
constexpr uint32_t GeometryFog = 0x10000;
constexpr uint32_t GeometryTextureGen = 0x60000;
constexpr uint32_t GeometryPointLighting = 0x400000;
constexpr uint32_t IndexedVertexBytes = 12;
constexpr uint32_t PreviousPositionVertexBytes = 24;
constexpr float TexCoordScale = 1.0f / float(1 << 21);

// A slot range the 256 slots hold; the handlers' arithmetic may give a
// negative first slot or count.
bool slotRangeValid(int32_t count, int32_t destSlot) {
    return destSlot >= 0 && count >= 0 && destSlot <= 255 && destSlot + count <= int32_t(RSP::VertexSlotCount);
}

bool finite(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void RSP::setSlotUsed(uint32_t slot, bool used) {
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (used) {
        usedVertexMask[slot >> 6] |= bit;
    } else {
        usedVertexMask[slot >> 6] &= ~bit;
    }
}

void RSP::setVertex(uint32_t address, int32_t count, int32_t destSlot) {
    if (!slotRangeValid(count, destSlot)) {
        return;
    }
    const uint8_t* source = state->fromRDRAM(fromSegmentedMasked(address), uint64_t(count) * VertexBytes);
    if (source == nullptr) {
        return;
    }
    memcpy(vertices[destSlot], source, size_t(count) * VertexBytes);
    processVertices(uint32_t(destSlot), uint32_t(destSlot + count));
}

void RSP::setVertexColorIndexed(uint32_t address, int32_t count, int32_t destSlot) {
    if (!slotRangeValid(count, destSlot)) {
        return;
    }
    const uint8_t* source = state->fromRDRAM(fromSegmentedMaskedPadded(address), uint64_t(count) * IndexedVertexBytes);
    if (source == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* record = source + i * IndexedVertexBytes;
        uint8_t* slot = vertices[destSlot + i];
        setGuestU16(slot, 0, guestU16(record, 0));
        setGuestU16(slot, 2, guestU16(record, 2));
        setGuestU16(slot, 4, guestU16(record, 4));
        setGuestU16(slot, 8, guestU16(record, 8));
        setGuestU16(slot, 10, guestU16(record, 10));
        // The colour offset is a byte offset into the table; the colour is
        // read byte by byte, as it need not be word-aligned.
        const uint32_t colorAddress = colorTableAddress + guestU8(record, 7);
        const uint8_t* table = state->fromRDRAM(colorAddress & ~3u, 8);
        if (table != nullptr) {
            const uint32_t at = colorAddress & 3;
            for (uint32_t b = 0; b < 4; b++) {
                setGuestU8(slot, 12 + b, guestU8(table, at + b));
            }
        }
    }
    processVertices(uint32_t(destSlot), uint32_t(destSlot + count));
}

void RSP::setVertexColorBase(uint32_t address) { colorTableAddress = fromSegmentedMasked(address); }

void RSP::setVertexPD(uint32_t address, int32_t count, int32_t destSlot) {
    if (!slotRangeValid(count, destSlot)) {
        return;
    }
    const uint8_t* source =
        state->fromRDRAM(fromSegmentedMasked(address), uint64_t(count) * PreviousPositionVertexBytes);
    if (source == nullptr) {
        return;
    }
    std::vector<int16_t>& velocities = state->currentWorkload().drawData.velShorts;
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* record = source + i * PreviousPositionVertexBytes;
        for (uint32_t axis = 0; axis < 3; axis++) {
            velocities.push_back(int16_t(guestS16(record, axis * 2) - guestS16(record, 16 + axis * 2)));
        }
        memcpy(vertices[destSlot + i], record, VertexBytes);
    }
    processVerticesPD(uint32_t(destSlot), uint32_t(destSlot + count));
}

void RSP::processVertices(uint32_t first, uint32_t end) { processVertexRange(first, end, true); }

void RSP::processVerticesPD(uint32_t first, uint32_t end) { processVertexRange(first, end, false); }

void RSP::processVertexRange(uint32_t first, uint32_t end, bool appendVelocities) {
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;

    if (modelViewGroupChanged) {
        modelViewGroupIndex = int32_t(data.transformGroups.size());
        data.transformGroups.push_back(modelViewGroupStack.back());
        modelViewGroupChanged = false;
    }

    const int32_t top = modelViewStackSize - 1;
    bool recorded = false;
    if (modelViewProjChanged) {
        computeModelViewProj();
        worldIndex = uint16_t(data.worldTransforms.size());
        data.worldTransforms.push_back(modelViewStack[top]);
        recorded = true;
    } else if (modelViewProjForced) {
        modelViewProjForced = false;
        const int32_t p = projectionStackSize - 1;
        if (!invViewProjComputed) {
            invViewProjMatrices[p] = inverse(viewProjMatrices[p]);
            invViewProjComputed = true;
        }
        worldIndex = uint16_t(data.worldTransforms.size());
        // The game's matrix already holds the projection: the world part is
        // what is left after taking it out again.
        data.worldTransforms.push_back(invViewProjMatrices[p] * modelViewProj);
        recorded = true;
    }
    if (recorded) {
        workload.matrixAddressTransforms.emplace(modelViewPhysicalAddresses[top],
                                                 uint32_t(data.worldTransformGroups.size()));
        data.worldTransformGroups.push_back(uint32_t(modelViewGroupIndex));
        data.worldTransformSegmentedAddresses.push_back(modelViewSegmentedAddresses[top]);
        data.worldTransformPhysicalAddresses.push_back(modelViewPhysicalAddresses[top]);
        data.worldTransformVertexStarts.push_back(uint32_t(data.posShorts.size() / 3));
    }

    if (projectionDrawIndex < 0 || projectionChanged || viewportChanged) {
        state->flushPending();
        addCurrentProjection(getProjectionType());
    }

    const uint32_t g = geometryMode;
    if (g & GeometryLighting) {
        if (lightsChanged) {
            lightsRecordIndex = int32_t(data.rspLights.size());
            lightsRecordCount = lightCount + 1;
            const Interpreter* interpreter = state->interpreter();
            const bool pointLighting = interpreter != nullptr && interpreter->currentGBI != nullptr &&
                                       interpreter->currentGBI->pointLighting && (g & GeometryPointLighting);
            for (int32_t i = 0; i <= lightCount; i++) {
                const RSPLightSlot& slot = lights[i];
                RSPLight light;
                light.col = Vec3{float(slot.colorRed), float(slot.colorGreen), float(slot.colorBlue)} / 255.0f;
                light.colc = Vec3{float(slot.copyRed), float(slot.copyGreen), float(slot.copyBlue)} / 255.0f;
                if (pointLighting && slot.kc != 0) {
                    light.posDir = {float(slot.positionX), float(slot.positionY), float(slot.positionZ)};
                    light.kc = slot.kc;
                    light.kl = slot.kl;
                    light.kq = slot.kq;
                } else {
                    light.posDir = {float(slot.directionX), float(slot.directionY), float(slot.directionZ)};
                }
                data.rspLights.push_back(light);
            }
            state->markAttributeChanged(DrawAttribute::Lights);
            lightsChanged = false;
        }
        lightsIndex = uint16_t(lightsRecordIndex);
        lightsCount = uint8_t(lightsRecordCount);
    } else {
        lightsIndex = 0;
        lightsCount = 0;
    }

    if (g & GeometryFog) {
        if (fogChanged) {
            fogRecordIndex = int32_t(data.rspFog.size());
            data.rspFog.push_back({fog[0], fog[1]});
            fogChanged = false;
        }
        fogIndex = uint16_t(fogRecordIndex + 1);
    } else {
        fogIndex = 0;
    }

    const bool textureGen = (g & GeometryTextureGen) == GeometryTextureGen;
    if (textureGen) {
        if (lookAtChanged) {
            lookAtRecordIndex = int32_t(data.rspLookAt.size());
            data.rspLookAt.push_back({lookAtX, lookAtY});
            lookAtChanged = false;
        }
        lookAtWord = uint16_t(((g >> 18) & 2) | (uint32_t(lookAtRecordIndex) << 2) | 1);
    } else {
        lookAtWord = 0;
    }

    const uint32_t n = uint32_t(data.posShorts.size() / 3);
    const RSPViewportEntry& viewport = viewportStack[viewportStackSize - 1];
    // Every per-vertex array grows once for the whole load, then is filled
    // in place; the velocities stay zero.
    const size_t count = end > first ? end - first : 0;
    const auto grow = [count](auto& array, size_t perVertex) {
        const size_t at = array.size();
        array.resize(at + count * perVertex);
        return array.data() + at;
    };
    int16_t* positions = grow(data.posShorts, 3);
    uint8_t* normalsColors = grow(data.normColBytes, 4);
    auto* viewProjIndices = grow(data.viewProjIndices, 1);
    auto* worldIndices = grow(data.worldIndices, 1);
    auto* fogIndices = grow(data.fogIndices, 1);
    auto* lightIndices = grow(data.lightIndices, 1);
    auto* lightCounts = grow(data.lightCounts, 1);
    auto* lookAtIndices = grow(data.lookAtIndices, 1);
    if (appendVelocities) {
        grow(data.velShorts, 3);
    }
    Vec4* transformed = grow(data.posTransformed, 1);
    Vec4* screen = grow(data.posScreen, 1);
    float* texCoords = grow(data.tcFloats, 2);
    const Mat4& m = modelViewProj;
    for (uint32_t i = first; i < end; i++) {
        const size_t k = i - first;
        const uint8_t* v = vertices[i];
        const int16_t x = guestS16(v, 0);
        const int16_t y = guestS16(v, 2);
        const int16_t z = guestS16(v, 4);
        positions[k * 3] = x;
        positions[k * 3 + 1] = y;
        positions[k * 3 + 2] = z;
        for (uint32_t c = 0; c < 4; c++) {
            normalsColors[k * 4 + c] = guestU8(v, 12 + c);
        }
        viewProjIndices[k] = projectionIndex;
        worldIndices[k] = worldIndex;
        fogIndices[k] = fogIndex;
        lightIndices[k] = lightsIndex;
        lightCounts[k] = lightsCount;
        lookAtIndices[k] = lookAtWord;
        vertexIndices[i] = n + uint32_t(k);
        setSlotUsed(i, false);

        const Vec4 clip = m[0] * float(x) + m[1] * float(y) + m[2] * float(z) + m[3];
        transformed[k] = clip;
        const float w = clip.w;
        screen[k] = {clip.x / w * viewport.scale.x + viewport.translate.x,
                     -clip.y / w * viewport.scale.y + viewport.translate.y,
                     clip.z / w * viewport.scale.z + viewport.translate.z, 0.0f};

        if (textureGen) {
            texCoords[k * 2] = float(textureScaleS);
            texCoords[k * 2 + 1] = float(textureScaleT);
        } else {
            const int32_t s = int32_t(guestS16(v, 8)) * int32_t(textureScaleS);
            const int32_t t = int32_t(guestS16(v, 10)) * int32_t(textureScaleT);
            texCoords[k * 2] = float(s) * TexCoordScale;
            texCoords[k * 2 + 1] = float(t) * TexCoordScale;
        }
    }
}

void RSP::addCurrentProjection(uint32_t type) {
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    if (projectionGroupChanged) {
        projectionGroupIndex = int32_t(data.transformGroups.size());
        data.transformGroups.push_back(projectionGroupStack.back());
        projectionGroupChanged = false;
    }
    FramebufferPair& pair = state->rdp->currentFramebufferPair();
    if (projectionChanged || viewportChanged) {
        const int32_t t = projectionStackSize - 1;
        projectionIndex = uint16_t(data.viewTransforms.size());
        workload.matrixAddressTransforms.emplace(projectionPhysicalAddresses[t],
                                                 uint32_t(data.viewProjTransformGroups.size()));
        data.viewTransforms.push_back(viewMatrices[t]);
        data.projTransforms.push_back(projMatrices[t]);
        data.viewProjTransforms.push_back(viewProjMatrices[t]);
        data.viewProjTransformGroups.push_back(uint32_t(projectionGroupIndex));
        const RSPViewportEntry& viewport = viewportStack[viewportStackSize - 1];
        RSPViewport record;
        record.scale = viewport.scale;
        record.translate = viewport.translate;
        data.rspViewports.push_back(record);
        data.viewportOrigins.push_back(int16_t(viewportDrawOrigin));
        projectionChanged = false;
        viewportChanged = false;
    }
    projectionDrawIndex = int32_t(pair.addProjection(projectionIndex, ProjectionType(type)));
}

void RSP::drawIndexedTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    const uint32_t g = geometryMode;
    if ((g & cullBothMask) == cullBothMask) {
        return;
    }
    RDP& rdp = *state->rdp;
    rdp.checkFramebufferPair();
    const uint32_t type = getProjectionType();
    if (!rdp.currentFramebufferPair().isLastProjection(projectionIndex, ProjectionType(type))) {
        state->flushPending();
        addCurrentProjection(type);
    }
    state->checkTextureState(texture);
    if (state->flushIfChanged()) {
        state->updateDrawStatus();
    }
    if ((g & cullBothMask) == cullFrontMask) {
        std::swap(a, c);
    }
    uint32_t indices[3] = {a, b, c};
    if (!raw) {
        for (uint32_t& index : indices) {
            // Slot numbers come from the command bytes; keep them in the table.
            const uint32_t slot = index & 0xFF;
            index = vertexIndices[slot];
            setSlotUsed(slot, true);
        }
    }

    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    const uint64_t vertexCount = data.posScreen.size();
    for (uint32_t index : indices) {
        // A slot never loaded since the reset may name a vertex this workload
        // does not have; such a triangle is dropped.
        if (index >= vertexCount || index >= data.worldIndices.size() || 2 * uint64_t(index) + 1 >= data.tcFloats.size()) {
            return;
        }
    }
    DrawCall& d = state->drawCall;
    for (uint32_t index : indices) {
        rdp.updateTileBounds(data.tcFloats[2 * index], data.tcFloats[2 * index + 1]);
        data.faceIndices.push_back(index);
        const uint16_t world = data.worldIndices[index];
        d.minWorldTransformIndex = std::min(d.minWorldTransformIndex, world);
        d.maxWorldTransformIndex = std::max(d.maxWorldTransformIndex, world);
    }

    const Vec4& p0 = data.posScreen[indices[0]];
    const Vec4& p1 = data.posScreen[indices[1]];
    const Vec4& p2 = data.posScreen[indices[2]];
    bool addBounds = finite(p0) && finite(p1) && finite(p2);
    if (addBounds && (g & cullBothMask) != 0) {
        const float area = (p2.x - p0.x) * (p1.y - p0.y) - (p2.y - p0.y) * (p1.x - p0.x);
        addBounds = !(area < 0.0f);
    }
    if (addBounds && !rdp.scissor.isNull()) {
        FramebufferPair& pair = rdp.currentFramebufferPair();
        pair.scissorBounds.merge(rdp.scissor);
        const float minX = std::min({p0.x, p1.x, p2.x});
        const float minY = std::min({p0.y, p1.y, p2.y});
        const float maxX = std::max({p0.x, p1.x, p2.x});
        const float maxY = std::max({p0.y, p1.y, p2.y});
        auto fixed = [](float v) {
            return int32_t(std::fmax(std::fmin(v, float(INT32_MAX / 8)), float(INT32_MIN / 8)));
        };
        const FixedRect triangle(fixed(4.0f * minX), fixed(4.0f * minY), 4 * fixed(std::ceil(maxX)),
                                 4 * fixed(std::ceil(maxY)));
        const FixedRect drawn = triangle.intersection(rdp.scissor);
        if (!drawn.isNull()) {
            pair.colorDrawArea.merge(drawn);
            if (otherModeTop.L & OtherModeDepthUpdate) {
                pair.depthDrawArea.merge(drawn);
            }
        }
    }
    d.triangleCount++;
}

void RSP::modifyVertex(uint32_t slot, uint32_t where, uint32_t value) {
    if (slot >= VertexSlotCount) {
        return;
    }
    DrawData& data = state->currentWorkload().drawData;
    uint32_t b = vertexIndices[slot];
    if (b >= data.posScreen.size() || b >= data.lookAtIndices.size() || 3 * uint64_t(b) + 2 >= data.velShorts.size()) {
        return;
    }
    if (slotIsUsed(slot)) {
        // Triangles already submitted keep the vertex as it was.
        const uint32_t copy = uint32_t(data.posScreen.size());
        auto duplicate = [](auto& array, uint32_t index, uint32_t width) {
            for (uint32_t k = 0; k < width; k++) {
                array.push_back(array[size_t(index) * width + k]);
            }
        };
        duplicate(data.posShorts, b, 3);
        duplicate(data.velShorts, b, 3);
        duplicate(data.tcFloats, b, 2);
        duplicate(data.normColBytes, b, 4);
        duplicate(data.viewProjIndices, b, 1);
        duplicate(data.worldIndices, b, 1);
        duplicate(data.fogIndices, b, 1);
        duplicate(data.lightIndices, b, 1);
        duplicate(data.lightCounts, b, 1);
        duplicate(data.lookAtIndices, b, 1);
        duplicate(data.posTransformed, b, 1);
        duplicate(data.posScreen, b, 1);
        b = copy;
        vertexIndices[slot] = b;
        setSlotUsed(slot, false);
    }
    switch (where) {
    case 0x10:
        for (uint32_t k = 0; k < 4; k++) {
            data.normColBytes[size_t(b) * 4 + k] = uint8_t(value >> (24 - 8 * k));
        }
        data.fogIndices[b] = 0;
        data.lightIndices[b] = 0;
        data.lightCounts[b] = 0;
        break;
    case 0x14:
        data.tcFloats[size_t(b) * 2] = float(int16_t(value >> 16)) / 32.0f;
        data.tcFloats[size_t(b) * 2 + 1] = float(int16_t(value & 0xFFFF)) / 32.0f;
        data.lookAtIndices[b] = 0;
        break;
    case 0x18:
        data.modifyPosUints.insert(data.modifyPosUints.end(), {b * 2, value});
        data.posScreen[b].x = float(int16_t(value >> 16)) * 0.25f;
        data.posScreen[b].y = float(int16_t(value & 0xFFFF)) * 0.25f;
        break;
    case 0x1C:
        data.modifyPosUints.insert(data.modifyPosUints.end(), {b * 2 + 1, value});
        data.posScreen[b].z = float(double(value) / 65536.0);
        break;
    default:
        break;
    }
}

void RSP::vertexTestZ(uint32_t slot) {
    vertexTestIndex = vertexIndices[slot & 0xFF];
    vertexTestMode = 1;
    state->markAttributeChanged(DrawAttribute::Extended);
    drawIndexedTriangle(slot & 0xFF, slot & 0xFF, slot & 0xFF, false);
    vertexTestMode = 0;
    state->markAttributeChanged(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestMode = 2;
    state->markAttributeChanged(DrawAttribute::Extended);
    drawIndexedTriangle(vertexTestIndex, vertexTestIndex, vertexTestIndex, true);
    vertexTestMode = 0;
    state->markAttributeChanged(DrawAttribute::Extended);
}

} // namespace Prism
