#include "gizmo/gizmo.h"

#include <algorithm>
#include <cmath>

namespace Gizmo {

namespace {

constexpr float Pi = 3.14159265358979f;
constexpr int MinimumDetail = 8;
constexpr int MaximumDetail = 48;
constexpr float PixelsPerSegment = 4.0f;

Context& state() {
    static Context instance;
    return instance;
}

uint32_t pack(const Color& color, float alpha) {
    const auto channel = [](float value) { return uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16 | channel(color.a * alpha) << 24;
}

void addLine(const Vec3& start, const Vec3& end, float size, uint32_t color) {
    Context& c = state();
    Primitive primitive;
    primitive.kind = PrimitiveKind::Line;
    primitive.vertices[0] = {start, size, color};
    primitive.vertices[1] = {end, size, color};
    primitive.sorted = c.sortStack.back();
    c.primitives.push_back(primitive);
}

void addTriangle(const Vec3& a, const Vec3& b, const Vec3& c3, uint32_t color) {
    Context& c = state();
    Primitive primitive;
    primitive.kind = PrimitiveKind::Triangle;
    primitive.vertices[0] = {a, 0.0f, color};
    primitive.vertices[1] = {b, 0.0f, color};
    primitive.vertices[2] = {c3, 0.0f, color};
    primitive.sorted = c.sortStack.back();
    c.primitives.push_back(primitive);
}

Vec3 centreOf(const Primitive& primitive) {
    const int count = primitive.kind == PrimitiveKind::Line ? 2 : 3;
    Vec3 sum;
    for (int i = 0; i < count; i++) {
        sum = sum + primitive.vertices[i].position;
    }
    return sum * (1.0f / float(count));
}

// Two unit vectors perpendicular to n and to each other.
void basisOf(const Vec3& n, Vec3& u, Vec3& v) {
    const Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
    u = normalize(cross(n, axis));
    v = cross(n, u);
}

} // namespace

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 normalize(const Vec3& a) { return a * (1.0f / length(a)); }

Context& context() { return state(); }

void newFrame() {
    Context& c = state();
    c.mouseWasDown = c.frame.mouseDown;
    c.primitives.clear();
    c.colorStack.assign(1, Color{});
    c.alphaStack.assign(1, 1.0f);
    c.sortStack.assign(1, false);
    c.inFrame = true;
}

void endFrame() {
    Context& c = state();
    const Vec3 origin = c.frame.viewOrigin;
    // Only within a run of sorted primitives: unsorted ones keep their place.
    auto begin = c.primitives.begin();
    while (begin != c.primitives.end()) {
        if (!begin->sorted) {
            ++begin;
            continue;
        }
        auto end = std::find_if(begin, c.primitives.end(), [](const Primitive& p) { return !p.sorted; });
        std::stable_sort(begin, end, [&](const Primitive& a, const Primitive& b) {
            return length(centreOf(a) - origin) > length(centreOf(b) - origin);
        });
        begin = end;
    }
    c.inFrame = false;
}

void pushSorting(bool enabled) { state().sortStack.push_back(enabled); }

void popSorting() {
    Context& c = state();
    if (c.sortStack.size() > 1) {
        c.sortStack.pop_back();
    }
}

void setColor(const Color& color) { state().colorStack.back() = color; }

void setAlpha(float alpha) { state().alphaStack.back() = alpha; }

uint32_t currentColor() { return pack(state().colorStack.back(), state().alphaStack.back()); }

float pixelsToWorldSize(const Vec3& position, float pixels) {
    const FrameData& frame = state().frame;
    const float distance = frame.orthographic ? 1.0f : length(position - frame.viewOrigin);
    return distance * frame.projectionScaleY * pixels / frame.viewportHeight;
}

bool intersectRaySphere(const Ray& ray, const Vec3& centre, float radius) {
    const Vec3 direction = normalize(ray.direction);
    const Vec3 toCentre = centre - ray.origin;
    const float along = dot(toCentre, direction);
    const float distanceSquared = dot(toCentre, toCentre) - along * along;
    const float radiusSquared = radius * radius;
    if (distanceSquared > radiusSquared) {
        return false;
    }
    const float half = std::sqrt(radiusSquared - distanceSquared);
    // The far intersection must lie ahead; an origin inside the sphere hits.
    return along + half >= 0.0f;
}

int automaticDetail(const Vec3& centre, float radius) {
    const float perPixel = pixelsToWorldSize(centre, 1.0f);
    const float pixels = perPixel > 0.0f ? radius / perPixel : 0.0f;
    const int segments = int(2.0f * Pi * pixels / PixelsPerSegment);
    return std::clamp(segments, MinimumDetail, MaximumDetail);
}

void drawLine(const Vec3& start, const Vec3& end, float size, const Color& color) {
    addLine(start, end, size, pack(color, state().alphaStack.back()));
}

void drawCircle(const Vec3& centre, const Vec3& normal, float radius, int detail) {
    const int segments = detail < 0 ? automaticDetail(centre, radius) : std::max(detail, 3);
    Vec3 u;
    Vec3 v;
    basisOf(normalize(normal), u, v);
    const uint32_t color = currentColor();
    Vec3 previous = centre + u * radius;
    for (int i = 1; i <= segments; i++) {
        const float angle = 2.0f * Pi * float(i) / float(segments);
        const Vec3 point = centre + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
        addLine(previous, point, 1.0f, color);
        previous = point;
    }
}

void drawSphere(const Vec3& centre, float radius, int detail) {
    drawCircle(centre, {1.0f, 0.0f, 0.0f}, radius, detail);
    drawCircle(centre, {0.0f, 1.0f, 0.0f}, radius, detail);
    drawCircle(centre, {0.0f, 0.0f, 1.0f}, radius, detail);
}

void drawSphereFilled(const Vec3& centre, float radius, int detail) {
    const int segments = detail < 0 ? automaticDetail(centre, radius) : std::max(detail, 3);
    const int rings = std::max(segments / 2, 2);
    const uint32_t color = currentColor();
    const auto pointAt = [&](int ring, int segment) {
        const float theta = Pi * float(ring) / float(rings);
        const float phi = 2.0f * Pi * float(segment) / float(segments);
        return centre + Vec3{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)} * radius;
    };
    for (int ring = 0; ring < rings; ring++) {
        for (int segment = 0; segment < segments; segment++) {
            const Vec3 a = pointAt(ring, segment);
            const Vec3 b = pointAt(ring + 1, segment);
            const Vec3 c = pointAt(ring + 1, segment + 1);
            const Vec3 d = pointAt(ring, segment + 1);
            if (ring > 0) {
                addTriangle(a, b, d, color);
            }
            if (ring + 1 < rings) {
                addTriangle(b, c, d, color);
            }
        }
    }
}

namespace {

// Where along the axis line through start the ray passes closest: false when
// they are parallel. distance is the gap between the two there, along the
// ray's forward half only.
bool closestOnAxis(const Ray& ray, const Vec3& start, const Vec3& axis, float& along, float& distance) {
    const Vec3 direction = normalize(ray.direction);
    const Vec3 w = start - ray.origin;
    const float c = dot(axis, direction);
    const float denominator = 1.0f - c * c;
    if (denominator < 1e-6f) {
        return false;
    }
    along = (c * dot(direction, w) - dot(axis, w)) / denominator;
    const float onRay = dot(direction, w) + along * c;
    if (onRay < 0.0f) {
        return false;
    }
    distance = length(w + axis * along - direction * onRay);
    return true;
}

uint64_t idHash(const char* id) {
    // FNV-1a; 0 stands for no gizmo.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char* p = id; *p != 0; p++) {
        hash = (hash ^ uint8_t(*p)) * 0x100000001B3ull;
    }
    return hash == 0 ? 1 : hash;
}

} // namespace

bool gizmoTranslation(const char* id, Vec3& position, bool) {
    Context& c = state();
    const Vec3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const uint64_t key = idHash(id);
    bool changed = false;
    if (c.activeId == key && !c.frame.mouseDown) {
        c.activeId = 0;
        c.activeAxis = -1;
    }
    if (c.activeId == key) {
        float along = 0.0f;
        float distance = 0.0f;
        const Vec3& axis = axes[c.activeAxis];
        if (closestOnAxis(c.frame.cursorRay, c.dragStart, axis, along, distance)) {
            const Vec3 moved = c.dragStart + axis * (along - c.dragHold);
            changed = moved.x != position.x || moved.y != position.y || moved.z != position.z;
            position = moved;
        }
    }

    const float handle = pixelsToWorldSize(position, TranslationHandlePixels);
    int hot = -1;
    if (c.activeId == 0) {
        float nearest = 0.0f;
        float hold = 0.0f;
        for (int i = 0; i < 3; i++) {
            float along = 0.0f;
            float distance = 0.0f;
            if (!closestOnAxis(c.frame.cursorRay, position, axes[i], along, distance) || along < 0.0f ||
                along > handle) {
                continue;
            }
            if (distance <= pixelsToWorldSize(position + axes[i] * along, TranslationHitPixels) &&
                (hot < 0 || distance < nearest)) {
                hot = i;
                nearest = distance;
                hold = along;
            }
        }
        if (hot >= 0 && c.frame.mouseDown && !c.mouseWasDown) {
            c.activeId = key;
            c.activeAxis = hot;
            c.dragStart = position;
            c.dragHold = hold;
        }
    }

    const Color colors[3] = {{1.0f, 0.2f, 0.2f, 1.0f}, {0.2f, 1.0f, 0.2f, 1.0f}, {0.3f, 0.3f, 1.0f, 1.0f}};
    for (int i = 0; i < 3; i++) {
        const bool lit = i == hot || (c.activeId == key && i == c.activeAxis);
        Color color = colors[i];
        color.a = lit ? 1.0f : 0.7f;
        drawLine(position, position + axes[i] * handle, lit ? 4.0f : 3.0f, color);
    }
    return changed;
}

} // namespace Gizmo
