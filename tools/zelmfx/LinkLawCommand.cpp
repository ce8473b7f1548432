// zelmfx linklaw: the curves of a preset file's link laws (target value
// against master value, one curve per entry) as CSV and SVG, evaluated by
// the library's own link-law code.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "Cross/PresetSet/LinkLaws.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "PresetJson.h"
#include "Shared/Utils/Helpers.h"
#include "SvgPlot.h"
#include "zplatform/HostControl.h"

namespace zelmfx {
namespace {

struct LinkLawOptions {
    std::string file, csv, svg;
    // A mode of -1 means the option was not given, and RunLinkLaw then lets presets of all modes
    // through. The option range starts at 0, so a user cannot pass -1.
    long long om = -1, sm = -1, points = 201;
};

// One drawable curve. Its label serves as the CSV column head, the summary line and the name of
// the plot curve.
struct Law {
    std::string label;
    OrvexFX::CLinkLawEntry entry;
};

// Returns 1 when the preset file cannot be read or decoded or an output cannot be written. A file
// without curves, or one with single entries that cannot be converted, still ends in 0.
int RunLinkLaw(const LinkLawOptions& o) {
    // Done before the first library call, because the library's log lines (link-law traces among
    // them) would mix with this command's output.
    zplatform::SetLogEcho(false);
    std::vector<uint8_t> bytes;
    const OrvexFX::FileReadStatus status =
        OrvexFX::ReadWholeFile(o.file, OrvexFX::ZpsReader::kMaxFileSize, bytes);
    if (status != OrvexFX::FileReadStatus::kOk) {
        std::fprintf(stderr, "zelmfx linklaw: cannot read %s: %s\n", o.file.c_str(),
                     status == OrvexFX::FileReadStatus::kNotRegular ? "not a regular file"
                     : status == OrvexFX::FileReadStatus::kTooLarge ? "larger than 64 MiB"
                                                                    : std::strerror(errno));
        return 1;
    }
    Json source;
    std::string error;
    std::vector<std::string> warnings;
    // The laws are taken from the JSON form of the file, so the code below finds them under the
    // same field names as a preset source has.
    if (!DumpPresetFile(bytes, source, error, warnings)) {
        std::fprintf(stderr, "zelmfx linklaw: %s: %s\n", o.file.c_str(), error.c_str());
        return 1;
    }
    std::vector<Law> laws;
    // Adds a Law for each entry of a preset array that passes the filters and has a curve. An
    // entry that cannot be converted is reported and skipped, and the rest are still collected.
    auto collect = [&](const Json& presets, const char* kind) {
        for (const Json& p : presets) {
            // A preset without a mode counts as -1: it passes when no filter is set and drops out
            // as soon as that mode is asked for.
            const long long om = p.value("om", -1), sm = p.value("sm", -1);
            // The two filters work independently: --om 2 alone keeps output mode 2 with any sound
            // mode, and with --sm 5 added both must match.
            if ((o.om >= 0 && om != o.om) || (o.sm >= 0 && sm != o.sm) || !p.contains("linklaws"))
                continue;
            for (const Json& j : p["linklaws"]) {
                Law law;
                if (!LinkLawFromJson(j, law.entry, error)) {
                    std::fprintf(stderr, "zelmfx linklaw: %s\n", error.c_str());
                    continue;
                }
                // Reset entries and entries without master values have no curve to draw. The skip
                // is also what lets front() and back() be called on the collected laws further
                // down.
                if (law.entry.IsReset() || law.entry.m_vMasterValues.empty())
                    continue;
                char label[96];
                std::snprintf(label, sizeof(label), "om %lld sm %lld tags %s%s: 0x%04x", om, sm,
                              p.value("mask", std::string("0x0")).c_str(), kind,
                              law.entry.m_nTargetParamId);
                law.label = label;
                const std::string name = p.value("name", std::string());
                if (!name.empty())
                    law.label += " (" + name + ")";
                laws.push_back(law);
            }
        }
    };
    if (source.contains("presets"))
        collect(source["presets"], "");
    // User presets sit in an object of their own in the dump. They go through the same filters and
    // get " user" in the label, so that they can be told from a built-in preset of the same pair.
    if (source.contains("user") && source["user"].contains("presets"))
        collect(source["user"]["presets"], " user");
    // Summaries go to standard error when the CSV goes to standard output.
    FILE* info = o.csv.empty() && o.svg.empty() ? stderr : stdout;
    // Finding nothing is not an error, but no CSV or SVG is written then.
    if (laws.empty()) {
        std::fprintf(info, "linklaw: %s holds no link-law curves%s\n", o.file.c_str(),
                     o.om >= 0 || o.sm >= 0 ? " for the pairs asked for" : "");
        return 0;
    }
    // The range starts out as 0 to 0, so 0 is part of the axis: laws over 100 to 1000 are drawn
    // from 0 to 1000. Only the first and last master values are looked at, which relies on them
    // being in ascending order.
    double x0 = 0, x1 = 0;
    for (const Law& l : laws) {
        x0 = std::min(x0, static_cast<double>(l.entry.m_vMasterValues.front()));
        x1 = std::max(x1, static_cast<double>(l.entry.m_vMasterValues.back()));
    }
    // Laws whose master values are all 0 would give an axis of no width and the same sample again
    // and again, so the range becomes 0 to 1.
    if (x1 <= x0)
        x1 = x0 + 1;
    // The samples are evenly spaced and include both ends, hence the division by points - 1. With
    // 201 points over 0 to 1000 the step is 5.
    std::vector<double> xs;
    for (long long i = 0; i < o.points; ++i)
        xs.push_back(x0 + (x1 - x0) * static_cast<double>(i) / static_cast<double>(o.points - 1));
    // The library looks a source value v up at 10 v on the curve.
    std::vector<std::vector<double>> ys(laws.size());
    for (size_t l = 0; l < laws.size(); ++l) {
        for (double x : xs) {
            // Convert takes the source value, not the master value, so x is divided by 10: the
            // sample at 500 asks for source value 50. A refused conversion stores NAN, which keeps
            // ys[l] as long as xs for the row loop below.
            float y = 0;
            ys[l].push_back(OrvexFX::LinkLaws::Convert(laws[l].entry, x / 10.0, y)
                                ? static_cast<double>(y)
                                : NAN);
        }
        std::fprintf(info, "%s: %zu points, master %g to %g\n", laws[l].label.c_str(),
                     laws[l].entry.m_vMasterValues.size(),
                     static_cast<double>(laws[l].entry.m_vMasterValues.front()),
                     static_cast<double>(laws[l].entry.m_vMasterValues.back()));
    }
    // The columns follow the order of laws. Labels can carry a preset name, which is free text, so
    // they pass through CsvField.
    std::string csv = "master_value";
    for (const Law& l : laws)
        csv += "," + CsvField(l.label);
    csv += "\n";
    for (size_t i = 0; i < xs.size(); ++i) {
        char cell[40];
        std::snprintf(cell, sizeof(cell), "%g", xs[i]);
        csv += cell;
        for (const auto& y : ys) {
            // A sample that Convert refused appears as nan in its cell, so the columns stay
            // aligned.
            std::snprintf(cell, sizeof(cell), ",%.6g", y[i]);
            csv += cell;
        }
        csv += "\n";
    }
    // The table goes to standard output only when no output file was named at all; with --svg
    // alone no CSV is produced.
    if (o.csv.empty() && o.svg.empty())
        std::fwrite(csv.data(), 1, csv.size(), stdout);
    if (!o.csv.empty()) {
        if (!WriteTextFile(o.csv, csv, "linklaw"))
            return 1;
        std::fprintf(info, "csv: %s\n", o.csv.c_str());
    }
    if (!o.svg.empty()) {
        Plot plot;
        plot.title = {"Link laws of " + o.file,
                      "target value against master value (10 x the source value: 0 to 1000 for "
                      "a volume of 0 to 100)"};
        plot.logX = false;
        plot.x0 = x0;
        plot.x1 = x1;
        plot.xLabel = "master value";
        PlotPanel panel;
        // The axis names the parameters the curves drive.
        std::vector<uint32_t> targets;
        // Collects the distinct targets in order of first use. Laws for 0x0010, 0x0020 and 0x0010
        // again give "parameters 0x0010, 0x0020 (target value)".
        for (const Law& l : laws)
            if (std::find(targets.begin(), targets.end(), l.entry.m_nTargetParamId) ==
                targets.end())
                targets.push_back(l.entry.m_nTargetParamId);
        panel.yLabel = targets.size() == 1 ? "parameter " : "parameters ";
        for (size_t t = 0; t < targets.size(); ++t) {
            char id[16];
            std::snprintf(id, sizeof(id), "%s0x%04x", t == 0 ? "" : ", ", targets[t]);
            panel.yLabel += id;
        }
        panel.yLabel += " (target value)";
        for (size_t l = 0; l < laws.size(); ++l)
            panel.curves.push_back({laws[l].label, xs, ys[l], false});
        plot.panels.push_back(panel);
        if (!WriteTextFile(o.svg, RenderSvg(plot), "linklaw"))
            return 1;
        std::fprintf(info, "svg: %s\n", o.svg.c_str());
    }
    return 0;
}

}  // namespace

void SetupLinkLaw(CLI::App& program) {
    // Shared, because the parser writes into these fields and the run callback reads them after
    // this function has returned.
    auto o = std::make_shared<LinkLawOptions>();
    CLI::App* sub =
        program.add_subcommand("linklaw", "the curves of a preset file's link laws, CSV and SVG");
    sub->footer("Target value against master value, one curve per link-law entry.");
    AddText(sub, "FILE.zps", o->file, "the preset file")->required();
    AddInt(sub, "--om", o->om, 0, 255, "only this output mode")->default_str("every one");
    AddInt(sub, "--sm", o->sm, 0, 255, "only this sound mode")->default_str("every one");
    // The lower bound of 2 is needed by RunLinkLaw, which divides by points - 1.
    AddInt(sub, "--points", o->points, 2, 10001, "points per curve");
    AddText(sub, "--csv", o->csv, "write the CSV here (default: standard output)")
        ->type_name("FILE");
    AddText(sub, "--svg", o->svg, "write the plot here")->type_name("FILE");
    SetRun(sub, [o] { return RunLinkLaw(*o); });
}

}  // namespace zelmfx
