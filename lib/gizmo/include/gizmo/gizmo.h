// The 3D gizmo layer: between newFrame and endFrame, tools issue world-space
// primitives (lines, circles, spheres) with a current colour and alpha; the
// primitives of blocks issued with depth sorting on are ordered back to front
// when the frame ends. Whoever hosts the layer fills the frame data (the view
// and the cursor ray) before the tools run.
#pragma once

#include <cstdint>
#include <vector>

namespace Gizmo {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

Vec3 operator+(const Vec3& a, const Vec3& b);
Vec3 operator-(const Vec3& a, const Vec3& b);
Vec3 operator*(const Vec3& a, float s);
float dot(const Vec3& a, const Vec3& b);
Vec3 cross(const Vec3& a, const Vec3& b);
float length(const Vec3& a);
Vec3 normalize(const Vec3& a);

// RGBA, 0 to 1.
struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// Given by the host each frame.
struct FrameData {
    Ray cursorRay;
    Vec3 viewOrigin;
    Vec3 viewDirection{0.0f, 0.0f, -1.0f};
    float viewportHeight = 1.0f;
    // The projection's Y scale as tan(fov / 2) for a perspective view, or
    // the half height of the view volume for an orthographic one.
    float projectionScaleY = 1.0f;
    bool orthographic = false;
    // The left mouse button is held this frame.
    bool mouseDown = false;
};

enum class PrimitiveKind : uint8_t { Line, Triangle };

struct Vertex {
    Vec3 position;
    // Line thickness in pixels; 0 for triangles.
    float size = 0.0f;
    uint32_t color = 0;
};

// One line (two vertices) or one triangle (three).
struct Primitive {
    PrimitiveKind kind = PrimitiveKind::Line;
    Vertex vertices[3];
    bool sorted = false;
};

struct Context {
    FrameData frame;
    std::vector<Primitive> primitives;
    std::vector<Color> colorStack{Color{}};
    std::vector<float> alphaStack{1.0f};
    std::vector<bool> sortStack{false};
    bool inFrame = false;
    // The previous frame's button, so that a press is seen once.
    bool mouseWasDown = false;
    // The translation gizmo being dragged: its id's hash (0: none), the axis,
    // where the drag started and where along the axis it took hold.
    uint64_t activeId = 0;
    int activeAxis = -1;
    Vec3 dragStart;
    float dragHold = 0.0f;
};

Context& context();

void newFrame();
// Sorts each run of depth-sorted primitives back to front, by the distance of
// their centre from the view origin.
void endFrame();

void pushSorting(bool enabled);
void popSorting();
void setColor(const Color& color);
void setAlpha(float alpha);
// 0xAABBGGRR of the current colour with the current alpha applied.
uint32_t currentColor();

// The world length that covers pixels pixels at position: (distance to the
// view origin, or 1 for an orthographic view) x projection Y scale x pixels /
// viewport height.
float pixelsToWorldSize(const Vec3& position, float pixels);
// True when the ray meets the sphere in front of its origin.
bool intersectRaySphere(const Ray& ray, const Vec3& centre, float radius);

// detail -1 chooses the segment count from the primitive's size on screen.
void drawLine(const Vec3& start, const Vec3& end, float size, const Color& color);
void drawCircle(const Vec3& centre, const Vec3& normal, float radius, int detail);
// Three great circles.
void drawSphere(const Vec3& centre, float radius, int detail);
void drawSphereFilled(const Vec3& centre, float radius, int detail);

// A world-space translation gizmo: a handle along each axis from position,
// TranslationHandlePixels long on screen. A press on a handle followed by a
// drag moves position along that axis, to where the axis passes closest to
// the cursor ray. The layer has no local frame: local must be false. True
// when position changed.
inline constexpr float TranslationHandlePixels = 64.0f;
inline constexpr float TranslationHitPixels = 6.0f;
bool gizmoTranslation(const char* id, Vec3& position, bool local);
// Segments chosen for detail -1: from 8 to 48 by the radius on screen.
int automaticDetail(const Vec3& centre, float radius);

} // namespace Gizmo
