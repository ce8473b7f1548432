/*
 * Draws a Plot as one SVG string, with small helpers that escape XML, quote CSV fields and write
 * the text to disk. RenderSvg first sizes the page from the title lines, the number of panels and
 * the legend width, then works down the page panel by panel with a running top offset. Each
 * panel's y range is settled before anything in it is drawn, because grid, ticks and curves share
 * the Frame that turns data values into pixels. SVG paints in document order, so the order of the
 * appends decides what lies on top.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

namespace zelmfx {
namespace {

// Curves and legend samples both index this with c % 8, so a ninth curve repeats the first colour.
// Changing the number of entries means changing both of those places.
const char* const kColours[] = {"#1f5fbf", "#d0461c", "#2e9a3a", "#8a3fb5",
                                "#b8860b", "#0f8f8f", "#c2185b", "#555555"};

// The plot area is 1000 - 70 - 30 = 900 pixels wide; a legend widens the page beyond kWidth.
// kPanelGap has to hold the tick labels and the x label, which sit 16 and 34 pixels below a panel.
constexpr double kWidth = 1000, kLeft = 70, kRight = 30, kTitleLine = 18, kPanelHeight = 360,
                 kPanelGap = 50, kBottom = 50;

std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", v);
    return text;
}

// 31.5 stays "31.5", while 16000 becomes "16k".
std::string FrequencyLabel(double f) {
    char text[32];
    if (f >= 1000)
        std::snprintf(text, sizeof(text), "%gk", f / 1000);
    else
        std::snprintf(text, sizeof(text), "%g", f);
    return text;
}

// A step of 1, 2 or 5 times a power of ten giving about `ticks` intervals.
double NiceStep(double span, double ticks) {
    // The step is rounded up, so there are at most `ticks` intervals. The multiples tried include
    // 3: a span of 24 with 8 ticks gives raw 3, p 1 and a step of 3. The span must be above 0 for
    // the logarithm.
    const double raw = span / ticks;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 3.0, 5.0, 10.0})
        if (raw <= m * p)
            return m * p;
    // Catches a raw value that rounding in log10 or pow leaves just above 10 * p.
    return 10 * p;
}

// One panel's mapping from data to page: left, top, width and height are pixels, the rest data
// units. The two ends of each range must differ, since their difference is a divisor, and a
// logarithmic axis needs x0 and x1 above 0.
struct Frame {
    double left, top, width, height, x0, x1, y0, y1;
    bool logX;
    double X(double x) const {
        // t runs from 0 at x0 to 1 at x1. On a logarithmic axis from 20 to 20000, x = 200 gives t
        // = 1/3, which is pixel 70 + 300 = 370.
        const double t = logX ? std::log(x / x0) / std::log(x1 / x0) : (x - x0) / (x1 - x0);
        return left + t * width;
    }
    // SVG's y grows downwards, so y1 maps to the top edge.
    double Y(double y) const { return top + (y1 - y) / (y1 - y0) * height; }
};

void XTicks(const Frame& f, std::string& svg, bool labels) {
    auto line = [&](double x, const char* cls) {
        svg += "<line class=\"" + std::string(cls) + "\" x1=\"" + Num(f.X(x)) + "\" y1=\"" +
               Num(f.top) + "\" x2=\"" + Num(f.X(x)) + "\" y2=\"" + Num(f.top + f.height) +
               "\"/>\n";
    };
    auto label = [&](double x, const std::string& text, const char* cls) {
        if (labels)
            svg += "<text class=\"" + std::string(cls) + "\" x=\"" + Num(f.X(x)) + "\" y=\"" +
                   Num(f.top + f.height + 16) + "\" text-anchor=\"middle\">" + text + "</text>\n";
    };
    if (!f.logX) {
        const double step = NiceStep(f.x1 - f.x0, 10);
        // Repeated addition gathers rounding error; the small slack keeps a tick that falls on x1.
        for (double x = std::ceil(f.x0 / step) * step; x <= f.x1 + step * 1e-9; x += step) {
            line(x, "grid");
            char text[32];
            std::snprintf(text, sizeof(text), "%g", x);
            label(x, text, "tick");
        }
        return;
    }
    // Octave ticks at the preferred band centres, decades stronger.
    static const double kOctaves[] = {31.5, 63, 125, 250, 500, 2000, 4000, 8000, 16000};
    // 1000 is absent from the list because the decade loop below draws it.
    for (double x : kOctaves) {
        if (x >= f.x0 && x <= f.x1) {
            line(x, "octave");
            label(x, FrequencyLabel(x), "octave-label");
        }
    }
    std::vector<double> decades;
    for (double x = 1; x <= f.x1 * 1.0001; x *= 10) {
        // Each pass fills in the decade that ends at x: at x = 1000 the minor lines are 200 to
        // 900. The first pass, x = 1, has none.
        for (int m = 2; m <= 9 && x >= 10; ++m) {
            const double minor = x / 10 * m;
            if (minor > f.x0 && minor < f.x1)
                line(minor, "minor");
        }
        // The slack here and in the loop condition keeps a decade that coincides with an end of
        // the range.
        if (x >= f.x0 * 0.9999) {
            line(x, "decade");
            label(x, FrequencyLabel(x), "tick");
            decades.push_back(x);
        }
    }
    // The ends of the range (20 Hz, 20 kHz by default) are labelled too,
    // unless a decade label stands there already.
    for (double x : {f.x0, f.x1}) {
        bool near = false;
        // Compared in pixels, not data units, because what matters is whether the texts collide. A
        // range starting at 100 has distance 0 to that decade, so the label is not written twice.
        for (double d : decades)
            near = near || std::fabs(f.X(d) - f.X(x)) < 24;
        if (!near)
            label(x, FrequencyLabel(x), "tick");
    }
}

}  // namespace

std::string XmlEscape(const std::string& text) {
    std::string out;
    // A single pass over the input, so the ampersands of the entities just written are not escaped
    // again. Apostrophes pass unchanged, so attribute values must stand in double quotes, as
    // RenderSvg writes them.
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string out = "\"";
    // A quote inside the field is doubled: a"b becomes "a""b".
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

bool WriteTextFile(const std::string& path, const std::string& text, const char* command) {
    // Binary mode keeps line ends as they are on Windows, and an existing file is replaced.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    // Closing flushes the buffer, so a failure at that late point still shows in the test below.
    f.close();
    if (!f)
        std::fprintf(stderr, "zelmfx %s: cannot write %s\n", command, path.c_str());
    return static_cast<bool>(f);
}

// The legend's width: a line sample and the longest label.
double LegendWidth(const Plot& plot) {
    size_t longest = 0;
    for (const PlotPanel& panel : plot.panels)
        for (const PlotCurve& c : panel.curves)
            longest = std::max(longest, c.label.size());
    // 56 covers the 42 pixels before the text plus a margin, and 7.5 is an estimated width per
    // byte: a longest label of 10 bytes gives 131. With no label text the result is 0 and the page
    // stays at kWidth.
    return longest == 0 ? 0 : 56 + 7.5 * static_cast<double>(longest);
}

std::string RenderSvg(const Plot& plot) {
    // The legend stands right of the plot area, never over a curve.
    const double legendWidth = LegendWidth(plot);
    const double width = kWidth + (legendWidth > 0 ? legendWidth + 10 : 0);
    const double titleHeight = 20 + kTitleLine * static_cast<double>(plot.title.size());
    // The last panel needs no gap after it, so its share is taken back and the bottom margin put
    // in its place. One title line and one panel give 38 + 410 + 50 - 50 + 20 = 468.
    const double height = titleHeight +
                          static_cast<double>(plot.panels.size()) * (kPanelHeight + kPanelGap) +
                          kBottom - kPanelGap + 20;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
           Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) + "\">\n";
    svg +=
        "<style>\n"
        "text { font-family: sans-serif; font-size: 12px; fill: #222; }\n"
        ".title { font-size: 16px; font-weight: bold; }\n"
        ".subtitle { font-size: 12px; fill: #444; }\n"
        ".octave-label { font-size: 10px; fill: #666; }\n"
        ".decade { stroke: #999; stroke-width: 1; }\n"
        ".octave { stroke: #ccc; stroke-width: 1; stroke-dasharray: 3 3; }\n"
        ".minor, .grid { stroke: #e6e6e6; stroke-width: 1; }\n"
        ".ygrid { stroke: #ddd; stroke-width: 1; }\n"
        ".zero { stroke: #888; stroke-width: 1; }\n"
        ".frame { fill: none; stroke: #444; stroke-width: 1; }\n"
        ".curve, .phase { fill: none; stroke-width: 2; stroke-linejoin: round; }\n"
        ".legend { fill: #fff; fill-opacity: 0.9; stroke: #999; }\n"
        "</style>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    for (size_t i = 0; i < plot.title.size(); ++i)
        svg += "<text class=\"" + std::string(i == 0 ? "title" : "subtitle") + "\" x=\"" +
               Num(kLeft) + "\" y=\"" + Num(24 + kTitleLine * static_cast<double>(i)) + "\">" +
               XmlEscape(plot.title[i]) + "</text>\n";
    double top = titleHeight;
    for (size_t p = 0; p < plot.panels.size(); ++p) {
        const PlotPanel& panel = plot.panels[p];
        Frame f{kLeft, top,      kWidth - kLeft - kRight, kPanelHeight, plot.x0, plot.x1, 0,
                0,     plot.logX};
        double step = panel.yStep;
        // A fixed range brings its own yStep, which must be above 0: with 0 the grid loop starts
        // at NaN and draws nothing.
        if (panel.fixedY) {
            f.y0 = panel.y0;
            f.y1 = panel.y1;
        } else {
            // Starting values that leave lo above hi when no point counts. Only finite points
            // within the x range count, the same test the drawing loop uses, so hidden points do
            // not stretch the axis.
            double lo = 1e300, hi = -1e300;
            for (const PlotCurve& c : panel.curves)
                for (size_t i = 0; i < c.y.size(); ++i)
                    if (std::isfinite(c.y[i]) && c.x[i] >= plot.x0 && c.x[i] <= plot.x1) {
                        lo = std::min(lo, c.y[i]);
                        hi = std::max(hi, c.y[i]);
                    }
            if (lo > hi)
                lo = hi = 0;
            // At least 12 units shown, so a flat curve does not fill the panel with noise.
            const double mid = (lo + hi) / 2;
            if (hi - lo < 12) {
                lo = mid - 6;
                hi = mid + 6;
            }
            step = NiceStep(hi - lo, 8);
            // Rounded outwards to whole steps, plus one step of air. Values from -1 to 1 are first
            // widened to -6 to 6, the step becomes 2, and the axis runs from -8 to 8.
            f.y0 = std::floor(lo / step) * step - step;
            f.y1 = std::ceil(hi / step) * step + step;
        }
        svg += "<g class=\"panel\">\n";
        for (double y = std::ceil(f.y0 / step) * step; y <= f.y1 + step * 1e-9; y += step) {
            // Summed steps may miss 0 by a tiny amount; the tolerance still finds the zero line
            // and prints its label as 0.
            svg += "<line class=\"" + std::string(std::fabs(y) < step * 1e-6 ? "zero" : "ygrid") +
                   "\" x1=\"" + Num(f.left) + "\" y1=\"" + Num(f.Y(y)) + "\" x2=\"" +
                   Num(f.left + f.width) + "\" y2=\"" + Num(f.Y(y)) + "\"/>\n";
            char text[32];
            std::snprintf(text, sizeof(text), "%g", std::fabs(y) < step * 1e-6 ? 0.0 : y);
            svg += "<text x=\"" + Num(f.left - 6) + "\" y=\"" + Num(f.Y(y) + 4) +
                   "\" text-anchor=\"end\">" + text + "</text>\n";
        }
        XTicks(f, svg, true);
        svg += "<rect class=\"frame\" x=\"" + Num(f.left) + "\" y=\"" + Num(f.top) + "\" width=\"" +
               Num(f.width) + "\" height=\"" + Num(f.height) + "\"/>\n";
        svg += "<text x=\"18\" y=\"" + Num(f.top + f.height / 2) +
               "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " + Num(f.top + f.height / 2) +
               ")\">" + XmlEscape(panel.yLabel) + "</text>\n";
        svg += "<text x=\"" + Num(f.left + f.width / 2) + "\" y=\"" + Num(f.top + f.height + 34) +
               "\" text-anchor=\"middle\">" + XmlEscape(plot.xLabel) + "</text>\n";
        // Ids must be unique in an SVG document, hence the panel index.
        svg += "<clipPath id=\"clip" + std::to_string(p) + "\"><rect x=\"" + Num(f.left) +
               "\" y=\"" + Num(f.top) + "\" width=\"" + Num(f.width) + "\" height=\"" +
               Num(f.height) + "\"/></clipPath>\n";
        for (size_t c = 0; c < panel.curves.size(); ++c) {
            const PlotCurve& curve = panel.curves[c];
            std::string d;
            // x and y must have equal lengths, as they are indexed together. A skipped point
            // leaves no gap: the next one kept is joined to the last by a straight line.
            for (size_t i = 0; i < curve.x.size(); ++i) {
                if (!std::isfinite(curve.y[i]) || curve.x[i] < plot.x0 || curve.x[i] > plot.x1)
                    continue;
                // Values far off the panel are limited to 1000 units beyond it, which keeps the
                // coordinates bounded; the clip path hides whatever lies outside the frame.
                const double y = std::min(std::max(curve.y[i], f.y0 - 1000), f.y1 + 1000);
                d += (d.empty() ? "M" : " L") + Num(f.X(curve.x[i])) + " " + Num(f.Y(y));
            }
            // curveClass goes in unescaped, so it must be a plain class name.
            svg += "<path class=\"" + panel.curveClass + "\" data-label=\"" +
                   XmlEscape(curve.label) + "\" clip-path=\"url(#clip" + std::to_string(p) +
                   ")\" stroke=\"" + kColours[c % 8] + "\"" +
                   (curve.dashed ? " stroke-dasharray=\"8 4\"" : "") + " d=\"" + d + "\"/>\n";
        }
        // Only the first panel gets a legend. Later panels take colours by index too, so their
        // curves need the same order for it to apply to them.
        if (p == 0 && !panel.curves.empty()) {
            // The legend, beside the panel's top right corner: one line
            // and label per curve.
            const double w = legendWidth;
            const double h = 10 + 18 * static_cast<double>(panel.curves.size());
            const double lx = f.left + f.width + 10, ly = f.top;
            svg += "<g class=\"legend-box\">\n<rect class=\"legend\" x=\"" + Num(lx) + "\" y=\"" +
                   Num(ly) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\"/>\n";
            for (size_t c = 0; c < panel.curves.size(); ++c) {
                // Text baselines, 18 pixels apart; the line sample sits 4 pixels higher, near the
                // middle of the letters. Three curves give baselines at 14, 32 and 50 in a box 64
                // high.
                const double y = ly + 14 + 18 * static_cast<double>(c);
                svg += "<line x1=\"" + Num(lx + 8) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" +
                       Num(lx + 36) + "\" y2=\"" + Num(y - 4) + "\" stroke=\"" + kColours[c % 8] +
                       "\" stroke-width=\"2\"" +
                       (panel.curves[c].dashed ? " stroke-dasharray=\"8 4\"" : "") + "/>\n";
                svg += "<text x=\"" + Num(lx + 42) + "\" y=\"" + Num(y) + "\">" +
                       XmlEscape(panel.curves[c].label) + "</text>\n";
            }
            svg += "</g>\n";
        }
        svg += "</g>\n";
        top += kPanelHeight + kPanelGap;
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace zelmfx
