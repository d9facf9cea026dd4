// Line plots of sampled series inside an ImGui window: a framed plot with a
// title, a y axis that can fit itself to what is shown, and a legend whose
// entries hide and show their series when clicked. Series are given as
// strided arrays, read from an offset onwards and wrapping, so a ring buffer
// is drawn oldest first.
//
// Calls go between beginPlot (when it returns true) and endPlot, inside an
// ImGui frame; the plot state (hidden series, axis limits) lives in the
// current context, keyed by the plot's ImGui id and the series' labels.
#pragma once

#include <string>
#include <vector>

#include "imgui_platform/imgui_compat.h"

namespace LinePlot {

struct Context;

Context* createContext();
// Destroys the given context, or the current one when null.
void destroyContext(Context* context = nullptr);
Context* currentContext();
void setCurrentContext(Context* context);

enum class Condition {
    Always,
    // Only when the plot or series is first seen.
    Once,
};

constexpr float DefaultHeight = 300.0f;

// Width -1 takes the available width, height 0 the default height. False when
// the plot is not visible; nothing else may then be called for it.
bool beginPlot(const char* title, ImVec2 size = ImVec2(-1.0f, 0.0f));
void setupAxisY(const char* label, bool autoFit);
void setupAxisLimitsY(double min, double max, Condition condition);
// Hides the series of the next plotLine call.
void hideNextSeries(Condition condition);
// count values from values, each stride bytes apart; value i is drawn at
// x = xStart + i * xScale and read from position (offset + i) modulo count.
void plotLine(const char* label, const double* values, int count, double xScale = 1.0, double xStart = 0.0, int offset = 0,
              int stride = sizeof(double));
void endPlot();

// What the last plot that ended drew, for the legend's owners and tests.
struct SeriesRecord {
    std::string label;
    bool hidden = false;
    int points = 0;
    // Vertices the series' line added to the window's draw list.
    int vertices = 0;
    ImU32 color = 0;
};

struct PlotRecord {
    std::string title;
    double yMin = 0.0;
    double yMax = 0.0;
    std::vector<SeriesRecord> series;
};

const PlotRecord* lastPlot();

} // namespace LinePlot
