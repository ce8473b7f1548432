// zelmfx: the integrator's and tuner's command-line tool. The command line
// is one CLI11 application; each subcommand sets itself up (Command.h), in
// the order of the list below.
#include <cstdio>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "zplatform/HostControl.h"

namespace {

using zelmfx::HelpOf;

// The deepest subcommand given on the command line (nullptr: none).
const CLI::App* Chosen(const CLI::App& app) {
    // The empty filter makes get_subcommands return the declared subcommands, parsed or not, so
    // parsed() does the choosing. The recursion then prefers a parsed subcommand further down over
    // its parent.
    const CLI::App* found = nullptr;
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->parsed()) {
            const CLI::App* deeper = Chosen(*sub);
            found = deeper != nullptr ? deeper : sub;
        }
    }
    return found;
}

// Walks up the parents and puts each name in front: for the help command the name grows from
// "help" to "zelmfx help". nullptr gives an empty name.
std::string FullName(const CLI::App* app) {
    std::string name;
    for (; app != nullptr; app = app->get_parent())
        name = app->get_name() + (name.empty() ? "" : " " + name);
    return name;
}

// Looks at direct children only, by exact name, and returns nullptr when none fits.
const CLI::App* FindSubcommand(const CLI::App& program, const std::string& name) {
    for (const CLI::App* sub : program.get_subcommands({}))
        if (sub->get_name() == name)
            return sub;
    return nullptr;
}

// The first word that is not a global option or its value: the command.
std::string CommandWord(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--root" || a == "--prop" || a == "--props") {
            // The value is a word of its own and must not be taken for the command: in "--root dir
            // help" this steps over "dir". In "--root=dir" the whole word begins with "--" and is
            // passed over as one.
            ++i;
        } else if (a.rfind("--", 0) != 0 && a != "-h") {
            return a;
        }
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App program{"the integrator's and tuner's tool for the Zelm effect library", "zelmfx"};
    program.require_subcommand(0, 1);
    // Global options act in the order given (a --prop after --props wins).
    program
        .add_option_function<std::string>(
            "--root", [](const std::string& dir) { zplatform::SetHostRoot(dir); },
            "device paths (/vendor/etc/zelm_conf.ini, ...) resolve under DIR")
        ->type_name("DIR")
        ->trigger_on_parse();
    std::vector<std::string> props, propFiles;
    program.add_option("--prop", props, "sets a system property")
        ->type_name("NAME=VALUE")
        ->trigger_on_parse()
        ->check(CLI::Validator(
            [](std::string& kv) {
                return kv.find('=') == std::string::npos ? std::string("needs NAME=VALUE") : "";
            },
            ""))
        ->each([](const std::string& kv) {
            const size_t eq = kv.find('=');
            zplatform::SetProperty(kv.substr(0, eq), kv.substr(eq + 1));
        });
    program.add_option("--props", propFiles, "reads name=value lines of system properties")
        ->type_name("FILE")
        ->trigger_on_parse()
        ->each([](const std::string& file) {
            if (!zplatform::LoadPropertiesFile(file))
                throw CLI::ValidationError("--props", "cannot read " + file);
        });

    CLI::App* help = program.add_subcommand("help", "lists every command, or one command's help");
    std::string helpTopic;
    bool helpAll = false;
    help->add_option("COMMAND", helpTopic, "the command to describe");
    help->add_flag("--all", helpAll, "every command's help, one after the other");
    zelmfx::SetRun(help, [&]() {
        if (helpAll) {
            std::printf("%s", zelmfx::AllHelp(program).c_str());
            return 0;
        }
        if (helpTopic.empty()) {
            std::printf("%s", HelpOf(program, "zelmfx").c_str());
            return 0;
        }
        const CLI::App* sub = FindSubcommand(program, helpTopic);
        if (sub == nullptr) {
            std::fprintf(stderr, "zelmfx help: unknown command '%s'\n", helpTopic.c_str());
            return 2;
        }
        std::printf("%s", HelpOf(*sub, "zelmfx " + helpTopic).c_str());
        for (const CLI::App* nested : sub->get_subcommands({}))
            std::printf("\n%s",
                        HelpOf(*nested, "zelmfx " + helpTopic + " " + nested->get_name()).c_str());
        return 0;
    });
    // The commands in the order the help lists them: what a device holds,
    // running audio through it, measuring, preset files, then live tuning.
    static const zelmfx::SetupFn kCommands[] = {
        zelmfx::SetupDescribe, zelmfx::SetupConf,  zelmfx::SetupProcess, zelmfx::SetupGraph,
        zelmfx::SetupResponse, zelmfx::SetupBands, zelmfx::SetupLinkLaw, zelmfx::SetupPreset,
        zelmfx::SetupGen,      zelmfx::SetupTune,  zelmfx::SetupConsole, zelmfx::SetupPipeListen,
    };
    for (zelmfx::SetupFn setup : kCommands)
        setup(program);

    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string word = CommandWord(args);
    if (word.empty() && args.empty()) {
        std::fprintf(stderr, "%s", HelpOf(program, "zelmfx").c_str());
        return 2;
    }
    if (!word.empty() && FindSubcommand(program, word) == nullptr) {
        std::fprintf(stderr, "zelmfx: unknown command '%s' (zelmfx help lists them)\n",
                     word.c_str());
        return 2;
    }
    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        const CLI::App* sub = Chosen(program);
        std::printf("%s", sub != nullptr ? HelpOf(*sub, FullName(sub)).c_str()
                                         : HelpOf(program, "zelmfx").c_str());
        return 0;
    } catch (const CLI::ParseError& e) {
        const CLI::App* sub = Chosen(program);
        const std::string name = sub != nullptr ? FullName(sub) : std::string("zelmfx");
        // Requirements are checked before unknown words: an option the
        // command does not have is the first thing to name, not the
        // positionals it kept from being read.
        std::string error = e.what();
        if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
            std::vector<std::string> unknown;
            for (const CLI::App* app = sub; app != nullptr; app = app->get_parent())
                for (const std::string& w : app->remaining())
                    if (w.size() > 1 && w[0] == '-')
                        unknown.push_back(w);
            if (!unknown.empty()) {
                error = "not an option of this command:";
                for (const std::string& w : unknown)
                    error += " " + w;
            }
        }
        std::fprintf(stderr, "%s: %s\n(%s --help says what it accepts)\n", name.c_str(),
                     error.c_str(), name.c_str());
        return 2;
    }
    const CLI::App* sub = Chosen(program);
    const zelmfx::RunFn* run = sub != nullptr ? zelmfx::FindRun(sub) : nullptr;
    if (run == nullptr) {
        // A command with subcommands of its own (preset) and none of them given.
        std::fprintf(stderr, "%s",
                     sub != nullptr ? HelpOf(*sub, FullName(sub)).c_str()
                                    : HelpOf(program, "zelmfx").c_str());
        return 2;
    }
    return (*run)();
}
