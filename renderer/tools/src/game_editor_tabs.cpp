#include "tools/game_editor_tabs.h"

#include <mutex>

#include "app/application.h"
#include "app/application_window.h"
#include "app/present_queue.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "imgui_platform/imgui_compat.h"
#include "lineplot/line_plot.h"
#include "render/raster_shader_cache.h"
#include "textures/texture_cache.h"
#include "tools/file_dialog.h"

namespace Prism {

namespace {

const FileFilter PackFilter{"PTZ Files", "ptz"};

struct TexturesView {
    std::vector<ReplacementDirectory> sources;
    bool singleDirectory = false;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
};

TexturesView readTextures(TextureCache& cache) {
    TexturesView view;
    std::lock_guard lock(cache.textureMapMutex);
    const ReplacementMap& map = cache.textureMap.replacementMap;
    view.sources = map.replacementDirectories;
    view.singleDirectory = map.singleDirectoryLoaded;
    view.defaultOperation = map.db.config.defaultOperation;
    view.defaultShift = map.db.config.defaultShift;
    return view;
}

void plotTimer(const char* label, const ProfilingTimer& timer) {
    LinePlot::plotLine(label, timer.data(), int(timer.size()), 1.0, 0.0, int(timer.index()), sizeof(double));
}

void averageLine(const char* format, const ProfilingTimer& timer) {
    const double average = timer.average();
    ImGui::Text(format, average, 1000.0 / average);
}

} // namespace

void runTexturesTabActions(State& state, const TexturesTabButtons& buttons) {
    TextureCache* cache = state.externals.textureCache;
    if (cache == nullptr) {
        return;
    }
    if (buttons.loadPack) {
        const std::filesystem::path file = FileDialog::openFile({PackFilter});
        if (!file.empty()) {
            cache->loadReplacementDirectory({file, ""});
        }
    } else if (buttons.loadDirectory) {
        const std::filesystem::path folder = FileDialog::pickFolder();
        if (!folder.empty()) {
            cache->loadReplacementDirectory({folder, ""});
        }
    } else if (buttons.saveDirectory) {
        cache->saveReplacementDatabase();
    } else if (buttons.dump) {
        if (state.textureDumpPath.empty()) {
            // Every texture is dumped again into the new folder.
            state.textureDumpPath = FileDialog::pickFolder();
            state.textureManager.dumpedHashSet.clear();
        } else {
            state.textureDumpPath.clear();
        }
    }
    if (buttons.removeUnused) {
        cache->removeUnusedEntriesFromDatabase();
    }
    if (buttons.unload) {
        cache->clearReplacementDirectories();
    }
    if (buttons.loadPacks || buttons.loadDirectories) {
        std::vector<ReplacementDirectory> chosen;
        for (;;) {
            const std::filesystem::path path = buttons.loadPacks ? FileDialog::openFile({PackFilter}) : FileDialog::pickFolder();
            if (path.empty()) {
                break;
            }
            chosen.push_back({path, ""});
        }
        if (!chosen.empty()) {
            cache->loadReplacementDirectories(chosen);
        }
    }
}

void drawTexturesTab(State& state) {
    TextureCache* cache = state.externals.textureCache;
    if (cache == nullptr) {
        return;
    }
    const TexturesView view = readTextures(*cache);
    for (const ReplacementDirectory& source : view.sources) {
        ImGui::Text("Texture replacement path: %s", source.dirOrZipPath.string().c_str());
    }
    if (!view.sources.empty()) {
        ImGui::BeginDisabled(!view.singleDirectory);
        static const char* const ShiftNames[] = {"None", "Half"};
        static const char* const OperationNames[] = {"Preload", "Stream", "Stall"};
        int shift = int(view.defaultShift);
        if (ImGui::Combo("Default Shift", &shift, ShiftNames, IM_ARRAYSIZE(ShiftNames))) {
            cache->setDefaultShift(ReplacementShift(shift));
        }
        int operation = int(view.defaultOperation);
        if (ImGui::Combo("Default Operation", &operation, OperationNames, IM_ARRAYSIZE(OperationNames))) {
            cache->setDefaultOperation(ReplacementOperation(operation));
        }
        if (readTextures(*cache).defaultOperation != ReplacementOperation::Stream) {
            ImGui::Text("Operation modes other than 'Stream' are not good for performance.");
            ImGui::Text("Only set this if you know what you're doing!");
        }
        ImGui::EndDisabled();
        if (!view.singleDirectory) {
            ImGui::Text("Properties can only be edited when loading a texture pack as a single directory.");
        }
    }
    ImGui::BeginChild("##textureReplacements", ImVec2(0, ImGui::GetContentRegionAvail().y - 64.0f));
    ImGui::EndChild();

    TexturesTabButtons buttons;
    buttons.loadPack = ImGui::Button("Load pack");
    ImGui::SameLine();
    buttons.loadDirectory = ImGui::Button("Load directory");
    ImGui::SameLine();
    buttons.saveDirectory = ImGui::Button("Save directory");
    ImGui::SameLine();
    buttons.dump = ImGui::Button(state.textureDumpPath.empty() ? "Start dumping textures" : "Stop dumping textures");
    if (view.singleDirectory) {
        ImGui::SameLine();
        buttons.removeUnused = ImGui::Button("Remove unused entries");
    }
    if (!view.sources.empty()) {
        ImGui::SameLine();
        buttons.unload = ImGui::Button("Unload textures");
    }
    buttons.loadPacks = ImGui::Button("Load packs");
    ImGui::SameLine();
    buttons.loadDirectories = ImGui::Button("Load directories");
    ImGui::SameLine();
    runTexturesTabActions(state, buttons);
}

void drawRenderTab(State& state, int graphicsAPI) {
    const StateExternals& ext = state.externals;
    ProfilingTimer empty(120);
    const ProfilingTimer& present = ext.presentQueue != nullptr ? ext.presentQueue->presentProfiler : empty;
    const ProfilingTimer& renderer = ext.workloadQueue != nullptr ? ext.workloadQueue->rendererProfiler : empty;
    const ProfilingTimer& matching = ext.workloadQueue != nullptr ? ext.workloadQueue->matchingProfiler : empty;
    const ProfilingTimer& workload = ext.workloadQueue != nullptr ? ext.workloadQueue->workloadProfiler : empty;
    const ProfilingTimer& displayListAPI = ext.displayListProfiler != nullptr ? *ext.displayListProfiler : empty;
    const ProfilingTimer& screenAPI = ext.screenProfiler != nullptr ? *ext.screenProfiler : empty;
    if (LinePlot::beginPlot("Frametimes", ImVec2(-1.0f, 0.0f))) {
        LinePlot::setupAxisY("ms", true);
        LinePlot::setupAxisLimitsY(0.0, 20.0, LinePlot::Condition::Once);
        plotTimer("Present", present);
        plotTimer("Renderer", renderer);
        plotTimer("Matching", matching);
        plotTimer("Workload", workload);
        plotTimer("Display List (API)", displayListAPI);
        plotTimer("Display List (CPU)", state.displayListTimer);
        LinePlot::hideNextSeries(LinePlot::Condition::Once);
        plotTimer("Update Screen (API)", screenAPI);
        plotTimer("Update Screen (VI Changed)", state.framebufferChangeTimer);
        plotTimer("Update Screen (CPU)", state.screenUpdateTimer);
        LinePlot::endPlot();

        averageLine("Average Present (OS): %fms (%.1f FPS)\n", present);
        averageLine("Average Renderer: %fms (%.1f FPS)\n", renderer);
        averageLine("Average Matching (CPU): %fms (%.1f FPS)\n", matching);
        averageLine("Average Workload: %fms (%.1f FPS)\n", workload);
        averageLine("Average Display List (API): %fms (%.1f FPS)\n", displayListAPI);
        averageLine("Average Display List (CPU): %fms (%.1f FPS)\n", state.displayListTimer);
        averageLine("Average Update Screen (API): %fms (%.1f FPS)\n", screenAPI);
        averageLine("Average Update Screen (VI Changed): %fms (%.1f FPS)\n", state.framebufferChangeTimer);
        averageLine("Average Update Screen (CPU): %fms (%.1f FPS)\n", state.screenUpdateTimer);
        ImGui::NewLine();
        if (ext.textureCache != nullptr) {
            uint64_t used = 0;
            uint64_t cached = 0;
            uint64_t limit = 0;
            ext.textureCache->getPoolStatistics(used, cached, limit);
            constexpr double BytesToMB = 1.0 / 1048576.0;
            ImGui::Text("Texture Pool Used: %.1f MB\n", double(used) * BytesToMB);
            ImGui::Text("Texture Pool Cached: %.1f MB\n", double(cached) * BytesToMB);
            ImGui::Text("Texture Pool Limit: %1.f MB\n", double(limit) * BytesToMB);
            ImGui::Text("Average Texture Stream: %fms\n", double(ext.textureCache->getAverageStreamTime()) / 1000.0);
        }
    }
    ImGui::NewLine();
    ImGui::Text("Specialized Shaders: %u", ext.rasterShaderCache != nullptr ? ext.rasterShaderCache->shaderCount() : 0u);
    ImGui::NewLine();
    if (ext.workloadQueue != nullptr) {
        bool ubershadersOnly = ext.workloadQueue->ubershadersOnly.load();
        bool ubershadersVisible = ext.workloadQueue->ubershadersVisible.load();
        ImGui::Checkbox("Ubershaders Only", &ubershadersOnly);
        ImGui::Checkbox("Ubershaders Visible", &ubershadersVisible);
        ext.workloadQueue->ubershadersOnly.exchange(ubershadersOnly);
        ext.workloadQueue->ubershadersVisible.exchange(ubershadersVisible);
    }
    ImGui::NewLine();
    static const char* const APINames[] = {"Graphics API: D3D12", "Graphics API: Vulkan", "Graphics API: Metal"};
    ImGui::Text("%s", graphicsAPI >= 0 && graphicsAPI < 3 ? APINames[graphicsAPI] : "Graphics API: Unknown");
    ImGui::Text("Display Refresh Rate (OS): %d\n", ext.appWindow != nullptr ? int(ext.appWindow->getRefreshRate()) : 0);
    if (ext.device != nullptr) {
        const RenderDeviceCapabilities& capabilities = *ext.device->getCapabilities();
        if (capabilities.displayTiming && ext.swapChain != nullptr) {
            ImGui::Text("Display Refresh Rate (RHI): %d\n", int(ext.swapChain->getRefreshRate()));
        }
        const RenderDeviceDescription& description = *ext.device->getDescription();
        ImGui::Text("Vendor ID: 0x%08x", description.vendor);
        ImGui::Text("Driver Version: 0x%016lx", (unsigned long)description.driverVersion);
        ImGui::Text("Raytracing: %d", int(capabilities.raytracing));
        ImGui::Text("Raytracing State Update: %d", int(capabilities.raytracingStateUpdate));
        ImGui::Text("Sample Locations: %d", int(capabilities.sampleLocations));
        ImGui::Text("Descriptor Indexing: %d", int(capabilities.descriptorIndexing));
        ImGui::Text("Scalar Block Layout: %d", int(capabilities.scalarBlockLayout));
        ImGui::Text("Present Wait: %d", int(capabilities.presentWait));
        ImGui::Text("Display Timing: %d", int(capabilities.displayTiming));
        ImGui::Text("Prefer HDR: %d", int(capabilities.preferHDR));
    }
}

} // namespace Prism
