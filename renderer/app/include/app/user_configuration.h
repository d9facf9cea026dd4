// The renderer's configuration records and the per-user directory. Only the
// user configuration can be stored, as the object "configuration" of
// "prism.json"; the emulator and enhancement switches live only in memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace Prism {

enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
enum class DisplayBuffering : int32_t { Double = 0, Triple = 1 };
enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

// 16:9 as the single-precision division gives it.
constexpr double DefaultAspectTarget = double(16.0f / 9.0f);

struct UserConfiguration {
    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    DisplayBuffering displayBuffering = DisplayBuffering::Double;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Clamps every field into its range; an API this platform lacks becomes Automatic.
    void validate();
    uint32_t msaaSampleCount() const { return sampleCountOf(antialiasing); }
    static uint32_t sampleCountOf(Antialiasing antialiasing);
    static bool isGraphicsAPISupported(GraphicsAPI api);
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI api);
    // On a parse or type error: prints "JSON parsing error: ...", restores
    // the defaults and returns false.
    bool read(std::istream& stream);
    bool write(std::ostream& stream) const;

    bool operator==(const UserConfiguration&) const = default;
};

enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

struct EmulatorConfiguration {
    struct {
        bool postBlendNoise = true;
        bool postBlendNoiseNegative = false;
    } dither;
    struct {
        bool renderToRAM = true;
        bool copyWithGPU = true;
    } framebuffer;
};

struct EnhancementConfiguration {
    struct {
        bool reinterpretationFixULS = true;
    } framebuffer;
    struct {
        PresentationMode mode = PresentationMode::SkipBuffering;
    } presentation;
    struct {
        bool fixRectLR = true;
    } rect;
    struct {
        bool forceBranch = false;
    } f3dex;
    struct {
        bool fixBilerpMismatch = true;
        bool framebufferFastPath = true;
    } s2dex;
    struct {
        bool scaleLOD = false;
    } textures;
};

namespace FileSystem {
// The per-user directory: ".<appId>" inside ~/.config when that folder
// exists, else inside the home directory; empty when there is no home.
std::filesystem::path getUserPath(const std::string& appId);
} // namespace FileSystem

struct UserPaths {
    std::filesystem::path userDirectory;
    std::filesystem::path configurationPath;
    std::filesystem::path imguiPath;

    void setup(const std::filesystem::path& directory);
    bool isEmpty() const { return userDirectory.empty(); }
};

} // namespace Prism
