// The renderer's frame state: owns the emulated RSP and RDP whose display-list
// handlers change it, and turns their state into draw calls of the workload
// the workload queue is filling. Used only by the graphics thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/render_values.h"
#include "app/shared_queue_state.h"
#include "app/timing.h"
#include "frame/framebuffer_manager.h"
#include "frame/vi.h"
#include "frame/workload.h"
#include "frame/workload_queue.h"
#include "hle/interpreter.h"
#include "hle/rdp.h"
#include "hle/rsp.h"
#include "presets/preset_draw_call.h"
#include "presets/preset_library.h"
#include "presets/preset_lights.h"
#include "presets/preset_material.h"
#include "presets/preset_scene.h"
#include "render/render_target_manager.h"
#include "textures/texture_manager.h"
#include "tools/debugger.h"

namespace Prism {

class FramebufferRenderer;
class RSPProcessor;

class State {
public:
    using InterruptCallback = void (*)();

    // MI interrupt bits.
    static constexpr uint32_t InterruptSP = 0x01;
    static constexpr uint32_t InterruptDP = 0x20;
    // All 28 draw attributes.
    static constexpr uint32_t AllAttributes = 0x0FFFFFFF;
    // An address with this bit set lies past the console's RAM, where the
    // frame's extended RAM addressing is on.
    static constexpr uint32_t ExtendedAddressBit = 0x80000000;

    static constexpr uint16_t RefreshRateFromVI = 0xFFFF;
    static constexpr uint8_t RenderToRAMFromConfiguration = 255;

    // rdram is the host address of physical RDRAM address 0; rdramSize bytes
    // from it are guest memory.
    State(uint8_t* rdram, uint64_t rdramSize, uint32_t* miInterrupt, InterruptCallback interruptCallback);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void setup(const StateExternals& externals);
    void reset();
    void resetDrawCall();
    void resetExtendedState();
    // 1, 2, 4 or 8 samples; any other count keeps the index.
    void updateMultisamplingIndex(uint32_t sampleCount);

    // Guest memory. The region [address, address + size) must lie wholly in
    // RDRAM: otherwise the result is null. The game controls these addresses,
    // so every read or write goes through here.
    uint8_t* fromRDRAM(uint32_t address, uint64_t size) const;
    // Whether a host region lies wholly in RDRAM, for cursors already turned
    // into host pointers.
    bool inRDRAM(const void* pointer, uint64_t size) const;
    uint64_t rdramSize() const { return rdramBytes; }

    void raiseSPInterrupt();
    void raiseDPInterrupt();

    // The display-list return stack: call commands push their own command;
    // the end command continues after it. Null ends the top-level list.
    void pushDisplayList(uint8_t* command) { displayListStack.push_back(command); }
    uint8_t* popDisplayList();
    // Run before the first command of every display list.
    void checkRAMWrites();

    // Draw status and draw-call assembly.
    void markAttributeChanged(DrawAttribute attribute) { changeMask.setChanged(attribute); }
    bool flushIfChanged();
    void flushPending();
    void updateDrawStatus();
    void submitDrawCall();
    // Steps of the protocol primitive handlers follow before they append a
    // primitive. A new texture state is stored at once and marked changed, so
    // a draw call submitted later for the same primitive carries it.
    void checkTextureState(const RSPTextureState& texture);
    // Pending triangles of another projection are submitted first.
    void checkProjection(uint32_t transformIndex, ProjectionType type);

    // Per-frame settings of the extended command set.
    void setRefreshRate(uint16_t rate) { extendedRefreshRate = rate; }
    void setRenderToRAMOverride(uint8_t value) { renderToRAMOverride = value; }
    void setExtendedFactor(float factor) { extendedFactor = factor; }
    void setExtendedRAMAddressing(bool enabled) { extendedRAMAddressing = enabled; }
    void enableExtendedGBI(uint8_t opcode);
    void disableExtendedGBI();

    // The RDP's full sync: closes the frame built in the workload at the
    // queue's write cursor (its last pair, tile and blender checks, shader
    // descriptions, uploads, textures, materials, ids), hands it to the
    // workload thread, begins the next workload and ends the per-frame
    // extended settings. Without a worker and uploaders (display-list tests)
    // nothing goes to the GPU, but the frame is closed all the same.
    void fullSync();
    // Draws the developer tools' "Game editor" window in one UI frame of the
    // inspector; does nothing without an inspector.
    void inspect();
    // Appends the pending framebuffer operations and discards to the pair.
    void movePendingOperations(FramebufferPair& pair);
    bool hasPendingOperations() const { return !pendingOperations.empty() || !pendingDiscards.empty(); }
    // Closes the current framebuffer pair for this FlushReason, telling the
    // framebuffer manager which RDRAM the GPU is about to draw. A closed pair
    // stays closed.
    void endFramebufferPair(uint32_t reason);
    // Everything that depends on the sample count is built anew.
    void updateMultisampling();
    // Drops the GPU objects made for the old samples and takes this setting.
    void applyMultisampling(const RenderMultisampling& multisampling);
    // Renders pairs [first unrendered, end) of the frame being closed on this
    // thread and writes their images into RDRAM before returning.
    void renderFramebufferPairs(uint32_t end);
    // Whether a replacement pack holds a texture for this hash; none is
    // loaded yet.
    bool textureReplacementExists(uint64_t) const { return false; }

    // Replays the pair's recorded TMEM loads and gives each tile of its draw
    // calls the texture cache's hash of what it samples, queueing new
    // textures; both cursors run on across the pairs of a workload.
    void loadTextures(Workload& workload, FramebufferPair& pair, uint32_t& loadCursor, uint32_t& tileCursor);
    // The palette area of a paletted tile as a raw TMEM range; 0 when the tile
    // reads no palette.
    uint64_t uploadPalette(const DrawCallTile& tile, uint64_t creationFrame);
    // Queues on the pair the reinterpretation of a tile copy read in another
    // format than its framebuffer's into a new copy, which the tile samples.
    void queueReinterpretation(DrawCallTile& tile, const DrawCall& call, FramebufferPair& pair, uint64_t creationFrame);
    // Evicts the textures the cache has not sampled for long; their hashes are
    // forgotten, so a texture that comes back is queued again. Returns whether
    // any was evicted.
    bool evictTextures();

    void beginRAMTextureDraws(uint64_t hash);
    void endRAMTextureDraws();

    // One VI update: decides whether the screen must be presented again and
    // queues the present. presentEarly: the full sync has just drawn the
    // framebuffer the VI shows, so the picture goes up before the next update.
    void updateScreen(const VI& vi, bool presentEarly);
    // Presenting early, a closed workload that drew the picture of a recent
    // VI register set puts it on screen at once.
    void presentEarlyIfShown(const Workload& workload);

    // The workload at the workload queue's write cursor.
    Workload& currentWorkload() { return externals.workloadQueue->writeWorkload(); }
    Interpreter* interpreter() const { return externals.interpreter; }

    // Links to the emulated machine.
    uint8_t* rdram;
    uint64_t rdramBytes;
    uint32_t* miInterrupt;
    InterruptCallback interruptCallback;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;

    FramebufferManager framebufferManager;
    TextureManager textureManager;
    // The frame state's own GPU objects, with which it renders pairs itself
    // when the game needs their pixels in RDRAM at once.
    FramebufferStorageMap framebufferStorage;
    RenderTargetManager renderTargetManager;
    std::unique_ptr<RenderFramebufferManager> renderFramebufferManager;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<RSPProcessor> rspProcessor;
    std::unique_ptr<RenderTarget> dummyDepthTarget;
    uint64_t frameCounter = 0;
    std::vector<uint64_t> evictedTextures;

    // Draw-call assembly.
    DrawCall drawCall;
    DrawStatus changeMask;
    RAMTextureDraws ramTextureTag;
    bool perCallLights = false;

    // Framebuffer bookkeeping.
    std::vector<FramebufferOperation> pendingOperations;
    std::vector<uint32_t> pendingDiscards;
    // Scratch of the CPU-write check.
    std::vector<Framebuffer*> changedFramebuffers;
    bool ramWritesCheckPending = true;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;

    // Written by the RDP-half commands; read by branches and microcode loads.
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;

    // Host addresses of the commands that called the lists being walked.
    std::vector<uint8_t*> displayListStack;

    // Full-sync settings.
    bool lightEstimation = false;
    float lightEstimationIntensity = 1.5f;
    float lightEstimationDistance = 25000.0f;
    bool diffuseMix = false;
    float diffuseMixValue = 1.0f;
    uint32_t lastClosedWorkloadIndex = 0;

    // The developer's presets: matched against every draw call at the full
    // sync, edited only through the tools.
    PresetDrawCallLibrary drawCallPresets;
    std::map<std::string, PresetMaterial> materialPresets;
    std::map<std::string, PresetLights> lightPresets;
    std::map<std::string, PresetScene> scenePresets;
    PresetDrawCallEditor drawCallPresetEditor;
    PresetLightsEditor lightPresetEditor;
    PresetMaterialEditor materialPresetEditor;
    PresetSceneEditor scenePresetEditor;

    VI lastVI;
    uint64_t lastRAMFramebufferHash = 0;
    uint32_t unchangedVICount = 0;
    VIHistory viHistory;
    Debugger debugger;
    CameraController cameraController;

    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};
    ProfilingTimer framebufferChangeTimer{120};

    std::filesystem::path textureDumpPath;
    bool configurationChanged = false;
    uint64_t workloadIdCounter = 0;
    uint64_t presentIdCounter = 0;
    uint32_t readbackSequence = 0;
    uint32_t multisamplingIndex = 0;
    StateExternals externals;

    // Extended-GBI frame settings.
    uint16_t extendedRefreshRate = RefreshRateFromVI;
    uint8_t renderToRAMOverride = RenderToRAMFromConfiguration;
    uint8_t vertexTestActive = 0;
    float extendedFactor = 1.0f;
    bool extendedRAMAddressing = false;

private:
    // Where the synchronous rendering of one full sync stands.
    struct PairRendering {
        Workload* workload = nullptr;
        uint32_t loadCursor = 0;
        uint32_t tileCursor = 0;
        uint32_t firstUnrendered = 0;
        uint32_t tileUploadFirst = 0;
        bool vertexWorkScheduled = false;
        // The colour target of each drawn pair and the depth target drawn with it.
        std::vector<std::pair<RenderTarget*, RenderTarget*>> targetCouples;
        FramebufferManager::RenderTargetSet resizedTargets;
    };
    struct PairTargets;

    void resolveFrameTextures(Workload& workload, bool gpu);
    void renderFrameToRAM(Workload& workload, bool gpu);
    bool canRenderPairs(bool gpu) const;
    void beginPairBatch(Workload& workload);
    bool pairTargets(FramebufferPair& pair, PairTargets& targets);
    void sizePairTargets(Workload& workload);
    void drawPair(Workload& workload, uint32_t pairIndex, uint32_t& recordIndex);
    void syncRenderedPairs(Workload& workload, uint32_t first, uint32_t end);
    void queuePresent(const VI& vi);
    // While the debugger holds the frame, the last workload and present are
    // processed again.
    void replayHeldFrame();
    // The debugger's view settings and free camera, as a workload carries them.
    void copyDebuggerSettings(Workload& workload) const;
    // The workload the debugger shows: the one being filled, or the held one
    // while the picture is frozen.
    Workload& inspectedWorkload();
    // Whether a framebuffer the GPU drew and the CPU then wrote was uploaded
    // for this present.
    bool uploadWrittenFramebuffer(uint32_t address, uint32_t width, uint32_t siz);
    void copyChangedAttributes();
    void prepareTiles(uint32_t tileCount);
    void replayLoad(const LoadOperation& operation);
    void loadTileTexture(DrawCallTile& tile, uint64_t creationFrame);

    PairRendering pairRendering;
};

// How many texture tiles a draw reads, from its combiner words, its other-mode
// high word and the texture state's level count.
uint32_t drawTileCount(uint32_t ccL, uint32_t ccH, uint32_t omH, uint8_t textureLevels);

// The upper-left correction of a tile that reads a tile copy of wider pixels
// than its own: a texture rectangle stepping a whole power of two of at least
// 2 texels (dsdx in s5.10) from a whole texel reads every n-th texel of the
// copy from uls mod n on.
struct TileReinterpretation {
    uint32_t texelShift[2] = {0, 0};
    uint32_t texelMask[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    bool ulScaleS = true;
};
TileReinterpretation tileReinterpretation(const DrawCallTile& tile, int32_t dsdx, bool fixULS);

} // namespace Prism
