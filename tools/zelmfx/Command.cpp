/*
 * Keeps each subcommand's run function in one map, keyed by the address of its CLI11 object.
 */
#include "Command.h"

#include <map>

namespace zelmfx {
namespace {

// Built on first call, so it exists whenever a setup function registers.
std::map<const CLI::App*, RunFn>& Runs() {
    static std::map<const CLI::App*, RunFn> runs;
    return runs;
}

}  // namespace

void SetRun(const CLI::App* sub, RunFn run) {
    Runs()[sub] = std::move(run);
}

const RunFn* FindRun(const CLI::App* sub) {
    auto it = Runs().find(sub);
    return it == Runs().end() ? nullptr : &it->second;
}

}  // namespace zelmfx
