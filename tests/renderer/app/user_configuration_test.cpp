#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "app/user_configuration.h"
#include "temp_dir.h"

namespace {

using Prism::UserConfiguration;

struct ReadResult {
    bool ok = false;
    UserConfiguration config;
    std::string errors;
};

// Reads and validates a file's text, as loading the configuration does.
ReadResult readAndValidate(const std::string& text) {
    ReadResult result;
    std::istringstream stream(text);
    testing::internal::CaptureStderr();
    result.ok = result.config.read(stream);
    result.errors = testing::internal::GetCapturedStderr();
    result.config.validate();
    return result;
}

std::string withMember(const std::string& member) { return "{\"configuration\": {" + member + "}}"; }

TEST(UserConfiguration, AnEmptyConfigurationObjectGivesTheDefaults) {
    ReadResult result = readAndValidate(withMember(""));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.config, UserConfiguration());
    UserConfiguration defaults;
    defaults.validate();
    EXPECT_EQ(defaults, UserConfiguration());
    EXPECT_EQ(defaults.aspectTarget, 1.7777777910232544);
    EXPECT_TRUE(readAndValidate("{}").ok);
}

TEST(UserConfiguration, ValuesAreClampedIntoTheirRanges) {
    struct Case {
        std::string member;
        UserConfiguration expected;
    };
    auto with = [](auto change) {
        UserConfiguration config;
        change(config);
        return config;
    };
    const Case cases[] = {
        {"\"graphicsAPI\": \"Metal\"", UserConfiguration()},
        {"\"graphicsAPI\": \"Glide\"", UserConfiguration()},
        {"\"graphicsAPI\": \"Vulkan\"", with([](UserConfiguration& c) { c.graphicsAPI = Prism::GraphicsAPI::Vulkan; })},
        {"\"resolutionMultiplier\": 40.5", with([](UserConfiguration& c) { c.resolutionMultiplier = 32.0; })},
        // A multiplier at or below zero would render at nothing.
        {"\"resolutionMultiplier\": -1.0", with([](UserConfiguration& c) { c.resolutionMultiplier = 1.0; })},
        {"\"resolutionMultiplier\": 0.0", with([](UserConfiguration& c) { c.resolutionMultiplier = 1.0; })},
        {"\"resolutionMultiplier\": 0.5", with([](UserConfiguration& c) { c.resolutionMultiplier = 0.5; })},
        {"\"downsampleMultiplier\": 0", UserConfiguration()},
        {"\"downsampleMultiplier\": -4", UserConfiguration()},
        {"\"downsampleMultiplier\": 64", with([](UserConfiguration& c) { c.downsampleMultiplier = 32; })},
        {"\"refreshRateTarget\": 5", with([](UserConfiguration& c) { c.refreshRateTarget = 10; })},
        {"\"refreshRateTarget\": 5000", with([](UserConfiguration& c) { c.refreshRateTarget = 1000; })},
        {"\"aspectTarget\": 0.0", with([](UserConfiguration& c) { c.aspectTarget = 0.10000000149011612; })},
        {"\"extAspectTarget\": 500.0", with([](UserConfiguration& c) { c.extAspectTarget = 100.0; })},
        {"\"displayBuffering\": 7", with([](UserConfiguration& c) { c.displayBuffering = Prism::DisplayBuffering::Triple; })},
        // A number where a name is expected is the first name, not an error.
        {"\"filtering\": 7", with([](UserConfiguration& c) { c.filtering = Prism::Filtering::Nearest; })},
        {"\"antialiasing\": \"MSAA8X\"", with([](UserConfiguration& c) { c.antialiasing = Prism::Antialiasing::MSAA8X; })},
    };
    for (const Case& c : cases) {
        ReadResult result = readAndValidate(withMember(c.member));
        EXPECT_TRUE(result.ok) << c.member;
        EXPECT_EQ(result.errors, "") << c.member;
        EXPECT_EQ(result.config, c.expected) << c.member;
    }
}

TEST(UserConfiguration, ReadingAloneAlreadyRaisesMultipliersAtOrBelowZero) {
    UserConfiguration config;
    std::istringstream stream(withMember("\"resolutionMultiplier\": -3.0, \"downsampleMultiplier\": 0"));
    ASSERT_TRUE(config.read(stream));
    EXPECT_EQ(config.resolutionMultiplier, 1.0);
    EXPECT_EQ(config.downsampleMultiplier, 1);
}

TEST(UserConfiguration, AMetalNameReadsAsMetalBeforeValidation) {
    UserConfiguration config;
    std::istringstream stream(withMember("\"graphicsAPI\": \"Metal\", \"resolution\": \"Bogus\""));
    ASSERT_TRUE(config.read(stream));
    EXPECT_EQ(config.graphicsAPI, Prism::GraphicsAPI::Metal);
    EXPECT_EQ(config.resolution, Prism::Resolution::Original);
}

TEST(UserConfiguration, TypeAndParseErrorsRestoreTheDefaults) {
    struct Case {
        std::string text;
        std::string messagePart;
    };
    const Case cases[] = {
        {withMember("\"resolutionMultiplier\": \"high\""), "type must be number, but is string"},
        {"[1, 2]", "cannot use value() with array"},
        {"{\"configuration\": 3}", "cannot use value() with number"},
        {"{\"configuration\": {", "parse error"},
        {"", "parse error"},
        // The parser quotes the file's byte where it stopped; a terminal
        // must not take it for the start of a control sequence.
        {"{\"configuration\": \x9b}", "\\x9b'"},
    };
    for (const Case& c : cases) {
        UserConfiguration config;
        config.developerMode = true;
        config.resolutionMultiplier = 4.0;
        std::istringstream stream(c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(config.read(stream)) << c.text;
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.rfind("JSON parsing error: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.messagePart), std::string::npos) << errors;
        EXPECT_EQ(errors.back(), '\n');
        EXPECT_EQ(config, UserConfiguration()) << c.text;
    }
}

TEST(UserConfiguration, WriteThenReadKeepsEveryField) {
    UserConfiguration config;
    config.graphicsAPI = Prism::GraphicsAPI::Vulkan;
    config.resolution = Prism::Resolution::Manual;
    config.displayBuffering = Prism::DisplayBuffering::Triple;
    config.antialiasing = Prism::Antialiasing::MSAA4X;
    config.resolutionMultiplier = 3.5;
    config.downsampleMultiplier = 2;
    config.filtering = Prism::Filtering::Linear;
    config.aspectRatio = Prism::AspectRatio::Manual;
    config.aspectTarget = 2.25;
    config.extAspectRatio = Prism::AspectRatio::Expand;
    config.extAspectTarget = 1.5;
    config.upscale2D = Prism::Upscale2D::All;
    config.threePointFiltering = false;
    config.refreshRate = Prism::RefreshRate::Manual;
    config.refreshRateTarget = 144;
    config.internalColorFormat = Prism::InternalColorFormat::High;
    config.hardwareResolve = Prism::HardwareResolve::Disabled;
    config.idleWorkActive = false;
    config.developerMode = true;
    std::stringstream stream;
    ASSERT_TRUE(config.write(stream));
    std::string text = stream.str();
    EXPECT_EQ(text.rfind("{\n    \"configuration\": {\n        \"antialiasing\": \"MSAA4X\",\n", 0), 0u) << text;
    EXPECT_NE(text.find("        \"displayBuffering\": 1,\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    UserConfiguration reread;
    ASSERT_TRUE(reread.read(stream));
    EXPECT_EQ(reread, config);
}

TEST(UserConfiguration, SampleCountsAndApis) {
    EXPECT_EQ(UserConfiguration::sampleCountOf(Prism::Antialiasing::None), 1u);
    EXPECT_EQ(UserConfiguration::sampleCountOf(Prism::Antialiasing::MSAA2X), 2u);
    EXPECT_EQ(UserConfiguration::sampleCountOf(Prism::Antialiasing::MSAA8X), 8u);
    EXPECT_FALSE(UserConfiguration::isGraphicsAPISupported(Prism::GraphicsAPI::D3D12));
    EXPECT_TRUE(UserConfiguration::isGraphicsAPISupported(Prism::GraphicsAPI::Automatic));
    EXPECT_EQ(UserConfiguration::resolveGraphicsAPI(Prism::GraphicsAPI::Automatic), Prism::GraphicsAPI::Vulkan);
    UserConfiguration negative;
    negative.graphicsAPI = Prism::GraphicsAPI(-2);
    negative.validate();
    EXPECT_EQ(negative.graphicsAPI, Prism::GraphicsAPI::Automatic);
}

// Sets HOME for one test and puts it back.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) {
            saved = old;
        }
        if (value != nullptr) {
            setenv("HOME", value, 1);
        } else {
            unsetenv("HOME");
        }
    }
    ~HomeVariable() {
        if (saved) {
            setenv("HOME", saved->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }

private:
    std::optional<std::string> saved;
};

TEST(UserPaths, TheUserDirectoryGoesInsideDotConfigWhenItExists) {
    zbc::test::TempDir home;
    HomeVariable variable(home.path().c_str());
    EXPECT_EQ(Prism::FileSystem::getUserPath("prism"), home / ".prism");
    std::filesystem::create_directory(home / ".config");
    EXPECT_EQ(Prism::FileSystem::getUserPath("prism"), home / ".config" / ".prism");
}

TEST(UserPaths, FilesFollowTheDirectoryAndAnEmptyOneLeavesThemEmpty) {
    Prism::UserPaths paths;
    EXPECT_TRUE(paths.isEmpty());
    paths.setup("/home/someone/.prism");
    EXPECT_EQ(paths.configurationPath, "/home/someone/.prism/prism.json");
    EXPECT_EQ(paths.imguiPath, "/home/someone/.prism/prism-imgui.ini");
    paths.setup("");
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.configurationPath.empty());
    EXPECT_TRUE(paths.imguiPath.empty());
}

TEST(UserPaths, WithoutHomeThePasswordDatabaseNamesTheHome) {
    HomeVariable variable(nullptr);
    std::filesystem::path path = Prism::FileSystem::getUserPath("prism");
    // Every account of the test machines has a password entry.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.filename(), ".prism");
}

} // namespace
