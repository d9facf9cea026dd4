#include "app/user_configuration.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <span>

#include "recomp/log_text.h"

namespace Prism {

namespace {

using json = nlohmann::json;

constexpr const char* GraphicsAPINames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
constexpr const char* ResolutionNames[] = {"Original", "WindowIntegerScale", "Manual"};
constexpr const char* AntialiasingNames[] = {"None", "MSAA2X", "MSAA4X", "MSAA8X"};
constexpr const char* FilteringNames[] = {"Nearest", "Linear", "AntiAliasedPixelScaling"};
constexpr const char* AspectRatioNames[] = {"Original", "Expand", "Manual"};
constexpr const char* Upscale2DNames[] = {"Original", "ScaledOnly", "All"};
constexpr const char* RefreshRateNames[] = {"Original", "Display", "Manual"};
constexpr const char* InternalColorFormatNames[] = {"Standard", "High", "Automatic"};
constexpr const char* HardwareResolveNames[] = {"Disabled", "Enabled", "Automatic"};

constexpr double MinimumAspectTarget = double(0.1f);

// Upper bound first, then the lower one.
template <typename T>
T clampUpperFirst(T value, T lower, T upper) {
    return std::max(std::min(value, upper), lower);
}

template <typename E>
void clampEnum(E& value, int32_t upper) {
    value = E(clampUpperFirst(int32_t(value), 0, upper));
}

// A missing key keeps the default; a value that is not one of the names
// (or not a string at all) gives the first value of the enumeration.
template <typename E>
E readEnum(const json& object, const char* key, std::span<const char* const> names, E fallback) {
    auto found = object.find(key);
    if (found == object.end()) {
        return fallback;
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        for (size_t i = 0; i < names.size(); i++) {
            if (text == names[i]) {
                return E(i);
            }
        }
    }
    return E(0);
}

template <typename E>
const char* enumName(E value, std::span<const char* const> names) {
    size_t index = size_t(value);
    return index < names.size() ? names[index] : names[0];
}

// A multiplier at or below zero would size render targets at nothing.
void clampMultipliers(UserConfiguration& config) {
    if (config.resolutionMultiplier <= 0.0) {
        config.resolutionMultiplier = 1.0;
    }
    if (config.downsampleMultiplier <= 0) {
        config.downsampleMultiplier = 1;
    }
}

} // namespace

void UserConfiguration::validate() {
    clampEnum(graphicsAPI, 3);
    clampEnum(resolution, 2);
    clampEnum(displayBuffering, 1);
    clampEnum(antialiasing, 3);
    resolutionMultiplier = clampUpperFirst(resolutionMultiplier, 0.0, 32.0);
    downsampleMultiplier = clampUpperFirst(downsampleMultiplier, 1, 32);
    clampEnum(filtering, 2);
    clampEnum(aspectRatio, 2);
    aspectTarget = clampUpperFirst(aspectTarget, MinimumAspectTarget, 100.0);
    clampEnum(extAspectRatio, 2);
    extAspectTarget = clampUpperFirst(extAspectTarget, MinimumAspectTarget, 100.0);
    clampEnum(upscale2D, 2);
    clampEnum(refreshRate, 2);
    refreshRateTarget = clampUpperFirst(refreshRateTarget, 10, 1000);
    clampEnum(internalColorFormat, 2);
    clampEnum(hardwareResolve, 2);
    clampMultipliers(*this);
    if (!isGraphicsAPISupported(graphicsAPI)) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
}

uint32_t UserConfiguration::sampleCountOf(Antialiasing antialiasing) {
    switch (antialiasing) {
    case Antialiasing::MSAA2X:
        return 2;
    case Antialiasing::MSAA4X:
        return 4;
    case Antialiasing::MSAA8X:
        return 8;
    default:
        return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI api) {
    return api != GraphicsAPI::D3D12 && api != GraphicsAPI::Metal;
}

GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI api) {
    return api == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : api;
}

bool UserConfiguration::read(std::istream& stream) {
    const UserConfiguration defaults;
    try {
        json root = json::parse(stream);
        // value() refuses a root that is not an object, with the library's own text.
        json config = root.value("configuration", json::object());
        UserConfiguration loaded;
        loaded.graphicsAPI = readEnum(config, "graphicsAPI", GraphicsAPINames, defaults.graphicsAPI);
        loaded.resolution = readEnum(config, "resolution", ResolutionNames, defaults.resolution);
        loaded.displayBuffering = DisplayBuffering(config.value("displayBuffering", int32_t(defaults.displayBuffering)));
        loaded.antialiasing = readEnum(config, "antialiasing", AntialiasingNames, defaults.antialiasing);
        loaded.resolutionMultiplier = config.value("resolutionMultiplier", defaults.resolutionMultiplier);
        loaded.downsampleMultiplier = config.value("downsampleMultiplier", defaults.downsampleMultiplier);
        loaded.filtering = readEnum(config, "filtering", FilteringNames, defaults.filtering);
        loaded.aspectRatio = readEnum(config, "aspectRatio", AspectRatioNames, defaults.aspectRatio);
        loaded.aspectTarget = config.value("aspectTarget", defaults.aspectTarget);
        loaded.extAspectRatio = readEnum(config, "extAspectRatio", AspectRatioNames, defaults.extAspectRatio);
        loaded.extAspectTarget = config.value("extAspectTarget", defaults.extAspectTarget);
        loaded.upscale2D = readEnum(config, "upscale2D", Upscale2DNames, defaults.upscale2D);
        loaded.threePointFiltering = config.value("threePointFiltering", defaults.threePointFiltering);
        loaded.refreshRate = readEnum(config, "refreshRate", RefreshRateNames, defaults.refreshRate);
        loaded.refreshRateTarget = config.value("refreshRateTarget", defaults.refreshRateTarget);
        loaded.internalColorFormat = readEnum(config, "internalColorFormat", InternalColorFormatNames, defaults.internalColorFormat);
        loaded.hardwareResolve = readEnum(config, "hardwareResolve", HardwareResolveNames, defaults.hardwareResolve);
        loaded.idleWorkActive = config.value("idleWorkActive", defaults.idleWorkActive);
        loaded.developerMode = config.value("developerMode", defaults.developerMode);
        clampMultipliers(loaded);
        *this = loaded;
    } catch (const json::exception& error) {
        // The parser's text quotes the file's byte where it stopped.
        std::fprintf(stderr, "JSON parsing error: %s\n", recomp::log_text(error.what()).c_str());
        *this = defaults;
        return false;
    }
    return !stream.bad();
}

bool UserConfiguration::write(std::ostream& stream) const {
    json config;
    config["graphicsAPI"] = enumName(graphicsAPI, GraphicsAPINames);
    config["resolution"] = enumName(resolution, ResolutionNames);
    config["displayBuffering"] = int32_t(displayBuffering);
    config["antialiasing"] = enumName(antialiasing, AntialiasingNames);
    config["resolutionMultiplier"] = resolutionMultiplier;
    config["downsampleMultiplier"] = downsampleMultiplier;
    config["filtering"] = enumName(filtering, FilteringNames);
    config["aspectRatio"] = enumName(aspectRatio, AspectRatioNames);
    config["aspectTarget"] = aspectTarget;
    config["extAspectRatio"] = enumName(extAspectRatio, AspectRatioNames);
    config["extAspectTarget"] = extAspectTarget;
    config["upscale2D"] = enumName(upscale2D, Upscale2DNames);
    config["threePointFiltering"] = threePointFiltering;
    config["refreshRate"] = enumName(refreshRate, RefreshRateNames);
    config["refreshRateTarget"] = refreshRateTarget;
    config["internalColorFormat"] = enumName(internalColorFormat, InternalColorFormatNames);
    config["hardwareResolve"] = enumName(hardwareResolve, HardwareResolveNames);
    config["idleWorkActive"] = idleWorkActive;
    config["developerMode"] = developerMode;
    json root;
    root["configuration"] = std::move(config);
    // nlohmann's default object keeps its keys in ascending byte order.
    stream << root.dump(4) << '\n';
    stream.flush();
    return !stream.bad();
}

namespace FileSystem {

std::filesystem::path getUserPath(const std::string& appId) {
    std::filesystem::path home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr) {
        home = variable;
    } else if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        home = entry->pw_dir;
    }
    if (home.empty()) {
        return {};
    }
    std::string dotted = "." + appId;
    std::error_code error;
    if (std::filesystem::is_directory(home / ".config", error)) {
        return home / ".config" / dotted;
    }
    return home / dotted;
}

} // namespace FileSystem

void UserPaths::setup(const std::filesystem::path& directory) {
    userDirectory = directory;
    if (userDirectory.empty()) {
        configurationPath.clear();
        imguiPath.clear();
        return;
    }
    configurationPath = userDirectory / "prism.json";
    imguiPath = userDirectory / "prism-imgui.ini";
}

} // namespace Prism
