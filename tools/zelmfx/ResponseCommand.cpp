// zelmfx response: the magnitude (and phase) response of the main effect for
// one or more preset states, measured through the library and the engine the
// way zelmfx process runs audio: an exponential sine sweep through the
// effect, deconvolved to its impulse response. Each state runs in a process
// of its own, so that no state inherits another's presets, tags or values.
#include <sys/mman.h>
#include <sys/wait.h>
#include <system/audio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "ConfCommand.h"
#include "EffectLibrary.h"
#include "EngineMeters.h"
#include "Meters/MetersCommand.h"
#include "ProcessActions.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmCommands.h"
#include "SvgPlot.h"
#include "SweepResponse.h"
#include "zplatform/HostControl.h"

namespace zelmfx {
namespace {

using OrvexFX::SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE;

// One curve to measure, filled by ParseState and read by RunState in the child process. The
// actions are collected here and sent once the effect exists.
struct State {
    std::string label;
    std::string text;         // as given
    std::string description;  // the keys, for the title
    std::string presets, userPresets;
    long long device = -1, mode = -1;  // -1: the command's
    ProcessActions actions;
};

// The default io: the primary output, resolved from the configuration.
constexpr long long kPrimaryOutput = INT64_MIN;

// The options as CLI11 stores them. RunResponse adjusts lib, to, io and info before the first
// state is measured, and the child processes inherit the result through fork.
struct ResponseOptions {
    std::string lib;
    std::vector<std::string> stateTexts;
    std::string presets, userPresets;
    long long rate = 48000, block = 256, channels = 2;
    // As zelmfx process: session 0 on the primary output (the master).
    long long session = 0, io = kPrimaryOutput, device = AUDIO_DEVICE_OUT_SPEAKER, mode = 0;
    double seconds = 4, from = 20, to = 20000, level = -24;
    long long smooth = 0, points = 48;
    bool phase = false, libraryLog = false, verbose = false;
    std::vector<std::string> diff;
    std::string csv, svg;
    // Summaries: standard error when the CSV goes to standard output, so
    // that standard output holds the CSV alone.
    FILE* info = stdout;
};

constexpr uint32_t kGainReductionMeter = 16;  // the reference engine's, in dB

// Whether the effect has a preset applied: it answers its GUI record (tags,
// modes) only then.
bool PresetApplied(effect_handle_t h) {
    // The record itself is thrown away; only the command's status counts.
    uint8_t gui[12] = {};
    uint32_t size = sizeof(gui);
    return (*h)->command(h, OrvexFX::SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI, 0, nullptr, &size,
                         gui) == 0;
}

// "LABEL: key=value ..." with keys om, sm, tags, set (repeatable),
// presets=FILE[,USERFILE], device=HEX, mode=N.
std::string ParseState(const std::string& text, size_t index, State& s) {
    s.text = text;
    std::string rest = text;
    const size_t colon = text.find(':');
    // A colon ends a label only when it comes before the first "=": "Night: om=1" is labelled,
    // "presets=a:b" is not. Without any "=", find gives npos, so "Flat:" is a label with no
    // commands.
    if (colon != std::string::npos && text.find('=') > colon) {
        s.label = text.substr(0, colon);
        rest = text.substr(colon + 1);
    }
    while (!s.label.empty() && s.label.back() == ' ')
        s.label.pop_back();
    // For a text of blanks find_first_not_of gives npos; min turns that into the end of the
    // string, where substr returns "" and does not throw.
    s.description = rest.substr(std::min(rest.size(), rest.find_first_not_of(' ')));
    if (s.label.empty())
        s.label = "state " + std::to_string(index + 1);
    // Words are split at white space, so no value, file names included, can contain a space.
    std::istringstream words(rest);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos)
            return "\"" + word + "\" is not KEY=VALUE";
        // The first "=" is the separator and later ones belong to the value: "set=0x100=3" gives
        // the key "set" and the value "0x100=3".
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        std::string error;
        if (key == "om") {
            error = s.actions.AddSetup("output-mode", value);
        } else if (key == "sm") {
            error = s.actions.AddSetup("sound-mode", value);
        } else if (key == "tags") {
            error = s.actions.AddSetup("tag-enable", value);
        } else if (key == "set") {
            error = s.actions.AddSetup("set", value);
        } else if (key == "presets") {
            // "a,b" names the preset file a and the user file b. Without a comma, substr(0, npos)
            // takes the whole value.
            const size_t comma = value.find(',');
            s.presets = value.substr(0, comma);
            if (comma != std::string::npos)
                s.userPresets = value.substr(comma + 1);
            if (s.presets.empty())
                error = "presets= needs a file";
        } else if (key == "device") {
            if (!ParseHex(value, s.device))
                error = "device= wants a hexadecimal device";
        } else if (key == "mode") {
            if (!ParseInt(value, s.mode) || s.mode < INT32_MIN || s.mode > INT32_MAX)
                error = "mode= wants an audio mode";
        } else {
            error = "unknown key \"" + key + "\" (om, sm, tags, set, presets, device, mode)";
        }
        // The first bad word ends the parse, and the message names the state and the key.
        // RunResponse then stops before anything is measured.
        if (!error.empty())
            return "state \"" + s.label + "\": " + key + ": " + error;
    }
    return std::string();
}

// Packs the file names as a tag byte 10 with their number, then for each name a tag byte 9 with
// its length and the characters without a terminating zero. The single name "ab" takes 5 + 5 + 2 =
// 12 bytes.
std::vector<uint8_t> EncodeFiles(const std::string& a, const std::string& b) {
    std::vector<std::string> files{a};
    if (!b.empty())
        files.push_back(b);
    std::vector<uint8_t> out;
    // Writes the 32-bit value low byte first, whatever the byte order of the host: 2 becomes 02 00
    // 00 00.
    auto put = [&out](uint8_t tag, uint32_t v) {
        out.push_back(tag);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(10, static_cast<uint32_t>(files.size()));
    for (const std::string& f : files) {
        put(9, static_cast<uint32_t>(f.size()));
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// One state through the main effect, as zelmfx process runs a file: create,
// INIT, SET_CONFIG, the routing commands the descriptor asks for, the
// presets, the state's commands, ENABLE, the blocks, DISABLE, release. The
// first channel's output lands in `out`. Returns the number of refused steps
// (-1: the effect could not be run at all).
int RunState(const ResponseOptions& o, const State& s, const std::vector<float>& stimulus,
             float* out) {
    // The child leaves by _exit: the library is unloaded first, which ends
    // its threads (loggers, timers) the way a process exit would.
    EffectLibrary lib(true);
    if (!lib.Open(o.lib)) {
        std::fprintf(o.info, "  %s: %s: %s\n", s.label.c_str(), o.lib.c_str(), lib.Error().c_str());
        return -1;
    }
    // The record comes from the library that lib loaded, so lib has to outlive the calls made
    // through rec, release_effect included. As a local it is destroyed after them.
    const audio_effect_library_t& rec = *lib.Record();
    const effect_uuid_t& uuid = MainEffect().uuid;
    // The descriptor is kept for its flags, which decide below which routing commands are sent.
    effect_descriptor_t desc{};
    if (rec.get_descriptor == nullptr || rec.get_descriptor(&uuid, &desc) != 0) {
        std::fprintf(o.info, "  %s: the library does not describe the main effect\n",
                     s.label.c_str());
        return -1;
    }
    effect_handle_t h = nullptr;
    if (rec.create_effect(&uuid, static_cast<int32_t>(o.session), static_cast<int32_t>(o.io), &h) !=
            0 ||
        h == nullptr) {
        std::fprintf(o.info, "  %s: create_effect failed\n", s.label.c_str());
        return -1;
    }
    // From here on a refused step is counted and the run goes on, so that there is still a curve
    // to look at; the count makes the child's exit status a failure.
    int refused = 0;
    std::vector<std::string> refusedModes;
    auto report = [&](const std::string& label, const CommandResult& r) {
        if (!r.Ok() || o.verbose)
            std::fprintf(o.info, "  %s: %s: %s\n", s.label.c_str(), label.c_str(),
                         FormatResult(r).c_str());
        refused += r.Ok() ? 0 : 1;
        // Recognises the two mode commands by label, so these strings have to match what SendSetup
        // passes to report.
        if (!r.Ok() &&
            (label == "SL_CMD_ORVEXFX_SET_OM" || label == "SL_CMD_ORVEXFX_SET_SOUNDMODE"))
            refusedModes.push_back(label == "SL_CMD_ORVEXFX_SET_OM" ? "om" : "sm");
    };
    report(CommandName(EFFECT_CMD_INIT), SendStatusCommand(h, EFFECT_CMD_INIT, 0, nullptr));
    const uint32_t ch = static_cast<uint32_t>(o.channels);
    effect_config_t config{};
    config.inputCfg.samplingRate = static_cast<uint32_t>(o.rate);
    // A mask with one bit per channel, from the lowest up: 2 channels give 0x3, 6 give 0x3f.
    // --channels allows 1 to 8, which keeps the shift in range.
    config.inputCfg.channels = (1u << ch) - 1u;
    config.inputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
    config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    config.inputCfg.mask = EFFECT_CONFIG_ALL;
    config.outputCfg = config.inputCfg;
    // Write, not accumulate: the result buffer then holds the effect's output alone and can be
    // taken as the response without subtracting anything.
    config.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
    report(CommandName(EFFECT_CMD_SET_CONFIG),
           SendStatusCommand(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config));
    auto routing = [&](uint32_t code, uint32_t flag, uint32_t value) {
        if ((desc.flags & flag) != 0)
            report(CommandName(code), SendStatusCommand(h, code, sizeof(value), &value));
    };
    routing(EFFECT_CMD_SET_DEVICE, EFFECT_FLAG_DEVICE_IND,
            static_cast<uint32_t>(s.device >= 0 ? s.device : o.device));
    // The cast through int32_t keeps the bit pattern of a negative mode from the command line: -1
    // is sent as 0xffffffff.
    routing(EFFECT_CMD_SET_AUDIO_MODE, EFFECT_FLAG_AUDIO_MODE_IND,
            static_cast<uint32_t>(static_cast<int32_t>(s.mode >= 0 ? s.mode : o.mode)));
    const std::string& presets = s.presets.empty() ? o.presets : s.presets;
    if (!presets.empty()) {
        // The user file comes from the same place as the preset file. A state that names its own
        // presets does not get the command's --user-presets mixed in.
        std::vector<uint8_t> payload =
            EncodeFiles(presets, s.presets.empty() ? o.userPresets : s.userPresets);
        report("SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE",
               SendStatusCommand(h, SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                                 static_cast<uint32_t>(payload.size()), payload.data()));
    }
    s.actions.SendSetup(h, report);
    report(CommandName(EFFECT_CMD_ENABLE), SendStatusCommand(h, EFFECT_CMD_ENABLE, 0, nullptr));
    // What the curve is of: a run without a preset measures the engine's
    // defaults (a flat line), one whose mode was refused the pair it kept.
    if (!PresetApplied(h))
        std::fprintf(stderr,
                     "zelmfx response: warning: state \"%s\": no preset is applied (no preset "
                     "file, or none for this pair): the curve is the engine's defaults\n",
                     s.label.c_str());
    for (const std::string& key : refusedModes)
        std::fprintf(stderr,
                     "zelmfx response: warning: state \"%s\": its %s= command was refused: the "
                     "curve is of the pair the effect kept\n",
                     s.label.c_str(), key.c_str());
    // The gain-reduction meter, read after every block: a limiter that acts
    // makes the curve depend on the sweep's level.
    const std::vector<MeterRequest> gainReduction{
        {kGainReductionMeter, OrvexFX::eMeterType_Float, "gain reduction"}};
    std::vector<MeterValue> meter;
    int32_t meterRet = 0;
    // Read once before the sweep and the value dropped: GetAndReset clears what the meter gathered
    // during setup, so the warning below speaks of the sweep alone.
    ReadMeterValues(h, gainReduction, OrvexFX::eMeterOperation_GetAndReset, meter, meterRet);
    double mostReduction = 0;

    const size_t block = static_cast<size_t>(o.block);
    // Interleaved buffers of one full block, allocated once and used for the whole sweep; inBuf
    // and outBuf keep pointing at them, so the vectors must not be resized.
    std::vector<float> in(block * ch), result(block * ch);
    audio_buffer_t inBuf{}, outBuf{};
    inBuf.raw = in.data();
    outBuf.raw = result.data();
    for (size_t done = 0; done < stimulus.size(); done += block) {
        // The stimulus has one value per frame. The last block may be partly filled: 1000 frames
        // in blocks of 256 leave 232 for the fourth, and the zeros written next pad the rest.
        const size_t n = std::min(block, stimulus.size() - done);
        std::fill(in.begin(), in.end(), 0.0f);
        // Copies the frame's value to each channel of the interleaved buffer, so the channels
        // carry the same sweep.
        for (size_t f = 0; f < n; ++f)
            std::fill_n(in.begin() + static_cast<std::ptrdiff_t>(f * ch), ch, stimulus[done + f]);
        // Cleared so that a process call that fails without writing leaves silence in the curve,
        // not the block before it.
        std::fill(result.begin(), result.end(), 0.0f);
        // The effect is given full blocks up to the end, the padded last one too; just the n real
        // frames of the result are kept.
        inBuf.frameCount = block;
        outBuf.frameCount = block;
        if ((*h)->process(h, &inBuf, &outBuf) != 0)
            ++refused;
        for (size_t f = 0; f < n; ++f)
            out[done + f] = result[f * ch];
        // The magnitude is taken, so the sign the engine gives a reduction does not matter. A
        // failed meter read is passed over and does not count as a refused step.
        if (ReadMeterValues(h, gainReduction, OrvexFX::eMeterOperation_GetAndReset, meter,
                            meterRet) &&
            meter[0].read)
            mostReduction = std::max(mostReduction, std::fabs(meter[0].value));
    }
    if (mostReduction > 0.01)
        std::fprintf(stderr,
                     "zelmfx response: warning: state \"%s\": the engine's gain reduction reached "
                     "%.2f dB during the sweep (a limiter acted): the curve holds at --level %g "
                     "dBFS only\n",
                     s.label.c_str(), mostReduction, o.level);
    report(CommandName(EFFECT_CMD_DISABLE), SendStatusCommand(h, EFFECT_CMD_DISABLE, 0, nullptr));
    rec.release_effect(h);
    return refused;
}

// Runs the state in a child process; false when a step was refused.
bool MeasureState(const ResponseOptions& o, const State& s, const std::vector<float>& stimulus,
                  std::vector<float>& output) {
    // The child writes its output into a shared anonymous mapping that the parent reads after the
    // wait. Such a mapping starts as zeros, so frames that a failed child did not reach read as
    // silence.
    const size_t bytes = stimulus.size() * sizeof(float);
    void* shared = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("zelmfx response: mmap");
        return false;
    }
    // Text still in the stdio buffers would be copied by fork and come out twice, once from each
    // process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int refused = RunState(o, s, stimulus, static_cast<float*>(shared));
        // _exit does not flush stdio, so the child's messages would be lost without this.
        std::fflush(nullptr);
        // The count is folded to 0 or 1 because an exit status keeps 8 bits: 256 refused steps
        // would otherwise look like success.
        _exit(refused == 0 ? 0 : 1);
    }
    int status = 0;
    // A child killed by a signal fails WIFEXITED, so a crash in the library costs one state and
    // not the whole command. The pid test comes first because waitpid(-1) would wait for whichever
    // child ends.
    bool ok =
        pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (pid < 0)
        std::perror("zelmfx response: fork");
    else if (!ok)
        std::fprintf(o.info,
                     "  %s: a step was refused (or the run failed); the curve is what came out\n",
                     s.label.c_str());
    // Copied even after a failure, and before munmap takes the memory away. The caller thus gets
    // as many samples as the stimulus has.
    output.assign(static_cast<float*>(shared), static_cast<float*>(shared) + stimulus.size());
    munmap(shared, bytes);
    return ok;
}

// Checks the arguments, measures the states one after another, then writes the results. Returns 2
// for arguments that cannot be used, 1 when a step was refused or a file could not be written, and
// 0 otherwise.
int RunResponse(ResponseOptions& o) {
    if (o.lib.empty())
        o.lib = DefaultLibraryPath();
    // Keeps the sweep just below half the sample rate: at 8000 Hz the default end of 20000 Hz
    // becomes 3920 Hz.
    if (o.to > 0.49 * static_cast<double>(o.rate))
        o.to = 0.49 * static_cast<double>(o.rate);
    // Tested after the limit above, because that can shrink the range: --from 2000 at a rate of
    // 8000 Hz would need an end of 4000 Hz and has 3920.
    if (o.from * 2 > o.to) {
        std::fprintf(stderr, "zelmfx response: --from and --to leave less than an octave\n");
        return 2;
    }
    // The texts are all parsed before the first sweep, so a mistake in the last one does not cost
    // the time of the others.
    std::vector<State> states(o.stateTexts.size());
    for (size_t i = 0; i < states.size(); ++i) {
        const std::string error = ParseState(o.stateTexts[i], i, states[i]);
        if (!error.empty()) {
            std::fprintf(stderr, "zelmfx response: --state: %s\n", error.c_str());
            return 2;
        }
    }
    size_t diffA = 0, diffB = 0;
    if (!o.diff.empty()) {
        // Turns a label into an index into states, which also indexes grids later. When two states
        // share a label, the first one is taken.
        auto find = [&](const std::string& label, size_t& index) {
            for (size_t i = 0; i < states.size(); ++i)
                if (states[i].label == label) {
                    index = i;
                    return true;
                }
            std::fprintf(stderr, "zelmfx response: --diff: no state is labelled \"%s\"\n",
                         label.c_str());
            return false;
        };
        if (!find(o.diff[0], diffA) || !find(o.diff[1], diffB))
            return 2;
    }
    if (!o.libraryLog)
        zplatform::SetLogEcho(false);
    // Resolved once in the parent, so the states share one io handle. The marker INT64_MIN lies
    // outside the range --io accepts and cannot be mistaken for a given handle.
    if (o.io == kPrimaryOutput) {
        OrvexFX::CIniFile ini;
        OrvexFX::ConfFileLocator::Instance().Load(ini);
        o.io = PrimaryIoHandle(ini);
    }

    SweepSettings settings;
    settings.rate = static_cast<double>(o.rate);
    settings.seconds = o.seconds;
    settings.from = o.from;
    settings.to = o.to;
    settings.levelDb = o.level;
    // One object supplies the stimulus and later deconvolves each output, so both use the same
    // settings. It is shared by the states, which makes their curves comparable.
    SweepResponse sweep(settings);
    char sweepText[160];
    // Used for the summary and for the plot's last title line; snprintf cuts it off if it should
    // not fit.
    std::snprintf(
        sweepText, sizeof(sweepText),
        "sine sweep %g Hz - %g Hz, %g s at %g dBFS, %lld Hz, %lld channels, %lld-frame "
        "blocks%s",
        o.from, o.to, o.seconds, o.level, o.rate, o.channels, o.block,
        o.smooth > 0 ? (", 1/" + std::to_string(o.smooth) + " octave smoothing").c_str() : "");
    // Has to be set before the first summary line and before the forks, since the children print
    // through o.info as well.
    if (o.csv.empty() && o.svg.empty())
        o.info = stderr;
    std::fprintf(o.info, "response: %s\nlibrary: %s\n", sweepText, o.lib.c_str());

    bool ok = true;
    std::vector<GridResponse> grids;
    std::vector<float> output;
    for (const State& s : states) {
        // MeasureState stands before "&& ok" so that the remaining states are measured after one
        // has failed.
        ok = MeasureState(o, s, sweep.Stimulus(), output) && ok;
        // The range and the points per octave are the same for each state, so index i means the
        // same frequency in every grid. The difference, the CSV rows and the plot rely on that.
        grids.push_back(ReadGrid(sweep.TransferFunction(output), sweep.Rate(), sweep.FftSize(),
                                 o.from, o.to, static_cast<int>(o.points),
                                 static_cast<int>(o.smooth)));
        const GridResponse& g = grids.back();
        const auto mm = std::minmax_element(g.dB.begin(), g.dB.end());
        std::fprintf(o.info, "state %s (%s): %.2f dB to %.2f dB\n", s.label.c_str(),
                     s.description.c_str(), *mm.first, *mm.second);
    }
    std::vector<double> diff;
    std::string diffLabel;
    if (!o.diff.empty()) {
        diffLabel = states[diffB].label + " - " + states[diffA].label;
        // Subtracts in dB, point by point. With A at -3 dB and B at +2 dB the difference is +5 dB.
        for (size_t i = 0; i < grids[0].frequency.size(); ++i)
            diff.push_back(grids[diffB].dB[i] - grids[diffA].dB[i]);
        // At the octave band centres of zelmfx bands, for reading beside it
        // (bands weighs each octave by the signal's spectrum between the
        // band's edges, so its figures are this curve averaged over a band).
        std::fprintf(o.info, "%s at the octave band centres:\n", diffLabel.c_str());
        for (double centre :
             {31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0}) {
            // Centres outside the sweep have no measured value and are left out: with --from 100
            // the list starts at 125 Hz.
            if (centre < o.from || centre > o.to)
                continue;
            // Takes the first grid point at or above the centre, without interpolating. If the
            // grid ends just below the centre, lower_bound gives the end and min falls back to the
            // last point.
            const auto& f = grids[0].frequency;
            const size_t i =
                static_cast<size_t>(std::lower_bound(f.begin(), f.end(), centre) - f.begin());
            std::fprintf(o.info, "  %7g Hz %+7.2f dB\n", centre, diff[std::min(i, f.size() - 1)]);
        }
    }

    // CSV: the frequency, one magnitude column per state (then the
    // difference), then the phases on request.
    std::string csv = "frequency_hz";
    for (const State& s : states)
        csv += "," + CsvField(s.label + " dB");
    if (!diff.empty())
        csv += "," + CsvField(diffLabel + " dB");
    if (o.phase)
        for (const State& s : states)
            csv += "," + CsvField(s.label + " phase_deg");
    csv += "\n";
    // The cells follow the order of the header. Two states A and B with a difference and phases
    // give: frequency, A dB, B dB, difference, A phase, B phase.
    for (size_t i = 0; i < grids[0].frequency.size(); ++i) {
        char cell[48];
        std::snprintf(cell, sizeof(cell), "%.3f", grids[0].frequency[i]);
        csv += cell;
        for (const GridResponse& g : grids) {
            std::snprintf(cell, sizeof(cell), ",%.4f", g.dB[i]);
            csv += cell;
        }
        if (!diff.empty()) {
            std::snprintf(cell, sizeof(cell), ",%.4f", diff[i]);
            csv += cell;
        }
        if (o.phase)
            for (const GridResponse& g : grids) {
                std::snprintf(cell, sizeof(cell), ",%.2f", g.phaseDeg[i]);
                csv += cell;
            }
        csv += "\n";
    }
    // With --svg alone the CSV is not written anywhere; it goes to standard output only when
    // neither file was asked for.
    if (o.csv.empty() && o.svg.empty())
        std::fwrite(csv.data(), 1, csv.size(), stdout);
    if (!o.csv.empty()) {
        // A failed CSV ends the command here, before the plot is drawn.
        if (!WriteTextFile(o.csv, csv, "response"))
            return 1;
        std::fprintf(o.info, "csv: %s\n", o.csv.c_str());
    }
    if (!o.svg.empty()) {
        Plot plot;
        plot.title.push_back("Frequency response of the main effect");
        for (const State& s : states)
            plot.title.push_back(s.label + ": " +
                                 (s.description.empty() ? "(no commands)" : s.description));
        plot.title.push_back(sweepText);
        plot.x0 = o.from;
        plot.x1 = o.to;
        PlotPanel magnitude;
        magnitude.yLabel = "magnitude (dB)";
        // The last field sets the curves apart: false for the measured states, true for the
        // difference added below. The states go in first, in the order of the command line.
        for (size_t i = 0; i < states.size(); ++i)
            magnitude.curves.push_back({states[i].label, grids[i].frequency, grids[i].dB, false});
        if (!diff.empty())
            magnitude.curves.push_back({diffLabel, grids[0].frequency, diff, true});
        plot.panels.push_back(magnitude);
        if (o.phase) {
            PlotPanel phase;
            phase.yLabel = "phase (degrees)";
            phase.curveClass = "phase";
            // A fixed axis from -180 to 180 with a step of 45 keeps phase plots of different runs
            // on the same scale.
            phase.fixedY = true;
            phase.y0 = -180;
            phase.y1 = 180;
            phase.yStep = 45;
            for (size_t i = 0; i < states.size(); ++i)
                phase.curves.push_back(
                    {states[i].label, grids[i].frequency, grids[i].phaseDeg, false});
            plot.panels.push_back(phase);
        }
        if (!WriteTextFile(o.svg, RenderSvg(plot), "response"))
            return 1;
        std::fprintf(o.info, "svg: %s\n", o.svg.c_str());
    }
    // The files are written even when a step was refused; a script has to look at the exit status
    // to notice.
    return ok ? 0 : 1;
}

}  // namespace

// Declares the subcommand and its options; nothing is measured here. CLI11 fills the fields while
// it parses, and the ranges given here are what RunResponse and RunState count on.
void SetupResponse(CLI::App& program) {
    // Shared because the options hold references to these fields and parsing takes place after
    // this function has returned.
    auto o = std::make_shared<ResponseOptions>();
    CLI::App* sub = program.add_subcommand(
        "response", "the frequency response of the main effect for preset states, CSV and SVG");
    sub->footer(
        "Measured through the library and the engine as process runs audio: an exponential "
        "sine sweep through the effect, deconvolved; each state runs in a process of its own.");
    sub->add_option("LIB", o->lib, "the effect library (default: the build's)");
    // Required, so states and grids hold at least one entry when RunResponse reads grids[0].
    sub->add_option("--state", o->stateTexts,
                    "one curve: \"LABEL: om=N sm=N tags=MASK set=ID=VALUE "
                    "presets=FILE[,USERFILE] device=HEX mode=N\" (every key optional, set "
                    "repeatable); repeatable")
        ->type_name("TEXT")
        ->required();
    AddText(sub, "--presets", o->presets, "preset file for the states that name none")
        ->type_name("FILE");
    AddText(sub, "--user-presets", o->userPresets, "user preset file sent with --presets")
        ->type_name("FILE");
    AddInt(sub, "--rate", o->rate, 8000, 192000, "the effect's sample rate, Hz");
    sub->add_option("--seconds", o->seconds, "sweep length")
        ->check(CLI::Range(0.5, 60.0))
        ->capture_default_str();
    sub->add_option("--from", o->from, "sweep start, Hz")
        ->check(CLI::Range(1.0, 20000.0))
        ->capture_default_str();
    sub->add_option("--to", o->to, "sweep end, Hz (at most 0.49 of the rate)")
        ->check(CLI::Range(20.0, 96000.0))
        ->capture_default_str();
    sub->add_option("--level", o->level,
                    "sweep level, dBFS peak (a level-dependent engine, such as a limiter, is "
                    "measured at this level)")
        ->check(CLI::Range(-100.0, 0.0))
        ->capture_default_str();
    AddInt(sub, "--smooth", o->smooth, 0, 48, "1/N octave smoothing of the magnitude (0: none)");
    AddInt(sub, "--points", o->points, 4, 192, "points per octave");
    sub->add_flag("--phase", o->phase, "also the phase (CSV columns, a second panel)");
    // Takes exactly two labels, which lets RunResponse read diff[0] and diff[1] once the list is
    // not empty.
    sub->add_option("--diff", o->diff, "also the difference B - A of two states, by label")
        ->type_name("A B")
        ->expected(2);
    AddText(sub, "--csv", o->csv, "write the CSV here (default: standard output)")
        ->type_name("FILE");
    AddText(sub, "--svg", o->svg, "write the plot here")->type_name("FILE");
    AddInt(sub, "--block", o->block, 1, 65536, "frames per block");
    AddInt(sub, "--channels", o->channels, 1, 8,
           "effect channels (each gets the sweep; the first is measured)");
    AddInt(sub, "--session", o->session, INT32_MIN, INT32_MAX, "audio session");
    // The empty default string keeps the INT64_MIN marker out of the help text.
    AddInt(sub, "--io", o->io, INT32_MIN, INT32_MAX,
           "io handle (default: the primary output's, where session 0 is the master)")
        ->default_str("");
    AddHex(sub, "--device", o->device, 0, 0xffffffffLL, "output device (0x2 speaker)");
    AddInt(sub, "--mode", o->mode, INT32_MIN, INT32_MAX, "audio mode (0 normal)");
    sub->add_flag("--library-log", o->libraryLog, "keep the library's log lines on stderr");
    sub->add_flag("--verbose", o->verbose, "print every command's status, not only refusals");
    // The lambda holds its own copy of the shared pointer and so keeps the options alive until the
    // command runs.
    SetRun(sub, [o] { return RunResponse(*o); });
}

}  // namespace zelmfx
