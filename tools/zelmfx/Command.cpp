#include "Command.h"

#include <map>

namespace zelmfx {
namespace {

std::map<std::string, CommandInfo>& Registry() {
    static std::map<std::string, CommandInfo> registry;
    return registry;
}

}  // namespace

bool RegisterCommand(const CommandInfo& info) {
    Registry()[info.name] = info;
    return true;
}

const CommandInfo* FindCommand(const std::string& name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}

std::vector<CommandInfo> AllCommands() {
    std::vector<CommandInfo> all;
    for (const auto& entry : Registry())
        all.push_back(entry.second);
    return all;
}

}  // namespace zelmfx
