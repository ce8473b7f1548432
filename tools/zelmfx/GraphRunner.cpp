/*
 * Plays a scenario script against an effect library, in stream time cut into blocks. Run reads the
 * script, opens the library and the client pipe, and then for each step executes it, prints the
 * control state that changed, drains the pipe and feeds audio up to the next step's time. The
 * effects live in one list, which the steps add to and remove from; each effect gathers what its
 * audio showed until the interval is printed. A failed step is noted in m_bOk and the script goes
 * on, so the exit code speaks for the whole run.
 */
#include "GraphRunner.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <system/audio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "ConfCommand.h"
#include "DemoSignal.h"
#include "EffectLibrary.h"
#include "EngineMeters.h"
#include "Meters/CMeterInfo.h"
#include "ProcessActions.h"
#include "Shared/IPC/CMsgBase.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmCommands.h"
#include "zplatform/HostControl.h"

namespace zelmfx {
namespace {

using Clock = GraphRunner::Clock;

constexpr uint32_t kRate = 48000;
constexpr double kDemoSeconds = 4.0;
// Track information (SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO): version 1, reasons,
// count, then 20-byte records with the stream type at offset 12.
constexpr uint32_t kTracksChanged = 1;
// The reason sent by "tracks NAME stop"; "start" and "none" send kTracksChanged, and "none"
// differs from "start" by its count of zero.
constexpr uint32_t kTracksStopped = 4;
constexpr uint32_t kTrackRecord = 20;
constexpr uint32_t kStreamMusic = 3;
// The force-bypass record: io, session, a 128-byte name field, user case,
// bypass flag.
constexpr size_t kForceBypassName = 128;
// What a step waits, at most, for the pipe to fall quiet after it.
constexpr auto kQuietWindow = std::chrono::milliseconds(40);
// Upper bound for a pipe that keeps talking: messages less than 40 ms apart would otherwise hold
// the script up without end.
constexpr auto kQuietLimit = std::chrono::milliseconds(400);
constexpr long long kDefaultInputDevice = 0x80000004LL;  // built-in mic
constexpr uint32_t kSourceVoiceCommunication = 7;

enum class Kind { Stream, Main, Voice, Proxy };

// Ties a script word to its kind and to its entry in KnownEffects(). The index must follow that
// table's order, since Create takes the UUID and the label from it.
struct KindName {
    const char* word;
    Kind kind;
    size_t known;  // index in KnownEffects()
};
const KindName kKinds[] = {
    {"stream", Kind::Stream, 0},
    {"main", Kind::Main, 1},
    {"voice", Kind::Voice, 2},
    {"proxy", Kind::Proxy, 3},
};

// Appends the four bytes lowest first; the command payloads below are built field by field with
// it, so no struct padding gets in.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    OrvexFX::AppendLE(out, v);
}

}  // namespace

// One effect of the script, from create to release. The list holds it by unique_ptr, so a pointer
// got from Find stays good when the list grows, until the effect is released.
struct GraphEffect {
    std::string name;
    Kind kind = Kind::Main;
    effect_handle_t h = nullptr;
    effect_descriptor_t desc{};
    int32_t session = 0, io = 0;
    uint32_t channels = 2;
    bool playing = false;
    // Already in the effect's own channel count, as Play converts it; its length is a multiple of
    // channels.
    std::vector<float> signal;  // interleaved, looped
    size_t pos = 0;             // next frame of the signal
    std::vector<float> in, out;
    // What the interval since the last step showed.
    GraphAudioSeen seen;
    // Last printed lines, so that only changes are printed.
    std::string controlLine, audioLine;
};

GraphRunner::GraphRunner(const GraphOptions& o) : m_o(o) {}

// Each part is undone if it was made, so this also cleans up after an Open that stopped half way.
// The order matters: rmdir removes an empty folder only, so the FIFO has to go first.
GraphRunner::~GraphRunner() {
    if (m_pipeFd >= 0)
        close(m_pipeFd);
    if (!m_pipePath.empty())
        unlink(m_pipePath.c_str());
    if (!m_pipeDir.empty())
        rmdir(m_pipeDir.c_str());
}

bool GraphRunner::Open() {
    if (!m_lib.Open(m_o.lib)) {
        std::fprintf(stderr, "zelmfx graph: %s: %s\n", m_o.lib.c_str(), m_lib.Error().c_str());
        return false;
    }
    // Every later create, descriptor and release call goes through m_rec, so the choice between
    // the library's own record and the adapter's is made once, here.
    m_rec = m_lib.Record();
    if (m_o.host == "aidl") {
        m_aidl = std::make_unique<zelmaidl::AidlHost>(
            static_cast<zelmaidl::HalVersion>(m_o.aidlVersion), m_lib.Record(),
            m_o.aidlLayout == "whole" ? zelmaidl::VendorLayout::Whole
                                      : zelmaidl::VendorLayout::ValueOnly);
        m_rec = m_aidl->Record();
    }
    OrvexFX::CIniFile ini;
    OrvexFX::ConfFileLocator::Instance().Load(ini);
    // The io handle that "io=primary" stands for, and the default when a create step names none.
    m_primaryIo = PrimaryIoHandle(ini);
    m_block = static_cast<size_t>(m_o.block);
    m_demo = MakeDemoSignal(kRate, 2, kDemoSeconds);
    // The FIFO lives in a folder of its own; the library takes device paths,
    // which resolve under the host root when there is one.
    const std::string root = zplatform::GetHostRoot();
    std::string base = root.empty() ? "/tmp" : root;
    std::string templ = base + "/zelmfx-graph-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
    // terminator.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        std::fprintf(stderr, "zelmfx graph: cannot make a folder in %s: %s\n", base.c_str(),
                     std::strerror(errno));
        return false;
    }
    m_pipeDir = buf.data();
    m_pipePath = m_pipeDir + "/client_pipe";
    // The host root is cut off the front: with root /r, the runner opens
    // /r/zelmfx-graph-ab12cd/client_pipe and the library is told /zelmfx-graph-ab12cd/client_pipe.
    m_pipeDevicePath = root.empty() ? m_pipePath : m_pipePath.substr(root.size());
    if (mkfifo(m_pipePath.c_str(), 0600) != 0) {
        std::fprintf(stderr, "zelmfx graph: cannot create the client pipe: %s\n",
                     std::strerror(errno));
        // No FIFO was made, so the destructor must not unlink this path; the folder is still its
        // to remove.
        m_pipePath.clear();
        return false;
    }
    // Read and write: the runner keeps a writer of its own, so the pipe
    // stays open while the library closes and opens its end.
    m_pipeFd = open(m_pipePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (m_pipeFd < 0) {
        std::fprintf(stderr, "zelmfx graph: cannot open the client pipe: %s\n",
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Looks an effect up for a step. A miss is printed with the script's line number and fails the run
// here, so callers just return; the pointer is owned by the list.
GraphEffect* GraphRunner::Find(const std::string& name, const GraphStep& s) {
    for (auto& e : m_vEffects)
        if (e->name == name)
            return e.get();
    Out("  line " + std::to_string(s.line) + ": no effect named " + name);
    m_bOk = false;
    return nullptr;
}

// Creates an effect and takes it through the framework's start sequence. A bad argument or a
// failed create_effect leaves the list as it was; a command refused later returns false too, but
// the effect is kept, so that later steps can use it and the end releases it.
bool GraphRunner::Create(const GraphStep& s) {
    if (s.words.size() < 3) {
        Out("  wants: create NAME TYPE [session=N] [io=N] [device=HEX] [mode=N] [source=N] "
            "[channels=N]");
        return false;
    }
    for (auto& e : m_vEffects) {
        if (e->name == s.words[1]) {
            Out("  an effect named " + s.words[1] + " exists");
            return false;
        }
    }
    auto e = std::make_unique<GraphEffect>();
    e->name = s.words[1];
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
        if (s.words[2] == k.word)
            kind = &k;
    if (kind == nullptr) {
        Out("  TYPE is main, voice, proxy or stream, not " + s.words[2]);
        return false;
    }
    e->kind = kind->kind;
    const bool voice = e->kind == Kind::Voice;
    // Defaults for what the step leaves out: the voice effect is a mono capture effect on the
    // built-in microphone, the others are stereo on the speaker.
    long long session = 0, io = m_primaryIo, channels = voice ? 1 : 2;
    long long device =
        voice ? kDefaultInputDevice : static_cast<long long>(AUDIO_DEVICE_OUT_SPEAKER);
    long long mode = 0;
    long long source = kSourceVoiceCommunication;
    for (size_t i = 3; i < s.words.size(); ++i) {
        const std::string& w = s.words[i];
        // Without '=' the whole word becomes the key and the value is empty: "mode" gives key mode
        // and value "".
        size_t eq = w.find('=');
        const std::string key = w.substr(0, eq),
                          value = eq == std::string::npos ? "" : w.substr(eq + 1);
        // Stays false for a key that matches no branch, so an unknown key is refused like an
        // unreadable value.
        bool ok = false;
        if (key == "session")
            ok = ParseInt(value, session) && session >= INT32_MIN && session <= INT32_MAX;
        else if (key == "io")
            ok = value == "primary" ? (io = m_primaryIo, true)
                                    : ParseInt(value, io) && io >= INT32_MIN && io <= INT32_MAX;
        else if (key == "device")
            ok = ParseHex(value, device);
        else if (key == "mode")
            ok = ParseInt(value, mode) && mode >= INT32_MIN && mode <= INT32_MAX;
        else if (key == "source")
            ok = ParseInt(value, source) && source >= 0 && source <= INT32_MAX;
        else if (key == "channels")
            ok = ParseInt(value, channels) && channels >= 1 && channels <= 8;
        if (!ok) {
            Out("  cannot read " + w);
            return false;
        }
    }
    // Safe to narrow: the loop above has checked the ranges of these three, and the primary io
    // default is the runner's own.
    e->session = static_cast<int32_t>(session);
    e->io = static_cast<int32_t>(io);
    e->channels = static_cast<uint32_t>(channels);
    const audio_effect_library_t& rec = *m_rec;
    const effect_uuid_t& uuid = KnownEffects()[kind->known].uuid;
    char head[160];
    std::snprintf(head, sizeof(head), "  %s %s, session %d, io %d%s", e->name.c_str(),
                  KnownEffects()[kind->known].label, e->session, e->io,
                  e->io == m_primaryIo ? " (the primary output)" : "");
    Out(head);
    // Read before the effect exists because the descriptor's flags decide which routing commands
    // it is sent.
    if (rec.get_descriptor(&uuid, &e->desc) != 0) {
        Out("  get_descriptor: FAILED");
        return false;
    }
    int32_t created = rec.create_effect(&uuid, e->session, e->io, &e->h);
    if (created != 0 || e->h == nullptr) {
        Out("  create_effect: returned " + std::to_string(created) + " (FAILED)");
        return false;
    }
    // The framework's sequence, each step only when the descriptor asks for
    // it; only refusals are printed.
    bool ok = true;
    // Collects the short names of the commands sent, for the one line printed when none was
    // refused.
    std::string sent = "create_effect";
    // Sends one command and records a refusal without stopping, so the rest of the sequence still
    // goes out and one run shows every refusal.
    auto step = [&](const std::string& label, uint32_t code, uint32_t size, void* data) {
        CommandResult r = SendStatusCommand(e->h, code, size, data);
        // The steps' short names (without EFFECT_CMD_), for the summary.
        sent += ", " + (label.rfind("EFFECT_CMD_", 0) == 0 ? label.substr(11) : label);
        if (!r.Ok()) {
            Report(label, r);
            ok = false;
        }
    };
    // The bits are compared with the whole flag, not tested for non-zero, so an indication field
    // wider than one bit has to match in full.
    auto routing = [&](uint32_t flag, uint32_t code, uint32_t value) {
        if ((e->desc.flags & flag) == flag)
            step(CommandName(code), code, sizeof(value), &value);
    };
    step("EFFECT_CMD_INIT", EFFECT_CMD_INIT, 0, nullptr);
    // The voice proxy is an application's control point: it is never
    // configured and carries no audio.
    if (e->kind != Kind::Proxy) {
        effect_config_t config{};
        config.inputCfg.samplingRate = kRate;
        // One low bit per channel: 2 channels give 3, 8 channels give 255.
        config.inputCfg.channels = (1u << e->channels) - 1u;
        config.inputCfg.format = AUDIO_FORMAT_PCM_FLOAT;
        config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
        config.inputCfg.mask = EFFECT_CONFIG_ALL;
        // Same rate, channels and format on both sides. FeedBlock relies on it when it compares
        // the input and output buffers byte for byte.
        config.outputCfg = config.inputCfg;
        config.outputCfg.accessMode = EFFECT_BUFFER_ACCESS_WRITE;
        step("EFFECT_CMD_SET_CONFIG", EFFECT_CMD_SET_CONFIG, sizeof(config), &config);
        if (voice) {
            routing(EFFECT_FLAG_DEVICE_IND, EFFECT_CMD_SET_INPUT_DEVICE,
                    static_cast<uint32_t>(device));
            routing(EFFECT_FLAG_AUDIO_SOURCE_IND, EFFECT_CMD_SET_AUDIO_SOURCE,
                    static_cast<uint32_t>(source));
        } else {
            routing(EFFECT_FLAG_DEVICE_IND, EFFECT_CMD_SET_DEVICE, static_cast<uint32_t>(device));
        }
        routing(EFFECT_FLAG_AUDIO_MODE_IND, EFFECT_CMD_SET_AUDIO_MODE,
                static_cast<uint32_t>(static_cast<int32_t>(mode)));
    }
    // Enabled after the configuration and routing, so the effect does not start on settings it has
    // yet to be given.
    step("EFFECT_CMD_ENABLE", EFFECT_CMD_ENABLE, 0, nullptr);
    if (e->kind == Kind::Main) {
        // So that the handler follows the effect that processes and its
        // meters can be read (as zelmfx process does).
        uint32_t on = 1;
        step("SL_CMD_ORVEXFX_METERS_SERVER_ENABLE", OrvexFX::SL_CMD_ORVEXFX_METERS_SERVER_ENABLE,
             sizeof(on), &on);
    }
    if (ok)
        Out("  " + sent + ": ok");
    // One block of interleaved samples; FeedBlock reuses these buffers, so the block size and the
    // channel count stay fixed for the effect's life.
    const size_t samples = m_block * e->channels;
    e->in.assign(samples, 0.0f);
    e->out.assign(samples, 0.0f);
    m_vEffects.push_back(std::move(e));
    return ok;
}

// Disables and releases the named effect. It leaves the list even when a call was refused, which
// the loop at the end of Run needs in order to finish; false also means that no effect has the
// name, and nothing is printed then.
bool GraphRunner::Release(const std::string& name) {
    for (auto it = m_vEffects.begin(); it != m_vEffects.end(); ++it) {
        GraphEffect& e = **it;
        if (e.name != name)
            continue;
        CommandResult r = SendStatusCommand(e.h, EFFECT_CMD_DISABLE, 0, nullptr);
        if (!r.Ok())
            Report("EFFECT_CMD_DISABLE", r);
        int32_t ret = m_rec->release_effect(e.h);
        Out("  release_effect: returned " + std::to_string(ret) +
            (ret == 0 ? " (ok)" : " (FAILED)"));
        // Run passes the effect's own name, so after this line neither name nor e may be used; r
        // and ret are copies.
        m_vEffects.erase(it);
        return ret == 0 && r.Ok();
    }
    return false;
}

bool GraphRunner::Play(const GraphStep& s) {
    GraphEffect* e = Find(s.words[1], s);
    if (e == nullptr)
        return false;
    if (e->kind == Kind::Proxy) {
        Out("  the voice proxy carries no audio");
        return false;
    }
    std::vector<float> file;
    uint32_t fileCh = 2;
    if (s.words.size() > 2) {
        SF_INFO info{};
        SNDFILE* f = sf_open(s.words[2].c_str(), SFM_READ, &info);
        // A file without frames is refused here, because FeedBlock takes the position modulo the
        // signal's length.
        if (f == nullptr || info.channels < 1 || info.frames <= 0) {
            if (f != nullptr)
                sf_close(f);
            Out("  cannot read " + s.words[2]);
            return false;
        }
        fileCh = static_cast<uint32_t>(info.channels);
        file.resize(static_cast<size_t>(info.frames) * fileCh);
        sf_readf_float(f, file.data(), info.frames);
        sf_close(f);
    }
    // An accepted file has at least one frame, so empty means that none was named. The demo signal
    // is stereo, which is what fileCh starts as.
    const std::vector<float>& src = file.empty() ? m_demo : file;
    // Fold or spread the channels onto the effect's, round-robin.
    const size_t frames = src.size() / fileCh;
    e->signal.assign(frames * e->channels, 0.0f);
    // A mono file goes to all the effect's channels; a stereo file on 4 channels lands as 0, 1, 0,
    // 1; on a mono effect its first channel is taken and nothing is mixed.
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < e->channels; ++c)
            e->signal[f * e->channels + c] = src[f * fileCh + c % fileCh];
    e->pos = 0;
    e->playing = true;
    return true;
}

// Builds the track information payload from the step and sends it. "none" and "stop" both carry
// zero records and differ in the reason; "start" without stream types means one music track.
bool GraphRunner::Tracks(const GraphStep& s) {
    GraphEffect* e = Find(s.words[1], s);
    if (e == nullptr)
        return false;
    std::vector<uint32_t> streams;
    uint32_t reasons = kTracksChanged;
    const std::string what = s.words.size() > 2 ? s.words[2] : "";
    if (what == "stop") {
        reasons = kTracksStopped;
    } else if (what == "start") {
        for (size_t i = 3; i < s.words.size(); ++i) {
            long long v = 0;
            if (!ParseInt(s.words[i], v) || v < 0 || v > INT32_MAX) {
                Out("  cannot read the stream type " + s.words[i]);
                return false;
            }
            streams.push_back(static_cast<uint32_t>(v));
        }
        if (streams.empty())
            streams.push_back(kStreamMusic);
    } else if (what != "none") {
        Out("  wants: tracks NAME start [STREAM...] | none | stop");
        return false;
    }
    // Three 32-bit words and then the records: for one stream 12 + 20 = 32 bytes.
    std::vector<uint8_t> p;
    Put32(p, 1);
    Put32(p, reasons);
    Put32(p, static_cast<uint32_t>(streams.size()));
    for (uint32_t stream : streams) {
        // The record's offset is kept rather than a pointer, since resize may move the storage;
        // bytes other than the stream type stay zero.
        const size_t at = p.size();
        p.resize(at + kTrackRecord, 0);
        std::memcpy(p.data() + at + 12, &stream, 4);
    }
    CommandResult r = SendStatusCommand(e->h, OrvexFX::SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO,
                                        static_cast<uint32_t>(p.size()), p.data());
    Report("SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO", r);
    return r.Ok();
}

// Sends one command given in words. The commands particular to this runner are matched first and
// the rest goes to ProcessActions. The result tells whether the text could be read; what the
// effect answered goes to Report.
bool GraphRunner::Send(const GraphStep& s) {
    if (s.words.size() < 3) {
        Out("  wants: send NAME COMMAND");
        return false;
    }
    GraphEffect* e = Find(s.words[1], s);
    if (e == nullptr)
        return false;
    // The script reader split the line into words; they are joined again with single spaces, as a
    // command may have several.
    std::string text = s.words[2];
    for (size_t i = 3; i < s.words.size(); ++i)
        text += " " + s.words[i];
    // @presets: the preset file of --presets; @data: its folder.
    for (size_t at; (at = text.find("@presets")) != std::string::npos;)
        text.replace(at, 8, m_o.presets);
    for (size_t at; (at = text.find("@data")) != std::string::npos;)
        text.replace(at, 5, DirName(m_o.presets));
    const size_t eq = text.find('=');
    const std::string key = text.substr(0, eq),
                      value = eq == std::string::npos ? "" : text.substr(eq + 1);
    bool sent = true;
    // Sends a payload and reports the answer; an empty payload goes out as a null pointer with
    // size 0.
    auto status = [&](const std::string& label, uint32_t code, std::vector<uint8_t> payload) {
        CommandResult r = SendStatusCommand(e->h, code, static_cast<uint32_t>(payload.size()),
                                            payload.empty() ? nullptr : payload.data());
        Report(label, r);
    };
    long long n = 0;
    // The value is parsed as part of the condition, so an unreadable one falls through to
    // ProcessActions, whose refusal prints the message at the end. The same goes for source and
    // af-device.
    if (key == "input-device" && ParseHex(value, n)) {
        std::vector<uint8_t> p;
        Put32(p, static_cast<uint32_t>(n));
        status("EFFECT_CMD_SET_INPUT_DEVICE", EFFECT_CMD_SET_INPUT_DEVICE, p);
    } else if (key == "source" && ParseInt(value, n) && n >= 0 && n <= INT32_MAX) {
        std::vector<uint8_t> p;
        Put32(p, static_cast<uint32_t>(n));
        status("EFFECT_CMD_SET_AUDIO_SOURCE", EFFECT_CMD_SET_AUDIO_SOURCE, p);
    } else if (text == "enable" || text == "disable") {
        status(text == "enable" ? "SL_CMD_EFFECT_ENABLE" : "SL_CMD_EFFECT_DISABLE",
               text == "enable" ? OrvexFX::SL_CMD_EFFECT_ENABLE : OrvexFX::SL_CMD_EFFECT_DISABLE,
               {});
    } else if (key == "force-bypass") {
        // CASE:0|1[:IO:SESSION]; io and session 0 address every effect.
        std::vector<long long> f;
        std::stringstream parts(value);
        std::string part;
        bool ok = true;
        // A part is stored if it parses, and one bad part keeps ok false to the end, whatever
        // follows it.
        while (std::getline(parts, part, ':'))
            ok = ParseInt(part, n) && (f.push_back(n), true) && ok;
        // The count is tested before f[0] is read, so an empty value does not index an empty
        // vector.
        if (!ok || (f.size() != 2 && f.size() != 4) || f[0] < 0 || f[0] > 0xffffffffLL) {
            Out("  force-bypass wants CASE:0|1[:IO:SESSION]");
            return false;
        }
        // For "3:1" the record is io 0, session 0, 128 zero bytes, 3 and 1: 144 bytes in all.
        std::vector<uint8_t> p;
        Put32(p, static_cast<uint32_t>(f.size() == 4 ? f[2] : 0));
        Put32(p, static_cast<uint32_t>(f.size() == 4 ? f[3] : 0));
        p.resize(p.size() + kForceBypassName, 0);  // the empty name: the whole effect
        Put32(p, static_cast<uint32_t>(f[0]));
        Put32(p, f[1] != 0 ? 1u : 0u);
        status("SL_CMD_ORVEXFX_SET_FORCE_BYPASS " + value, OrvexFX::SL_CMD_ORVEXFX_SET_FORCE_BYPASS,
               p);
    } else if (key == "af-device" && (value == "0" || value == "1")) {
        // Device following: off, EFFECT_CMD_SET_DEVICE is only recorded.
        status(
            value == "1" ? "SL_CMD_ORVEXFX_AF_DEVICE_ENABLE" : "SL_CMD_ORVEXFX_AF_DEVICE_DISABLE",
            value == "1" ? OrvexFX::SL_CMD_ORVEXFX_AF_DEVICE_ENABLE
                         : OrvexFX::SL_CMD_ORVEXFX_AF_DEVICE_DISABLE,
            {});
    } else if (text == "pipe") {
        // The path as the library sees it, without the host root, and with the terminating zero
        // counted in the payload.
        std::vector<uint8_t> p(m_pipeDevicePath.begin(), m_pipeDevicePath.end());
        p.push_back(0);
        status("SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE (the runner's FIFO)",
               OrvexFX::SL_CMD_ORVEXFX_OPEN_CLIENT_PIPE, p);
    } else if (text == "pipe-close") {
        status("SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE", OrvexFX::SL_CMD_ORVEXFX_CLOSE_CLIENT_PIPE,
               {0, 0, 0, 0});
    } else if (text == "session-data") {
        status("SL_CMD_ORVEXFX_GET_SESSION_DATA", OrvexFX::SL_CMD_ORVEXFX_GET_SESSION_DATA, {});
    } else {
        sent = ProcessActions::SendCommand(
            e->h, text,
            [&](const std::string& label, const CommandResult& r) { Report(label, r); });
        if (!sent)
            Out("  cannot read the command \"" + text + "\"");
    }
    return sent;
}

// Prints the step's own text first, so that whatever it causes appears below it, then hands it to
// its verb. "show" and "end" do nothing here; Run acts on them.
bool GraphRunner::Execute(const GraphStep& s) {
    const std::string& verb = s.words[0];
    Out(s.text);
    // Handled before the check for a name because Create prints its own, fuller usage line.
    if (verb == "create")
        return Create(s);
    if (verb == "show" || verb == "end")
        return true;
    if (s.words.size() < 2) {
        Out("  wants an effect name");
        return false;
    }
    if (verb == "release") {
        if (!Release(s.words[1]))
            return Find(s.words[1], s), false;
        return true;
    }
    if (verb == "play")
        return Play(s);
    // Only the feeding stops: the effect stays enabled and in the list, and a later play starts
    // its signal from the first frame.
    if (verb == "stop") {
        GraphEffect* e = Find(s.words[1], s);
        if (e != nullptr)
            e->playing = false;
        return e != nullptr;
    }
    if (verb == "send")
        return Send(s);
    if (verb == "tracks")
        return Tracks(s);
    Out("  line " + std::to_string(s.line) + ": unknown step " + verb);
    return false;
}

// Runs one block through an effect and adds what it showed to e.seen. It needs a playing effect,
// as Play is what makes the signal non-empty.
void GraphRunner::FeedBlock(GraphEffect& e) {
    const size_t frames = m_block;
    const size_t total = e.signal.size() / e.channels;
    for (size_t f = 0; f < frames; ++f) {
        const float* src = e.signal.data() + e.pos * e.channels;
        std::copy(src, src + e.channels, e.in.data() + f * e.channels);
        // Wrapped frame by frame, so a block may cross the loop point: with 192000 frames, 191999
        // is followed by 0.
        e.pos = (e.pos + 1) % total;
    }
    // Cleared so that an effect that writes nothing shows as silent, and not with the block
    // before.
    std::fill(e.out.begin(), e.out.end(), 0.0f);
    audio_buffer_t inBuf{}, outBuf{};
    inBuf.frameCount = frames;
    inBuf.f32 = e.in.data();
    outBuf.frameCount = frames;
    outBuf.f32 = e.out.data();
    (*e.h)->process(e.h, &inBuf, &outBuf);
    e.seen.fed = true;
    // Once set, these stay set until PrintInterval resets them, so a single altered or audible
    // block marks the whole interval. The comparison is bitwise: the smallest difference counts as
    // processed.
    e.seen.changed =
        e.seen.changed || std::memcmp(e.in.data(), e.out.data(), e.in.size() * sizeof(float)) != 0;
    e.seen.sound =
        e.seen.sound || std::any_of(e.out.begin(), e.out.end(), [](float v) { return v != 0.0f; });
    for (size_t i = 0; i < e.in.size(); ++i) {
        e.seen.ownIn = std::max(e.seen.ownIn, std::fabs(e.in[i]));
        e.seen.ownOut = std::max(e.seen.ownOut, std::fabs(e.out[i]));
    }
    if (e.kind != Kind::Main)
        return;
    // Right after its block the effect is the one the handler follows:
    // its peaks since the last read.
    std::vector<MeterRequest> peaks;
    // Input peaks have the ids 0 to 7 and output peaks start at 8, which fits the limit of 8
    // channels in Create; the loop below tells them apart by id >= 8.
    for (uint32_t c = 0; c < e.channels; ++c) {
        peaks.push_back({c, OrvexFX::eMeterType_Float, ""});
        peaks.push_back({8 + c, OrvexFX::eMeterType_Float, ""});
    }
    std::vector<MeterValue> values;
    int32_t ret = 0;
    // Without meters e.seen.metered is left as it was; if no block of the interval sets it, the
    // printout uses the runner's own peaks.
    if (!ReadMeterValues(e.h, peaks, OrvexFX::eMeterOperation_GetAndReset, values, ret))
        return;
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (!values[i].read)
            continue;
        e.seen.metered = true;
        double& peak = peaks[i].id >= 8 ? e.seen.peakOut : e.seen.peakIn;
        // Reading resets the engine's peak, so the highest over the interval has to be kept here.
        peak = std::max(peak, values[i].value);
    }
}

// Takes what the pipe holds without blocking and prints the complete frames. Part of a frame stays
// in m_reader until a later call brings the rest.
void GraphRunner::ReadPipe() {
    char buf[4096];
    for (;;) {
        // The descriptor is non-blocking, so an empty pipe returns -1 at once and ends the loop.
        ssize_t n = read(m_pipeFd, buf, sizeof(buf));
        if (n <= 0)
            break;
        m_reader.Feed(buf, static_cast<size_t>(n));
        // Lets WaitQuiet measure how long the pipe has been still.
        m_lastMessage = Clock::now();
    }
    OrvexFX::CFrameReader::Frame f;
    while (m_reader.Next(f))
        Out("  pipe: " + OrvexFX::DescribeFrame(f.messageId, f.text));
}

// After a step: the frames its commands queued reach the pipe within a few
// milliseconds; the run waits for them so that they are printed with it.
void GraphRunner::WaitQuiet() {
    const Clock::time_point begin = Clock::now();
    // Counting from the start of the wait gives the first message the full 40 ms to arrive, so
    // even a step that sends nothing waits that long.
    m_lastMessage = begin;
    for (;;) {
        ReadPipe();
        const Clock::time_point now = Clock::now();
        if (now - m_lastMessage >= kQuietWindow || now - begin >= kQuietLimit)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The wait is not simulated time: the pacing starts again from here.
    m_start += Clock::now() - begin;
}

// Feeds the blocks that start before the given stream time. m_nBlock counts from the start of the
// script, so a block is played whole even if a step falls inside it: with 480 frames (10 ms), a
// step at 0.005 s runs after block 0.
void GraphRunner::Advance(double until) {
    const double blockSeconds = static_cast<double>(m_block) / kRate;
    // The small slack keeps rounding from letting in one more block when a step falls exactly on a
    // block boundary.
    while (static_cast<double>(m_nBlock) * blockSeconds + 1e-9 < until) {
        const double t = static_cast<double>(m_nBlock) * blockSeconds;
        // Due times are counted from m_start, not from the block before, so a late block does not
        // delay the ones after it.
        std::this_thread::sleep_until(m_start + std::chrono::duration_cast<Clock::duration>(
                                                    std::chrono::duration<double>(t / m_o.speed)));
        // All playing effects get the block for the same stream time, in the order in which they
        // were created.
        for (auto& e : m_vEffects)
            if (e->playing)
                FeedBlock(*e);
        ++m_nBlock;
        ReadPipe();
    }
}

// The state the commands answer, after a step: every effect whose state
// changed (all: every effect).
void GraphRunner::PrintControl(bool all) {
    // A new effect has an empty stored line, which no real line equals, so its state is printed
    // the first time.
    for (auto& e : m_vEffects) {
        std::string line = GraphControlLine(e->h);
        if (all || line != e->controlLine)
            Out("  " + e->name + ": " + line);
        e->controlLine = line;
    }
}

// What the audio did in the interval after a step, and the meters.
void GraphRunner::PrintInterval(bool all) {
    // The findings are cleared even when the line is not printed, so the next interval starts from
    // nothing.
    for (auto& e : m_vEffects) {
        const std::string line = GraphAudioLine(e->seen);
        if (all || line != e->audioLine)
            Out("  " + e->name + ": " + line);
        e->audioLine = line;
        e->seen = GraphAudioSeen{};
    }
}

// Returns 0 when every step went well and 1 otherwise, also when the script cannot be read or the
// library cannot be opened.
int GraphRunner::Run() {
    std::vector<GraphStep> steps;
    // The script is read first, so a mistake in it is found before the library is loaded.
    if (!ReadGraphScript(m_o.script, steps) || !Open())
        return 1;
    // The script's name only: the printout does not depend on where it is.
    const size_t slash = m_o.script.find_last_of('/');
    std::printf("graph: %s, %zu-frame blocks at %u Hz\n",
                m_o.script.substr(slash == std::string::npos ? 0 : slash + 1).c_str(), m_block,
                kRate);
    // The last step has to be an end: the loop below reads the time of the step after the current
    // one, and end is the step that leaves before doing so. A script whose last step is at 2.5 s
    // ends at 3.5 s.
    if (steps.empty() || steps.back().words[0] != "end") {
        // An implied end one second after the last step.
        GraphStep end;
        end.time = (steps.empty() ? 0.0 : steps.back().time) + 1.0;
        end.words = {"end"};
        end.text = "end";
        steps.push_back(end);
    }
    // Set after Open, so the time taken to load the library does not count as stream time.
    m_start = Clock::now();
    for (size_t i = 0; i < steps.size(); ++i) {
        const GraphStep& s = steps[i];
        m_stepTime = s.time;
        const bool show = s.words[0] == "show";
        // Execute stands on the left so that it runs even after an earlier failure, and m_bOk is
        // read after it, so a failure noted inside is kept.
        m_bOk = Execute(s) && m_bOk;
        if (s.words[0] == "end") {
            // Release takes the effect out of the list, so the front is a new one each time round.
            while (!m_vEffects.empty()) {
                Out("release " + m_vEffects.front()->name);
                Release(m_vEffects.front()->name);
            }
            // One last drain, for the messages that the releases put in the pipe.
            WaitQuiet();
            break;
        }
        // The control state is queried before the wait, so it is printed above the pipe messages
        // the wait brings in.
        PrintControl(show);
        WaitQuiet();
        // Steps at the same time share the interval that follows the last
        // of them.
        const double next = steps[i + 1].time;
        // A show prints its lines even when the next step has the same time; Advance then has no
        // blocks to feed, and the audio line tells what was gathered since the last printed
        // interval.
        if (next > s.time || show) {
            Advance(next);
            PrintInterval(show);
        }
    }
    std::printf("graph: %s\n", m_bOk ? "every step ok" : "a step FAILED");
    return m_bOk ? 0 : 1;
}

}  // namespace zelmfx
