#include "tools/game_editor_configuration.h"

#include <mutex>

#include "app/application.h"
#include "frame/state.h"
#include "imgui_platform/imgui_compat.h"
#include "render/render_target.h"
#include "render/shader_library.h"

namespace Prism {

int32_t firstColorFormat = 3;

namespace {

const char* const ModeNames[] = {"Original", "Expand", "Manual"};

// A combo over an enum whose items are in the order of its values.
template <typename Enum, size_t N>
bool enumCombo(const char* label, Enum& value, const char* const (&items)[N]) {
    int index = int(value);
    const bool changed = ImGui::Combo(label, &index, items, int(N));
    if (changed) {
        value = Enum(index);
    }
    return changed;
}

void group(const char* text) { ImGui::Text("%s", text); }

void heading(const char* text) {
    ImGui::NewLine();
    ImGui::Separator();
    ImGui::Text("%s", text);
    ImGui::Separator();
}

} // namespace

void drawConfigurationTab(State& state, int graphicsAPI, ConfigurationChanges& changes) {
    UserConfiguration& user = *state.externals.userConfig;
    heading("User Configuration (persistent)");

    static const char* const APINames[] = {"D3D12", "Vulkan", "Metal", "Automatic"};
    changes.user |= enumCombo("Graphics API", user.graphicsAPI, APINames);
    if (!UserConfiguration::isGraphicsAPISupported(user.graphicsAPI)) {
        ImGui::Text("This API is not available on this platform!");
    } else if (int(UserConfiguration::resolveGraphicsAPI(user.graphicsAPI)) != graphicsAPI) {
        ImGui::Text("You must restart the application for this change to be applied.");
    }

    static const char* const ResolutionNames[] = {"Original", "Window Integer Scale", "Manual"};
    changes.resolution |= enumCombo("Resolution Mode", user.resolution, ResolutionNames);
    if (user.resolution == Resolution::Manual) {
        changes.resolution |= ImGui::InputDouble("Resolution Multiplier", &user.resolutionMultiplier, 0.0, 0.0, "%.6f");
    }
    changes.user |= ImGui::InputInt("Downsample Multiplier", &user.downsampleMultiplier, 1, 100);

    static const char* const AntialiasingNames[] = {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"};
    RenderDevice* device = state.externals.device;
    const bool sampleLocations = device != nullptr && device->getCapabilities()->sampleLocations;
    ImGui::BeginDisabled(!sampleLocations);
    if (ImGui::BeginCombo("Antialiasing", AntialiasingNames[std::clamp(int(user.antialiasing), 0, 3)])) {
        const bool usesHDR = state.externals.shaderLibrary != nullptr && state.externals.shaderLibrary->usesHDR;
        const uint32_t colorCounts = device != nullptr ? device->getSupportedSampleCounts(RenderTarget::colorBufferFormat(usesHDR)) : 0;
        const uint32_t depthCounts = device != nullptr ? device->getSupportedSampleCounts(RenderTarget::depthBufferFormat()) : 0;
        for (int i = 0; i < 4; i++) {
            const uint32_t count = UserConfiguration::sampleCountOf(Antialiasing(i));
            if ((colorCounts & count) == 0 || (depthCounts & count) == 0) {
                continue;
            }
            const bool selected = int(user.antialiasing) == i;
            if (ImGui::Selectable(AntialiasingNames[i], selected)) {
                user.antialiasing = Antialiasing(i);
                changes.user = true;
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();

    static const char* const FilteringNames[] = {"Nearest", "Linear", "Pixel Scaling"};
    changes.user |= enumCombo("Filtering", user.filtering, FilteringNames);
    changes.resolution |= enumCombo("Aspect Ratio Mode", user.aspectRatio, ModeNames);
    if (user.aspectRatio == AspectRatio::Manual) {
        changes.resolution |= ImGui::InputDouble("Aspect Ratio", &user.aspectTarget, 0.0, 0.0, "%.6f");
    }
    changes.user |= enumCombo("Extended GBI Aspect Ratio Mode", user.extAspectRatio, ModeNames);
    if (user.extAspectRatio == AspectRatio::Manual) {
        changes.user |= ImGui::InputDouble("Extended GBI Aspect Ratio", &user.extAspectTarget, 0.0, 0.0, "%.6f");
    }
    static const char* const UpscaleNames[] = {"Original", "Scaled Only", "All"};
    changes.user |= enumCombo("Upscale 2D Mode", user.upscale2D, UpscaleNames);
    static const char* const RefreshNames[] = {"Original", "Display", "Manual"};
    changes.user |= enumCombo("Refresh Rate Mode", user.refreshRate, RefreshNames);
    if (user.refreshRate == RefreshRate::Manual) {
        changes.user |= ImGui::InputInt("Refresh Rate Target", &user.refreshRateTarget, 1, 100);
    }
    if (firstColorFormat == 3) {
        firstColorFormat = int32_t(user.internalColorFormat);
    }
    static const char* const ColorFormatNames[] = {"Standard", "High", "Automatic"};
    changes.user |= enumCombo("Color Format", user.internalColorFormat, ColorFormatNames);
    if (int32_t(user.internalColorFormat) != firstColorFormat) {
        ImGui::Text("You must restart the application for this change to be applied.");
    }
    static const char* const ResolveNames[] = {"Disabled", "Enabled", "Automatic"};
    if (enumCombo("Hardware Resolve", user.hardwareResolve, ResolveNames)) {
        changes.user = true;
        if (state.externals.shaderLibrary != nullptr) {
            state.externals.shaderLibrary->usesHardwareResolve = user.hardwareResolve != HardwareResolve::Disabled;
        }
    }
    changes.user |= ImGui::Checkbox("Three-Point Filtering", &user.threePointFiltering);
    changes.user |= ImGui::Checkbox("High Performance State", &user.idleWorkActive);

    heading("Emulator Configuration (not persistent)");
    EmulatorConfiguration& emulator = *state.externals.emulatorConfig;
    group("Dither");
    ImGui::Indent();
    changes.emulator |= ImGui::Checkbox("Post Blend Noise", &emulator.dither.postBlendNoise);
    changes.emulator |= ImGui::Checkbox("Post Blend Noise Negative", &emulator.dither.postBlendNoiseNegative);
    ImGui::Unindent();
    group("Framebuffer");
    ImGui::Indent();
    changes.emulator |= ImGui::Checkbox("Render to RAM", &emulator.framebuffer.renderToRAM);
    changes.emulator |= ImGui::Checkbox("Copy with GPU", &emulator.framebuffer.copyWithGPU);
    ImGui::Unindent();

    heading("Enhancement Configuration (not persistent)");
    EnhancementConfiguration& enhancement = *state.externals.enhancementConfig;
    // Settings without a change flag reach the other threads only with
    // another enhancement change.
    group("Framebuffer");
    ImGui::Indent();
    ImGui::Checkbox("Reinterpretation Fix ULS", &enhancement.framebuffer.reinterpretationFixULS);
    ImGui::Unindent();
    group("Presentation");
    ImGui::Indent();
    static const char* const PresentationNames[] = {"Console", "Skip Buffering", "Present Early"};
    changes.enhancement |= enumCombo("Mode##Presentation", enhancement.presentation.mode, PresentationNames);
    ImGui::Unindent();
    group("Rect");
    ImGui::Indent();
    changes.enhancement |= ImGui::Checkbox("Fix LR with Scissor", &enhancement.rect.fixRectLR);
    ImGui::Unindent();
    group("F3DEX");
    ImGui::Indent();
    ImGui::Checkbox("Force Branch", &enhancement.f3dex.forceBranch);
    ImGui::Unindent();
    group("S2DEX");
    ImGui::Indent();
    ImGui::Checkbox("Fix Bilerp Mismatch", &enhancement.s2dex.fixBilerpMismatch);
    ImGui::Checkbox("Framebuffer Fast Path", &enhancement.s2dex.framebufferFastPath);
    ImGui::Unindent();
    group("Textures");
    ImGui::Indent();
    changes.enhancement |= ImGui::Checkbox("Scale LOD", &enhancement.textures.scaleLOD);
    ImGui::Unindent();
}

void handOverConfigurationChanges(State& state, const ConfigurationChanges& changes, uint32_t previousSampleCount) {
    UserConfiguration& user = *state.externals.userConfig;
    if (user.msaaSampleCount() != previousSampleCount && state.externals.application != nullptr) {
        state.externals.application->updateMultisampling();
    }
    SharedQueueState& shared = *state.externals.sharedQueueState;
    if (changes.user || changes.resolution) {
        state.configurationChanged = true;
        user.validate();
        std::lock_guard lock(shared.mutex);
        shared.pushUserConfig(user, false);
        shared.rebuildRenderTargets = changes.resolution;
    }
    if (changes.enhancement) {
        std::lock_guard lock(shared.mutex);
        shared.enhancementConfig = *state.externals.enhancementConfig;
    }
    if (changes.emulator) {
        std::lock_guard lock(shared.mutex);
        shared.emulatorConfig = *state.externals.emulatorConfig;
    }
}

} // namespace Prism
