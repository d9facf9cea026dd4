// Turns the draw calls of a workload into GPU work: each framebuffer pair
// becomes draw instances with their viewports, scissors and pipelines, and
// each drawn pair a framebuffer record that is recorded into the worker's
// command list. The renderer never reads emulated RDP state itself: the
// workload's frame records hold everything it needs. One thread owns it.
//
// One workload: updateTextureCache, resetFramebuffers, addFramebuffer for each
// drawn pair, updateGPUTiles, (the caller uploads the GPU tiles), endFramebuffers, recordSetup,
// recordFramebuffer for each record in order, end of the command list,
// waitForUploaders, execution. advanceFrame once per finished frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/fixed_rect.h"
#include "render/descriptor_sets.h"
#include "render/raster_pipeline_source.h"
#include "render/render_params.h"
#include "render/render_target_manager.h"
#include "render/render_worker.h"
#include "render/shader_library.h"
#include "rhi/render_interface.h"

namespace Prism {

class BufferUploader;
class FramebufferManager;
class RasterShaderUber;
class TextureCache;
struct BufferPair;
struct DrawBuffers;
struct DrawCallTile;
struct OutputBuffers;
struct Texture;
struct Workload;

// The push constants of the vertex-test-Z compute pass.
struct RSPVertexTestZCB {
    float2 resolutionScale;
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};
static_assert(sizeof(RSPVertexTestZCB) == 24);

// Origins are in 1/1024 of the native width; this value means none.
constexpr uint32_t NoOrigin = 2048;

// A rectangle in 10.2 fixed point to target pixels, moved towards its origins
// by originWeight and stretched around them by stretch.
RenderRect convertScissor(const FixedRect& rect, const float resolutionScale[2], uint32_t nativeWidth, int32_t misalignment,
                          float stretch, float originWeight, uint32_t leftOrigin, uint32_t rightOrigin);
RenderViewport convertViewport(const FixedRect& rect, const float resolutionScale[2], uint32_t nativeWidth, uint32_t leftOrigin,
                               uint32_t rightOrigin, float stretch, float originWeight, float misalignment);
// How much a pair drawn at the console's aspect is widened: target / base
// when its scissor bounds are within 10% of the base aspect, else 1.
float aspectStretch(const FixedRect& scissorBounds, float baseAspectRatio, float targetAspectRatio);
// Snaps a rectangle edge that stops less than a console pixel short of the
// bounds onto them, as the console's inclusive edges would have drawn it.
FixedRect fixRectLowerRight(const FixedRect& rect, const FixedRect& bounds);

class FramebufferRenderer {
public:
    enum class Kind : uint32_t {
        None = 0,
        IndexedTriangles = 2,
        RawTriangles = 3,
        Rectangle = 4,
        Clear = 5,
        VertexTestZ = 6,
    };

    // Bits of DrawInstance::flags.
    static constexpr uint8_t FlagTestIndices = 1u << 0;
    static constexpr uint8_t FlagPostBlendNoise = 1u << 1;
    static constexpr uint8_t FlagNegativeNoise = 1u << 2;

    struct DrawInstance {
        Kind kind = Kind::None;
        RenderParams renderParams;
        RenderPipeline* pipeline = nullptr;
        RenderRect scissor;
        RenderViewport viewport;
        // First index for indexed triangles, first vertex otherwise.
        uint32_t start = 0;
        uint32_t triangleCount = 0;
        uint8_t flags = 0;
        // Clears only.
        RenderRect clearRect;
        // A colour, or a depth in the first value.
        float clearValue[4] = {};
        // Vertex tests only.
        RSPVertexTestZCB vertexTestZ;
    };

    struct ListEntry {
        uint32_t listIndex = 0;
        uint32_t reserved = 0;
    };

    struct FramebufferRecord {
        std::unique_ptr<RenderBuffer> paramsBuffer;
        std::unique_ptr<FramebufferTargetSet> depthReadSet;
        std::unique_ptr<FramebufferTargetSet> depthWriteSet;
        RenderFramebufferStorage* entry = nullptr;
        std::vector<std::vector<uint32_t>> instanceLists;
        uint32_t instanceListCount = 0;
        std::vector<ListEntry> orderedLists;
    };

    struct AddFramebufferParams {
        RenderWorker* worker = nullptr;
        RenderFramebufferStorage* entry = nullptr;
        Workload* workload = nullptr;
        uint32_t framebufferPairIndex = 0;
        uint32_t nativeWidth = 0;
        uint32_t targetWidth = 0;
        uint32_t targetHeight = 0;
        RasterPipelineSource* rasterShaderCache = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f};
        float baseAspectRatio = 4.0f / 3.0f;
        float targetAspectRatio = 4.0f / 3.0f;
        float extendedAspectFactor = 0.0f;
        float horizontalMisalignment = 0.0f;
        bool ubershadersOnly = false;
        bool fixRectLR = false;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        uint32_t drawCallLimit = UINT32_MAX;
    };

    // A copy of what the texture cache binds by index, taken once per workload.
    struct TextureCacheSnapshot {
        std::vector<uint32_t> versions;
        std::vector<Texture*> textures;
        std::vector<Texture*> replacements;
        std::vector<uint32_t> freeIndices;
        uint32_t textureCount = 0;
        uint32_t globalVersion = 0;
        bool replacementsEnabled = false;
    };

    struct FramebufferTextureBinding {
        RenderTexture* texture = nullptr;
        uint32_t textureIndex = 0;
        RenderTextureView* textureView = nullptr;
    };

    FramebufferRenderer(RenderWorker* worker, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();

    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // Takes the snapshot under the cache's texture-map mutex.
    void updateTextureCache(TextureCache& cache);
    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, const RenderMultisampling& multisampling,
                           float ditherNoiseStrength);
    void resetDummyTargets();
    void addFramebuffer(const AddFramebufferParams& params);
    // Fills the GPU tile record of each valid draw-call tile: tiles sampling a
    // tile copy from the manager's copies, the others from the texture cache.
    // A tile whose copy is gone keeps its record from before.
    void updateGPUTiles(const DrawCallTile* drawCallTiles, uint32_t count, GPUTile* gpuTiles,
                        const FramebufferManager& framebufferManager, TextureCache& cache, uint64_t submissionFrame);
    void endFramebuffers(RenderWorker* worker, DrawBuffers* drawBuffers, OutputBuffers* outputBuffers);
    // rspProcessor and interpolationProcessor record their passes between the
    // copies and the renderer's own post-copy barriers; either may be empty.
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& bufferUploaders,
                     const std::function<void()>& rspProcessor, const std::function<void()>& interpolationProcessor);
    void recordFramebuffer(RenderWorker* worker, uint32_t recordIndex);
    void waitForUploaders();
    void advanceFrame() { frameParams.frameCount++; }

    // Hands out a texture index for a framebuffer texture that tiles sample
    // this frame: the last free index of the snapshot, else a new one, or 0
    // without binding the texture when the device can bind no more.
    uint32_t addFramebufferTexture(RenderTexture* texture);

    TextureCacheSnapshot textureCache;
    std::vector<DrawInstance> drawInstances;
    std::vector<RenderIndices> renderIndices;
    std::vector<FramebufferTextureBinding> framebufferTextures;
    std::vector<RenderTextureBarrier> textureBarriers;
    std::unique_ptr<BufferUploader> bufferUploader;
    RenderInputSlot inputSlots[3];
    RenderVertexBufferView indexedVertexViews[3];
    RenderVertexBufferView rawVertexViews[3];
    RenderIndexBufferView faceIndexView;
    uint64_t faceIndexAllocatedSize = 0;
    RenderBuffer* testOutputBuffer = nullptr;
    RenderIndexBufferView testOutputView;
    std::unique_ptr<BufferPair> renderIndicesDestination;
    std::unique_ptr<BufferPair> frameParamsDestination;
    // Bound in place of draw records a frame does not have.
    std::unique_ptr<RenderBuffer> placeholderRecords;
    const RenderPipelineLayout* uberPipelineLayout = nullptr;
    RenderPipeline* noiseAddPipeline = nullptr;
    RenderPipeline* noiseSubtractPipeline = nullptr;
    RenderPipeline* negativeNoisePipeline = nullptr;
    std::unique_ptr<SharedRasterSet> sharedSet;
    std::unique_ptr<TextureArraySet> textureSet;
    // The largest texture array set the device can bind; a framebuffer
    // texture that finds no index below it is not bound, with one warning.
    uint32_t textureCapacityLimit = TextureArraySet::MaxTextureCount;
    bool capacityReported = false;
    std::unique_ptr<VertexTestZSet> vertexTestZSet;
    std::unique_ptr<RenderTexture> colorDummy;
    std::unique_ptr<RenderTextureView> colorDummyView;
    bool colorDummyRead = false;
    std::unique_ptr<RenderTexture> depthDummy;
    std::unique_ptr<RenderTextureView> depthDummyView;
    bool depthDummyRead = false;
    std::vector<uint32_t> boundVersions;
    uint32_t cacheVersionSeen = 0;
    bool replacementsSeen = false;
    FrameParams frameParams;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<FramebufferRecord> framebufferRecords;
    uint32_t framebufferRecordCount = 0;
    std::vector<BufferUploader*> setupUploaders;
    // Where the next vertex test writes its indices in the workload's test output.
    uint32_t testIndexOffset = 0;

private:
    enum class DepthState { Write, Read };

    void updateDescriptorSets(RenderWorker* worker, DrawBuffers* drawBuffers);
    void updateVertexTestZSet(RenderWorker* worker, OutputBuffers* outputBuffers);
    void recordDrawList(RenderWorker* worker, FramebufferRecord& record, const std::vector<uint32_t>& list,
                        DepthState& depthState);
    void bindRasterState(RenderCommandList* commandList, FramebufferRecord& record, DepthState depthState);
    void convertDrawCalls(const AddFramebufferParams& params, float stretchQ, std::vector<uint32_t>& list);
    std::unique_ptr<RenderTexture> createDummy(RenderDevice* device, const RenderMultisampling& multisampling,
                                               RenderFormat format, uint32_t flags, const char* name,
                                               std::unique_ptr<RenderTextureView>& view);
};

} // namespace Prism
