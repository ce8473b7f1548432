// zelmfx: the integrator's and tuner's command-line tool.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "zplatform/HostControl.h"

namespace {

void PrintUsage() {
    std::fprintf(stderr,
                 "usage: zelmfx [--root DIR] [--prop NAME=VALUE]... [--props FILE] COMMAND ...\n"
                 "  --root DIR   device paths (/vendor/etc/zelm_conf.ini, ...) resolve under DIR\n"
                 "commands:\n");
    for (const auto& cmd : zelmfx::AllCommands())
        std::fprintf(stderr, "%s\n", cmd.usage);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--root" && i + 1 < args.size()) {
            zplatform::SetHostRoot(args[++i]);
        } else if (a == "--prop" && i + 1 < args.size()) {
            const std::string& kv = args[++i];
            size_t eq = kv.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "zelmfx: --prop needs NAME=VALUE\n");
                return 2;
            }
            zplatform::SetProperty(kv.substr(0, eq), kv.substr(eq + 1));
        } else if (a == "--props" && i + 1 < args.size()) {
            if (!zplatform::LoadPropertiesFile(args[++i])) {
                std::fprintf(stderr, "zelmfx: cannot read %s\n", args[i].c_str());
                return 2;
            }
        } else {
            break;
        }
    }
    if (i >= args.size() || args[i] == "help" || args[i] == "--help") {
        PrintUsage();
        return i >= args.size() ? 2 : 0;
    }
    const zelmfx::CommandInfo* cmd = zelmfx::FindCommand(args[i]);
    if (cmd == nullptr) {
        std::fprintf(stderr, "zelmfx: unknown command '%s'\n", args[i].c_str());
        PrintUsage();
        return 2;
    }
    return cmd->run(
        std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
}
