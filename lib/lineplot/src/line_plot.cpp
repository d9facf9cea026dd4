#include "lineplot/line_plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <unordered_map>

namespace LinePlot {

namespace {

// Colours of the series in order, repeating.
constexpr ImU32 Palette[] = {
    IM_COL32(0, 114, 189, 255), IM_COL32(217, 83, 25, 255),  IM_COL32(237, 177, 32, 255),
    IM_COL32(126, 47, 142, 255), IM_COL32(119, 172, 48, 255), IM_COL32(77, 190, 238, 255),
    IM_COL32(162, 20, 47, 255),  IM_COL32(255, 255, 255, 255), IM_COL32(255, 128, 192, 255),
};

constexpr float TitleHeight = 20.0f;
constexpr float AxisWidth = 48.0f;
constexpr float BottomMargin = 8.0f;
constexpr float RightMargin = 8.0f;
constexpr float LegendSwatch = 10.0f;

struct SeriesState {
    bool hidden = false;
};

struct PlotState {
    bool limitsSet = false;
    double yMin = 0.0;
    double yMax = 1.0;
    std::unordered_map<ImGuiID, SeriesState> series;
};

struct PendingSeries {
    std::string label;
    ImGuiID id = 0;
    std::vector<ImVec2> points;
};

} // namespace

struct Context {
    std::unordered_map<ImGuiID, PlotState> plots;
    // The plot between beginPlot and endPlot.
    PlotState* plot = nullptr;
    ImGuiID plotId = 0;
    std::string title;
    ImRect frame;
    ImRect area;
    std::string axisLabel;
    bool autoFit = false;
    bool hideNext = false;
    Condition hideCondition = Condition::Always;
    std::vector<PendingSeries> pending;
    PlotRecord last;
    bool hasLast = false;
};

namespace {

Context* current = nullptr;

} // namespace

Context* createContext() {
    Context* context = new Context();
    if (current == nullptr) {
        current = context;
    }
    return context;
}

void destroyContext(Context* context) {
    if (context == nullptr) {
        context = current;
    }
    if (context == current) {
        current = nullptr;
    }
    delete context;
}

Context* currentContext() { return current; }

void setCurrentContext(Context* context) { current = context; }

bool beginPlot(const char* title, ImVec2 size) {
    IM_ASSERT(current != nullptr && current->plot == nullptr);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiID id = window->GetID(title);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    const ImVec2 frameSize(size.x < 0.0f ? std::max(available.x, 1.0f) : size.x, size.y <= 0.0f ? DefaultHeight : size.y);
    const ImRect frame(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + frameSize.x, window->DC.CursorPos.y + frameSize.y));
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) {
        return false;
    }
    Context& context = *current;
    context.plot = &context.plots[id];
    context.plotId = id;
    context.title = title;
    context.frame = frame;
    context.area = ImRect(ImVec2(frame.Min.x + AxisWidth, frame.Min.y + TitleHeight),
                          ImVec2(frame.Max.x - RightMargin, frame.Max.y - BottomMargin));
    context.axisLabel.clear();
    context.autoFit = false;
    context.hideNext = false;
    context.pending.clear();
    return true;
}

void setupAxisY(const char* label, bool autoFit) {
    current->axisLabel = label != nullptr ? label : "";
    current->autoFit = autoFit;
}

void setupAxisLimitsY(double min, double max, Condition condition) {
    PlotState& plot = *current->plot;
    if (condition == Condition::Always || !plot.limitsSet) {
        plot.yMin = min;
        plot.yMax = max;
        plot.limitsSet = true;
    }
}

void hideNextSeries(Condition condition) {
    current->hideNext = true;
    current->hideCondition = condition;
}

void plotLine(const char* label, const double* values, int count, double xScale, double xStart, int offset, int stride) {
    Context& context = *current;
    PendingSeries series;
    series.label = label;
    series.id = ImGui::GetID(label);
    const bool known = context.plot->series.count(series.id) != 0;
    SeriesState& state = context.plot->series[series.id];
    if (context.hideNext && (context.hideCondition == Condition::Always || !known)) {
        state.hidden = true;
    }
    context.hideNext = false;
    const char* bytes = reinterpret_cast<const char*>(values);
    for (int i = 0; count > 0 && i < count; i++) {
        const int position = ((offset + i) % count + count) % count;
        const double value = *reinterpret_cast<const double*>(bytes + size_t(position) * size_t(stride));
        series.points.emplace_back(float(xStart + i * xScale), float(value));
    }
    context.pending.push_back(std::move(series));
}

void endPlot() {
    Context& context = *current;
    PlotState& plot = *context.plot;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();

    // The axes fit what is shown; hidden series count for nothing.
    float xMin = FLT_MAX;
    float xMax = -FLT_MAX;
    float yMin = FLT_MAX;
    float yMax = -FLT_MAX;
    for (const PendingSeries& series : context.pending) {
        if (plot.series[series.id].hidden) {
            continue;
        }
        for (const ImVec2& point : series.points) {
            xMin = std::min(xMin, point.x);
            xMax = std::max(xMax, point.x);
            yMin = std::min(yMin, point.y);
            yMax = std::max(yMax, point.y);
        }
    }
    if (context.autoFit && yMin <= yMax) {
        if (yMin == yMax) {
            yMin -= 0.5f;
            yMax += 0.5f;
        }
        plot.yMin = yMin;
        plot.yMax = yMax;
        plot.limitsSet = true;
    }
    if (!(xMin < xMax)) {
        xMin = 0.0f;
        xMax = 1.0f;
    }

    drawList->AddRectFilled(context.frame.Min, context.frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    const ImVec2 titleSize = ImGui::CalcTextSize(context.title.c_str(), nullptr, true);
    drawList->AddText(ImVec2(context.frame.GetCenter().x - titleSize.x * 0.5f, context.frame.Min.y + 2.0f),
                      ImGui::GetColorU32(ImGuiCol_Text), context.title.c_str(), ImGui::FindRenderedTextEnd(context.title.c_str()));
    drawList->AddRect(context.area.Min, context.area.Max, ImGui::GetColorU32(ImGuiCol_Border));
    char tick[32];
    snprintf(tick, sizeof(tick), "%.4g", plot.yMax);
    drawList->AddText(ImVec2(context.frame.Min.x + 2.0f, context.area.Min.y), ImGui::GetColorU32(ImGuiCol_Text), tick);
    snprintf(tick, sizeof(tick), "%.4g", plot.yMin);
    drawList->AddText(ImVec2(context.frame.Min.x + 2.0f, context.area.Max.y - ImGui::GetTextLineHeight()),
                      ImGui::GetColorU32(ImGuiCol_Text), tick);
    if (!context.axisLabel.empty()) {
        drawList->AddText(ImVec2(context.frame.Min.x + 2.0f, context.area.GetCenter().y - ImGui::GetTextLineHeight() * 0.5f),
                          ImGui::GetColorU32(ImGuiCol_Text), context.axisLabel.c_str());
    }

    PlotRecord record;
    record.title = context.title;
    record.yMin = plot.yMin;
    record.yMax = plot.yMax;
    const double ySpan = plot.yMax > plot.yMin ? plot.yMax - plot.yMin : 1.0;
    const auto toScreen = [&](const ImVec2& point) {
        const float u = (point.x - xMin) / (xMax - xMin);
        const float v = float((point.y - plot.yMin) / ySpan);
        return ImVec2(context.area.Min.x + u * context.area.GetWidth(), context.area.Max.y - v * context.area.GetHeight());
    };

    drawList->PushClipRect(context.area.Min, context.area.Max, true);
    std::vector<ImVec2> screen;
    for (size_t i = 0; i < context.pending.size(); i++) {
        const PendingSeries& series = context.pending[i];
        SeriesRecord seriesRecord;
        seriesRecord.label = series.label;
        seriesRecord.hidden = plot.series[series.id].hidden;
        seriesRecord.points = int(series.points.size());
        seriesRecord.color = Palette[i % IM_ARRAYSIZE(Palette)];
        if (!seriesRecord.hidden && series.points.size() >= 2) {
            screen.clear();
            for (const ImVec2& point : series.points) {
                screen.push_back(toScreen(point));
            }
            const int before = drawList->VtxBuffer.Size;
            drawList->AddPolyline(screen.data(), int(screen.size()), seriesRecord.color, ImDrawFlags_None, 1.0f);
            seriesRecord.vertices = drawList->VtxBuffer.Size - before;
        }
        record.series.push_back(std::move(seriesRecord));
    }
    drawList->PopClipRect();

    // The legend: a click on an entry hides or shows its series.
    ImVec2 cursor(context.area.Min.x + 6.0f, context.area.Min.y + 4.0f);
    const float lineHeight = ImGui::GetTextLineHeight();
    for (size_t i = 0; i < context.pending.size(); i++) {
        const PendingSeries& series = context.pending[i];
        SeriesState& state = plot.series[series.id];
        const ImVec2 labelSize = ImGui::CalcTextSize(series.label.c_str());
        const ImRect entry(cursor, ImVec2(cursor.x + LegendSwatch + 4.0f + labelSize.x, cursor.y + lineHeight));
        if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(entry.Min, entry.Max) && ImGui::IsMouseClicked(0)) {
            state.hidden = !state.hidden;
        }
        const ImU32 color = state.hidden ? ImGui::GetColorU32(ImGuiCol_TextDisabled) : record.series[i].color;
        const float swatchTop = cursor.y + (lineHeight - LegendSwatch) * 0.5f;
        drawList->AddRectFilled(ImVec2(cursor.x, swatchTop), ImVec2(cursor.x + LegendSwatch, swatchTop + LegendSwatch), color);
        drawList->AddText(ImVec2(cursor.x + LegendSwatch + 4.0f, cursor.y),
                          ImGui::GetColorU32(state.hidden ? ImGuiCol_TextDisabled : ImGuiCol_Text), series.label.c_str());
        cursor.y += lineHeight;
    }

    context.last = std::move(record);
    context.hasLast = true;
    context.plot = nullptr;
    context.pending.clear();
}

const PlotRecord* lastPlot() { return current != nullptr && current->hasLast ? &current->last : nullptr; }

} // namespace LinePlot
