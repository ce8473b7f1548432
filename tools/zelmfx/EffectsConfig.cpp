#include "EffectsConfig.h"

#include <dlfcn.h>
#include <hardware/audio_effect.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "AidlAdapterCheck.h"
#include "EffectLibrary.h"
#include "Shared/Utils/Helpers.h"

namespace zelmfx {

const char* const kAidlAdapterName = "libzelmeffect-aidl.so";

namespace {

const char* const kLibraryName = "zelm";
const char* const kNamespace = "http://schemas.android.com/audio/audio_effects_conf/v2_0";

// The configuration names of the library's effects, in KnownEffects() order.
const char* const kEffectNames[] = {"zelm_stream_type", "zelm_audio", "zelm_voice",
                                    "zelm_voice_proxy"};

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

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <size_t N>
bool OneOf(const char* const (&list)[N], const std::string& value) {
    for (const char* item : list)
        if (value == item)
            return true;
    return false;
}

// The text form, lower-case hex only (what the platform's parser reads).
bool ParseUuid(const std::string& text, effect_uuid_t& out) {
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    unsigned v[11];
    if (std::sscanf(text.c_str(), "%8x-%4x-%4x-%4x-%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3],
                    &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
        return false;
    out.timeLow = v[0];
    out.timeMid = static_cast<uint16_t>(v[1]);
    out.timeHiAndVersion = static_cast<uint16_t>(v[2]);
    out.clockSeq = static_cast<uint16_t>(v[3]);
    for (int i = 0; i < 6; ++i)
        out.node[i] = static_cast<uint8_t>(v[4 + i]);
    return true;
}

bool SameUuid(const effect_uuid_t& a, const effect_uuid_t& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::string Attr(const tinyxml2::XMLElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v != nullptr ? v : "";
}

std::string Where(const tinyxml2::XMLElement* e) {
    return "line " + std::to_string(e->GetLineNum());
}

class Checker {
  public:
    explicit Checker(const EffectsXmlCheck& c) : m_check(c) {}
    bool Run();

  private:
    struct Library {
        std::string path;  // resolved; empty when not found
        std::unique_ptr<EffectLibrary> lib;
        std::shared_ptr<AidlAdapterCheck> adapter;  // an AIDL device's library
        bool usable = false;
    };
    struct Effect {
        effect_uuid_t uuid{};
        effect_descriptor_t desc{};
        bool described = false;
        const audio_effect_library_t* record = nullptr;
        int created = -1;  // -1 not tried, 0 refused, 1 created
    };

    void Ok(const std::string& text) { std::printf("  ok     %s\n", text.c_str()); }
    void Fault(const std::string& text) {
        std::printf("  FAULT  %s\n", text.c_str());
        ++m_nFaults;
    }
    void Note(const std::string& text) { std::printf("  note   %s\n", text.c_str()); }

    void Libraries(const tinyxml2::XMLElement* libs);
    void Effects(const tinyxml2::XMLElement* effects);
    void Attachments(const tinyxml2::XMLElement* section, bool pre);
    void DeviceEffects(const tinyxml2::XMLElement* section);
    // The attached effect must exist, be of the right kind and be created.
    void Apply(const tinyxml2::XMLElement* apply, const std::string& where, bool pre);
    std::string Resolve(const std::string& file) const;

    const EffectsXmlCheck& m_check;
    bool m_bAidl = false;
    EffectLibrary m_self;  // LIB: what an AIDL adapter would drive
    std::map<std::string, Library> m_libraries;
    std::map<std::string, Effect> m_effects;
    std::set<std::string> m_attached;
    int m_nFaults = 0;
};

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
        if (m_libraries.count(name) != 0) {
            Fault(label + ": the name is listed twice");
            continue;
        }
        Library& lib = m_libraries[name];
        if (path.find('/') != std::string::npos) {
            Fault(label + ": path " + path +
                  " is not a file name (it is looked up in the lib/soundfx folders)");
            continue;
        }
        lib.path = Resolve(path);
        if (lib.path.empty()) {
            std::string dirs;
            for (const std::string& d : m_check.folders.empty()
                                            ? std::vector<std::string>{DirName(m_check.library)}
                                            : m_check.folders)
                dirs += (dirs.empty() ? "" : ", ") + d;
            Fault(label + ": " + path + " is in none of the folders (" + dirs + ")");
            continue;
        }
        if (m_bAidl) {
            lib.adapter = std::make_shared<AidlAdapterCheck>();
            std::string missing;
            if (!lib.adapter->Open(lib.path, missing)) {
                Fault(label + ": " + lib.path + " lacks " + missing +
                      ", which the AIDL effect factory looks up (it never looks for AELI)");
                lib.adapter.reset();
                continue;
            }
            lib.usable = true;
            Ok(label + ": " + lib.path + " exports the AIDL factory's three functions");
            continue;
        }
        lib.lib = std::make_unique<EffectLibrary>();
        if (!lib.lib->Open(lib.path)) {
            Fault(label + ": " + lib.path + " does not load: " + lib.lib->Error());
            continue;
        }
        lib.usable = true;
        Ok(label + ": " + lib.path + " loads (AELI, library API 3)");
    }
}

void Checker::Effects(const tinyxml2::XMLElement* effects) {
    for (const auto* e = effects->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
        const std::string name = Attr(e, "name");
        const std::string label = "effect \"" + name + "\" (" + Where(e) + ")";
        if (std::strcmp(e->Name(), "effectProxy") == 0) {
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
        // Said at the library; on an AIDL device this library still answers
        // through the adapter, so its effects are checked all the same.
        if (!lib->second.usable && !m_bAidl)
            continue;
        // On an AIDL device the adapter answers for this library's effects.
        fx.record = m_bAidl ? m_self.Record() : lib->second.lib->Record();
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
        if (!SameUuid(fx.desc.uuid, fx.uuid)) {
            Fault(label + ": the descriptor answered for " + uuidText + " has uuid " +
                  FormatUuid(fx.desc.uuid));
            continue;
        }
        if (EFFECT_API_VERSION_MAJOR(fx.desc.apiVersion) != 2) {
            Fault(label + ": control API version is not 2.x");
            continue;
        }
        fx.described = true;
        const std::string typeText = Attr(e, "type");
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
        Ok(label + ": " + uuidText + " answers a descriptor (" +
           std::string(fx.desc.name, strnlen(fx.desc.name, sizeof(fx.desc.name))) + ", " +
           DescribeFlags(fx.desc.flags) + ")");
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

void Checker::Apply(const tinyxml2::XMLElement* apply, const std::string& where, bool pre) {
    const std::string name = Attr(apply, "effect");
    const std::string label = where + " applies \"" + name + "\" (" + Where(apply) + ")";
    auto it = m_effects.find(name);
    if (it == m_effects.end()) {
        Fault(label + ": no effect of that name in <effects>");
        return;
    }
    m_attached.insert(name);
    Effect& fx = it->second;
    if (!fx.described)
        return;  // said at the effect
    const bool isPre = (fx.desc.flags & EFFECT_FLAG_TYPE_MASK) == EFFECT_FLAG_TYPE_PRE_PROC;
    const bool isAux = (fx.desc.flags & EFFECT_FLAG_TYPE_MASK) == EFFECT_FLAG_TYPE_AUXILIARY;
    if (pre && !isPre) {
        Fault(label + ": not a pre-processing effect (" + DescribeFlags(fx.desc.flags) +
              "); pre-processing takes effects of TYPE_PRE_PROC");
        return;
    }
    if (!pre && (isPre || isAux)) {
        Fault(label + ": a " + (isPre ? "pre-processing" : "auxiliary") +
              " effect cannot process an output stream (" + DescribeFlags(fx.desc.flags) + ")");
        return;
    }
    if (SameUuid(fx.uuid, KnownEffects()[3].uuid)) {
        Fault(label +
              ": the voice proxy is created by the companion application by uuid, not "
              "attached");
        return;
    }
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

void Checker::DeviceEffects(const tinyxml2::XMLElement* section) {
    for (const auto* p = section->FirstChildElement("devicePort"); p != nullptr;
         p = p->NextSiblingElement("devicePort")) {
        const std::string type = Attr(p, "type");
        const std::string where = "devicePort \"" + type + "\"";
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

bool Checker::Run() {
    m_bAidl = m_check.aidl || BaseName(m_check.file) == "audio_effects_config.xml";
    if (m_bAidl && !m_self.Open(m_check.library)) {
        Fault(m_check.library + " does not load: " + m_self.Error());
        return false;
    }
    // Read as the library reads its files: a regular file, without blocking,
    // at most 1 MiB (a device's file is a few kilobytes).
    std::string text;
    if (OrvexFX::ReadWholeFile(m_check.file, 1u << 20, text) != OrvexFX::FileReadStatus::kOk) {
        Fault(m_check.file + ": not a readable regular file of at most 1 MiB");
        return false;
    }
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
        Fault(m_check.file + ": " + (doc.ErrorStr() != nullptr ? doc.ErrorStr() : "unreadable"));
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "audio_effects_conf") != 0) {
        Fault("the root element is not <audio_effects_conf>");
        return false;
    }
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
        return false;
    }
    Libraries(libs);
    Effects(effects);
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
    if (m_nFaults == 0)
        std::printf("  verdict: a device would load everything %s lists\n", m_check.file.c_str());
    else
        std::printf("  verdict: a device would not load all %s lists (%d fault%s)\n",
                    m_check.file.c_str(), m_nFaults, m_nFaults == 1 ? "" : "s");
    return m_nFaults == 0;
}

}  // namespace

std::string EffectsXml(const std::string& libraryPath, bool aidl) {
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
             "     /vendor/lib/soundfx or /vendor/lib64/soundfx). Merge them into the device's "
             "file. "
             "-->\n";
    }
    x += std::string("<audio_effects_conf version=\"2.0\" xmlns=\"") + kNamespace + "\">\n";
    x += "    <libraries>\n";
    x += std::string("        <library name=\"") + kLibraryName + "\" path=\"" + file + "\"/>\n";
    x += "    </libraries>\n    <effects>\n";
    const auto& known = KnownEffects();
    for (size_t i = 0; i < known.size(); ++i) {
        x += std::string("        <effect name=\"") + kEffectNames[i] + "\" library=\"" +
             kLibraryName + "\" uuid=\"" + FormatUuid(known[i].uuid) + "\"";
        if (aidl)
            x += " type=\"" + FormatUuid(EffectTypeUuid()) + "\"";
        x += "/>\n";
    }
    x += "    </effects>\n";
    x += "    <!-- The main effect as post-processing of every music stream:\n"
         "    <postprocess>\n"
         "        <stream type=\"music\">\n"
         "            <apply effect=\"zelm_audio\"/>\n"
         "        </stream>\n"
         "    </postprocess>\n"
         "    -->\n"
         "    <!-- The voice effect as pre-processing of voice communication:\n"
         "    <preprocess>\n"
         "        <stream type=\"voice_communication\">\n"
         "            <apply effect=\"zelm_voice\"/>\n"
         "        </stream>\n"
         "    </preprocess>\n"
         "    -->\n";
    x += "</audio_effects_conf>\n";
    return x;
}

std::string EffectsConf(const std::string& libraryPath) {
    const std::string file = BaseName(libraryPath);
    std::string c = "# audio_effects.conf entries for " + file +
                    " (older devices; /vendor/etc).\n"
                    "# The path is absolute: /vendor/lib64/soundfx on a 64-bit audio server.\n";
    c += std::string("libraries {\n  ") + kLibraryName + " {\n    path /vendor/lib/soundfx/" +
         file + "\n  }\n}\neffects {\n";
    const auto& known = KnownEffects();
    for (size_t i = 0; i < known.size(); ++i)
        c += std::string("  ") + kEffectNames[i] + " {\n    library " + kLibraryName +
             "\n    uuid " + FormatUuid(known[i].uuid) + "\n  }\n";
    c += "}\n";
    c += "# The main effect as post-processing of every music stream:\n"
         "# output_session_processing {\n"
         "#   music {\n"
         "#     zelm_audio {\n"
         "#     }\n"
         "#   }\n"
         "# }\n"
         "# The voice effect as pre-processing of voice communication:\n"
         "# pre_processing {\n"
         "#   voice_communication {\n"
         "#     zelm_voice {\n"
         "#     }\n"
         "#   }\n"
         "# }\n";
    return c;
}

bool CheckEffectsXml(const EffectsXmlCheck& check) {
    Checker checker(check);
    return checker.Run();
}

}  // namespace zelmfx
