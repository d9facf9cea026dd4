// Light statistics of a projection and the dominant-light estimate.
#include <gtest/gtest.h>

#include <cmath>

#include "state_fixture.h"

namespace {

using frame_test::StateTest;

class ProjectionLightsTest : public StateTest {
protected:
    void setLight(uint32_t slot, uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t kc = 0) {
        Prism::RSPLightSlot& light = state->rsp->lights[slot];
        light.colorRed = r;
        light.colorGreen = g;
        light.colorBlue = b;
        light.kc = kc;
        light.directionX = x;
        light.directionY = y;
        light.directionZ = z;
    }

    Prism::ProjectionLights lights;
};

TEST_F(ProjectionLightsTest, TheSameLightTwiceDoublesOneElement) {
    setLight(0, 255, 128, 0, 0, 127, 0);
    lights.addDirectional(*state, 0);
    const Prism::PointLight once = lights.dominantLight(1.5f, 25000.0f);
    lights.addDirectional(*state, 0);
    ASSERT_EQ(lights.directionalLights.size(), 1u);
    const float weight = 1.0f + (128.0f / 255.0f) * (128.0f / 255.0f);
    EXPECT_FLOAT_EQ(lights.directionalLights[0].weight, 2 * weight);
    EXPECT_FLOAT_EQ(lights.directionalLights[0].weightedColor.x, 2 * weight);
    const Prism::PointLight twice = lights.dominantLight(1.5f, 25000.0f);
    EXPECT_FLOAT_EQ(twice.diffuseColor.x, once.diffuseColor.x);
    EXPECT_FLOAT_EQ(twice.diffuseColor.y, once.diffuseColor.y);
}

TEST_F(ProjectionLightsTest, WhiteOutweighsRed) {
    setLight(0, 255, 0, 0, 127, 0, 0);
    setLight(1, 255, 255, 255, 0, 0, 127);
    lights.addDirectional(*state, 0);
    lights.addDirectional(*state, 1);
    ASSERT_EQ(lights.directionalLights.size(), 2u);
    EXPECT_FLOAT_EQ(lights.directionalLights[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(lights.directionalLights[1].weight, 3.0f);
    const Prism::PointLight light = lights.dominantLight(1.0f, 100.0f);
    EXPECT_EQ(light.direction, (Prism::Vec3{0.0f, 0.0f, 1.0f}));
    EXPECT_FLOAT_EQ(light.position.z, 100.0f);
    EXPECT_FLOAT_EQ(light.diffuseColor.y, 1.0f);
}

TEST_F(ProjectionLightsTest, NearbyDirectionsStayApart) {
    setLight(0, 255, 255, 255, 127, 0, 0);
    setLight(1, 255, 255, 255, 126, 0, 0);
    lights.addDirectional(*state, 0);
    lights.addDirectional(*state, 1);
    EXPECT_EQ(lights.directionalLights.size(), 2u);
}

TEST_F(ProjectionLightsTest, PointLightsAreSkippedOnlyUnderPointLighting) {
    struct Case {
        bool pointLighting;
        uint8_t kc;
        bool recorded;
    };
    const Case cases[] = {{true, 3, false}, {true, 0, true}, {false, 3, true}, {false, 0, true}};
    for (const Case& c : cases) {
        Prism::ProjectionLights gathered;
        setLight(0, 10, 20, 30, 1, 2, 3, c.kc);
        gathered.addLight(*state, 0, c.pointLighting);
        ASSERT_EQ(gathered.directionalLights.size(), c.recorded ? 1u : 0u) << c.pointLighting << " kc " << int(c.kc);
        if (c.recorded) {
            EXPECT_EQ(gathered.directionalLights[0].direction, (Prism::Vec3{1.0f / 127, 2.0f / 127, 3.0f / 127}));
        }
    }
}

TEST_F(ProjectionLightsTest, EqualWeightsChooseTheFirstRecorded) {
    setLight(0, 255, 0, 0, 0, 127, 0);
    setLight(1, 0, 255, 0, 127, 0, 0);
    lights.addDirectional(*state, 0);
    lights.addDirectional(*state, 1);
    const Prism::PointLight light = lights.dominantLight(1.0f, 1.0f);
    EXPECT_EQ(light.direction, (Prism::Vec3{0.0f, 1.0f, 0.0f}));
}

TEST_F(ProjectionLightsTest, WithoutUsableLightsTheEstimateFallsBack) {
    setLight(0, 0, 0, 0, 127, 0, 0);
    Prism::ProjectionLights blackOnly;
    blackOnly.addDirectional(*state, 0);
    ASSERT_EQ(blackOnly.directionalLights.size(), 1u);
    EXPECT_EQ(blackOnly.directionalLights[0].weight, 0.0f);

    for (const Prism::ProjectionLights* gathered : {&lights, &blackOnly}) {
        const Prism::PointLight light = gathered->dominantLight(1.5f, 25000.0f);
        EXPECT_NEAR(light.position.x, 11180.34f, 0.01f);
        EXPECT_NEAR(light.position.y, 22360.68f, 0.01f);
        EXPECT_EQ(light.position.z, 0.0f);
        EXPECT_EQ(light.direction, (Prism::Vec3{0.5f, 1.0f, 0.0f}));
        EXPECT_FLOAT_EQ(light.diffuseColor.x, 1.2f);
        EXPECT_FLOAT_EQ(light.diffuseColor.y, 1.05f);
        EXPECT_FLOAT_EQ(light.diffuseColor.z, 0.9f);
        EXPECT_FLOAT_EQ(light.specularColor.x, 0.6f);
        EXPECT_FLOAT_EQ(light.specularColor.y, 0.525f);
        EXPECT_FLOAT_EQ(light.specularColor.z, 0.45f);
        EXPECT_EQ(light.pointRadius, 250.0f);
        EXPECT_EQ(light.attenuationRadius, 1e11f);
        EXPECT_EQ(light.spotMaxCosine, 1.0f);
        EXPECT_EQ(light.spotFalloffCosine, 1.0f);
        EXPECT_EQ(light.attenuationExponent, 1.0f);
        EXPECT_EQ(light.groupBits, 1u);
    }
}

TEST_F(ProjectionLightsTest, ALightWithoutDirectionIsNeverChosen) {
    struct Case {
        const char* name;
        bool withDirectionalLight;
        Prism::Vec3 direction;
    };
    const Case cases[] = {
        {"only a zero direction", false, {0.5f, 1.0f, 0.0f}},
        {"a weaker light with a direction", true, {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        Prism::ProjectionLights gathered;
        setLight(0, 255, 255, 255, 0, 0, 0);
        setLight(1, 64, 0, 0, 0, 0, -127);
        gathered.addDirectional(*state, 0);
        if (c.withDirectionalLight) {
            gathered.addDirectional(*state, 1);
        }
        const Prism::PointLight light = gathered.dominantLight(1.5f, 25000.0f);
        EXPECT_EQ(light.direction, c.direction) << c.name;
        EXPECT_TRUE(std::isfinite(light.position.x) && std::isfinite(light.position.y) && std::isfinite(light.position.z))
            << c.name;
    }
}

TEST_F(ProjectionLightsTest, AmbientSumsColoursAndLeavesTheFourthComponent) {
    setLight(3, 255, 51, 0, 0, 0, 0);
    lights.addAmbient(*state, 3);
    lights.addAmbient(*state, 3);
    EXPECT_FLOAT_EQ(lights.ambientSum.x, 2.0f);
    EXPECT_FLOAT_EQ(lights.ambientSum.y, 0.4f);
    EXPECT_EQ(lights.ambientSum.w, 0.0f);
    EXPECT_EQ(lights.ambientCount, 2u);
    lights.reset();
    EXPECT_EQ(lights.ambientCount, 0u);
    EXPECT_EQ(lights.ambientSum, Prism::Vec4());
}

TEST_F(ProjectionLightsTest, SlotsPastTheLastAreIgnored) {
    // A full set of 256 lights puts the ambient colour one slot past the end.
    lights.addAmbient(*state, 256);
    lights.addLight(*state, 300, false);
    lights.addDirectional(*state, 0xFFFFFFFF);
    EXPECT_EQ(lights.ambientCount, 0u);
    EXPECT_TRUE(lights.directionalLights.empty());
}

} // namespace
