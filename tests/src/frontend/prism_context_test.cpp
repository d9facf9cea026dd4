// What the renderer context decides without a GPU: the graphics configuration
// as the renderer's user configuration, which graphics tasks are logged, the
// resolution scale, and the OS layer's API numbers.
#include <gtest/gtest.h>

#include "frontend/prism_context.h"

namespace zbc {
namespace {

using oslayer::renderer::GraphicsConfig;
using Prism::UserConfiguration;

// Every field differs from the defaults of both records, so a row that
// forgets a field shows.
GraphicsConfig distinctConfig() {
    GraphicsConfig config;
    config.developer_mode = true;
    config.resolution_mode = 0;
    config.window_mode = 0;
    config.spare_option = 7;
    config.graphics_api = 2;
    config.aspect_mode = 1;
    config.antialiasing = 1;
    config.refresh_rate_mode = 2;
    config.color_format = 1;
    config.refresh_rate_target = 144;
    config.resolution_multiplier = 3;
    return config;
}

struct ResolutionRow {
    int32_t resolutionMode;
    int32_t downsampling;
    Prism::Resolution resolution;
    double resolutionMultiplier;
    int32_t downsampleMultiplier;
};

TEST(PrismContextMapping, ResolutionModesAndDownsampling) {
    const ResolutionRow rows[] = {
        {0, 3, Prism::Resolution::Manual, 3.0, 3},
        {0, 0, Prism::Resolution::Manual, 1.0, 1},
        {1, 0, Prism::Resolution::Manual, 2.0, 1},
        {1, 3, Prism::Resolution::Manual, 6.0, 3},
        {1, -4, Prism::Resolution::Manual, 2.0, 1},
        // Any other mode keeps the multiplier the record had (5.5 here).
        {2, 3, Prism::Resolution::WindowIntegerScale, 5.5, 1},
        {-1, 3, Prism::Resolution::WindowIntegerScale, 5.5, 1},
    };
    for (const ResolutionRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.resolutionMode << " ds " << row.downsampling);
        GraphicsConfig config = distinctConfig();
        config.resolution_mode = row.resolutionMode;
        config.resolution_multiplier = row.downsampling;
        UserConfiguration user;
        user.resolutionMultiplier = 5.5;
        user.downsampleMultiplier = 9;
        map_graphics_config(config, user, false, false);
        EXPECT_EQ(user.resolution, row.resolution);
        EXPECT_EQ(user.resolutionMultiplier, row.resolutionMultiplier);
        EXPECT_EQ(user.downsampleMultiplier, row.downsampleMultiplier);
    }
}

TEST(PrismContextMapping, EnumeratedFieldsFollowTheTable) {
    struct Row {
        int32_t value;
        Prism::AspectRatio aspect;
        Prism::Antialiasing antialiasing;
        Prism::RefreshRate refresh;
        Prism::InternalColorFormat color;
        Prism::GraphicsAPI api;
    };
    const Row rows[] = {
        {0, Prism::AspectRatio::Original, Prism::Antialiasing::None, Prism::RefreshRate::Original,
         Prism::InternalColorFormat::Automatic, Prism::GraphicsAPI::Automatic},
        {1, Prism::AspectRatio::Expand, Prism::Antialiasing::MSAA2X, Prism::RefreshRate::Display,
         Prism::InternalColorFormat::High, Prism::GraphicsAPI::D3D12},
        {2, Prism::AspectRatio::Manual, Prism::Antialiasing::MSAA4X, Prism::RefreshRate::Manual,
         Prism::InternalColorFormat::Standard, Prism::GraphicsAPI::Vulkan},
        {3, Prism::AspectRatio::Original, Prism::Antialiasing::MSAA8X, Prism::RefreshRate::Original,
         Prism::InternalColorFormat::Automatic, Prism::GraphicsAPI::Automatic},
        {4, Prism::AspectRatio::Original, Prism::Antialiasing::None, Prism::RefreshRate::Original,
         Prism::InternalColorFormat::Automatic, Prism::GraphicsAPI::Automatic},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        GraphicsConfig config = distinctConfig();
        config.aspect_mode = row.value;
        config.antialiasing = row.value;
        config.refresh_rate_mode = row.value;
        config.color_format = row.value;
        config.graphics_api = row.value;
        UserConfiguration user;
        map_graphics_config(config, user, true, true);
        EXPECT_EQ(user.aspectRatio, row.aspect);
        EXPECT_EQ(user.antialiasing, row.antialiasing);
        EXPECT_EQ(user.refreshRate, row.refresh);
        EXPECT_EQ(user.internalColorFormat, row.color);
        EXPECT_EQ(user.graphicsAPI, row.api);
    }
}

TEST(PrismContextMapping, FixedSettingsAlwaysAndApiAndDeveloperModeOnlyAtConstruction) {
    GraphicsConfig config = distinctConfig();
    UserConfiguration user;
    user.graphicsAPI = Prism::GraphicsAPI::Metal;
    map_graphics_config(config, user, false, true);
    EXPECT_EQ(user.refreshRateTarget, 144);
    EXPECT_EQ(user.displayBuffering, Prism::DisplayBuffering::Triple);
    EXPECT_EQ(user.filtering, Prism::Filtering::Linear);
    EXPECT_EQ(user.upscale2D, Prism::Upscale2D::All);
    EXPECT_TRUE(user.threePointFiltering);
    EXPECT_EQ(user.graphicsAPI, Prism::GraphicsAPI::Metal);
    EXPECT_FALSE(user.developerMode);

    user.threePointFiltering = false;
    map_graphics_config(config, user, true, true);
    EXPECT_TRUE(user.threePointFiltering);
    EXPECT_EQ(user.graphicsAPI, Prism::GraphicsAPI::Vulkan);
    EXPECT_TRUE(user.developerMode);
}

TEST(PrismContextLog, TasksOneToTenAndEveryThreeHundredth) {
    struct Row {
        uint64_t task;
        bool logged;
    };
    const Row rows[] = {{1, true},    {10, true},  {11, false}, {299, false}, {300, true},
                        {301, false}, {600, true}, {900, true}, {901, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(logs_graphics_task(row.task), row.logged) << row.task;
    }
}

TEST(PrismContextScale, WindowIntegerScaleCoversTheSwapChainHeight) {
    UserConfiguration user;
    user.resolution = Prism::Resolution::WindowIntegerScale;
    struct Row {
        uint32_t height;
        float scale;
    };
    const Row rows[] = {{0, 1.0f}, {200, 1.0f}, {240, 1.0f}, {241, 2.0f}, {720, 3.0f}, {1080, 5.0f}};
    for (const Row& row : rows) {
        EXPECT_EQ(resolution_scale_of(user, row.height), row.scale) << row.height;
    }
}

TEST(PrismContextScale, ManualIsTheMultiplierAndOriginalIsOne) {
    UserConfiguration user;
    user.resolution = Prism::Resolution::Manual;
    user.resolutionMultiplier = 6.0;
    EXPECT_EQ(resolution_scale_of(user, 720), 6.0f);
    user.resolution = Prism::Resolution::Original;
    EXPECT_EQ(resolution_scale_of(user, 720), 1.0f);
}

TEST(PrismContextApi, RendererApisInTheOsLayersNumbers) {
    EXPECT_EQ(os_graphics_api(Prism::GraphicsAPI::D3D12), 1);
    EXPECT_EQ(os_graphics_api(Prism::GraphicsAPI::Vulkan), 2);
    EXPECT_EQ(os_graphics_api(Prism::GraphicsAPI::Metal), 0);
    EXPECT_EQ(os_graphics_api(Prism::GraphicsAPI::Automatic), 0);
}

} // namespace
} // namespace zbc
