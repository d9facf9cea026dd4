// The free camera: seeding from a projection, and the mouse moves in a
// headless ImGui frame.
#include <gtest/gtest.h>

#include <cmath>

#include "debugger_fixture.h"
#include "frame/matrix.h"

namespace {

using Prism::DebuggerCamera;
using Prism::Mat4;

void expectMatrixNear(const Mat4& actual, const Mat4& expected, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[r][c], expected[r][c], tolerance) << "[" << r << "][" << c << "]";
        }
    }
}

// A perspective projection by rows: near 2, far 50, vertical field of view 1 radian.
Mat4 perspective() {
    const float n = 2.0f;
    const float f = 50.0f;
    const float t = 1.0f / std::tan(0.5f);
    Mat4 m;
    m[0] = {t, 0, 0, 0};
    m[1] = {0, t, 0, 0};
    m[2] = {0, 0, (f + n) / (n - f), -1};
    m[3] = {0, 0, 2.0f * n * f / (n - f), 0};
    return m;
}

TEST(FreeCamera, EnablingSeedsTheCameraFromTheProjectionsTransforms) {
    Prism::Workload workload;
    using Type = Prism::ProjectionType;
    zbc::test::addPair(workload, {Type::Rectangle, Type::Perspective}, 1);
    Mat4 view = Prism::IdentityMatrix4;
    view[3] = {3, -4, -10, 1};
    workload.drawData.viewTransforms.resize(2);
    workload.drawData.projTransforms.resize(2);
    workload.drawData.viewTransforms[1] = view;
    workload.drawData.projTransforms[1] = perspective();
    Prism::Debugger debugger;
    debugger.camera.reserved = 7;
    debugger.enableFreeCamera(workload, 0, 1);
    EXPECT_TRUE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.reserved, 0u);
    expectMatrixNear(debugger.camera.viewMatrix, view);
    Mat4 inverseView = Prism::IdentityMatrix4;
    inverseView[3] = {-3, 4, 10, 1};
    expectMatrixNear(debugger.camera.invViewMatrix, inverseView);
    expectMatrixNear(debugger.camera.projMatrix, perspective());
    EXPECT_NEAR(debugger.camera.nearPlane, 2.0f, 1e-4f);
    EXPECT_NEAR(debugger.camera.farPlane, 50.0f, 1e-3f);
    EXPECT_NEAR(debugger.camera.fovRadians, 1.0f, 1e-5f);
}

TEST(FreeCamera, DefaultsAreTheRecordsOwn) {
    const DebuggerCamera camera;
    EXPECT_FALSE(camera.enabled);
    EXPECT_EQ(camera.nearPlane, 1.0f);
    EXPECT_EQ(camera.farPlane, 1000.0f);
    EXPECT_EQ(camera.fovRadians, 0.75f);
    expectMatrixNear(camera.viewMatrix, Prism::IdentityMatrix4);
    expectMatrixNear(camera.invViewMatrix, Mat4());
}

TEST(FreeCamera, LookAtPlacesTheCameraAtTheEyeFacingTheTarget) {
    DebuggerCamera camera;
    Prism::lookAtCamera(camera, {0, 0, 5}, {0, 0, 0});
    Mat4 axes = Prism::IdentityMatrix4;
    axes[3] = {0, 0, 5, 1};
    expectMatrixNear(camera.invViewMatrix, axes);
    Mat4 view = Prism::IdentityMatrix4;
    view[3] = {0, 0, -5, 1};
    expectMatrixNear(camera.viewMatrix, view);
}

class FreeCameraMouse : public zbc::test::HeadlessImGui {
protected:
    void SetUp() override {
        HeadlessImGui::SetUp();
        camera.enabled = true;
        camera.nearPlane = 1.0f;
        camera.farPlane = 1001.0f;
        camera.invViewMatrix = Prism::IdentityMatrix4;
    }

    // One frame with the mouse at (x, y), the middle button held and the
    // modifiers given; overImGui puts a window under the cursor.
    void drag(int x, int y, bool ctrl, bool alt, bool overImGui = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(float(x), float(y));
        const auto window = [&] {
            if (overImGui) {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(1280, 720));
                ImGui::Begin("Game editor");
                ImGui::End();
            }
        };
        // The window is there (and under the cursor) before the press.
        frame(window);
        frame(window);
        io.MouseDown[2] = true;
        ImGuiCompat::setKeyDown(ImGuiCompat::Key::LeftCtrl, ctrl);
        ImGuiCompat::setKeyDown(ImGuiCompat::Key::LeftAlt, alt);
        frame(window);
        // The game editor moves the camera at the start of its next UI frame.
        ImGuiCompat::newFrame();
        controller.update(camera, x, y, 1000, 500);
        window();
        ImGui::Render();
    }

    DebuggerCamera camera;
    Prism::CameraController controller;
};

TEST_F(FreeCameraMouse, ADragWithoutModifiersPansByAFifthOfTheDepthRange) {
    controller.previousX = 100;
    controller.previousY = 100;
    // A tenth of the window right and down, near 1 and far 1001.
    drag(200, 150, false, false);
    EXPECT_NEAR(camera.viewMatrix[3][0], 20.0f, 1e-3f);
    EXPECT_NEAR(camera.viewMatrix[3][1], -20.0f, 1e-3f);
    EXPECT_NEAR(camera.viewMatrix[3][2], 0.0f, 1e-3f);
    EXPECT_NEAR(camera.invViewMatrix[3][0], -20.0f, 1e-3f);
    EXPECT_EQ(controller.previousX, 200);
    EXPECT_EQ(controller.previousY, 150);
}

TEST_F(FreeCameraMouse, AltTurnsFiveRadiansPerWindowWidthAboutTheWorldY) {
    controller.previousX = 0;
    controller.previousY = 250;
    // Half the window width with Alt: 2.5 radians of yaw.
    camera.invViewMatrix[3] = {7, 8, 9, 1};
    camera.viewMatrix = Prism::inverse(camera.invViewMatrix);
    drag(500, 250, false, true);
    const float a = 2.5f;
    EXPECT_NEAR(camera.invViewMatrix[0][0], std::cos(a), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[0][2], std::sin(a), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[2][0], -std::sin(a), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[2][2], std::cos(a), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[1][1], 1.0f, 1e-5f);
    // The position stays.
    EXPECT_NEAR(camera.invViewMatrix[3][0], 7.0f, 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[3][1], 8.0f, 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[3][2], 9.0f, 1e-5f);
    expectMatrixNear(camera.viewMatrix, Prism::inverse(camera.invViewMatrix));
}

TEST_F(FreeCameraMouse, AVerticalAltDragPitchesAboutTheCamerasOwnX) {
    controller.previousX = 0;
    controller.previousY = 0;
    drag(0, 50, false, true);
    // A tenth of the height: 0.5 radians of pitch.
    const float b = 0.5f;
    EXPECT_NEAR(camera.invViewMatrix[1][1], std::cos(b), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[1][2], -std::sin(b), 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[2][1], std::sin(b), 1e-5f);
}

TEST_F(FreeCameraMouse, CtrlDolliesEvenWithAltHeld) {
    controller.previousX = 0;
    controller.previousY = 0;
    // (0.1 + 0.1) x 200 along the view's Z.
    drag(100, 50, true, true);
    EXPECT_NEAR(camera.viewMatrix[3][2], 40.0f, 1e-3f);
    EXPECT_NEAR(camera.viewMatrix[3][0], 0.0f, 1e-5f);
    EXPECT_NEAR(camera.invViewMatrix[0][0], 1.0f, 1e-5f) << "no turn";
}

TEST_F(FreeCameraMouse, OverAnImGuiWindowTheCameraStaysButTheCursorIsFollowed) {
    controller.previousX = 0;
    controller.previousY = 0;
    drag(100, 50, false, false, true);
    expectMatrixNear(camera.viewMatrix, Prism::IdentityMatrix4);
    EXPECT_EQ(controller.previousX, 100);
    EXPECT_EQ(controller.previousY, 50);
}

TEST_F(FreeCameraMouse, WithoutTheMiddleButtonOrWhenOffNothingMoves) {
    controller.previousX = 0;
    controller.previousY = 0;
    ImGui::GetIO().MousePos = ImVec2(100, 50);
    frame([] {});
    ImGuiCompat::newFrame();
    controller.update(camera, 100, 50, 1000, 500);
    ImGui::Render();
    expectMatrixNear(camera.viewMatrix, Prism::IdentityMatrix4);
    EXPECT_EQ(controller.previousX, 100);
    camera.enabled = false;
    drag(300, 300, false, false);
    expectMatrixNear(camera.viewMatrix, Prism::IdentityMatrix4);
    EXPECT_EQ(controller.previousX, 300);
}

} // namespace
