// The 3D gizmo layer: sizes relative to the view, ray hits, primitives and
// their colours, and the depth sorting of a frame's sorted runs.
#include <gtest/gtest.h>

#include <cmath>

#include "gizmo/gizmo.h"

namespace {

using Gizmo::Vec3;

class GizmoFrame : public ::testing::Test {
protected:
    void SetUp() override {
        Gizmo::FrameData& frame = Gizmo::context().frame;
        frame = Gizmo::FrameData();
        frame.viewOrigin = {1.0f, 2.0f, 3.0f};
        frame.viewportHeight = 800.0f;
        frame.projectionScaleY = 0.5f;
        Gizmo::newFrame();
    }
};

struct SizeRow {
    const char* name;
    bool orthographic;
    Vec3 position;
    float pixels;
    float expected;
};

TEST_F(GizmoFrame, PixelsToWorldSizeScalesWithDistanceUnlessOrthographic) {
    const SizeRow rows[] = {
        // Distance 10 from the view origin: 10 x 0.5 x 8 / 800.
        {"Perspective", false, {1.0f, 2.0f, 13.0f}, 8.0f, 0.05f},
        {"PerspectiveFarther", false, {1.0f, 2.0f, -37.0f}, 8.0f, 0.2f},
        {"Orthographic", true, {1.0f, 2.0f, 13.0f}, 8.0f, 0.005f},
    };
    for (const SizeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Gizmo::context().frame.orthographic = row.orthographic;
        EXPECT_FLOAT_EQ(Gizmo::pixelsToWorldSize(row.position, row.pixels), row.expected);
    }
}

struct RayRow {
    const char* name;
    Vec3 origin;
    Vec3 direction;
    bool hits;
};

TEST_F(GizmoFrame, ARayHitsASphereOnlyInFrontOfItsOrigin) {
    const Vec3 centre{0.0f, 0.0f, -10.0f};
    const RayRow rows[] = {
        {"Ahead", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -2.0f}, true},
        {"Behind", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, false},
        {"Grazing", {0.99f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, true},
        {"Beside", {1.01f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, false},
        {"FromInside", {0.0f, 0.0f, -10.5f}, {0.0f, 0.0f, 1.0f}, true},
    };
    for (const RayRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Gizmo::intersectRaySphere({row.origin, row.direction}, centre, 1.0f), row.hits);
    }
}

TEST_F(GizmoFrame, PrimitivesCarryTheCurrentColourAndAlpha) {
    Gizmo::setColor({1.0f, 0.0f, 0.5f, 1.0f});
    Gizmo::setAlpha(0.5f);
    Gizmo::drawCircle({0, 0, 0}, {0, 1, 0}, 2.0f, 16);
    ASSERT_EQ(Gizmo::context().primitives.size(), 16u);
    const Gizmo::Primitive& first = Gizmo::context().primitives[0];
    EXPECT_EQ(first.kind, Gizmo::PrimitiveKind::Line);
    EXPECT_EQ(first.vertices[0].color, 0x808000FFu);
    // The circle lies in the plane of its normal, at its radius.
    for (const Gizmo::Primitive& p : Gizmo::context().primitives) {
        EXPECT_NEAR(p.vertices[0].position.y, 0.0f, 1e-5f);
        EXPECT_NEAR(Gizmo::length(p.vertices[0].position), 2.0f, 1e-5f);
    }
    // A line takes its own colour, with the current alpha.
    Gizmo::drawLine({0, 0, 0}, {1, 0, 0}, 5.0f, {0.0f, 1.0f, 0.0f, 1.0f});
    const Gizmo::Primitive& line = Gizmo::context().primitives.back();
    EXPECT_EQ(line.vertices[0].color, 0x8000FF00u);
    EXPECT_EQ(line.vertices[1].size, 5.0f);
}

TEST_F(GizmoFrame, ASphereOutlineIsThreeCirclesAndAFilledOneIsTriangles) {
    Gizmo::drawSphere({0, 0, -5}, 1.0f, 64);
    EXPECT_EQ(Gizmo::context().primitives.size(), 3u * 64u);
    Gizmo::newFrame();
    Gizmo::drawSphereFilled({0, 0, -5}, 1.0f, 8);
    ASSERT_FALSE(Gizmo::context().primitives.empty());
    for (const Gizmo::Primitive& p : Gizmo::context().primitives) {
        EXPECT_EQ(p.kind, Gizmo::PrimitiveKind::Triangle);
        for (const Gizmo::Vertex& v : p.vertices) {
            EXPECT_NEAR(Gizmo::length(v.position - Vec3{0, 0, -5}), 1.0f, 1e-5f);
        }
    }
}

TEST_F(GizmoFrame, AutomaticDetailFollowsTheSizeOnScreenWithinItsBounds) {
    // Distance 10: one pixel is 10 x 0.5 / 800 world units.
    const Vec3 centre{1.0f, 2.0f, 13.0f};
    EXPECT_EQ(Gizmo::automaticDetail(centre, 0.0001f), 8);
    EXPECT_EQ(Gizmo::automaticDetail(centre, 100.0f), 48);
    // 16 pixels of radius: 2 pi 16 / 4 segments.
    EXPECT_EQ(Gizmo::automaticDetail(centre, 16.0f * 10.0f * 0.5f / 800.0f), 25);
}

TEST_F(GizmoFrame, SortedRunsEndTheFrameBackToFrontAndUnsortedOnesKeepTheirPlace) {
    const Vec3 o{1.0f, 2.0f, 3.0f};
    const auto lineAt = [&](float distance, float tag) {
        Gizmo::drawLine(o + Vec3{0, 0, -distance}, o + Vec3{tag, 0, -distance}, 1.0f, {});
    };
    lineAt(1.0f, 0.1f);
    Gizmo::pushSorting(true);
    lineAt(2.0f, 0.2f);
    lineAt(9.0f, 0.3f);
    lineAt(5.0f, 0.4f);
    Gizmo::popSorting();
    lineAt(20.0f, 0.5f);
    Gizmo::endFrame();
    std::vector<float> tags;
    for (const Gizmo::Primitive& p : Gizmo::context().primitives) {
        tags.push_back(p.vertices[1].position.x - p.vertices[0].position.x);
    }
    ASSERT_EQ(tags.size(), 5u);
    const float expected[] = {0.1f, 0.3f, 0.4f, 0.2f, 0.5f};
    for (size_t i = 0; i < tags.size(); i++) {
        EXPECT_NEAR(tags[i], expected[i], 1e-5f) << i;
    }
}

} // namespace

namespace {

// A view from (0, 0, 10) down -z: at the origin, 10 away, the handles are
// 10 x 0.5 x 64 / 800 = 0.4 long and a hit is within 0.0375.
struct DragRow {
    const char* name;
    Vec3 pressAt;     // where the cursor ray crosses z = 0 on the press
    bool heldBefore;  // the button was already down the frame before
    Vec3 dragTo;      // where it crosses z = 0 on the next frame
    Vec3 expected;    // the position after that frame
};

Gizmo::Ray rayThrough(const Vec3& point) {
    const Vec3 eye{0.0f, 0.0f, 10.0f};
    return {eye, point - eye};
}

void gizmoFrame(const Vec3& cursorAt, bool mouseDown, Vec3& position, bool& changed) {
    Gizmo::FrameData& frame = Gizmo::context().frame;
    Gizmo::newFrame();
    frame.viewOrigin = {0.0f, 0.0f, 10.0f};
    frame.viewportHeight = 800.0f;
    frame.projectionScaleY = 0.5f;
    frame.cursorRay = rayThrough(cursorAt);
    frame.mouseDown = mouseDown;
    changed = Gizmo::gizmoTranslation("GizmoPosition", position, false);
    Gizmo::endFrame();
}

TEST(GizmoTranslation, APressOnAHandleDragsAlongItsAxisOnly) {
    const DragRow rows[] = {
        {"XHandle", {0.2f, 0.0f, 0.0f}, false, {0.5f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f}},
        {"YHandle", {0.0f, 0.1f, 0.0f}, false, {0.0f, -0.2f, 0.0f}, {0.0f, -0.3f, 0.0f}},
        {"PastTheHandleEnd", {0.45f, 0.0f, 0.0f}, false, {0.9f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"BesideTheHandle", {0.2f, 0.06f, 0.0f}, false, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"ButtonHeldFromBefore", {0.2f, 0.0f, 0.0f}, true, {0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const DragRow& row : rows) {
        SCOPED_TRACE(row.name);
        Gizmo::context().activeId = 0;
        Vec3 position;
        bool changed = false;
        // The frame before the press: the cursor already on the handle, or
        // elsewhere with the button already down.
        gizmoFrame(row.heldBefore ? Vec3{0.8f, 0.8f, 0.0f} : row.pressAt, row.heldBefore, position, changed);
        gizmoFrame(row.pressAt, true, position, changed);
        EXPECT_FALSE(changed);
        gizmoFrame(row.dragTo, true, position, changed);
        EXPECT_NEAR(position.x, row.expected.x, 1e-4f);
        EXPECT_NEAR(position.y, row.expected.y, 1e-4f);
        EXPECT_EQ(position.z, row.expected.z);
        EXPECT_EQ(changed, row.expected.x != 0.0f || row.expected.y != 0.0f);
        // Released: the cursor moves on and the position stays.
        const Vec3 held = position;
        gizmoFrame(row.dragTo, false, position, changed);
        gizmoFrame({0.8f, 0.0f, 0.0f}, false, position, changed);
        EXPECT_FALSE(changed);
        EXPECT_EQ(position.x, held.x);
        gizmoFrame({0.0f, 0.0f, 0.0f}, false, position, changed);
    }
}

TEST(GizmoTranslation, DrawsOneHandlePerAxisAndLightsTheOneUnderTheCursor) {
    Gizmo::context().activeId = 0;
    Vec3 position;
    bool changed = false;
    gizmoFrame({0.2f, 0.0f, 0.0f}, false, position, changed);
    const auto& primitives = Gizmo::context().primitives;
    ASSERT_EQ(primitives.size(), 3u);
    EXPECT_NEAR(primitives[0].vertices[1].position.x, 0.4f, 1e-4f);
    EXPECT_NEAR(primitives[1].vertices[1].position.y, 0.4f, 1e-4f);
    EXPECT_NEAR(primitives[2].vertices[1].position.z, 0.4f, 1e-4f);
    EXPECT_GT(primitives[0].vertices[0].size, primitives[1].vertices[0].size);
    EXPECT_EQ(primitives[1].vertices[0].size, primitives[2].vertices[0].size);
}

} // namespace
