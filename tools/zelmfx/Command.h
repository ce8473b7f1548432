// zelmfx subcommands declare themselves here, so each lives in its own file.
// A subcommand is one setup function: it adds itself to the program's CLI11
// application (its options with help texts, types, ranges and defaults) and
// hands over the function that runs it. Adding a subcommand is one new file:
//
//     void SetupGen(CLI::App& program) {
//         auto o = std::make_shared<GenOptions>();
//         CLI::App* sub = program.add_subcommand("gen", "write the demo signal");
//         sub->add_option("OUT.wav", o->path, "the file to write")->required();
//         SetRun(sub, [o] { return RunGen(*o); });
//     }
//     ZELMFX_COMMAND(g_gen, SetupGen);
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace zelmfx {

using SetupFn = void (*)(CLI::App& program);
// Runs a parsed subcommand; returns the exit status.
using RunFn = std::function<int()>;

bool RegisterCommand(SetupFn setup);
// Every registered subcommand's setup, in registration order.
const std::vector<SetupFn>& AllCommands();

// The run function of a subcommand (called from its setup).
void SetRun(const CLI::App* sub, RunFn run);
const RunFn* FindRun(const CLI::App* sub);

}  // namespace zelmfx

#define ZELMFX_COMMAND(var, setup) static const bool var = ::zelmfx::RegisterCommand(setup)
