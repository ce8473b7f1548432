/*
 * Writes, merges and checks Android effect configuration files for one effect library.
 * LibraryEntries asks the library which of its known effects it describes, and its entries feed
 * EffectsXml, EffectsConf and MergeEffectsXml. CheckEffectsXml runs a Checker over a device's
 * file: libraries first, then effects, then attachments, because each stage looks up what the one
 * before it stored in the checker's maps. Findings are printed as they occur, and the counts of
 * faults and skipped checks decide the verdict. A merge parses the file to find conflicts but
 * inserts its lines into the original text by byte offset, so the rest of the file keeps its
 * layout and comments.
 */
#include "EffectsConfig.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <hardware/audio_effect.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "AidlAdapterCheck.h"
#include "EffectLibrary.h"
#include "ForeignLibrary.h"
#include "Shared/Utils/Helpers.h"
#include "SvgPlot.h"

namespace zelmfx {

// EffectsXml writes this file name as the library path in the AIDL form, and the checker accepts
// it there as belonging to the library under test.
const char* const kAidlAdapterName = "libzelmeffect-aidl.so";

namespace {

// Also a reserved name in a merge: a device file whose library of this name has another path makes
// MergeEffectsXml give up.
const char* const kLibraryName = "zelm";
// An xmlns that differs from this gives a note, whereas a wrong version attribute is a fault.
const char* const kNamespace = "http://schemas.android.com/audio/audio_effects_conf/v2_0";

// The configuration names of the library's effects, in KnownEffects() order.
const char* const kEffectNames[] = {"zelm_stream_type", "zelm_audio", "zelm_voice",
                                    "zelm_voice_proxy"};

// Values accepted for the type of a postprocess stream; the match is exact, case included.
// "voice_call" is in this list and in kPreSources, so the section it stands in decides whether it
// means an output stream or an input source.
const char* const kPostStreams[] = {"music",         "ring",       "alarm",
                                    "notification",  "voice_call", "system",
                                    "bluetooth_sco", "dtmf",       "enforced_audible",
                                    "accessibility", "tts"};
const char* const kPreSources[] = {"mic",
                                   "voice_uplink",
                                   "voice_downlink",
                                   "voice_call",
                                   "camcorder",
                                   "voice_recognition",
                                   "voice_communication",
                                   "unprocessed",
                                   "voice_performance"};

// Differs from DirName in what it does without a slash: the whole path comes back. "/a/b.so" gives
// "b.so", and a path ending in a slash gives an empty string.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Taking the array by reference lets N follow the list, so adding a name needs no count to be
// changed.
template <size_t N>
bool OneOf(const char* const (&list)[N], const std::string& value) {
    for (const char* item : list)
        if (value == item)
            return true;
    return false;
}

// The text form, lower-case hex only (what the platform's parser reads).
bool ParseUuid(const std::string& text, effect_uuid_t& out) {
    // 32 digits and four dashes. The fixed length also lets the loop below test the dashes by
    // position: 8, 13, 18 and 23.
    if (text.size() != 36)
        return false;
    // Every character is tested before sscanf runs, because %x alone would also take upper-case
    // digits, leading spaces, a sign or a 0x prefix.
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    // %x stores an unsigned int, so the fields are read at that size and narrowed below. The
    // widths of 4 and 2 digits keep the values within 16 and 8 bits, so the casts lose nothing.
    unsigned v[11];
    if (std::sscanf(text.c_str(), "%8x-%4x-%4x-%4x-%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
        return false;
    // out is touched only from here on, so a text that fails to parse leaves the caller's value as
    // it was.
    out.timeLow = v[0];
    out.timeMid = static_cast<uint16_t>(v[1]);
    out.timeHiAndVersion = static_cast<uint16_t>(v[2]);
    out.clockSeq = static_cast<uint16_t>(v[3]);
    for (int i = 0; i < 6; ++i)
        out.node[i] = static_cast<uint8_t>(v[4 + i]);
    return true;
}

// Comparing raw bytes works because the structure has no padding: 4 + 3 x 2 + 6 x 1 bytes make 16.
bool SameUuid(const effect_uuid_t& a, const effect_uuid_t& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A missing attribute and an empty one look the same to callers, which is why the checks for
// required attributes test for an empty string.
std::string Attr(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

std::string Where(const tinyxml2::XMLElement* e) {
    return "line " + std::to_string(e->GetLineNum());
}

// State of one check of one file. It keeps a reference to the caller's EffectsXmlCheck, which has
// to outlive it, and Run is meant to be called once, since the maps and counters are not reset.
class Checker {
  public:
    explicit Checker(const EffectsXmlCheck& c) : m_check(c) {}
    bool Run();

  private:
    // Made for each accepted library name, even when a later test of the entry fails. With neither
    // usable nor skipped set, the reason has already been reported as a fault.
    struct Library {
        std::string path;  // resolved; empty when not found
        std::unique_ptr<EffectLibrary> lib;
        std::shared_ptr<AidlAdapterCheck> adapter;  // an AIDL device's library
        bool usable = false;
        bool skipped = false;  // another library, with onlyThisLibrary
    };
    // Result of one entry in <effects>. While described is false, Apply accepts the name but
    // examines nothing further. The record pointer is borrowed from m_self or from the
    // EffectLibrary held in m_libraries.
    struct Effect {
        effect_uuid_t uuid{};
        effect_descriptor_t desc{};
        bool described = false;
        const audio_effect_library_t* record = nullptr;
        // Remembers the outcome of the trial creation, so that an effect applied to several
        // streams is created once.
        int created = -1;      // -1 not tried, 0 refused, 1 created
        bool skipped = false;  // of another library, with onlyThisLibrary
    };

    void Ok(const std::string& text) { std::printf("  ok     %s\n", text.c_str()); }
    // Faults alone turn the result of the check to false; Note leaves the counters as they are.
    void Fault(const std::string& text) {
        std::printf("  FAULT  %s\n", text.c_str());
        ++m_nFaults;
    }
    void Note(const std::string& text) { std::printf("  note   %s\n", text.c_str()); }

    // The last line of every check, whatever ended it.
    bool Verdict();
    bool IsOurs(const Library& lib) const;
    void Libraries(const tinyxml2::XMLElement* libs);
    void Effects(const tinyxml2::XMLElement* effects);
    void Attachments(const tinyxml2::XMLElement* section, bool pre);
    void DeviceEffects(const tinyxml2::XMLElement* section);
    // The attached effect must exist, be of the right kind and be created.
    void Apply(const tinyxml2::XMLElement* apply, const std::string& where, bool pre);
    std::string Resolve(const std::string& file) const;

    // The caller's settings, held by reference and not copied.
    const EffectsXmlCheck& m_check;
    // Set at the start of Run, before any other stage; it decides which library answers for an
    // effect.
    bool m_bAidl = false;
    // Opened only for an AIDL file. Its record is then used to create effects, and to describe
    // them where the adapter did not open.
    EffectLibrary m_self;  // LIB: what an AIDL adapter would drive
    // Keyed by the name attribute, which is what an <effect> refers to in its library attribute.
    std::map<std::string, Library> m_libraries;
    std::map<std::string, Effect> m_effects;
    // Names that some <apply> mentioned and that exist in m_effects; Run compares them with the
    // described effects to find those attached nowhere.
    std::set<std::string> m_attached;
    // The first effect that named each uuid (text form), for duplicates.
    std::map<std::string, std::string> m_uuidNames;
    // The library's own uuids that an entry of LIB lists.
    std::set<std::string> m_listedOwn;
    int m_nFaults = 0;
    // Does not make the check fail but changes the wording of the verdict, so that an incomplete
    // run is not reported as a full one.
    int m_nSkipped = 0;  // checks that could not run here
};

// The folders are tried in order and the first that holds the file wins. With no folders given,
// the one of the library under test is searched. An empty result means the file was found nowhere.
std::string Checker::Resolve(const std::string& file) const {
    std::vector<std::string> folders = m_check.folders;
    if (folders.empty())
        folders.push_back(DirName(m_check.library));
    for (const std::string& dir : folders) {
        const std::string candidate = dir + "/" + file;
        if (access(candidate.c_str(), F_OK) == 0)
            return candidate;
    }
    return std::string();
}

// Fills m_libraries, on which Effects depends. Each entry goes through the tests in turn and the
// first that fails ends it, so one <library> gives at most one fault.
void Checker::Libraries(const tinyxml2::XMLElement* libs) {
    for (const auto* e = libs->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string name = Attr(e, "name"), path = Attr(e, "path");
        const std::string label = "library \"" + name + "\" (" + Where(e) + ")";
        if (std::strcmp(e->Name(), "library") != 0) {
            Note(std::string("<") + e->Name() + "> in <libraries> (" + Where(e) + ") is ignored");
            continue;
        }
        if (name.empty() || path.empty()) {
            Fault(label + ": needs name and path");
            continue;
        }
        // Has to come before the lookup with [], which would return the first entry of that name
        // and let this one overwrite it.
        if (m_libraries.count(name) != 0) {
            Fault(label + ": the name is listed twice");
            continue;
        }
        // The entry is made before the remaining tests, so that an effect naming this library is
        // not reported as well for naming a library that is not listed.
        Library& lib = m_libraries[name];
        if (path.find('/') != std::string::npos) {
            Fault(label + ": path " + path +
                  " is not a file name (it is looked up in the lib/soundfx folders)");
            continue;
        }
        // In an AIDL file two names belong to the library under test: its own file name and the
        // adapter's. Any other is left alone and marked skipped, which Effects passes on to its
        // effects.
        if (m_check.onlyThisLibrary && path != BaseName(m_check.library) &&
            !(m_bAidl && path == kAidlAdapterName)) {
            lib.skipped = true;
            Note(label + ": " + path + " is another library, not checked");
            continue;
        }
        lib.path = Resolve(path);
        if (lib.path.empty()) {
            // Lists the folders that Resolve searched, with the same default for an empty list:
            // two folders a and b read "a, b".
            std::string dirs;
            for (const std::string& d : m_check.folders.empty()
                                            ? std::vector<std::string>{DirName(m_check.library)}
                                            : m_check.folders)
                dirs += (dirs.empty() ? "" : ", ") + d;
            Fault(label + ": " + path + " is in none of the folders (" + dirs + ")");
            continue;
        }
        // AIDL branch: the file is tested for the factory's functions and not for AELI, and the
        // loop moves on without reaching the loading code below.
        if (m_bAidl) {
            lib.adapter = std::make_shared<AidlAdapterCheck>();
            std::string missing;
            if (!lib.adapter->Open(lib.path, missing)) {
                Fault(label + ": " + lib.path + " lacks " + missing +
                      ", which the AIDL effect factory looks up (it never looks for AELI)");
                // Without an adapter, Effects asks m_self for the descriptors instead, so the
                // effects of this entry are still checked although usable stays false.
                lib.adapter.reset();
                continue;
            }
            lib.usable = true;
            Ok(label + ": " + lib.path + " exports the AIDL factory's three functions");
            continue;
        }
        // A library built for the device's processor does not load here:
        // its exports are read from the file and its loader runs under the
        // target's emulator; its effects cannot be asked for descriptors.
        const ForeignLibrary foreign(lib.path);
        if (foreign.IsForeign()) {
            // Set before the outcome is known: whether the load succeeds, fails or is not tried,
            // the effects of this library cannot be queried, and Effects passes over them.
            lib.skipped = true;
            std::string error;
            if (!foreign.Exports("AELI", error)) {
                Fault(label + ": " + lib.path + " (" + foreign.Machine() +
                      ") does not export AELI" + (error.empty() ? "" : " (" + error + ")"));
                continue;
            }
            std::string detail;
            // Both Ok and Skipped add to m_nSkipped, since even a library that loads leaves its
            // descriptors unread. Two such libraries without a fault make the verdict say that 2
            // checks could not run here.
            switch (foreign.CheckLoad(detail)) {
                case ForeignLibrary::Load::Ok:
                    ++m_nSkipped;  // the descriptors
                    Ok(label + ": " + lib.path + " (" + foreign.Machine() +
                       ") exports AELI and loads " + detail +
                       "; its effects' descriptors are not read on this host");
                    break;
                case ForeignLibrary::Load::Failed:
                    Fault(label + ": " + lib.path + " (" + foreign.Machine() + ") does not load " +
                          detail);
                    break;
                case ForeignLibrary::Load::Skipped:
                    ++m_nSkipped;
                    Note(label + ": " + lib.path + " (" + foreign.Machine() +
                         ") exports AELI; the load check was skipped: " + detail);
                    break;
            }
            continue;
        }
        // The map entry owns the loaded library for as long as the Checker lives, and the effects
        // borrow its record. A failed Open leaves usable false, which Effects tests before it uses
        // the record.
        lib.lib = std::make_unique<EffectLibrary>();
        if (!lib.lib->Open(lib.path)) {
            Fault(label + ": " + lib.path + " does not load: " + lib.lib->Error());
            continue;
        }
        lib.usable = true;
        Ok(label + ": " + lib.path + " loads (AELI, library API 3)");
    }
}

// Fills m_effects and needs m_libraries complete. The tests run from the entry's text to the
// library's answer, and an entry that fails midway stays in the map undescribed, so an <apply>
// naming it does not raise a second fault.
void Checker::Effects(const tinyxml2::XMLElement* effects) {
    for (const auto* e = effects->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string name = Attr(e, "name");
        const std::string label = "effect \"" + name + "\" (" + Where(e) + ")";
        if (std::strcmp(e->Name(), "effectProxy") == 0) {
            // Makes an empty entry on purpose: an <apply> that names the proxy then finds it, and
            // Apply returns quietly because described is false.
            m_effects[name];
            Note(label +
                 ": <effectProxy> is the platform's offload construct and is not "
                 "checked; this library's voice proxy is a plain <effect>");
            continue;
        }
        if (std::strcmp(e->Name(), "effect") != 0) {
            Note(std::string("<") + e->Name() + "> in <effects> (" + Where(e) + ") is ignored");
            continue;
        }
        const std::string libName = Attr(e, "library"), uuidText = Attr(e, "uuid");
        if (name.empty() || libName.empty() || uuidText.empty()) {
            Fault(label + ": needs name, library and uuid");
            continue;
        }
        if (m_effects.count(name) != 0) {
            Fault(label + ": the name is listed twice");
            continue;
        }
        // From here on the name counts as listed, whatever the remaining tests say about the
        // entry.
        Effect& fx = m_effects[name];
        if (!ParseUuid(uuidText, fx.uuid)) {
            Fault(label + ": uuid " + uuidText +
                  " is not of the form xxxxxxxx-xxxx-xxxx-xxxx-"
                  "xxxxxxxxxxxx (lower-case hex)");
            continue;
        }
        auto lib = m_libraries.find(libName);
        if (lib == m_libraries.end()) {
            Fault(label + ": library \"" + libName + "\" is not listed in <libraries>");
            continue;
        }
        // Passed over silently, since the library itself already got a line saying why it is not
        // examined.
        if (lib->second.skipped) {
            fx.skipped = true;
            continue;
        }
        // The platform keeps one effect per uuid: a second name for it is
        // an entry that never gets its own effect.
        auto first = m_uuidNames.emplace(uuidText, name);
        // emplace keeps an existing entry and hands it back, so first.first->second is the effect
        // that used the uuid earlier. Comparing text is enough, because ParseUuid admits a single
        // spelling of each uuid.
        if (!first.second) {
            Fault(label + ": uuid " + uuidText + " is listed already, as effect \"" +
                  first.first->second + "\"");
            continue;
        }
        // Said at the library; on an AIDL device this library still answers
        // through the adapter, so its effects are checked all the same.
        if (!lib->second.usable && !m_bAidl)
            continue;
        // On an AIDL device the adapter answers for this library's effects.
        fx.record = m_bAidl ? m_self.Record() : lib->second.lib->Record();
        // get_descriptor is a pointer inside the library's record and is tested before the call
        // below uses it.
        if (fx.record == nullptr || fx.record->get_descriptor == nullptr) {
            Fault(label + ": no library record to describe it");
            continue;
        }
        // Through the adapter where it loaded: its descriptor is the one the
        // AIDL factory hands the framework.
        const AidlAdapterCheck* adapter = m_bAidl ? lib->second.adapter.get() : nullptr;
        const int32_t ret = adapter != nullptr ? adapter->Describe(fx.uuid, fx.desc)
                                               : fx.record->get_descriptor(&fx.uuid, &fx.desc);
        if (ret != 0) {
            Fault(label + ": uuid " + uuidText +
                  " is unknown to the library (get_descriptor "
                  "returned " +
                  std::to_string(ret) + ")");
            continue;
        }
        // A return of 0 is not proof enough: a library that hands out the same descriptor for any
        // uuid is caught here.
        if (!SameUuid(fx.desc.uuid, fx.uuid)) {
            Fault(label + ": the descriptor answered for " + uuidText + " has uuid " +
                  FormatUuid(fx.desc.uuid));
            continue;
        }
        // This is the control API version in the effect's descriptor. It is separate from the
        // library API version, which EffectLibrary::Open requires to be 3.
        if (EFFECT_API_VERSION_MAJOR(fx.desc.apiVersion) != 2) {
            Fault(label + ": control API version is not 2.x");
            continue;
        }
        // One of the library's own names must carry that effect's uuid (a
        // voice proxy entry with the main effect's uuid makes a main effect).
        const auto& known = KnownEffects();
        // Example: "zelm_voice_proxy" with the main effect's uuid. At i = 1 the uuid matches and
        // is recorded as listed; at i = 3 the name matches but the uuid does not, and the inner
        // loop finds the owner, so the fault says the uuid is zelm_audio's. "another effect's"
        // remains for a uuid outside the known list. A name that is not in kEffectNames passes
        // with any uuid.
        bool misnamed = false;
        for (size_t i = 0; i < known.size(); ++i) {
            // Recorded even for an entry that turns out misnamed, so that Run does not also note
            // the same uuid as not listed.
            if (SameUuid(fx.uuid, known[i].uuid))
                m_listedOwn.insert(uuidText);
            if (name == kEffectNames[i] && !SameUuid(fx.uuid, known[i].uuid)) {
                misnamed = true;
                std::string carried = "another effect's";
                for (size_t j = 0; j < known.size(); ++j)
                    if (SameUuid(fx.uuid, known[j].uuid))
                        carried = std::string(kEffectNames[j]) + "'s";
                Fault(label + ": uuid " + uuidText + " is " + carried + "; " + name + " is " +
                      FormatUuid(known[i].uuid));
            }
        }
        if (misnamed)
            continue;
        // Set before the type attribute is examined: a wrong type is a fault of its own, and the
        // attachments of this effect are still checked.
        fx.described = true;
        const std::string typeText = Attr(e, "type");
        // A type that is given must be well formed and equal the descriptor's. A missing one is a
        // fault in an AIDL file when the effect has this library's type, a note there for other
        // types, and passes without a word in the older form.
        if (!typeText.empty()) {
            effect_uuid_t type{};
            if (!ParseUuid(typeText, type)) {
                Fault(label + ": type " + typeText + " is not a uuid in lower-case text form");
                continue;
            }
            if (!SameUuid(type, fx.desc.type)) {
                Fault(label + ": type " + typeText + " is not the descriptor's type " +
                      FormatUuid(fx.desc.type));
                continue;
            }
        } else if (m_bAidl && SameUuid(fx.desc.type, EffectTypeUuid())) {
            // The platform knows its own effects by name; it cannot know this library's.
            Fault(label + ": no type attribute; the AIDL factory needs type=\"" +
                  FormatUuid(fx.desc.type) + "\" for a name the platform does not know");
            continue;
        } else if (m_bAidl) {
            Note(label + ": no type attribute (enough only for a name the platform knows)");
        }
        // The name is a fixed-size array that may be filled to its last byte without a terminator,
        // so strnlen bounds the copy.
        Ok(label + ": " + uuidText + " answers a descriptor (" +
           std::string(fx.desc.name, strnlen(fx.desc.name, sizeof(fx.desc.name))) + ", " +
           DescribeFlags(fx.desc.flags) + ")");
        // Reached only by entries that passed the tests above. Exercise returns an empty string on
        // success and otherwise the text of what went wrong.
        if (adapter != nullptr) {
            const std::string fault = adapter->Exercise(fx.uuid);
            if (fault.empty())
                Ok(label +
                   ": runs through the adapter (createEffect, open, START, a block and "
                   "its Status, STOP, close, destroyEffect)");
            else
                Fault(label + ": through the adapter, " + fault);
        }
    }
}

// Checks one attachment against the entry that Effects stored. where names the stream or device
// port for the messages, and pre says whether the place takes input audio. The tests go from the
// name to the kind of effect to a trial creation, and the first that fails ends the check.
void Checker::Apply(const tinyxml2::XMLElement* apply, const std::string& where, bool pre) {
    const std::string name = Attr(apply, "effect");
    const std::string label = where + " applies \"" + name + "\" (" + Where(apply) + ")";
    auto it = m_effects.find(name);
    if (it == m_effects.end()) {
        Fault(label + ": no effect of that name in <effects>");
        return;
    }
    // Counted as attached even if a later test fails, so the effect is not also noted as attached
    // nowhere.
    m_attached.insert(name);
    Effect& fx = it->second;
    if (!fx.described || fx.skipped)
        return;  // said at the effect, or another library's
    // The type is a number inside a masked field and not a set of bits: PRE_PROC is 3 and
    // AUXILIARY is 1, so testing single bits would confuse the two.
    const bool isPre = (fx.desc.flags & EFFECT_FLAG_TYPE_MASK) == EFFECT_FLAG_TYPE_PRE_PROC;
    const bool isAux = (fx.desc.flags & EFFECT_FLAG_TYPE_MASK) == EFFECT_FLAG_TYPE_AUXILIARY;
    if (pre && !isPre) {
        Fault(label + ": not a pre-processing effect (" + DescribeFlags(fx.desc.flags) +
              "); pre-processing takes effects of TYPE_PRE_PROC");
        return;
    }
    // Insert, replace and post-processing effects pass for an output; the two kinds refused here
    // are told apart in the message.
    if (!pre && (isPre || isAux)) {
        Fault(label + ": a " + (isPre ? "pre-processing" : "auxiliary") +
              " effect cannot process an output stream (" + DescribeFlags(fx.desc.flags) + ")");
        return;
    }
    // Index 3 is the voice proxy in KnownEffects(). The test follows the type tests, so a proxy in
    // the wrong kind of section is reported for its type first.
    if (SameUuid(fx.uuid, KnownEffects()[3].uuid)) {
        Fault(label +
              ": the voice proxy is created by the companion application by uuid, not "
              "attached");
        return;
    }
    // fx.record is set here, because described becomes true only after the record was tested. A
    // return of 0 with a null handle counts as a refusal, and a handle that was handed out is
    // released whatever the return value was.
    if (fx.created < 0) {
        effect_handle_t h = nullptr;
        const int32_t ret = fx.record->create_effect(&fx.uuid, 8, pre ? 1 : 13, &h);
        fx.created = ret == 0 && h != nullptr ? 1 : 0;
        if (h != nullptr)
            fx.record->release_effect(h);
    }
    if (fx.created == 0) {
        Fault(label +
              ": the library creates no effect for this uuid, so the audio policy "
              "would attach nothing");
        return;
    }
    Ok(label + ": " + (pre ? "a pre-processing effect" : "an output effect") + ", created");
}

// Handles one <postprocess> or <preprocess> section; pre selects the list of accepted names and is
// passed on to Apply. A stream with an unknown type gets one fault, and its <apply> elements are
// not examined.
void Checker::Attachments(const tinyxml2::XMLElement* section, bool pre) {
    const char* what = pre ? "preprocess" : "postprocess";
    for (const auto* s = section->FirstChildElement(); s != nullptr; s = s->NextSiblingElement()) {
        const std::string type = Attr(s, "type");
        const std::string where = std::string(what) + " stream \"" + type + "\"";
        if (std::strcmp(s->Name(), "stream") != 0) {
            Note(std::string("<") + s->Name() + "> in <" + what + "> (" + Where(s) +
                 ") is ignored");
            continue;
        }
        if (pre ? !OneOf(kPreSources, type) : !OneOf(kPostStreams, type)) {
            Fault(where + " (" + Where(s) + "): not a " + (pre ? "input source" : "stream type") +
                  " the platform knows");
            continue;
        }
        for (const auto* a = s->FirstChildElement("apply"); a != nullptr;
             a = a->NextSiblingElement("apply"))
            Apply(a, where, pre);
    }
}

// The prefix of the port type gives the direction. AUDIO_DEVICE_IN_BUILTIN_MIC is an input, so
// Apply demands pre-processing effects there, while an AUDIO_DEVICE_OUT_ port follows the rules
// for output streams.
void Checker::DeviceEffects(const tinyxml2::XMLElement* section) {
    for (const auto* p = section->FirstChildElement("devicePort"); p != nullptr;
         p = p->NextSiblingElement("devicePort")) {
        const std::string type = Attr(p, "type");
        const std::string where = "devicePort \"" + type + "\"";
        // rfind with position 0 can match at the start and nowhere else, which makes it a test for
        // a prefix.
        const bool in = type.rfind("AUDIO_DEVICE_IN_", 0) == 0;
        if (!in && type.rfind("AUDIO_DEVICE_OUT_", 0) != 0) {
            Fault(where + " (" + Where(p) + "): not an AUDIO_DEVICE_OUT_ or AUDIO_DEVICE_IN_ name");
            continue;
        }
        for (const auto* a = p->FirstChildElement("apply"); a != nullptr;
             a = a->NextSiblingElement("apply"))
            Apply(a, where, in);
    }
}

// Every way out goes through Verdict, so the closing line is printed after an early stop too.
// Problems that leave nothing to examine end the run; others are counted and the run goes on.
bool Checker::Run() {
    m_bAidl = m_check.aidl || BaseName(m_check.file) == "audio_effects_config.xml";
    // Done before the file is read, because in an AIDL file this library's record is what creates
    // the effects in Apply.
    if (m_bAidl && !m_self.Open(m_check.library)) {
        Fault(m_check.library + " does not load: " + m_self.Error());
        return Verdict();
    }
    // Read as the library reads its files: a regular file, without blocking,
    // at most 1 MiB (a device's file is a few kilobytes).
    std::string text;
    if (OrvexFX::ReadWholeFile(m_check.file, 1u << 20, text) != OrvexFX::FileReadStatus::kOk) {
        Fault(m_check.file + ": not a readable regular file of at most 1 MiB");
        return Verdict();
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        Fault(m_check.file + ": " + (doc.ErrorStr() != nullptr ? doc.ErrorStr() : "unreadable"));
        return Verdict();
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "audio_effects_conf") != 0) {
        Fault("the root element is not <audio_effects_conf>");
        return Verdict();
    }
    // Neither a wrong version nor a wrong namespace ends the run, so the entries of such a file
    // are still examined.
    if (Attr(root, "version") != "2.0")
        Fault("<audio_effects_conf> version is \"" + Attr(root, "version") + "\", not \"2.0\"");
    if (Attr(root, "xmlns") != kNamespace)
        Note(std::string("<audio_effects_conf> xmlns is not ") + kNamespace);
    Note(m_bAidl ? "read as audio_effects_config.xml (AIDL effect HAL)"
                 : "read as audio_effects.xml (effect HAL loading AELI libraries)");
    const tinyxml2::XMLElement* libs = root->FirstChildElement("libraries");
    const tinyxml2::XMLElement* effects = root->FirstChildElement("effects");
    if (libs == nullptr || effects == nullptr) {
        Fault("<libraries> and <effects> are both required");
        return Verdict();
    }
    // The order matters: an effect is looked up among the libraries, and an attachment among the
    // effects.
    Libraries(libs);
    Effects(effects);
    // Attachments are read in a pass of their own, after both maps are filled, so a <postprocess>
    // that stands before <effects> in the file still finds its effects.
    for (const auto* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string n = e->Name();
        if (n == "postprocess" || n == "preprocess")
            Attachments(e, n == "preprocess");
        else if (n == "deviceEffects")
            DeviceEffects(e);
        else if (n != "libraries" && n != "effects")
            Note("<" + n + "> (" + Where(e) + ") is not checked");
    }
    for (const auto& fx : m_effects)
        if (fx.second.described && m_attached.count(fx.first) == 0)
            Note("effect \"" + fx.first + "\" is attached nowhere: applications create it by uuid");
    // The library's effects the file leaves out: the voice proxy is what the
    // companion application creates by uuid.
    bool ours = false;
    // What the file leaves out is worth a note only if it lists the library under test and that
    // library opened here. Without this test, a file for unrelated libraries would get a note for
    // each of the four effects.
    for (const auto& lib : m_libraries)
        ours = ours || (lib.second.usable && IsOurs(lib.second));
    if (ours) {
        const auto& known = KnownEffects();
        for (size_t i = 0; i < known.size(); ++i) {
            // Both sides are lower-case text: the set holds uuids that passed ParseUuid, and
            // FormatUuid prints the same form.
            if (m_listedOwn.count(FormatUuid(known[i].uuid)) != 0)
                continue;
            if (i == 3)
                Note(std::string("the voice proxy (") + kEffectNames[i] + ", " +
                     FormatUuid(known[i].uuid) +
                     ") is not listed: the companion application cannot create it, so it "
                     "cannot reach the voice effects");
            else
                Note(std::string("the ") + known[i].label + " effect (" + kEffectNames[i] + ", " +
                     FormatUuid(known[i].uuid) + ") is not listed");
        }
    }
    return Verdict();
}

// Compares file names without folders, since lib.path is the resolved path and may lie in another
// folder than the library given for the check. In an AIDL file the adapter counts as well, as it
// drives that library.
bool Checker::IsOurs(const Library& lib) const {
    return BaseName(lib.path) == BaseName(m_check.library) ||
           (m_bAidl && BaseName(lib.path) == kAidlAdapterName);
}

// Three outcomes: no fault but skipped checks, no fault at all, or faults. The first two both
// return true, so a caller learns of skipped checks from the printed line and not from the result.
bool Checker::Verdict() {
    if (m_nFaults == 0 && m_nSkipped > 0)
        std::printf("  verdict: no fault found in %s, but %d check%s could not run here\n",
                    m_check.file.c_str(), m_nSkipped, m_nSkipped == 1 ? "" : "s");
    else if (m_nFaults == 0)
        std::printf("  verdict: a device would load everything %s lists\n", m_check.file.c_str());
    else
        std::printf("  verdict: a device would not load all %s lists (%d fault%s)\n",
                    m_check.file.c_str(), m_nFaults, m_nFaults == 1 ? "" : "s");
    return m_nFaults == 0;
}

}  // namespace

bool LibraryEntries(const std::string& libraryPath, std::vector<ConfigEntry>& entries,
                    std::string& error) {
    // Cleared before anything can fail, so on an error the caller does not keep entries from an
    // earlier call.
    entries.clear();
    // Made without the unload flag, so the library stays loaded after this function returns.
    EffectLibrary lib;
    if (!lib.Open(libraryPath)) {
        error = libraryPath + " is not an effect library: " + lib.Error();
        return false;
    }
    const audio_effect_library_t* record = lib.Record();
    const auto& known = KnownEffects();
    // An effect the library does not describe, or describes under another uuid, is left out
    // without an error. The index ties the configuration name to the uuid, and the type is taken
    // from the descriptor, for the AIDL form of the file.
    for (size_t i = 0; i < known.size(); ++i) {
        effect_descriptor_t d{};
        if (record->get_descriptor == nullptr || record->get_descriptor(&known[i].uuid, &d) != 0 ||
            !SameUuid(d.uuid, known[i].uuid))
            continue;
        entries.push_back({kEffectNames[i], known[i].uuid, d.type});
    }
    // A library without a get_descriptor function ends here too, since the loop then adds nothing.
    if (entries.empty()) {
        error = libraryPath + " answers a descriptor for none of the library's effects";
        return false;
    }
    return true;
}

namespace {

// Decides which examples the generated files contain, so that they do not suggest attaching an
// effect that the same file does not list.
bool Lists(const std::vector<ConfigEntry>& entries, const char* name) {
    for (const ConfigEntry& e : entries)
        if (std::strcmp(e.name, name) == 0)
            return true;
    return false;
}

// How a device gets its master effect, for both file formats (each line
// gets the format's comment prefix).
const char* const kMasterNote[] = {
    "The master effect is the main effect on session 0 of the primary output",
    "(the output mix, as zelmfx conf prints the io handle): the companion",
    "application talks to it, and commands sent to it reach every other main",
    "effect. The postprocess attachment above creates one effect per music",
    "session: slaves only, never the master. On a device the companion",
    "application creates the master, by the main effect's uuid on session 0.",
    "Until it does, each slave is created without a state copy (the library",
    "logs \"Slave effect created while there is no global effect\"), plays what",
    "the commands sent to it directly set (with no preset loaded: unchanged",
    "audio), and later keeps only what the master's commands replay on it; a",
    "slave created after the master starts as a copy of the master's state.",
};

}  // namespace

// Builds a complete file as text. With aidl set, the library path names the adapter, each effect
// carries its type and the heading changes; the effects and the examples stay the same in both
// forms.
std::string EffectsXml(const std::string& libraryPath, const std::vector<ConfigEntry>& entries,
                       bool aidl) {
    const std::string file = aidl ? kAidlAdapterName : BaseName(libraryPath);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (aidl) {
        x += "<!-- audio_effects_config.xml entries for devices with the AIDL effect HAL\n"
             "     (/vendor/etc; the library in /vendor/lib64/soundfx). The AIDL effect factory\n"
             "     looks up createEffect, queryEffect and destroyEffect, never AELI: the library\n"
             "     named here is the adapter that drives " +
             BaseName(libraryPath) +
             ". Every effect carries\n"
             "     its type, which the platform cannot know by name. -->\n";
    } else {
        x += "<!-- audio_effects.xml entries for " + BaseName(libraryPath) +
             " (/vendor/etc; the library in\n"
             "     /vendor/lib/soundfx or /vendor/lib64/soundfx); zelmfx describe merges them "
             "into the device's file. -->\n";
    }
    x += std::string("<audio_effects_conf version=\"2.0\" xmlns=\"") + kNamespace + "\">\n";
    x += "    <libraries>\n";
    x += std::string("        <library name=\"") + kLibraryName + "\" path=\"" + file + "\"/>\n";
    x += "    </libraries>\n    <effects>\n";
    for (const ConfigEntry& e : entries) {
        x += std::string("        <effect name=\"") + e.name + "\" library=\"" + kLibraryName +
             "\" uuid=\"" + FormatUuid(e.uuid) + "\"";
        // The checker reports a fault when an effect of this library lacks the type in an AIDL
        // file, so the two have to stay in step.
        if (aidl)
            x += " type=\"" + FormatUuid(e.type) + "\"";
        x += "/>\n";
    }
    x += "    </effects>\n";
    // This and the following examples are written as XML comments, so the file attaches nothing
    // until someone takes them out of the comment. XML comments cannot be nested, hence a separate
    // one for each example.
    if (Lists(entries, "zelm_audio"))
        x += "    <!-- The main effect as post-processing of every music stream:\n"
             "    <postprocess>\n"
             "        <stream type=\"music\">\n"
             "            <apply effect=\"zelm_audio\"/>\n"
             "        </stream>\n"
             "    </postprocess>\n"
             "    -->\n";
    if (Lists(entries, "zelm_stream_type"))
        x += "    <!-- The stream-type effect watches which sessions play: attach it to\n"
             "         every stream type whose sessions it should see (it passes audio\n"
             "         through unchanged), beside or instead of the main effect:\n"
             "    <postprocess>\n"
             "        <stream type=\"music\">\n"
             "            <apply effect=\"zelm_stream_type\"/>\n"
             "        </stream>\n"
             "        <stream type=\"notification\">\n"
             "            <apply effect=\"zelm_stream_type\"/>\n"
             "        </stream>\n"
             "        <stream type=\"ring\">\n"
             "            <apply effect=\"zelm_stream_type\"/>\n"
             "        </stream>\n"
             "        <stream type=\"alarm\">\n"
             "            <apply effect=\"zelm_stream_type\"/>\n"
             "        </stream>\n"
             "    </postprocess>\n"
             "    (one <postprocess> element holds all streams: merge it with the one above)\n"
             "    -->\n";
    if (Lists(entries, "zelm_audio")) {
        x += "    <!--";
        // These lines land inside an XML comment, where two hyphens in a row are not allowed, so
        // the text of kMasterNote has to stay free of them. EffectsConf prints the same lines
        // behind a # sign.
        for (const char* line : kMasterNote)
            x += std::string("\n         ") + line;
        x += " -->\n";
    }
    // The voice effect is shown under <preprocess> with an input source, the kind of place where
    // Apply asks for a pre-processing effect.
    if (Lists(entries, "zelm_voice"))
        x += "    <!-- The voice effect as pre-processing of voice communication:\n"
             "    <preprocess>\n"
             "        <stream type=\"voice_communication\">\n"
             "            <apply effect=\"zelm_voice\"/>\n"
             "        </stream>\n"
             "    </preprocess>\n"
             "    -->\n";
    x += "</audio_effects_conf>\n";
    return x;
}

// The older format nests names in braces and gives the library by absolute path, where the XML
// form has a bare file name. Types are not written here.
std::string EffectsConf(const std::string& libraryPath, const std::vector<ConfigEntry>& entries) {
    const std::string file = BaseName(libraryPath);
    std::string c = "# audio_effects.conf entries for " + file +
                    " (older devices; /vendor/etc).\n"
                    "# The path is absolute: /vendor/lib64/soundfx on a 64-bit audio server.\n";
    c += std::string("libraries {\n  ") + kLibraryName + " {\n    path /vendor/lib/soundfx/" +
         file + "\n  }\n}\neffects {\n";
    // One entry becomes a block such as zelm_audio { library zelm, uuid ... }, with each item on
    // its own line and the library given by the name defined above.
    for (const ConfigEntry& e : entries)
        c += std::string("  ") + e.name + " {\n    library " + kLibraryName + "\n    uuid " +
             FormatUuid(e.uuid) + "\n  }\n";
    c += "}\n";
    // In this format every line of an example needs its own # sign, since there is no comment that
    // spans lines.
    if (Lists(entries, "zelm_audio"))
        c += "# The main effect as post-processing of every music stream:\n"
             "# output_session_processing {\n"
             "#   music {\n"
             "#     zelm_audio {\n"
             "#     }\n"
             "#   }\n"
             "# }\n";
    if (Lists(entries, "zelm_stream_type"))
        c += "# The stream-type effect watches which sessions play: attach it to every\n"
             "# stream type whose sessions it should see (it passes audio through):\n"
             "# output_session_processing {\n"
             "#   music {\n"
             "#     zelm_stream_type {\n"
             "#     }\n"
             "#   }\n"
             "#   notification {\n"
             "#     zelm_stream_type {\n"
             "#     }\n"
             "#   }\n"
             "# }\n";
    if (Lists(entries, "zelm_audio"))
        for (const char* line : kMasterNote)
            c += std::string("# ") + line + "\n";
    if (Lists(entries, "zelm_voice"))
        c += "# The voice effect as pre-processing of voice communication:\n"
             "# pre_processing {\n"
             "#   voice_communication {\n"
             "#     zelm_voice {\n"
             "#     }\n"
             "#   }\n"
             "# }\n";
    return c;
}

// True means that no fault was counted; checks that could not run on this host do not make it
// false.
bool CheckEffectsXml(const EffectsXmlCheck& check) {
    Checker checker(check);
    return checker.Run();
}

}  // namespace zelmfx

namespace zelmfx {
namespace {

// Where a child element of the root sits in the file's bytes, found by a
// scan that skips comments, CDATA, processing instructions and
// declarations, so that text inside them is never mistaken for a tag.
struct ElementSpan {
    size_t open = std::string::npos;     // '<' of the start tag
    size_t openEnd = std::string::npos;  // one past its '>'
    bool selfClosing = false;            // <name/>
    // Stays unset for a self-closing element, which has no end tag; AppendToElement then works
    // from open and openEnd.
    size_t close = std::string::npos;    // '<' of the end tag
};

// End of a tag from just after its '<': one past '>' outside quotes.
size_t TagEnd(const std::string& t, size_t i) {
    // Holds the quote character that opened the current attribute value, or 0 outside of one. In
    // <a b="x>y"> the first > is passed over because quote is set, and a single quote inside
    // double quotes is ordinary text. A tag that does not end gives npos.
    char quote = 0;
    for (; i < t.size(); ++i) {
        if (quote != 0) {
            quote = t[i] == quote ? 0 : quote;
        } else if (t[i] == '"' || t[i] == '\'') {
            quote = t[i];
        } else if (t[i] == '>') {
            return i + 1;
        }
    }
    return std::string::npos;
}

// Follows the nesting depth from tag to tag. In <r><effects></effects></r> the root raises depth
// to 1, <effects> is met at depth 1 and recorded, its end tag brings depth back to 1 and sets
// close, and </r> ends at 0. The first element of a name is kept, matching what FirstChildElement
// returns in MergeEffectsXml. The result is false for an unnamed or unfinished tag, or if depth
// does not return to 0.
bool FindChildren(const std::string& t, std::map<std::string, ElementSpan>& spans) {
    int depth = 0;
    std::string open;  // the depth-1 element being read
    size_t i = 0;
    // Moves i past a construct that begins at i and reports whether it did. The end marker is
    // searched after the start marker, so the two cannot overlap, and a construct without an end
    // takes the rest of the text.
    auto skip = [&](const char* start, const char* end) {
        if (t.compare(i, std::strlen(start), start) != 0)
            return false;
        const size_t e = t.find(end, i + std::strlen(start));
        i = e == std::string::npos ? t.size() : e + std::strlen(end);
        return true;
    };
    while ((i = t.find('<', i)) != std::string::npos) {
        // "<!" has to be tried last: comments and CDATA begin with it too, and would otherwise end
        // at the first > inside them.
        if (skip("<!--", "-->") || skip("<![CDATA[", "]]>") || skip("<?", "?>") || skip("<!", ">"))
            continue;
        const bool closing = i + 1 < t.size() && t[i + 1] == '/';
        size_t n = i + (closing ? 2 : 1);
        const size_t nameStart = n;
        // The cast is needed because isalnum is undefined for negative values, which bytes of
        // non-ASCII text can be where char is signed.
        while (n < t.size() && (std::isalnum(static_cast<unsigned char>(t[n])) || t[n] == '_' ||
                                t[n] == ':' || t[n] == '-' || t[n] == '.'))
            ++n;
        const std::string name = t.substr(nameStart, n - nameStart);
        const size_t end = TagEnd(t, n);
        if (name.empty() || end == std::string::npos)
            return false;
        // end is one past the >, so end - 2 is the character before it: the slash in <effects/>.
        const bool self = !closing && t[end - 2] == '/';
        if (closing) {
            // Lowered before the test, so that an end tag is judged at the depth its start tag was
            // met at.
            --depth;
            if (depth == 1 && name == open && spans[name].close == std::string::npos)
                spans[name].close = i;
        } else if (depth == 1 && spans.count(name) == 0) {
            ElementSpan& s = spans[name];
            s.open = i;
            s.openEnd = end;
            s.selfClosing = self;
            open = name;
        }
        // A self-closing element has no end tag to lower depth again, so it must not raise it.
        if (!closing && !self)
            ++depth;
        i = end;
    }
    return depth == 0;
}

// The white space that starts the line holding position at, and whether
// only white space comes before it on that line.
std::string IndentAt(const std::string& t, size_t at, bool& alone) {
    // The search starts before the position itself, and without an earlier line break the line
    // begins at 0. For a tag after a line break and four spaces the result is those four spaces,
    // with alone true.
    const size_t nl = t.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t start = nl == std::string::npos ? 0 : nl + 1;
    std::string indent;
    alone = true;
    for (size_t i = start; i < at; ++i) {
        if (t[i] == ' ' || t[i] == '\t')
            indent += t[i];
        else
            alone = false;
    }
    return indent;
}

// Puts lines (each without indentation or line end) at the end of the
// element's content: before its end tag, or into a self-closing element.
void AppendToElement(std::string& t, const ElementSpan& s, const std::string& name,
                     const std::vector<std::string>& lines, const std::string& eol) {
    // Returning here also keeps a self-closing element in its short form when there is nothing to
    // put into it.
    if (lines.empty())
        return;
    bool alone = false;
    // The element is rewritten as a start tag, the lines and an end tag. An indented <effects/>
    // becomes <effects>, each new line four spaces deeper, and </effects> back at the element's
    // own indentation.
    if (s.selfClosing) {
        const std::string indent = IndentAt(t, s.open, alone);
        std::string text = t.substr(s.open, s.openEnd - s.open);
        text.erase(text.size() - 2, 1);  // "<name .../>" -> "<name ...>"
        text += eol;
        for (const std::string& l : lines)
            text += indent + "    " + l + eol;
        text += indent + "</" + name + ">";
        t.replace(s.open, s.openEnd - s.open, text);
        return;
    }
    const std::string indent = IndentAt(t, s.close, alone);
    std::string text;
    for (const std::string& l : lines)
        text += indent + "    " + l + eol;
    // With the end tag alone on its line, everything from the line start to it is indentation. If
    // it sits at byte 40 with an indentation of 4, the text goes in at 36, and the end tag keeps
    // its own four spaces.
    if (alone) {
        t.insert(s.close - indent.size(), text);
    } else {
        // Other content shares the line, as in <effects><effect/></effects>, so a line break comes
        // first and the indentation is put back before the end tag.
        t.insert(s.close, eol + text + indent);
    }
}

// Needed because attribute values read from the device's file arrive decoded: a library name
// written as a&amp;b is held as a&b and has to be escaped again before it is written.
std::string Quote(const std::string& v) {
    return "\"" + XmlEscape(v) + "\"";
}

}  // namespace

// Adds what is missing from the device's file and leaves present entries alone, so a second run
// changes nothing. All conflicts are looked for before anything is written, and when false is
// returned the device's file still has its old content and error says why.
bool MergeEffectsXml(const std::string& libraryPath, const std::vector<ConfigEntry>& entries,
                     const std::string& deviceFile, std::string& changes, std::string& error) {
    std::string text;
    if (OrvexFX::ReadWholeFile(deviceFile, 1u << 20, text) != OrvexFX::FileReadStatus::kOk) {
        error = deviceFile + ": not a readable regular file of at most 1 MiB";
        return false;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        error = deviceFile + ": " + (doc.ErrorStr() != nullptr ? doc.ErrorStr() : "unreadable");
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "audio_effects_conf") != 0) {
        error = deviceFile + ": the root element is not <audio_effects_conf>";
        return false;
    }
    const tinyxml2::XMLElement* libs = root->FirstChildElement("libraries");
    const tinyxml2::XMLElement* effects = root->FirstChildElement("effects");
    std::map<std::string, ElementSpan> spans;
    if (libs == nullptr || effects == nullptr) {
        error = deviceFile + ": <libraries> and <effects> are both required";
        return false;
    }
    // The parser gives line numbers but not byte offsets, so a scan of the same text finds the
    // places to insert at. Should the scan not find what the parser found, the merge stops here.
    if (!FindChildren(text, spans) || spans.count("libraries") == 0 ||
        spans.count("effects") == 0) {
        error = deviceFile + ": the elements <libraries> and <effects> cannot be located";
        return false;
    }

    // The library: an element naming our file already is ours (whatever its
    // name); else "zelm", unless something else has that name.
    const std::string file = BaseName(libraryPath);
    std::string libName;
    for (const auto* e = libs->FirstChildElement("library"); e != nullptr;
         e = e->NextSiblingElement("library"))
        if (Attr(e, "path") == file)
            libName = Attr(e, "name");
    std::vector<std::string> libLines, effectLines;
    // No element names our file, so a new one is needed. If the name is already used for another
    // path, adding ours would give two libraries one name, and the merge stops.
    if (libName.empty()) {
        for (const auto* e = libs->FirstChildElement("library"); e != nullptr;
             e = e->NextSiblingElement("library"))
            if (Attr(e, "name") == kLibraryName) {
                error = deviceFile + " (line " + std::to_string(e->GetLineNum()) + "): library \"" +
                        kLibraryName + "\" is " + Attr(e, "path") + ", not " + file;
                return false;
            }
        libName = kLibraryName;
        libLines.push_back("<library name=" + Quote(libName) + " path=" + Quote(file) + "/>");
    }
    // Each entry is compared with all children of <effects>. The same uuid in our library counts
    // as present, even under another name. The same uuid elsewhere, or the same name with another
    // uuid, is a conflict that ends the merge. The scan goes on after a match, so a conflict
    // further down is still found.
    for (const ConfigEntry& entry : entries) {
        const std::string uuid = FormatUuid(entry.uuid);
        bool present = false;
        for (const auto* e = effects->FirstChildElement(); e != nullptr;
             e = e->NextSiblingElement()) {
            const std::string where =
                deviceFile + " (line " + std::to_string(e->GetLineNum()) + ")";
            const bool sameName = Attr(e, "name") == entry.name;
            const bool sameUuid = Attr(e, "uuid") == uuid;
            if (sameUuid && Attr(e, "library") == libName &&
                std::strcmp(e->Name(), "effect") == 0) {
                present = true;
            } else if (sameUuid) {
                error = where + ": uuid " + uuid + " is listed already, as \"" + Attr(e, "name") +
                        "\" of library \"" + Attr(e, "library") + "\"";
                return false;
            } else if (sameName) {
                error = where + ": the name " + entry.name + " is taken by another effect";
                return false;
            }
        }
        if (!present)
            effectLines.push_back("<effect name=" + Quote(entry.name) +
                                  " library=" + Quote(libName) + " uuid=" + Quote(uuid) + "/>");
    }
    // Success without touching the file, so its time stamp and inode stay the same.
    if (libLines.empty() && effectLines.empty()) {
        changes = deviceFile + " lists the library and its effects already: unchanged";
        return true;
    }
    // One CRLF anywhere in the file is enough to choose that line end for the added lines.
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string merged = text;
    // The later element first, so that the earlier one's offsets hold.
    const bool libsFirst = spans["libraries"].open < spans["effects"].open;
    // Example: with <libraries> closing at byte 200 and <effects> at 500, putting 70 bytes in at
    // 200 first would leave the stored 500 pointing 70 bytes too early.
    if (libsFirst) {
        AppendToElement(merged, spans["effects"], "effects", effectLines, eol);
        AppendToElement(merged, spans["libraries"], "libraries", libLines, eol);
    } else {
        AppendToElement(merged, spans["libraries"], "libraries", libLines, eol);
        AppendToElement(merged, spans["effects"], "effects", effectLines, eol);
    }
    // The edit was made on plain text, so the result is parsed once more while the device's file
    // is still untouched.
    tinyxml2::XMLDocument check;
    if (check.Parse(merged.c_str(), merged.size()) != tinyxml2::XML_SUCCESS) {
        error = deviceFile + ": the merged text does not parse; the file is left as it was";
        return false;
    }
    // Replaced whole, with the file's mode, so that a reader never sees half a file.
    struct stat st {};
    if (stat(deviceFile.c_str(), &st) != 0) {
        error = deviceFile + ": " + std::strerror(errno);
        return false;
    }
    // The temporary file lies in the same folder because rename replaces a file in one step only
    // within one file system.
    const std::string temp = deviceFile + ".zelmfx-merge";
    // O_EXCL makes this fail if the name exists already, for example while another merge is
    // running, so two merges cannot write into the same file.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        st.st_mode & 07777);
    bool written = fd >= 0;
    // write may take fewer bytes than asked: of 5000 bytes a first call might take 4096, and the
    // next one starts at 4096 with 904 left. A result of 0 or -1 clears written and ends the loop.
    for (size_t done = 0; written && done < merged.size();) {
        const ssize_t n = write(fd, merged.data() + done, merged.size() - done);
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0) {
        // The mode given to open is reduced by the process's umask, so fchmod sets it in full.
        // fsync puts the data on disk before rename makes the new file visible under the old name.
        written = fchmod(fd, st.st_mode & 07777) == 0 && fsync(fd) == 0 && written;
        // close stands first in the condition, so the descriptor is released even after a failed
        // write.
        written = close(fd) == 0 && written;
    }
    // After a failed write the rename is not attempted, so the incomplete text does not replace
    // the device's file.
    if (!written || rename(temp.c_str(), deviceFile.c_str()) != 0) {
        error = deviceFile + ": cannot write the merged file (" + std::strerror(errno) + ")";
        // Removed only if this call created it; when open failed because the file existed, it
        // belongs to someone else.
        if (fd >= 0)
            unlink(temp.c_str());
        return false;
    }
    // With a new library and four effects the message reads: added library "zelm" (file name) and
    // 4 effects of library "zelm". The word "and" appears only when both parts do.
    changes = deviceFile + ": added";
    if (!libLines.empty())
        changes += " library \"" + libName + "\" (" + file + ")";
    if (!effectLines.empty())
        changes += std::string(libLines.empty() ? "" : " and") + " " +
                   std::to_string(effectLines.size()) + " effect" +
                   (effectLines.size() == 1 ? "" : "s") + " of library \"" + libName + "\"";
    return true;
}

}  // namespace zelmfx
