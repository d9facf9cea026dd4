// One emulated frame on its way from the frame state to the workload thread:
// framebuffer pairs with their projections and draw calls, the per-frame draw
// data with the change ranges that say what still has to reach the GPU, and
// the GPU buffers that receive it. Records are reused in place from frame to
// frame: counted arrays only grow, other vectors are emptied with their
// capacity kept, so a steady frame allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/fixed_rect.h"
#include "frame/framebuffer_manager.h"
#include "frame/matrix.h"
#include "frame/point_light.h"
#include "frame/projection_lights.h"
#include "hle/rdp.h"
#include "hle/rsp.h"
#include "render/render_params.h"
#include "rhi/render_interface.h"

namespace Prism {

class BufferUploader;
class RenderWorker;

// Makes a counted array hold n constructed records; when it must grow, its
// capacity becomes 2n first. Never shrinks.
template <typename T>
void growCounted(std::vector<T>& records, size_t n) {
    if (records.size() >= n) {
        return;
    }
    if (records.capacity() < n) {
        records.reserve(n * 2);
    }
    records.resize(n);
}

enum class ProjectionType : uint32_t {
    None = 0,
    Perspective = 1,
    Orthographic = 2,
    Rectangle = 3,
    Triangle = 4,
};

// Per draw call; its layout is the material record of material presets.
struct DrawCallMaterial {
    float rspLightDiffuseMix = 0.0f;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 1.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 1.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    Vec3 specularColor{0.5f, 0.5f, 0.5f};
    float specularExponent = 5.0f;
    float solidAlphaMultiplier = 1.0f;
    float shadowAlphaMultiplier = 1.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 1.0f;
    Vec3 selfLight;
    uint32_t lightGroupMaskBits = 0xFFFFFFFF;
    Vec4 diffuseColorMix;
    uint32_t enabledAttributes = 0;
};

// The tile descriptor a draw call sampled, with what the draw worked out about it.
struct DrawCallTile : TileDescriptor {
    uint64_t textureHash = 0;
    uint16_t textureWidth = 0;
    uint16_t textureHeight = 0;
    uint16_t lineWidth = 0;
    uint32_t tlut = 0;
    int32_t minS = 0;
    int32_t minT = 0;
    int32_t maxS = 0;
    int32_t maxT = 0;
    uint8_t overlapped = 0;
    uint8_t fromFramebuffer = 0;
    uint16_t copyWidth = 0;
    uint16_t copyHeight = 0;
    uint8_t reinterpret = 0;
    uint8_t copySiz = 0;
    uint8_t copyFmt = 0;
    uint8_t tmemOverflow = 0;
    uint8_t valid = 0;
};

struct DrawCall {
    uint32_t callIndex = 0;
    uint16_t minWorldTransformIndex = 0xFFFF;
    uint16_t maxWorldTransformIndex = 0;
    uint32_t triangleCount = 0;
    FixedRect rect;
    int16_t dsdx = 0;
    int16_t dtdy = 0;
    uint16_t rectLeftOrigin = 0x800;
    uint16_t rectRightOrigin = 0x800;
    FixedRect scissor;
    uint8_t scissorMode = 0;
    uint16_t scissorLeftOrigin = 0x800;
    uint16_t scissorRightOrigin = 0x800;
    uint32_t combine[2] = {};
    uint32_t otherMode[2] = {};
    RDPParams rdpParams;
    uint32_t fillColor = 0;
    uint32_t tileStart = 0;
    uint32_t tileCount = 0;
    uint32_t loadOperationStart = 0;
    uint32_t loadOperationCount = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint32_t geometryMode = 0;
    uint32_t objRenderMode = 0;
    uint32_t cullMask = 0;
    uint32_t shadeSmoothMask = 0;
    uint8_t noNearClipping = 0;
    uint8_t vertexTestMode = 0;
    uint32_t vertexTestIndex = 0;
    uint32_t extendedFlags = 0;
    DrawCallMaterial material;
    uint32_t changeMask = 0;
    RenderParams renderParams;
    uint32_t rawVertexStart = 0;
    uint32_t faceIndexStart = 0;
    uint32_t highlightColor = 0;
    uint8_t interpolationEnabled = 1;

    bool isTextureRectangleUnscaled() const { return Prism::isTextureRectangleUnscaled(dsdx, dtdy); }
};

struct WorkloadMessage {
    // 0 TMEM load, 1 texture tile, 2 draw call.
    int32_t kind = 0;
    std::string text;
    uint64_t location = 0;
    uint32_t callIndex = 0;
};

struct RAMTextureDraws {
    uint32_t framebufferPairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t drawCallStart = 0;
    uint32_t drawCallCount = 0;
    uint64_t hash = 0;
};

struct Projection {
    ProjectionType type = ProjectionType::None;
    uint32_t transformIndex = 0;
    std::vector<DrawCall> drawCalls;
    uint32_t drawCallCount = 0;
    ProjectionLights lights;
    std::vector<PointLight> pointLights;
    uint32_t pointLightCount = 0;
    FixedRect scissorBounds;
    // Where the workload's global lights begin in pointLights, once frame
    // matching has added them: a repeated frame adds them again from here
    // instead of piling a second copy on top.
    uint32_t globalLightStart = NoGlobalLights;

    static constexpr uint32_t NoGlobalLights = 0xFFFFFFFF;

    void reset();
    bool usesTransforms() const { return type == ProjectionType::Perspective || type == ProjectionType::Orthographic; }
    void addDrawCall(const DrawCall& drawCall);
    void addPointLight(const PointLight& light);
};

enum class FlushReason : uint32_t {
    None = 0,
    SamplesColorImage = 1,
    SamplesDepthImage = 2,
    ColorImageChanged = 3,
    DepthImageChanged = 4,
    DisplayListsProcessed = 5,
};

// The debugger's text for a flush reason.
const char* flushReasonText(uint32_t reason);

struct FramebufferPair {
    // Bit 0 of flags: only fill rectangles into a colour image that a pair of
    // the same workload uses as its depth image.
    static constexpr uint8_t DepthAsColorFlag = 1;

    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint8_t colorClear = 0;
    uint32_t depthAddress = 0;
    uint8_t depthClear = 0;
    uint8_t flags = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;
    uint32_t projectionCount = 0;
    uint32_t drawCallCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    uint8_t syncRequired = 0;
    uint8_t fillRectanglesOnly = 1;
    std::vector<uint32_t> discards;
    std::vector<FramebufferOperation> operations;
    std::vector<FramebufferOperation> endOperations;
    uint32_t ditherCounts[4] = {};
    FixedRect scissorBounds;
    FixedRect colorDrawArea;
    FixedRect depthDrawArea;
    uint32_t flushReason = 0;

    // The image fields and the clear flags are left as they are.
    void reset();
    // Discards alone do not make a pair worth keeping.
    bool isEmpty() const;
    uint32_t addProjection(uint32_t transformIndex, ProjectionType type);
    bool isLastProjection(uint32_t transformIndex, ProjectionType type) const;
    // Into the last projection, which must exist.
    void addDrawCall(const DrawCall& drawCall);
    // A pair whose single draw call is a rectangle that only blends the blend
    // colour over memory (a fade or a flat overlay) is not a displayed image.
    bool isDisplayable() const;
};

struct RSPViewport {
    Vec3 scale{1.0f, 1.0f, 1.0f};
    Vec3 translate;
};
static_assert(sizeof(RSPViewport) == 24);

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};
static_assert(sizeof(RSPFog) == 8);

struct RSPLight {
    Vec3 posDir;
    Vec3 col;
    Vec3 colc;
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;
};
static_assert(sizeof(RSPLight) == 48);

struct RSPLookAt {
    Vec3 x;
    Vec3 y;
};
static_assert(sizeof(RSPLookAt) == 24);

static_assert(sizeof(Mat4) == 64);
static_assert(sizeof(Vec4) == 16);

struct DrawData {
    std::vector<int16_t> posShorts;
    std::vector<int16_t> velShorts;
    std::vector<float> tcFloats;
    std::vector<uint8_t> normColBytes;
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;
    std::vector<uint32_t> modifyPosUints;
    std::vector<Vec4> posTransformed;
    std::vector<Vec4> posScreen;
    std::vector<RDPParams> rdpParams;
    std::vector<DrawCallMaterial> drawMaterials;
    std::vector<RenderParams> renderParams;
    std::vector<Mat4> viewTransforms;
    std::vector<Mat4> projTransforms;
    std::vector<Mat4> viewProjTransforms;
    std::vector<Mat4> modViewTransforms;
    std::vector<Mat4> modProjTransforms;
    std::vector<Mat4> modViewProjTransforms;
    std::vector<Mat4> interpViewTransforms;
    std::vector<Mat4> interpProjTransforms;
    std::vector<Mat4> interpViewProjTransforms;
    std::vector<Mat4> worldTransforms;
    std::vector<Mat4> prevWorldTransforms;
    std::vector<Mat4> interpInvTWorldTransforms;
    std::vector<Mat4> interpWorldTransforms;
    std::vector<RDPTile> rdpTiles;
    std::vector<RDPTile> modRdpTiles;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;
    std::vector<RSPViewport> rspViewports;
    std::vector<int16_t> viewportOrigins;
    std::vector<RSPFog> rspFog;
    std::vector<RSPLight> rspLights;
    std::vector<RSPLookAt> rspLookAt;
    std::vector<LoadOperation> loadOperations;
    std::vector<float> triPosFloats;
    std::vector<float> triTcFloats;
    std::vector<float> triColorFloats;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroups;
    std::vector<uint32_t> viewProjTransformGroups;
    std::vector<uint32_t> worldTransformSegmentedAddresses;
    std::vector<uint32_t> worldTransformPhysicalAddresses;
    std::vector<uint32_t> worldTransformVertexStarts;
};

// Index of each ranged draw-data vector's change range.
enum class DrawDataRangeIndex : uint32_t {
    PosShorts,
    VelShorts,
    TcFloats,
    NormColBytes,
    ViewProjIndices,
    WorldIndices,
    FogIndices,
    LightIndices,
    LightCounts,
    LookAtIndices,
    FaceIndices,
    ModifyPosUints,
    RDPParams,
    DrawMaterials,
    RenderParams,
    ViewProjTransforms,
    WorldTransforms,
    RDPTiles,
    GPUTiles,
    CallTiles,
    RSPViewports,
    RSPFog,
    RSPLights,
    RSPLookAt,
    LoadOperations,
    TriPosFloats,
    TriTcFloats,
    TriColorFloats,
    Count,
};
constexpr uint32_t DrawDataRangeCount = uint32_t(DrawDataRangeIndex::Count);
static_assert(DrawDataRangeCount == 28);

// Element indices [start, end) of one draw-data vector that are new since the
// last consumer. start <= end <= the vector's size.
struct DrawDataRange {
    uint64_t start = 0;
    uint64_t end = 0;

    bool operator==(const DrawDataRange&) const = default;
};

struct BufferPair {
    std::unique_ptr<RenderBuffer> uploadBuffer;
    std::unique_ptr<RenderBuffer> defaultBuffer;
    // One per view format, in format order.
    std::vector<std::unique_ptr<RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;
};

struct DrawBuffers {
    // Filled at the full sync through the first uploader, in upload order.
    static constexpr uint32_t UploadedPairCount = 22;
    // Filled by the workload thread.
    static constexpr uint32_t WorkloadPairCount = 5;

    BufferPair uploaded[UploadedPairCount];
    BufferPair viewProjTransforms;
    BufferPair worldTransforms;
    BufferPair workloadPairs[WorkloadPairCount];
};

// A render-interface usage bit that the Vulkan implementation maps to nothing;
// output buffers carry it all the same.
constexpr uint32_t OutputBufferExtraFlag = 0x200;

struct OutputBuffer {
    std::unique_ptr<RenderBuffer> buffer;
    uint64_t allocatedSize = 0;
    uint64_t writeOffset = 0;

    // 3/2 of the need, rounded up to a multiple of 256 bytes.
    static uint64_t allocationSizeFor(uint64_t bytes) { return ((bytes * 3) / 2 + 255) & ~uint64_t(255); }
    void resize(RenderDevice* device, uint64_t bytes, uint32_t usage);
    void reserve(RenderDevice* device, uint64_t bytes, uint32_t usage);
};

struct OutputBuffers {
    OutputBuffer screenPos;
    OutputBuffer screenTc;
    OutputBuffer screenCol;
    OutputBuffer worldPos;
    OutputBuffer worldNorm;
    OutputBuffer worldVel;
    OutputBuffer testZIndices;

    void resetScreenOffsets();
    void resetWorldOffsets();
};

// The debugger's free camera, copied into every workload. Matrices are by
// rows, applied to row vectors: a point p becomes p x M, the translation is the
// fourth row (element [3][0..2] of a Mat4).
struct DebuggerCamera {
    bool enabled = false;
    uint32_t reserved = 0;
    Mat4 viewMatrix = IdentityMatrix4;
    Mat4 invViewMatrix;
    Mat4 projMatrix;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fovRadians = 0.75f;
};

struct Workload {
    uint64_t submissionFrame = 0;
    DrawData drawData;
    std::array<DrawDataRange, DrawDataRangeCount> drawDataRanges{};
    DrawBuffers drawBuffers;
    OutputBuffers outputBuffers;
    std::vector<FramebufferPair> framebufferPairs;
    std::vector<WorkloadMessage> messages;
    std::vector<RAMTextureDraws> ramTextureDraws;
    std::vector<PointLight> pointLights;
    uint32_t framebufferPairCount = 0;
    uint32_t closedPairCount = 0;
    uint32_t drawCallCount = 0;
    FramebufferStorageMap framebufferStorage;
    FramebufferRAMStore ramStore;
    int32_t viRate = 0;
    int32_t debuggerSelection[4] = {};
    float interpolationWeight = 0.0f;
    DebuggerCamera debuggerCamera;
    std::multimap<uint32_t, uint32_t> groupWorldTransforms;
    std::multimap<uint32_t, uint32_t> matrixAddressTransforms;
    std::vector<uint32_t> ungroupedWorldTransforms;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    uint8_t repeat = 0;
    uint32_t testZIndexCount = 0;
    float extendedFactor = 1.0f;

    DrawDataRange& range(DrawDataRangeIndex index) { return drawDataRanges[uint32_t(index)]; }
    const DrawDataRange& range(DrawDataRangeIndex index) const { return drawDataRanges[uint32_t(index)]; }

    void reset();
    void begin(uint64_t frame);
    void resetDrawData();
    void updateDrawDataRanges();
    void commitDrawDataRanges();
    void clearDrawDataRanges();
    // Hands the changed ranges of the 22 uploaded draw-data vectors to the
    // uploader, into drawBuffers.uploaded in this order.
    void uploadDrawData(RenderWorker* worker, BufferUploader* uploader);
    // Grows the output buffers that are too small for this frame's vertices.
    void updateOutputBuffers(RenderDevice* device, bool rayTracingSupported);
    // True when a record was appended, false when the last, empty one was reused.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    uint32_t currentFramebufferPairIndex() const { return framebufferPairCount > 0 ? framebufferPairCount - 1 : 0; }
    void resizeFramebufferPairs(uint32_t n) { growCounted(framebufferPairs, n); }
};

} // namespace Prism
