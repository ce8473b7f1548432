// Option kinds that zelmfx reads its own way, declared through CLI11: whole
// integers in decimal or 0x-prefixed hex (ParseInt), and hexadecimal device
// masks with or without 0x. The check names the option and the range it
// accepts.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace zelmfx {

// Hexadecimal, with or without 0x, at most 8 digits.
bool ParseHex(const std::string& text, long long& out);

// target keeps its value as the default shown in the help.
CLI::Option* AddInt(CLI::App* app, const std::string& name, long long& target, long long lo,
                    long long hi, const std::string& help);
CLI::Option* AddHex(CLI::App* app, const std::string& name, long long& target, long long lo,
                    long long hi, const std::string& help);
// A text value that may not be empty.
CLI::Option* AddText(CLI::App* app, const std::string& name, std::string& target,
                     const std::string& help);

// The help of one (sub)command, `name` as the usage line names it.
std::string HelpOf(const CLI::App& app, const std::string& name);
// Every subcommand's full help, in the order they were declared: what
// "zelmfx help --all" prints and docs/zelmfx.md holds.
std::string AllHelp(const CLI::App& program);

}  // namespace zelmfx
