// Line plots as SVG for people to read at a glance: one or more panels
// stacked, each with its axes (the x axis logarithmic with decade and octave
// ticks, or linear), a grid, one labelled curve per series and a legend.
// Curves are <path class="curve"> (class "phase" in a phase panel), each
// with data-label naming its series.
#pragma once

#include <string>
#include <vector>

namespace zelmfx {

struct PlotCurve {
    std::string label;
    std::vector<double> x, y;
    bool dashed = false;
};

struct PlotPanel {
    std::string yLabel;
    std::string curveClass = "curve";
    std::vector<PlotCurve> curves;
    bool fixedY = false;  // else the range follows the curves
    double y0 = 0, y1 = 0, yStep = 0;
};

struct Plot {
    std::vector<std::string> title;  // first line large, the rest small
    bool logX = true;
    double x0 = 20, x1 = 20000;
    std::string xLabel = "frequency (Hz)";
    std::vector<PlotPanel> panels;
};

std::string RenderSvg(const Plot& plot);
// Text for XML attributes and content.
std::string XmlEscape(const std::string& text);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
// Writes a whole CSV or SVG file; false after a message naming the command.
bool WriteTextFile(const std::string& path, const std::string& text, const char* command);

}  // namespace zelmfx
