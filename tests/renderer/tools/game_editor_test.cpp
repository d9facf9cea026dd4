// The game editor's Textures tab actions over a texture cache with packs the
// tests write, and the hand-over of configuration changes.
#include <gtest/gtest.h>

#include "app/present_queue.h"
#include "filedialog/file_dialog.h"
#include "frame/state.h"
#include "frame/workload_queue.h"
#include "hle/interpreter.h"
#include "imgui_platform/imgui_compat.h"
#include <imgui_internal.h>
#include "lineplot/line_plot.h"
#include "pack_cache_fixture.h"
#include "tools/game_editor_configuration.h"
#include "tools/game_editor_tabs.h"

namespace {

using zbc::test::PackFolder;
using zbc::test::packDatabase;

// Answers the dialogs from a script, one answer per dialog, and keeps the
// order in which they were asked for.
class ScriptedDialogs final : public filedialog::Backend {
public:
    bool init(std::string&) override { return true; }
    void quit() override {}
    filedialog::Result pickFolder(std::string& path, std::string&) override {
        calls.push_back("pickFolder");
        return next(path);
    }
    filedialog::Result openFile(const std::vector<filedialog::Filter>& filters, std::string& path, std::string&) override {
        calls.push_back("openFile:" + (filters.empty() ? std::string() : filters[0].name + ":" + filters[0].patterns.at(0)));
        return next(path);
    }
    filedialog::Result saveFile(const std::vector<filedialog::Filter>&, std::string&, std::string&) override {
        calls.push_back("saveFile");
        return filedialog::Result::Cancel;
    }
    filedialog::Result next(std::string& path) {
        if (answers.empty()) {
            return filedialog::Result::Cancel;
        }
        path = answers.front();
        answers.erase(answers.begin());
        return path.empty() ? filedialog::Result::Cancel : filedialog::Result::Okay;
    }
    std::vector<std::string> answers;
    std::vector<std::string> calls;
};

class TexturesTab : public zbc::test::PackCacheTest {
protected:
    void SetUp() override {
        PackCacheTest::SetUp();
        state = std::make_unique<Prism::State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.workloadQueue = &workloadQueue;
        externals.textureCache = cache.get();
        state->setup(externals);
        filedialog::setBackend(&dialogs);
    }
    void TearDown() override {
        filedialog::setBackend(nullptr);
        state.reset();
        PackCacheTest::TearDown();
    }

    std::vector<std::string> sources() {
        std::lock_guard lock(cache->textureMapMutex);
        std::vector<std::string> paths;
        for (const Prism::ReplacementDirectory& d : cache->textureMap.replacementMap.replacementDirectories) {
            paths.push_back(d.dirOrZipPath.string());
        }
        return paths;
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x10000);
    uint32_t miInterrupt = 0;
    Prism::WorkloadQueue workloadQueue;
    Prism::Interpreter interpreter;
    std::unique_ptr<Prism::State> state;
    ScriptedDialogs dialogs;
};

TEST_F(TexturesTab, LoadPacksAsksUntilADialogIsCancelledThenLoadsAllInOrder) {
    PackFolder first("first");
    first.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    PackFolder second("second");
    second.write("prism.json", packDatabase({{"b", 0x22, "", ""}}));
    dialogs.answers = {second.root().string(), first.root().string(), ""};
    Prism::TexturesTabButtons buttons;
    buttons.loadPacks = true;
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>(3, "openFile:PTZ Files:*.ptz")));
    EXPECT_EQ(sources(), (std::vector<std::string>{second.root().string(), first.root().string()}));
}

TEST_F(TexturesTab, LoadDirectoriesCancelledAtOnceLoadsNothing) {
    dialogs.answers = {""};
    Prism::TexturesTabButtons buttons;
    buttons.loadDirectories = true;
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"pickFolder"}));
    EXPECT_TRUE(sources().empty());
}

TEST_F(TexturesTab, OneFirstRowActionRunsByPriorityAndTheSecondRowPrefersPacks) {
    PackFolder pack("pack");
    pack.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    dialogs.answers = {pack.root().string(), ""};
    Prism::TexturesTabButtons buttons;
    buttons.loadPack = true;
    buttons.loadDirectory = true;
    buttons.saveDirectory = true;
    buttons.dump = true;
    buttons.loadPacks = true;
    buttons.loadDirectories = true;
    Prism::runTexturesTabActions(*state, buttons);
    // "Load pack", then the "Load packs" loop; no folder dialog.
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"openFile:PTZ Files:*.ptz", "openFile:PTZ Files:*.ptz"}));
    EXPECT_EQ(sources(), (std::vector<std::string>{pack.root().string()}));
    EXPECT_TRUE(state->textureDumpPath.empty());

    // Without "Load pack", "Load directory" wins over the dump button.
    dialogs.calls.clear();
    dialogs.answers = {""};
    buttons = {};
    buttons.loadDirectory = true;
    buttons.dump = true;
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"pickFolder"}));
    EXPECT_TRUE(state->textureDumpPath.empty());
}

TEST_F(TexturesTab, TheDumpButtonStartsIntoTheChosenFolderAndStops) {
    state->textureManager.dumpedHashSet = {1, 2};
    dialogs.answers = {"/dumps/here"};
    Prism::TexturesTabButtons buttons;
    buttons.dump = true;
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_EQ(state->textureDumpPath, "/dumps/here");
    EXPECT_TRUE(state->textureManager.dumpedHashSet.empty());
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_TRUE(state->textureDumpPath.empty());
    EXPECT_EQ(dialogs.calls.size(), 1u);
}

TEST_F(TexturesTab, UnloadActsBesideAFirstRowAction) {
    PackFolder pack("pack");
    pack.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    ASSERT_TRUE(cache->loadReplacementDirectory({pack.root(), ""}));
    Prism::TexturesTabButtons buttons;
    buttons.saveDirectory = true;
    buttons.unload = true;
    Prism::runTexturesTabActions(*state, buttons);
    EXPECT_TRUE(sources().empty());
    EXPECT_TRUE(std::filesystem::exists(pack.root() / "prism.json"));
}

class ConfigurationHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::make_unique<Prism::State>(rdram.data(), rdram.size(), &miInterrupt, nullptr);
        Prism::StateExternals externals;
        externals.interpreter = &interpreter;
        externals.workloadQueue = &workloadQueue;
        externals.userConfig = &userConfig;
        externals.emulatorConfig = &emulatorConfig;
        externals.enhancementConfig = &enhancementConfig;
        externals.sharedQueueState = &shared;
        state->setup(externals);
    }

    std::vector<uint8_t> rdram = std::vector<uint8_t>(0x10000);
    uint32_t miInterrupt = 0;
    Prism::WorkloadQueue workloadQueue;
    Prism::Interpreter interpreter;
    Prism::UserConfiguration userConfig;
    Prism::EmulatorConfiguration emulatorConfig;
    Prism::EnhancementConfiguration enhancementConfig;
    Prism::SharedQueueState shared;
    std::unique_ptr<Prism::State> state;
};

TEST_F(ConfigurationHandOver, AResolutionChangeRaisesBothSharedFlags) {
    userConfig.resolution = Prism::Resolution::Manual;
    userConfig.downsampleMultiplier = 0;
    shared.userConfigApplied = true;
    Prism::handOverConfigurationChanges(*state, {false, true, false, false}, userConfig.msaaSampleCount());
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_TRUE(shared.rebuildRenderTargets);
    EXPECT_FALSE(shared.userConfigApplied);
    EXPECT_TRUE(state->configurationChanged);
    EXPECT_EQ(shared.userConfig.resolution, Prism::Resolution::Manual);
    // Validated before it is handed over.
    EXPECT_EQ(userConfig.downsampleMultiplier, 1);
    EXPECT_EQ(shared.userConfig.downsampleMultiplier, 1);
}

TEST_F(ConfigurationHandOver, AnotherUserChangeClearsTheResolutionFlag) {
    shared.rebuildRenderTargets = true;
    userConfig.filtering = Prism::Filtering::Nearest;
    Prism::handOverConfigurationChanges(*state, {true, false, false, false}, userConfig.msaaSampleCount());
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_FALSE(shared.rebuildRenderTargets);
    EXPECT_EQ(shared.userConfig.filtering, Prism::Filtering::Nearest);
}

TEST_F(ConfigurationHandOver, EachRecordIsCopiedOnlyWithItsOwnFlag) {
    // Edited in place, but no flag raised: nothing reaches the shared copies.
    enhancementConfig.f3dex.forceBranch = true;
    emulatorConfig.framebuffer.renderToRAM = false;
    userConfig.filtering = Prism::Filtering::Nearest;
    Prism::handOverConfigurationChanges(*state, {}, userConfig.msaaSampleCount());
    EXPECT_FALSE(shared.enhancementConfig.f3dex.forceBranch);
    EXPECT_TRUE(shared.emulatorConfig.framebuffer.renderToRAM);
    EXPECT_FALSE(shared.userConfigChanged);
    EXPECT_FALSE(state->configurationChanged);

    Prism::handOverConfigurationChanges(*state, {false, false, true, false}, userConfig.msaaSampleCount());
    EXPECT_TRUE(shared.enhancementConfig.f3dex.forceBranch);
    EXPECT_TRUE(shared.emulatorConfig.framebuffer.renderToRAM);
    EXPECT_FALSE(shared.userConfigChanged);

    Prism::handOverConfigurationChanges(*state, {false, false, false, true}, userConfig.msaaSampleCount());
    EXPECT_FALSE(shared.emulatorConfig.framebuffer.renderToRAM);
    EXPECT_NE(shared.userConfig.filtering, Prism::Filtering::Nearest);
}

} // namespace

namespace {

// The Configuration tab's texts, captured through ImGui's log.
class ConfigurationTabTexts : public ConfigurationHandOver {
protected:
    void SetUp() override {
        ConfigurationHandOver::SetUp();
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 2000);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        ImGui::DestroyContext();
        ConfigurationHandOver::TearDown();
    }

    std::string tabText(int graphicsAPI) {
        std::string text;
        ImGuiCompat::newFrame();
        ImGui::Begin("Game editor");
        ImGui::LogToBuffer();
        Prism::ConfigurationChanges changes;
        Prism::drawConfigurationTab(*state, graphicsAPI, changes);
        text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    }
};

struct ApiRow {
    const char* name;
    Prism::GraphicsAPI chosen;
    bool unavailable;
    bool restart;
};

TEST_F(ConfigurationTabTexts, TheGraphicsAPILinesFollowTheChosenValue) {
    const ApiRow rows[] = {
        {"D3D12", Prism::GraphicsAPI::D3D12, true, false},
        {"Metal", Prism::GraphicsAPI::Metal, true, false},
        {"VulkanInUse", Prism::GraphicsAPI::Vulkan, false, false},
        {"AutomaticIsVulkan", Prism::GraphicsAPI::Automatic, false, false},
    };
    // The colour format is captured on the first drawing: no restart line
    // comes from it here.
    for (const ApiRow& row : rows) {
        SCOPED_TRACE(row.name);
        userConfig.graphicsAPI = row.chosen;
        const std::string text = tabText(1);
        EXPECT_EQ(text.find("This API is not available on this platform!") != std::string::npos, row.unavailable);
        EXPECT_EQ(text.find("You must restart the application for this change to be applied.") != std::string::npos, row.restart);
    }
    // With another API in use, a supported choice asks for a restart.
    userConfig.graphicsAPI = Prism::GraphicsAPI::Vulkan;
    EXPECT_NE(tabText(0).find("You must restart the application for this change to be applied."), std::string::npos);
}

TEST_F(ConfigurationTabTexts, AColorFormatOtherThanTheFirstSeenAsksForARestart) {
    userConfig.graphicsAPI = Prism::GraphicsAPI::Vulkan;
    tabText(1);
    const int32_t first = Prism::firstColorFormat;
    EXPECT_EQ(first, int32_t(userConfig.internalColorFormat));
    userConfig.internalColorFormat = Prism::InternalColorFormat(first == 0 ? 1 : 0);
    EXPECT_NE(tabText(1).find("You must restart the application for this change to be applied."), std::string::npos);
    EXPECT_EQ(Prism::firstColorFormat, first) << "captured once";
    userConfig.internalColorFormat = Prism::InternalColorFormat(first);
    EXPECT_EQ(tabText(1).find("You must restart"), std::string::npos);
}

} // namespace

namespace {

// The window is drawn only into an open inspector: without one the call
// leaves everything as it was.
class GameEditorWithoutInspector : public ConfigurationHandOver {
protected:
    void SetUp() override {
        ConfigurationHandOver::SetUp();
        state->externals.presentQueue = &presents;
    }

    Prism::PresentQueue presents;
};

TEST_F(GameEditorWithoutInspector, ReturnsAtOnceReleasingTheLockAndHandingNothingOver) {
    ASSERT_EQ(presents.inspector, nullptr);
    ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
    state->debugger.camera.enabled = true;
    shared.userConfigApplied = true;
    shared.rebuildRenderTargets = true;
    userConfig.downsampleMultiplier = 0;
    state->inspect();
    EXPECT_TRUE(presents.inspectorMutex.try_lock()) << "the inspector's lock is still held";
    presents.inspectorMutex.unlock();
    // No UI frame was begun, and the free camera was left alone.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
    EXPECT_TRUE(state->debugger.camera.enabled);
    // No configuration was validated, saved or handed over.
    EXPECT_EQ(userConfig.downsampleMultiplier, 0);
    EXPECT_FALSE(state->configurationChanged);
    EXPECT_FALSE(shared.userConfigChanged);
    EXPECT_TRUE(shared.userConfigApplied);
    EXPECT_TRUE(shared.rebuildRenderTargets);
}

} // namespace

namespace {

// The Textures tab's texts and buttons, captured through ImGui's log.
class TexturesTabTexts : public TexturesTab {
protected:
    void SetUp() override {
        TexturesTab::SetUp();
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        ImGui::DestroyContext();
        TexturesTab::TearDown();
    }

    std::string tabText() {
        ImGuiCompat::newFrame();
        ImGui::Begin("Game editor");
        ImGui::LogToBuffer();
        Prism::drawTexturesTab(*state);
        std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    }

    void setDatabase(bool singleDirectory, Prism::ReplacementOperation operation, Prism::ReplacementShift shift) {
        std::lock_guard lock(cache->textureMapMutex);
        cache->textureMap.replacementMap.singleDirectoryLoaded = singleDirectory;
        cache->textureMap.replacementMap.db.config.defaultOperation = operation;
        cache->textureMap.replacementMap.db.config.defaultShift = shift;
    }
};

bool shows(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

constexpr const char* PerformanceWarning = "Operation modes other than 'Stream' are not good for performance.";
constexpr const char* SingleDirectoryNote =
    "Properties can only be edited when loading a texture pack as a single directory.";

TEST_F(TexturesTabTexts, WithoutSourcesOnlyTheSingleDirectoryFlagAddsAButton) {
    struct Row {
        const char* name;
        bool singleDirectory;
    };
    for (const Row row : {Row{"NotSingle", false}, Row{"Single", true}}) {
        SCOPED_TRACE(row.name);
        setDatabase(row.singleDirectory, Prism::ReplacementOperation::Stall, Prism::ReplacementShift::None);
        const std::string text = tabText();
        EXPECT_FALSE(shows(text, "Texture replacement path:"));
        EXPECT_FALSE(shows(text, "Default Shift"));
        EXPECT_FALSE(shows(text, "Default Operation"));
        EXPECT_FALSE(shows(text, PerformanceWarning));
        EXPECT_FALSE(shows(text, "Unload textures"));
        EXPECT_EQ(shows(text, "Remove unused entries"), row.singleDirectory);
        for (const char* button : {"Load pack", "Load directory", "Save directory", "Start dumping textures", "Load packs",
                                   "Load directories"}) {
            EXPECT_TRUE(shows(text, button)) << button;
        }
    }
}

TEST_F(TexturesTabTexts, LoadedSourcesShowTheirPathsDefaultsAndWarnings) {
    PackFolder first("first");
    first.write("prism.json", packDatabase({{"a", 0x11, "", ""}}));
    PackFolder second("second");
    second.write("prism.json", packDatabase({{"b", 0x22, "", ""}}));
    ASSERT_TRUE(cache->loadReplacementDirectories({{second.root(), ""}, {first.root(), ""}}));
    struct Row {
        const char* name;
        bool singleDirectory;
        Prism::ReplacementOperation operation;
        Prism::ReplacementShift shift;
        bool warned;
    };
    const Row rows[] = {
        {"StreamIsQuiet", false, Prism::ReplacementOperation::Stream, Prism::ReplacementShift::Half, false},
        {"StallWarns", true, Prism::ReplacementOperation::Stall, Prism::ReplacementShift::None, true},
        {"AutoWarnsWithEmptyPreviews", true, Prism::ReplacementOperation::Auto, Prism::ReplacementShift::Auto, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setDatabase(row.singleDirectory, row.operation, row.shift);
        const std::string text = tabText();
        const size_t secondAt = text.find("Texture replacement path: " + second.root().string());
        const size_t firstAt = text.find("Texture replacement path: " + first.root().string());
        ASSERT_NE(secondAt, std::string::npos);
        ASSERT_NE(firstAt, std::string::npos);
        EXPECT_LT(secondAt, firstAt) << "oldest first";
        EXPECT_TRUE(shows(text, "Default Shift"));
        EXPECT_TRUE(shows(text, "Default Operation"));
        EXPECT_EQ(shows(text, PerformanceWarning), row.warned);
        EXPECT_EQ(shows(text, "Only set this if you know what you're doing!"), row.warned);
        EXPECT_EQ(shows(text, SingleDirectoryNote), !row.singleDirectory);
        EXPECT_EQ(shows(text, "Remove unused entries"), row.singleDirectory);
        EXPECT_TRUE(shows(text, "Unload textures"));
        // The combos' previews name only the values they list.
        EXPECT_EQ(shows(text, "Preload"), false);
        EXPECT_EQ(shows(text, "Stall"), row.operation == Prism::ReplacementOperation::Stall);
        EXPECT_EQ(shows(text, "None"), row.shift == Prism::ReplacementShift::None);
        EXPECT_EQ(shows(text, "Half"), row.shift == Prism::ReplacementShift::Half);
    }
    state->textureDumpPath = "/dumps";
    const std::string dumping = tabText();
    EXPECT_TRUE(shows(dumping, "Stop dumping textures"));
    EXPECT_FALSE(shows(dumping, "Start dumping textures"));
}

} // namespace

namespace {

// The Render tab's texts, captured through ImGui's log, with the plot's own
// context beside ImGui's.
class RenderTabTexts : public TexturesTab {
protected:
    void SetUp() override {
        TexturesTab::SetUp();
        ImGui::CreateContext();
        LinePlot::createContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1600);
        ImGui::GetIO().IniFilename = nullptr;
    }
    void TearDown() override {
        LinePlot::destroyContext();
        ImGui::DestroyContext();
        TexturesTab::TearDown();
    }

    std::string tabText(int graphicsAPI) {
        ImGuiCompat::newFrame();
        ImGui::SetNextWindowSize(ImVec2(1200, 1500));
        ImGui::Begin("Game editor");
        ImGui::LogToBuffer();
        Prism::drawRenderTab(*state, graphicsAPI);
        std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Render();
        return text;
    }
};

TEST_F(RenderTabTexts, EmptyTimersGiveInfiniteRatesAndTheAPIIsNamed) {
    const std::string text = tabText(1);
    // Nothing measured yet: an average of zero milliseconds.
    EXPECT_NE(text.find("Average Present (OS): 0.000000ms (inf FPS)"), std::string::npos) << text;
    EXPECT_NE(text.find("Average Update Screen (CPU): 0.000000ms (inf FPS)"), std::string::npos);
    EXPECT_NE(text.find("Texture Pool Used: 0.0 MB"), std::string::npos);
    EXPECT_NE(text.find("Graphics API: Vulkan"), std::string::npos);
    // No device: neither its refresh rate nor its description.
    EXPECT_EQ(text.find("Display Refresh Rate (RHI)"), std::string::npos);
    EXPECT_EQ(text.find("Vendor ID"), std::string::npos);
    EXPECT_NE(tabText(3).find("Graphics API: Unknown"), std::string::npos);
    EXPECT_NE(tabText(-1).find("Graphics API: Unknown"), std::string::npos);
}

} // namespace
