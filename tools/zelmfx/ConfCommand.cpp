// Prints the effective configuration through the library's own readers, so
// what is shown is exactly what an effect created now would use.
#include "ConfCommand.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZelmConfFile/BlackListStreamType.h"
#include "Shared/ZelmConfFile/CIODeviceMapper.h"
#include "Shared/ZelmConfFile/CUserSoundModeUsageConf.h"
#include "Shared/ZelmConfFile/ZelmSenseConf.h"
#include "zplatform/DevicePath.h"

namespace zelmfx {

namespace {

using namespace OrvexFX;

// The bound 6 is the length of kNames and has to change with it; a negative or larger mode reads
// "none".
const char* OutputModeName(int32_t om) {
    static const char* const kNames[] = {"earpiece",  "speaker",          "headphones",
                                         "bluetooth", "external speaker", "screen cast"};
    return om >= 0 && om < 6 ? kNames[om] : "none";
}

const char* BypassModeText(int32_t mode) {
    switch (mode) {
        case 0:
            return "never bypasses";
        case 1:
            return "bypasses when every active track has mode 1";
        case 2:
            return "bypasses whenever active";
        case 3:
            return "bypasses when active with another track";
        default:
            return "?";
    }
}

// Linear search in which the first entry with the key wins. Null means the key has no name, which
// PrintMap shows as "?".
const char* NameOf(CIODeviceMapper::NameList names, int32_t key) {
    for (size_t i = 0; i < names.count; ++i)
        if (names.entries[i].key == key)
            return names.entries[i].name;
    return nullptr;
}

// Lists keys of a section that its reader skips, so typos do not go unseen.
void PrintIgnored(const CIniFile& ini, const char* section, CIODeviceMapper::NameList names) {
    // A section that is absent has no keys to report, so nothing is printed for it.
    const CIniSection* s = ini.GetSection(section);
    if (s == nullptr)
        return;
    for (const auto& key : s->GetKeys()) {
        bool known = false;
        // Names are compared without regard to case, so a key that differs from a known name only
        // in case is not reported as unknown.
        for (size_t i = 0; i < names.count && !known; ++i)
            known = strcasecmp(names.entries[i].name, key->GetName().c_str()) == 0;
        // Only receives the parsed number; what counts is whether ScanDecimalInt succeeds. An
        // unknown name is reported as such and its value is not looked at, so each key gives at
        // most one line.
        int32_t value = 0;
        if (!known)
            printf("  ignored: [%s] %s (unknown name)\n", section, key->GetName().c_str());
        else if (!ScanDecimalInt(key->GetValue().c_str(), value))
            printf("  ignored: [%s] %s=%s (not a number)\n", section, key->GetName().c_str(),
                   key->GetValue().c_str());
    }
}

// Chooses how PrintMap writes a key: kDevice as a hex mask, kNumber in decimal. Both take ten
// columns ("0x" plus eight digits, or %10d), which keeps the values aligned.
enum class Key { kDevice, kNumber };

void PrintMap(const char* title, const IOMapper& map, CIODeviceMapper::NameList keys, Key keyKind,
              bool valueIsOM) {
    printf("\n%s\n", title);
    for (const auto& entry : map) {
        const char* name = NameOf(keys, entry.first);
        if (keyKind == Key::kDevice)
            printf("  %-44s 0x%08x  %d", name ? name : "?", static_cast<unsigned>(entry.first),
                   entry.second);
        else
            printf("  %-44s %10d  %d", name ? name : "?", entry.first, entry.second);
        // Set for the two maps whose values are output modes; a value of 2, for instance, is
        // followed by "(headphones)".
        if (valueIsOM)
            printf(" (%s)", OutputModeName(entry.second));
        printf("\n");
    }
}

void PrintSwitch(const CIniFile& ini, const char* section, const char* key, const char* what,
                 bool onlyOne) {
    int32_t value = 0;
    bool set = ini.LoadIntVal(section, key, value);
    // onlyOne narrows what counts as on: a configured value of 2 is on without it and off with it.
    // A key that could not be loaded is off in both cases and is marked as not configured.
    bool on = set && (onlyOne ? value == 1 : value != 0);
    printf("  %-36s %s%s\n", what, on ? "on" : "off", set ? "" : " (not configured)");
}

}  // namespace

int32_t PrimaryIoHandle(const CIniFile& ini, bool* configured) {
    // The default goes in first and LoadIntVal may overwrite it, so the fallback depends on a
    // failed load leaving io alone. The return value, not the number, tells the two cases apart,
    // since a configured handle may equal the default.
    int32_t io = GetDefaultPrimaryIoHandle(GetPlatformLevel());
    const bool named = ini.LoadIntVal("PRIMARY_IOHANDLE", "IO", io);
    if (configured != nullptr)
        *configured = named;
    return io;
}

int RunConf(const std::string& file) {
    // Held by reference, so the load below fills the object that GetConfFile hands out and not a
    // local copy.
    CIniFile& ini = CIniFile::GetConfFile();
    if (!file.empty()) {
        // A file named by the user must be readable, otherwise the command ends with status 1. The
        // other branch reports a failed load in its source line and carries on to print what then
        // applies.
        if (!ini.LoadFromFile(file)) {
            fprintf(stderr, "zelmfx conf: cannot read %s\n", file.c_str());
            return 1;
        }
        printf("source: %s (given on the command line)\n", file.c_str());
    } else {
        const ConfFileLocator& locator = ConfFileLocator::Instance();
        bool ok = locator.Load(ini);
        if (locator.IsMemory()) {
            printf("source: in-memory configuration text (%zu bytes); no %s, no %s\n",
                   ConfFileLocator::GetMemoryTextSize(), ConfFileLocator::kVendorPath,
                   ConfFileLocator::kSystemPath);
        } else {
            const std::string device = locator.GetDevicePath();
            const std::string resolved = zplatform::ResolveDevicePath(device);
            // The resolved path is added after "at" only when it differs from the device path;
            // otherwise the two empty strings leave the line with one path.
            printf("source: %s%s%s%s\n", device.c_str(), resolved != device ? " at " : "",
                   resolved != device ? resolved.c_str() : "",
                   ok ? "" : " (cannot be read: built-in defaults)");
        }
    }

    const int32_t level = GetPlatformLevel();
    bool configuredIo = false;
    const int32_t io = PrimaryIoHandle(ini, &configuredIo);
    printf("platform level: %d\n", level);
    printf("primary io handle: %d (%s)\n", io,
           configuredIo ? "configured" : "default for the platform level");
    printf("\nswitches\n");
    PrintSwitch(ini, "Recording_tool", "enabled", "recorder per effect", false);
    PrintSwitch(ini, "Recording", "recording", "recording during playback", true);
    PrintSwitch(ini, "AlgFXRecording", "recording", "engine call log", true);
    // Compared as text, unlike the switches above: only "1" turns it on, and a value such as 2
    // reads as off.
    const bool tcp = ini.GetValue("TCPIP", "TCPIP_ENABLE") == "1";
    printf("  %-36s %s\n", "tuning server on TCP 9999/9998", tcp ? "on" : "off");

    // The rules have to be loaded before the maps are read. After each table PrintIgnored goes
    // back to the raw section, because a map holds only what the mapper took in and cannot show a
    // rejected line.
    CIODeviceMapper mapper;
    mapper.LoadIODeviceMapperRules(ini);
    PrintMap("output device -> OM", mapper.GetOutputOMMap(), CIODeviceMapper::OutputOMNames(),
             Key::kDevice, true);
    PrintIgnored(ini, CIODeviceMapper::kSectionOutputOM, CIODeviceMapper::OutputOMNames());
    PrintMap("OM priority (larger wins for device masks)", mapper.GetOMPriorityMap(),
             CIODeviceMapper::OutputModeNames(), Key::kNumber, false);
    PrintIgnored(ini, CIODeviceMapper::kSectionOutputModePriority,
                 CIODeviceMapper::OutputModeNames());
    PrintMap("audio mode -> SM", mapper.GetOutputSMMap(), CIODeviceMapper::OutputSMNames(),
             Key::kNumber, false);
    PrintIgnored(ini, CIODeviceMapper::kSectionOutputSM, CIODeviceMapper::OutputSMNames());
    PrintMap("input device -> OM", mapper.GetInputOMMap(), CIODeviceMapper::InputOMNames(),
             Key::kDevice, true);
    PrintIgnored(ini, CIODeviceMapper::kSectionInputOM, CIODeviceMapper::InputOMNames());
    PrintMap("audio source -> input SM", mapper.GetInputSMMap(), CIODeviceMapper::InputSMNames(),
             Key::kNumber, false);
    PrintIgnored(ini, CIODeviceMapper::kSectionInputSM, CIODeviceMapper::InputSMNames());

    CUserSoundModeUsageConf usage(ini);
    printf("\nuser sound mode used for\n  output SM:");
    // Only the modes whose flag is set are listed, so nothing after the colon means that no mode
    // has it set.
    for (const auto& entry : usage.GetOutputMap())
        if (entry.second)
            printf(" %d", entry.first);
    printf("\n  input SM:");
    for (const auto& entry : usage.GetInputMap())
        if (entry.second)
            printf(" %d", entry.first);
    printf("\n");

    BlackListStreamType blackList(ini);
    printf("\nstream-type black list\n");
    for (const auto& entry : blackList.GetStreamTypeToBlackList()) {
        // A stream type without a name still gets its line, with "?" in front of its number.
        const char* name = StreamTypeToName(entry.first);
        printf("  %-16s %d  %d (%s)\n", name ? name : "?", entry.first, entry.second,
               BypassModeText(entry.second));
    }
    return 0;
}

namespace {}  // namespace

void SetupConf(CLI::App& program) {
    // Parsing happens after this function has returned, so the string lives on the heap; the
    // lambda's copy of the pointer keeps it alive until the command runs.
    auto file = std::make_shared<std::string>();
    CLI::App* sub = program.add_subcommand("conf", "the configuration the library would use");
    sub->footer(
        "Its source, the device mapping, the user sound modes, the stream-type black list.");
    // AddText refuses an empty value, so an empty string in RunConf can only mean that the option
    // was not given.
    AddText(sub, "--file", *file, "read PATH instead of the device paths")->type_name("PATH");
    SetRun(sub, [file] { return RunConf(*file); });
}

}  // namespace zelmfx
