// zelmfx subcommands register themselves here, so each lives in its own file.
#pragma once

#include <string>
#include <vector>

namespace zelmfx {

// args: the words after the subcommand's name. Returns the exit status.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* name;
    const char* usage;  // one or more lines, shown by "zelmfx help"
    CommandFn run;
};

bool RegisterCommand(const CommandInfo& info);
const CommandInfo* FindCommand(const std::string& name);
std::vector<CommandInfo> AllCommands();

}  // namespace zelmfx

#define ZELMFX_COMMAND(var, name, usage, fn) \
    static const bool var = ::zelmfx::RegisterCommand({name, usage, fn})
