// Line plots in a headless ImGui context: what each frame's plot draws into
// the window, the legend's toggling and the y axis.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lineplot/line_plot.h"

namespace {

class LinePlotFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.IniFilename = nullptr;
        LinePlot::createContext();
    }

    void TearDown() override {
        LinePlot::destroyContext();
        ImGui::DestroyContext();
    }

    // One UI frame with one window holding the plot that draw builds.
    template <typename Draw>
    void frame(Draw draw) {
        ImGuiCompat::newFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Plots");
        if (LinePlot::beginPlot("Frametimes")) {
            draw();
            LinePlot::endPlot();
        }
        ImGui::End();
        ImGui::Render();
    }
};

const char* const SeriesNames[9] = {"Present", "Renderer", "Matching", "Workload", "Display List (API)", "Display List (CPU)",
                                    "Update Screen (API)", "Update Screen (VI Changed)", "Update Screen (CPU)"};

// Nine 120-entry rings, each with values of its own; the seventh series
// starts hidden, as the render tab's "Update Screen (API)".
struct NineRings {
    std::array<std::array<double, 120>, 9> rings{};
    NineRings() {
        for (int s = 0; s < 9; s++) {
            for (int i = 0; i < 120; i++) {
                rings[s][i] = 1.0 + s + (i % 7) * 0.25;
            }
        }
    }
    void plot() const {
        LinePlot::setupAxisY("ms", true);
        LinePlot::setupAxisLimitsY(0.0, 20.0, LinePlot::Condition::Once);
        for (int s = 0; s < 9; s++) {
            if (s == 6) {
                LinePlot::hideNextSeries(LinePlot::Condition::Once);
            }
            LinePlot::plotLine(SeriesNames[s], rings[s].data(), 120, 1.0, 0.0, 17, sizeof(double));
        }
    }
};

TEST_F(LinePlotFrames, NineSeriesAreDrawnWithTheSeventhHiddenAtFirst) {
    NineRings rings;
    int windowVertices = 0;
    frame([&] { rings.plot(); });
    for (int i = 0; i < ImGui::GetDrawData()->CmdListsCount; i++) {
        windowVertices += ImGui::GetDrawData()->CmdLists[i]->VtxBuffer.Size;
    }
    const LinePlot::PlotRecord* plot = LinePlot::lastPlot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->title, "Frametimes");
    ASSERT_EQ(plot->series.size(), 9u);
    int lineVertices = 0;
    for (int s = 0; s < 9; s++) {
        SCOPED_TRACE(SeriesNames[s]);
        EXPECT_EQ(plot->series[s].label, SeriesNames[s]);
        EXPECT_EQ(plot->series[s].points, 120);
        EXPECT_EQ(plot->series[s].hidden, s == 6);
        if (s == 6) {
            EXPECT_EQ(plot->series[s].vertices, 0);
        } else {
            EXPECT_GT(plot->series[s].vertices, 0);
        }
        lineVertices += plot->series[s].vertices;
    }
    // The lines are in the frame's draw data.
    EXPECT_GE(windowVertices, lineVertices);
    // Hidden once: the series stays hidden in later frames, and its
    // distinct colour is kept.
    frame([&] { rings.plot(); });
    EXPECT_TRUE(LinePlot::lastPlot()->series[6].hidden);
    EXPECT_NE(LinePlot::lastPlot()->series[6].color, LinePlot::lastPlot()->series[5].color);
}

TEST_F(LinePlotFrames, AClickOnALegendEntryShowsAHiddenSeriesAndHidesItAgain) {
    NineRings rings;
    frame([&] { rings.plot(); });
    // The legend lists the series from the plot area's top left, one line
    // each: the seventh entry's line, found from the layout the plot uses.
    const float line = ImGui::GetTextLineHeight();
    ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 origin(style.WindowPadding.x + 48.0f + 6.0f + 4.0f,
                        style.WindowPadding.y + ImGui::GetFrameHeight() + 20.0f + 4.0f + 6.5f * line);
    ImGuiIO& io = ImGui::GetIO();
    const auto click = [&] {
        io.MousePos = origin;
        io.MouseDown[0] = true;
        frame([&] { rings.plot(); });
        io.MouseDown[0] = false;
        frame([&] { rings.plot(); });
    };
    click();
    EXPECT_FALSE(LinePlot::lastPlot()->series[6].hidden);
    EXPECT_GT(LinePlot::lastPlot()->series[6].vertices, 0);
    for (int s = 0; s < 9; s++) {
        EXPECT_FALSE(LinePlot::lastPlot()->series[s].hidden) << SeriesNames[s];
    }
    click();
    EXPECT_TRUE(LinePlot::lastPlot()->series[6].hidden);
}

TEST_F(LinePlotFrames, TheYAxisFitsTheShownSeriesAndTheInitialLimitsApplyOnce) {
    const double low[4] = {2.0, 3.0, 4.0, 5.0};
    const double high[4] = {40.0, 1.0, 1.0, 1.0};
    // Nothing shown: the initial limits.
    frame([&] {
        LinePlot::setupAxisY("ms", true);
        LinePlot::setupAxisLimitsY(0.0, 20.0, LinePlot::Condition::Once);
    });
    EXPECT_EQ(LinePlot::lastPlot()->yMin, 0.0);
    EXPECT_EQ(LinePlot::lastPlot()->yMax, 20.0);
    // Once means once: later limits are not applied.
    frame([&] {
        LinePlot::setupAxisY("ms", false);
        LinePlot::setupAxisLimitsY(5.0, 6.0, LinePlot::Condition::Once);
    });
    EXPECT_EQ(LinePlot::lastPlot()->yMax, 20.0);
    // Fitted to what is shown; a hidden series counts for nothing.
    frame([&] {
        LinePlot::setupAxisY("ms", true);
        LinePlot::plotLine("low", low, 4);
        LinePlot::hideNextSeries(LinePlot::Condition::Always);
        LinePlot::plotLine("high", high, 4);
    });
    EXPECT_EQ(LinePlot::lastPlot()->yMin, 2.0);
    EXPECT_EQ(LinePlot::lastPlot()->yMax, 5.0);
    // Without fitting, the limits stay.
    frame([&] {
        LinePlot::setupAxisY("ms", false);
        LinePlot::plotLine("low", low, 4);
        LinePlot::plotLine("high", high, 4);
    });
    EXPECT_EQ(LinePlot::lastPlot()->yMin, 2.0);
    EXPECT_EQ(LinePlot::lastPlot()->yMax, 5.0);
}

TEST_F(LinePlotFrames, AHiddenWindowDrawsNoPlot) {
    ImGuiCompat::newFrame();
    ImGui::SetNextWindowCollapsed(true);
    ImGui::Begin("Collapsed");
    EXPECT_FALSE(LinePlot::beginPlot("Frametimes"));
    ImGui::End();
    ImGui::Render();
    EXPECT_EQ(LinePlot::lastPlot(), nullptr);
}

} // namespace
