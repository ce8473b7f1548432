// zelmfx graph: plays a phone's audio graph in one process from a scenario
// script (GraphScript), with the runner of GraphRunner and its printout.
#include <memory>
#include <string>

#include "CliOptions.h"
#include "Command.h"
#include "EffectLibrary.h"
#include "GraphRunner.h"

namespace zelmfx {
namespace {

// Goes up from the library's file to its folder and on to the folder above: for B/lib/x.so the
// presets are B/data/demo.zps.
std::string DefaultPresets() {
    return DirName(DirName(DefaultLibraryPath())) + "/data/demo.zps";
}

}  // namespace

// Registers the options and a callback; no library is opened and no script read until that
// callback runs.
void SetupGraph(CLI::App& program) {
    // The options and the callback below refer to this object after the function returns, so the
    // callback's copy of the pointer keeps it alive.
    auto o = std::make_shared<GraphOptions>();
    CLI::App* sub = program.add_subcommand(
        "graph", "play a phone's audio graph (several effects) from a scenario script");
    sub->footer(
        "A step a line: TIME VERB ARGS ('#' comments; TIME in seconds of the stream, never going "
        "back). Verbs: create NAME main|voice|proxy|stream [session=N] [io=N|primary] "
        "[device=HEX] [mode=N] [source=N] [channels=N]; release NAME; play NAME [FILE.wav] (the "
        "demo signal by default, looped); stop NAME; send NAME COMMAND (the commands of process "
        "--at, and input-device=HEX, source=N, enable, disable, "
        "force-bypass=CASE:0|1[:IO:SESSION], "
        "af-device=0|1, pipe, pipe-close, session-data; @presets stands for --presets, @data for "
        "its "
        "folder); tracks "
        "NAME start "
        "[STREAM...] | none | stop; show; end. After each step: the effects whose modes, tags or "
        "enable state changed, then what the interval up to the next step showed: each effect's "
        "audio (idle, silent, processed, passed through unchanged) and peak meters, and the "
        "client-pipe messages. The end releases every effect. See docs/zelmfx.md.");
    AddText(sub, "SCRIPT", o->script, "the scenario")->required();
    AddText(sub, "--lib", o->lib, "the effect library (default: the build's)")->type_name("LIB");
    AddText(sub, "--presets", o->presets,
            "the preset file @presets names (default: the build's demo presets)")
        ->type_name("FILE");
    AddInt(sub, "--block", o->block, 16, 4096, "frames per block");
    // GraphRunner divides stream time by this value when it paces blocks: at 2, the block for
    // second 1.0 is due half a second after the start. The audio fed stays the same.
    sub->add_option("--speed", o->speed,
                    "simulated seconds per second of real time (session activity is timed in "
                    "real time)")
        ->check(CLI::Range(0.1, 100.0))
        ->capture_default_str();
    // The runner compares with "aidl" and takes anything else as legacy, so the membership check
    // is what refuses a misspelt word.
    sub->add_option("--host", o->host,
                    "legacy: the effects through AELI as the legacy framework loads them; aidl: "
                    "through the AIDL adapter, as the AIDL effect HAL's framework drives it")
        ->check(CLI::IsMember({"legacy", "aidl"}))
        ->capture_default_str();
    // As with --host, the runner tests for one word, "whole", and takes the other layout
    // otherwise; the check has to keep the two words in step with that test.
    sub->add_option("--aidl-layout", o->aidlLayout,
                    "with --host aidl: the vendor extension's layout (whole: the whole "
                    "effect_param_t, Android 14 r29 on; value: value only on set, parameter "
                    "only on get)")
        ->check(CLI::IsMember({"whole", "value"}))
        ->capture_default_str();
    AddInt(sub, "--aidl-version", o->aidlVersion, 1, 3,
           "with --host aidl: the effect HAL version the adapter behaves as");
    SetRun(sub, [o] {
        // The defaults are filled in when the command runs, after parsing, so an empty string here
        // means the option was not given (or was given empty). Both must be set before the runner
        // is built from the options.
        if (o->lib.empty())
            o->lib = DefaultLibraryPath();
        if (o->presets.empty())
            o->presets = DefaultPresets();
        // The runner is local to the callback, so its destructor has removed the client pipe and
        // its folder by the time the exit code is returned.
        GraphRunner graph(*o);
        return graph.Run();
    });
}

}  // namespace zelmfx
