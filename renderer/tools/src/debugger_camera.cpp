// The free camera: seeding from a projection of the frame, and the mouse
// moves. Matrices here are by rows and applied to row vectors: m[r][c] is row
// r, column c, which is element [r][c] of a Mat4.
#include <cmath>

#include "frame/transform_math.h"
#include "imgui_platform/imgui_compat.h"
#include "tools/debugger.h"

namespace Prism {

namespace {

Mat4 multiplyRows(const Mat4& a, const Mat4& b) {
    Mat4 result;
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += a[r][k] * b[k][c];
            }
            result[r][c] = sum;
        }
    }
    return result;
}

using Rows3 = std::array<std::array<float, 3>, 3>;

Rows3 multiplyRows3(const Rows3& a, const Rows3& b) {
    Rows3 result{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            for (int k = 0; k < 3; k++) {
                result[r][c] += a[r][k] * b[k][c];
            }
        }
    }
    return result;
}

Vec3 normalized(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

Vec3 crossed(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

} // namespace

void translateCamera(DebuggerCamera& camera, const Vec3& t) {
    Mat4 translation = IdentityMatrix4;
    translation[3][0] = t.x;
    translation[3][1] = t.y;
    translation[3][2] = t.z;
    camera.viewMatrix = multiplyRows(camera.viewMatrix, translation);
    camera.invViewMatrix = inverse(camera.viewMatrix);
}

void rotateCamera(DebuggerCamera& camera, float yaw, float pitch) {
    Rows3 axes{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            axes[r][c] = camera.invViewMatrix[r][c];
        }
    }
    const Rows3 aroundY = {{{std::cos(yaw), 0.0f, std::sin(yaw)}, {0.0f, 1.0f, 0.0f}, {-std::sin(yaw), 0.0f, std::cos(yaw)}}};
    const Rows3 aroundX = {{{1.0f, 0.0f, 0.0f}, {0.0f, std::cos(pitch), -std::sin(pitch)}, {0.0f, std::sin(pitch), std::cos(pitch)}}};
    // The pitch turns about the camera's own X axis, the yaw about the
    // world's Y axis.
    const Rows3 turned = multiplyRows3(multiplyRows3(aroundX, axes), aroundY);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            camera.invViewMatrix[r][c] = turned[r][c];
        }
    }
    camera.viewMatrix = inverse(camera.invViewMatrix);
}

void lookAtCamera(DebuggerCamera& camera, const Vec3& eye, const Vec3& target) {
    const Vec3 z = normalized({eye.x - target.x, eye.y - target.y, eye.z - target.z});
    const Vec3 x = normalized(crossed({0.0f, 1.0f, 0.0f}, z));
    const Vec3 y = normalized(crossed(z, x));
    Mat4 axes;
    axes[0] = {x.x, x.y, x.z, 0.0f};
    axes[1] = {y.x, y.y, y.z, 0.0f};
    axes[2] = {z.x, z.y, z.z, 0.0f};
    axes[3] = {eye.x, eye.y, eye.z, 1.0f};
    camera.invViewMatrix = axes;
    camera.viewMatrix = inverse(axes);
}

void Debugger::enableFreeCamera(const Workload& workload, uint32_t framebufferPairIndex, uint32_t projectionIndex) {
    const uint32_t t = workload.framebufferPairs[framebufferPairIndex].projections[projectionIndex].transformIndex;
    camera.enabled = true;
    camera.reserved = 0;
    camera.viewMatrix = workload.drawData.viewTransforms[t];
    camera.invViewMatrix = inverse(camera.viewMatrix);
    camera.projMatrix = workload.drawData.projTransforms[t];
    camera.nearPlane = projectionNearPlane(camera.projMatrix);
    camera.farPlane = projectionFarPlane(camera.projMatrix);
    camera.fovRadians = projectionFieldOfView(camera.projMatrix);
}

void CameraController::update(DebuggerCamera& camera, int32_t cursorX, int32_t cursorY, int32_t windowWidth, int32_t windowHeight) {
    const bool middleDown = ImGui::IsMouseDown(ImGuiMouseButton_Middle);
    if (camera.enabled && !ImGui::GetIO().WantCaptureMouse && middleDown) {
        const float dx = float(cursorX - previousX) / float(windowWidth);
        const float dy = float(cursorY - previousY) / float(windowHeight);
        const float step = (camera.farPlane - camera.nearPlane) / 5.0f;
        if (ImGuiCompat::isKeyDown(ImGuiCompat::Key::LeftCtrl)) {
            translateCamera(camera, {0.0f, 0.0f, (dx + dy) * step});
        } else if (ImGuiCompat::isKeyDown(ImGuiCompat::Key::LeftAlt)) {
            rotateCamera(camera, 5.0f * dx, 5.0f * dy);
        } else {
            translateCamera(camera, {dx * step, -dy * step, 0.0f});
        }
    }
    previousX = cursorX;
    previousY = cursorY;
}

} // namespace Prism
