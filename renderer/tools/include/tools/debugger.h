// The draw-call debugger: what outlives one drawing of its window (frozen
// picture, viewed framebuffer and draw call, colour views, jumps to a draw
// call, the call popup's list), the free camera's mouse control, and the
// texts the window shows. The record is a member of the frame state for the
// whole run; the window runs only inside the inspector's UI frame, on the
// thread that draws it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/workload.h"
#include "presets/preset_draw_call.h"

namespace Prism {

class FramebufferManager;
class TextureCache;
struct VI;

struct Debugger {
    // One draw call of a workload, ordered by pair, then projection, then call.
    struct CallIndices {
        uint32_t framebufferPairIndex = 0;
        uint32_t projectionIndex = 0;
        uint32_t drawCallIndex = 0;

        auto operator<=>(const CallIndices&) const = default;
    };

    int32_t highlightedLoadOperation = -1;
    int32_t highlightedTile = -1;
    CallIndices jumpTarget;
    CallIndices hoveredCall;
    bool jumpRequested = false;
    std::vector<CallIndices> pickedCalls;
    bool paused = false;
    bool viewDepthBuffer = false;
    int32_t viewFramebufferIndex = -1;
    uint32_t viewFramebufferAddress = 0;
    int32_t viewDrawCall = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    // Draws the window once; the caller has begun an ImGui frame and the
    // "Debugger" tab item. drawCallKey and createDrawCallMod are outputs.
    void inspect(const VI& vi, Workload& workload, FramebufferManager& framebufferManager, TextureCache* textureCache,
                 DrawCallKey& drawCallKey, bool& createDrawCallMod);
    // Seeds the free camera from one projection of the workload and enables it.
    void enableFreeCamera(const Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex);
    // "Free Camera Enabled" ticked: every pair's first perspective projection
    // seeds the camera in turn, so the last pair that has one wins; without
    // one the camera keeps its matrices.
    void switchFreeCameraOn(const Workload& workload);
    void highlightDrawCall(Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex, uint32_t drawCallIndex);
    // Fills pickedCalls with the draw calls under the point (picking space,
    // 320 x 240), nearest first, and opens the call popup; nothing when none.
    void pickDrawCalls(Workload& workload, float x, float y);
    // Draws the call popup; returns jumpRequested.
    bool callIndicesPopup(Workload& workload);

    // The counts and recolouring of one drawing of the window.
    struct FrameTotals {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        uint32_t rdramSynchronizations = 0;
    };
    FrameTotals recolor(Workload& workload);
    // A click on the warning at index i of the workload's list.
    void selectWarning(const Workload& workload, size_t index);

    // The framebuffer pair tree, the last part of the window.
    void framebufferPairTree(Workload& workload, FramebufferManager& framebufferManager, TextureCache* textureCache,
                             DrawCallKey& drawCallKey, bool& createDrawCallMod);

    static std::string colorCombinerText(uint32_t combineHigh, uint32_t combineLow, bool secondCycle);
    static std::string alphaCombinerText(uint32_t combineHigh, uint32_t combineLow, bool secondCycle);
    static const char* colorInputName(uint32_t index);
    static const char* alphaInputName(uint32_t index);
    static std::string framebufferPairLabel(uint32_t framebufferPairIndex);
    static std::string drawCallLabel(const Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex);
};

// What the blender of a draw call's other modes does, as the framebuffer pair
// tree reports it.
struct BlenderCycleFlags {
    bool passthrough = false;
    bool numeratorCanOverflow = false;
    bool usesFramebufferColor = false;
};

struct BlenderAnalysis {
    int cyclesUsed = 0;
    int cyclesComputed = 0;
    bool simpleEmulation = true;
    int approximation = 0;
    BlenderCycleFlags cycles[2];
    // Selectors P, A, M, B of each cycle.
    uint32_t selectors[2][4] = {};
};

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH);
// "Create draw call mod": the key of a draw call, its first eight tiles'
// hashes and its combiner, other-mode and geometry words.
DrawCallKey drawCallKeyOf(const Workload& workload, const DrawCall& call);

// The tree's names of image formats, pixel sizes and texture addressing;
// values outside the tables give "Unknown (<value>)".
std::string imageFormatName(int value);
std::string imageSizeName(int value);
std::string addressingName(int value);
// The viewport of a transform as a 10.2 rectangle, halves away from zero.
FixedRect viewportRect(const Vec3& scale, const Vec3& translate);

// The debugger's highlight colours, RGBA with red in the top byte.
namespace DebuggerColors {
extern const uint32_t Hover;
extern const uint32_t NoTiles;
extern const uint32_t AllNative;
extern const uint32_t SomeNative;
extern const uint32_t NoneNative;
extern const uint32_t GroupZero;
uint32_t transformGroup(uint32_t groupId, uint32_t minTransformIndex);
} // namespace DebuggerColors

// Moves the free camera with the mouse while the middle button is held.
class CameraController {
public:
    CameraController() = default;
    // cursor and windowSize in window pixels.
    void update(DebuggerCamera& camera, int32_t cursorX, int32_t cursorY, int32_t windowWidth, int32_t windowHeight);

    int32_t previousX = 0;
    int32_t previousY = 0;
};

// The free camera's moves; matrices are by rows, applied to row vectors.
void translateCamera(DebuggerCamera& camera, const Vec3& t);
void rotateCamera(DebuggerCamera& camera, float yaw, float pitch);
void lookAtCamera(DebuggerCamera& camera, const Vec3& eye, const Vec3& target);

} // namespace Prism
