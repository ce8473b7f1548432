// zelmfx describe: the library record, the four descriptors and the engine,
// as the audio framework (and the library) would find them.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Alg/Shared/CAlgFXWrapper.h"
#include "Alg/Shared/COrvexFXManager.h"
#include "CliOptions.h"
#include "Command.h"
#include "ConfCommand.h"
#include "EffectLibrary.h"
#include "EffectsConfig.h"
#include "ForeignLibrary.h"
#include "HostEmulator.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"

namespace zelmfx {
namespace {

// Taken from the library's own constant, so that this command looks for the same file name as the
// effect library does.
const char* const kEngineName = OrvexFX::COrvexFXManager::kEngineLibraryName;

// Every entry point the library's engine wrapper looks up, in its order.
#define ZELMFX_ENTRY_POINT_NAME(name, type) #name,
// The list macro applies the helper to each entry, which turns it into its quoted name and a
// comma. An entry point added to the list therefore appears in the report without a change here.
const char* const kEngineEntryPoints[] = {ZELM_ALGFX_ENTRY_POINTS(ZELMFX_ENTRY_POINT_NAME)};
#undef ZELMFX_ENTRY_POINT_NAME

// Reads at most max bytes, so a fixed-size field without a terminator is not overrun. A null
// pointer prints as (null) without quotes, which sets it apart from an empty string.
std::string Quoted(const char* text, size_t max) {
    if (text == nullptr)
        return "(null)";
    return "\"" + std::string(text, strnlen(text, max)) + "\"";
}

// Shows the tag's bytes from the highest to the lowest, with '?' for each one that is not
// printable ASCII: 0x41420043 gives "AB?C". Bytes of 0x80 and above fail one of the two
// comparisons whether char is signed or not.
std::string TagText(uint32_t tag) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((tag >> shift) & 0xff);
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return text;
}

void PrintRecord(const audio_effect_library_t& r) {
    std::printf("record \"AELI\":\n");
    std::printf("  tag             0x%08x (\"%s\")\n", r.tag, TagText(r.tag).c_str());
    std::printf("  version         0x%08x (%u.%u)\n", r.version,
                EFFECT_API_VERSION_MAJOR(r.version), EFFECT_API_VERSION_MINOR(r.version));
    std::printf("  name            %s\n", Quoted(r.name, 256).c_str());
    std::printf("  implementor     %s\n", Quoted(r.implementor, 256).c_str());
    std::printf("  create_effect   %s\n", r.create_effect != nullptr ? "present" : "MISSING");
    std::printf("  release_effect  %s\n", r.release_effect != nullptr ? "present" : "MISSING");
    std::printf("  get_descriptor  %s\n", r.get_descriptor != nullptr ? "present" : "MISSING");
}

// Returns false when the library cannot describe the effect as the
// framework requires (call failed, wrong uuid or control API major).
bool PrintDescriptor(const audio_effect_library_t& r, const KnownEffect& e) {
    std::printf("descriptor %s %s:\n", e.label, FormatUuid(e.uuid).c_str());
    if (r.get_descriptor == nullptr) {
        std::printf("  get_descriptor missing\n");
        return false;
    }
    effect_descriptor_t d;
    // Cleared first, so that a field the library leaves unwritten prints as zero or empty and not
    // as stack contents.
    std::memset(&d, 0, sizeof(d));
    int32_t ret = r.get_descriptor(&e.uuid, &d);
    if (ret != 0) {
        std::printf("  get_descriptor returned %d (FAILED)\n", ret);
        return false;
    }
    bool uuidOk = std::memcmp(&d.uuid, &e.uuid, sizeof(e.uuid)) == 0;
    bool typeOk = std::memcmp(&d.type, &EffectTypeUuid(), sizeof(d.type)) == 0;
    // The major version is the upper half of the word, so 0x00020001 passes as 2.1 and 0x00030000
    // does not.
    bool apiOk = EFFECT_API_VERSION_MAJOR(d.apiVersion) == 2;
    std::printf("  type            %s%s\n", FormatUuid(d.type).c_str(),
                typeOk ? "" : " (not the library's effect type)");
    std::printf("  uuid            %s%s\n", FormatUuid(d.uuid).c_str(),
                uuidOk ? "" : " (DIFFERS from the uuid asked for)");
    std::printf("  apiVersion      0x%08x (%u.%u)%s\n", d.apiVersion,
                EFFECT_API_VERSION_MAJOR(d.apiVersion), EFFECT_API_VERSION_MINOR(d.apiVersion),
                apiOk ? "" : " (framework needs control API 2.x)");
    std::printf("  flags           0x%08x %s\n", d.flags, DescribeFlags(d.flags).c_str());
    std::printf("  cpuLoad         %u\n", d.cpuLoad);
    std::printf("  memoryUsage     %u\n", d.memoryUsage);
    std::printf("  name            %s\n", Quoted(d.name, sizeof(d.name)).c_str());
    std::printf("  implementor     %s\n", Quoted(d.implementor, sizeof(d.implementor)).c_str());
    // A differing type is pointed out in the print above but does not fail the descriptor; only
    // the uuid and the API major decide.
    return uuidOk && apiOk;
}

std::string LoadedPath(void* handle) {
    // Asks the loader for the object behind the handle, since a load by bare name does not tell
    // which file was found. Returns "?" when the loader gives no name.
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        return map->l_name;
    return "?";
}

// The engine is looked for where the library's run path points (next to
// the effect library) and then on the normal search path.
void PrintEngine(const std::string& libraryPath) {
    std::printf("engine %s:\n", kEngineName);
    std::string besideLibrary = DirName(libraryPath) + "/" + kEngineName;
    void* handle = nullptr;
    std::string where;
    std::string errors;
    // Testing for the file first lets the report distinguish an engine that is absent from one
    // that is there but fails to load.
    if (access(besideLibrary.c_str(), F_OK) == 0) {
        // RTLD_NOW resolves undefined functions at once, so an engine with a missing dependency
        // fails here with a message instead of at a later call. RTLD_LOCAL keeps its symbols from
        // serving libraries loaded afterwards.
        handle = dlopen(besideLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            where = "next to the effect library";
        else
            errors += std::string("  next to the effect library: ") + dlerror() + "\n";
    } else {
        errors += "  not next to the effect library (" + besideLibrary + ")\n";
    }
    // Reached both when no file lies beside the library and when that file failed to load. The
    // reasons gathered in errors are printed only if this attempt fails as well.
    if (handle == nullptr) {
        handle = dlopen(kEngineName, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            where = "on the search path";
        else
            errors += std::string("  search path: ") + dlerror() + "\n";
    }
    if (handle == nullptr) {
        // A missing engine is reported but does not change the exit status: the function returns
        // nothing, and RunDescribe goes on.
        std::printf("%s  not loaded: the effect library copies input to output\n", errors.c_str());
        return;
    }
    std::printf("  loaded from %s (%s)\n", LoadedPath(handle).c_str(), where.c_str());
    size_t count = sizeof(kEngineEntryPoints) / sizeof(kEngineEntryPoints[0]);
    size_t present = 0;
    std::string lines;
    for (const char* name : kEngineEntryPoints) {
        // A missing entry point is listed and left out of the count; it does not end the loop, so
        // the report covers the whole list.
        bool has = dlsym(handle, name) != nullptr;
        present += has ? 1 : 0;
        char line[96];
        std::snprintf(line, sizeof(line), "    %-38s %s\n", name, has ? "present" : "missing");
        lines += line;
    }
    std::printf("  entry points: %zu of %zu present\n%s", present, count, lines.c_str());
    // Stays loaded: the effect library may hold it too.
}

// The host sequences, printed as the hosts would read every answer.
bool RunHostCheck(const audio_effect_library_t& record) {
    std::vector<HostEffect> effects;
    // The emulator is given every known effect, with the main effect's uuid passed separately as
    // the one to drive.
    for (const KnownEffect& e : KnownEffects())
        effects.push_back({e.label, e.uuid});
    // Session 0 goes on the primary output, where the audio server makes the master.
    OrvexFX::CIniFile ini;
    OrvexFX::ConfFileLocator::Instance().Load(ini);
    HostEmulator host(&record, effects, MainEffect().uuid, PrimaryIoHandle(ini));
    std::printf("host check:\n");
    bool ok = true;
    for (const HostPath& p : host.All()) {
        std::printf("%s", FormatHostPath(p).c_str());
        // Each path is printed before its result is merged, so one that is unusable does not hide
        // those after it. A single unusable path makes the whole check fail.
        ok = ok && p.usable;
    }
    return ok;
}

// Holds the parsed command line. RunDescribe may rewrite path and effectsXmlFile when merging, so
// later steps must read them after that point.
struct DescribeOptions {
    std::string path;
    bool withConf = false;
    bool hostCheck = false;
    bool effectsConf = false;
    bool aidl = false;
    bool onlyThisLibrary = false;
    std::string effectsXmlFile;
    std::string mergeInto;
    std::vector<std::string> soundfxDirs;
    // Kept beside effectsXmlFile because the option's value is optional: count() tells whether the
    // option was given at all, which an empty string cannot.
    const CLI::Option* effectsXml = nullptr;
};

// Every use of --aidl is decided here: what it goes with, and what it
// selects. Empty when the combination is valid.
std::string AidlUsageError(const DescribeOptions& o) {
    // Without --aidl there is nothing to check. The tests below run in order, and the first that
    // applies supplies the message.
    if (!o.aidl)
        return std::string();
    if (o.effectsConf)
        return "--aidl: the AIDL effect HAL has no audio_effects.conf form (use --effects-xml)";
    if (!o.mergeInto.empty())
        return "--aidl: --merge-into merges audio_effects.xml entries only";
    if (o.effectsXml->count() == 0)
        return "--aidl goes with --effects-xml (print the AIDL entries, or check FILE with "
               "--host-check)";
    return std::string();
}

// Prints the configuration entries of the effects the library answers, or
// merges them into a device's file.
int RunEntries(const DescribeOptions& o, const std::string& path, bool printXml) {
    std::vector<ConfigEntry> entries;
    std::string error;
    // Errors go to stderr, as stdout may be redirected into a configuration file and must then
    // hold entries alone.
    if (!LibraryEntries(path, entries, error)) {
        std::fprintf(stderr, "zelmfx describe: %s\n", error.c_str());
        return 1;
    }
    // With a merge, stdout gets the list of changes and the entries go into the named file;
    // printXml is not consulted.
    if (!o.mergeInto.empty()) {
        std::string changes;
        if (!MergeEffectsXml(path, entries, o.mergeInto, changes, error)) {
            std::fprintf(stderr, "zelmfx describe: --merge-into: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", changes.c_str());
        return 0;
    }
    // The entries alone, so that the output is the file.
    const std::string text =
        printXml ? EffectsXml(path, entries, o.aidl) : EffectsConf(path, entries);
    // Written by length, so the text goes out exactly as it was built, with no newline added.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// The check of an integrator's effect configuration file against LIB.
bool CheckFile(const DescribeOptions& o, const std::string& path) {
    EffectsXmlCheck check;
    check.file = o.effectsXmlFile;
    check.library = path;
    check.folders = o.soundfxDirs;
    check.aidl = o.aidl;
    check.onlyThisLibrary = o.onlyThisLibrary;
    std::printf("effects configuration %s:\n", o.effectsXmlFile.c_str());
    // Pushes the heading out first, so that it stays ahead of any output that does not pass
    // through this process's stdio buffer.
    std::fflush(stdout);
    return CheckEffectsXml(check);
}

// Settles the option combinations before it touches a library. It returns 2 for a usage error, 1
// when a step or check fails and 0 otherwise. The order matters: the merge block moves the
// option's value to path, and the tests after it rely on that.
int RunDescribe(DescribeOptions& o) {
    const std::string aidlError = AidlUsageError(o);
    if (!aidlError.empty()) {
        std::fprintf(stderr, "zelmfx describe: %s\n", aidlError.c_str());
        return 2;
    }
    if (!o.mergeInto.empty()) {
        // "--effects-xml LIB --merge-into FILE": the option's value is the
        // library, as the positional LIB would be.
        if (o.effectsXml->count() == 0 || o.hostCheck || o.effectsConf) {
            std::fprintf(stderr,
                         "zelmfx describe: --merge-into goes with --effects-xml alone "
                         "(describe --effects-xml LIB --merge-into FILE)\n");
            return 2;
        }
        // Both places name the library in this form, so having both filled would leave it unclear
        // which one is meant.
        if (!o.effectsXmlFile.empty() && !o.path.empty()) {
            std::fprintf(stderr, "zelmfx describe: --merge-into: LIB given twice\n");
            return 2;
        }
        // For "--effects-xml LIB --merge-into FILE", effectsXmlFile holds LIB; it moves to path
        // and the field is cleared. printXml then becomes true and RunEntries does the merge. If
        // neither place names a library, path stays empty and the default is used below.
        if (o.path.empty())
            o.path = o.effectsXmlFile;
        o.effectsXmlFile.clear();
    }
    const std::string path = o.path.empty() ? DefaultLibraryPath() : o.path;
    // A bare --effects-xml means print, and one with a value means check that file, hence the two
    // conditions.
    const bool printXml = o.effectsXml->count() > 0 && o.effectsXmlFile.empty();
    // This also catches "--effects-xml LIB", where the parser takes LIB as the option's value. To
    // print the entries of a given library, LIB goes first: "LIB --effects-xml".
    if (!o.effectsXmlFile.empty() && !o.hostCheck) {
        std::fprintf(stderr, "zelmfx describe: --effects-xml FILE goes with --host-check\n");
        return 2;
    }
    if (o.onlyThisLibrary && o.effectsXmlFile.empty()) {
        std::fprintf(stderr,
                     "zelmfx describe: --only-this-library goes with --host-check --effects-xml "
                     "FILE\n");
        return 2;
    }
    // Leaves before the first line of the report is printed, so that stdout holds the entries
    // alone. If both forms are asked for, XML is the one written.
    if (printXml || o.effectsConf)
        return RunEntries(o, path, printXml);

    std::printf("library: %s\n", path.c_str());
    // A library built for the device's processor: only the configuration
    // file's check can run here (it reads the library's file and loads it
    // under the target's emulator).
    const ForeignLibrary foreign(path);
    // A foreign library without a file to check goes on to the normal open below.
    if (foreign.IsForeign() && !o.effectsXmlFile.empty()) {
        std::printf("an %s library: its record and descriptors are not read on this host\n",
                    foreign.Machine().c_str());
        return CheckFile(o, path) ? 0 : 1;
    }
    EffectLibrary lib;
    if (!lib.Open(path)) {
        // A record can be available even though Open failed; it is printed because its fields may
        // show why the library was turned down.
        if (lib.Record() != nullptr)
            PrintRecord(*lib.Record());
        std::printf("not usable by the audio framework: %s\n", lib.Error().c_str());
        return 1;
    }
    PrintRecord(*lib.Record());
    bool ok = true;
    for (const KnownEffect& e : KnownEffects())
        ok = PrintDescriptor(*lib.Record(), e) && ok;
    PrintEngine(path);
    if (o.hostCheck)
        ok = RunHostCheck(*lib.Record()) && ok;
    if (!o.effectsXmlFile.empty())
        ok = CheckFile(o, path) && ok;
    if (o.withConf) {
        std::printf("configuration:\n");
        // Flushed for the same reason as in CheckFile: the heading must come before what the next
        // step writes.
        std::fflush(stdout);
        ok = RunConf(std::string()) == 0 && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace

void SetupDescribe(CLI::App& program) {
    // Shared ownership, because the parser fills these fields after this function has returned.
    // The options are bound to the object's members by reference, and the copy of the pointer in
    // the run callback keeps it alive until the command has run.
    auto o = std::make_shared<DescribeOptions>();
    CLI::App* sub = program.add_subcommand(
        "describe", "the library record, descriptors and engine as the framework finds them");
    sub->footer(
        "Also the device's effect configuration entries (--effects-xml, --effects-conf) and the "
        "platform hosts' checks (--host-check), of the library and of a configuration file.");
    sub->add_option("LIB", o->path, "the effect library (default: the build's)");
    sub->add_flag("--conf", o->withConf, "also the effective configuration (the conf command)");
    sub->add_flag("--host-check", o->hostCheck,
                  "drive the main effect as the platform's hosts do and print what each "
                  "concludes from every answer; exit 1 when a host would not use the effect");
    // The option pointer is stored so that the command can ask count() later. expected(0, 1) makes
    // the value optional, which allows both the bare form and the one with a file.
    o->effectsXml =
        sub->add_option("--effects-xml", o->effectsXmlFile,
                        "print the effect configuration entries (audio_effects.xml); with "
                        "--host-check and FILE: check FILE against the library")
            ->type_name("[FILE]")
            ->expected(0, 1);
    sub->add_flag("--aidl", o->aidl,
                  "the AIDL effect HAL's variant (audio_effects_config.xml, type on every "
                  "effect, the adapter library)");
    sub->add_flag("--effects-conf", o->effectsConf,
                  "print the entries in the legacy text format (audio_effects.conf)");
    AddText(sub, "--merge-into", o->mergeInto,
            "with --effects-xml: add the library and its effects to the device's "
            "audio_effects.xml FILE in place (entries there already are kept; every other byte "
            "stays)")
        ->type_name("FILE");
    sub->add_flag("--only-this-library", o->onlyThisLibrary,
                  "with --host-check --effects-xml FILE: check only LIB's entries, not other "
                  "libraries', their effects or attachments");
    sub->add_option("--soundfx-dir", o->soundfxDirs,
                    "a folder where the check looks for the libraries FILE names (default: "
                    "the folder of LIB)")
        ->type_name("DIR");
    // Captures the pointer by value; a reference to the local variable would dangle by the time
    // the command runs.
    SetRun(sub, [o] { return RunDescribe(*o); });
}

}  // namespace zelmfx
