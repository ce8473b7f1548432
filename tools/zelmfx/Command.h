// zelmfx subcommands, each in its own file. A subcommand is one setup
// function: it adds itself to the program's CLI11 application (its options
// with help texts, types, ranges and defaults) and hands over the function
// that runs it. Adding a subcommand is one new file, its declaration below
// and its place in main.cpp's list:
//
//     void SetupGen(CLI::App& program) {
//         auto o = std::make_shared<GenOptions>();
//         CLI::App* sub = program.add_subcommand("gen", "write the demo signal");
//         sub->add_option("OUT.wav", o->path, "the file to write")->required();
//         SetRun(sub, [o] { return RunGen(*o); });
//     }
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace zelmfx {

using SetupFn = void (*)(CLI::App& program);
// Runs a parsed subcommand; returns the exit status.
using RunFn = std::function<int()>;

// The subcommands, one file each; main.cpp lists them in the order the help
// shows them.
void SetupDescribe(CLI::App& program);
void SetupConf(CLI::App& program);
void SetupProcess(CLI::App& program);
void SetupGraph(CLI::App& program);
void SetupResponse(CLI::App& program);
void SetupBands(CLI::App& program);
void SetupLinkLaw(CLI::App& program);
void SetupPreset(CLI::App& program);
void SetupGen(CLI::App& program);
void SetupTune(CLI::App& program);
void SetupConsole(CLI::App& program);
void SetupPipeListen(CLI::App& program);

// The run function of a subcommand (called from its setup).
void SetRun(const CLI::App* sub, RunFn run);
const RunFn* FindRun(const CLI::App* sub);

}  // namespace zelmfx
