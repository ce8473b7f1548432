// zelmfx process: runs an audio file through the main effect exactly as the
// audio framework drives it: create, INIT, SET_CONFIG, SET_DEVICE,
// SET_AUDIO_MODE, ENABLE, fixed-size blocks through process, DISABLE,
// release.
#include <signal.h>
#include <sndfile.h>
#include <sys/system_properties.h>
#include <system/audio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "ConfCommand.h"
#include "EffectLibrary.h"
#include "EngineMeters.h"
#include "Meters/MetersCommand.h"
#include "ProcessActions.h"
#include "ProcessRecording.h"
#include "ProcessTune.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/Utils/ConfFileLocator.h"
#include "Shared/ZelmCommands.h"

namespace zelmfx {
namespace {

using OrvexFX::eMeterOperation_Get;
using OrvexFX::eMeterType_Float;
using OrvexFX::eMeterType_Int;
using OrvexFX::SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE;
using OrvexFX::SL_CMD_ORVEXFX_UPDATE_METERS;

// SIGINT and SIGTERM end the block loop; the run then ends as it would at
// the end of the file (DISABLE, meters, release, the file's header, summary).
volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Takes SIGINT and SIGTERM for its lifetime; the earlier handlers come back
// after it.
class InterruptGuard {
  public:
    InterruptGuard() {
        g_interrupted = 0;
        struct sigaction sa {};
        sa.sa_handler = OnInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_int);
        sigaction(SIGTERM, &sa, &m_term);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct sigaction m_int {};
    struct sigaction m_term {};
};

// Loads a preset file (and optionally a user preset file): a tagged list of
// strings (tag 10, count, then each string as tag 9, length, bytes).
void PutField(std::vector<uint8_t>& out, uint8_t tag, uint32_t value) {
    // Five bytes per field, the value with its low byte first. For a string the value is the
    // length, and the characters follow the field.
    out.push_back(tag);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> EncodeStrings(const std::vector<std::string>& strings) {
    std::vector<uint8_t> out;
    PutField(out, 10, static_cast<uint32_t>(strings.size()));
    for (const std::string& str : strings) {
        PutField(out, 9, static_cast<uint32_t>(str.size()));
        out.insert(out.end(), str.begin(), str.end());
    }
    return out;
}

// The default io: the primary output, where session 0 makes the main
// effect the master, as the audio server creates it.
constexpr long long kPrimaryOutput = INT64_MIN;

struct Options {
    std::vector<std::string> files;  // [LIB] IN.wav OUT.wav
    std::string lib, in, out;
    long long block = 256;
    bool pcm16 = false;
    long long channels = 0;  // 0: the file's
    bool accumulate = false;
    long long session = 0;
    long long io = kPrimaryOutput;
    long long device = AUDIO_DEVICE_OUT_SPEAKER;
    long long mode = 0;  // AUDIO_MODE_NORMAL
    std::string presets, userPresets;
    ProcessActions actions;            // parameters, tags, modes, --at
    std::vector<MeterRequest> meters;  // empty: the reference engine's
    std::string recordDir;             // --record: the library records input and output here
    std::string logFile;               // --log-file: the library's file log output
    bool algfxLog = false;             // --algfx-log: the engine call log
    long long tunePort = -1;           // --tune: the tuning server's port
};

// Splits at the first colon: 12 and 12:float ask for a float meter, 12:int for an integer one. Any
// other suffix, an empty one included, is refused, and so is an id that does not fit 32 bits.
bool ParseMeter(const std::string& text, MeterRequest& m) {
    std::string id = text;
    m.type = eMeterType_Float;
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
        std::string kind = text.substr(colon + 1);
        if (kind == "int")
            m.type = eMeterType_Int;
        else if (kind != "float")
            return false;
        id = text.substr(0, colon);
    }
    long long v = 0;
    if (!ParseInt(id, v) || v < 0 || v > 0xffffffffLL)
        return false;
    m.id = static_cast<uint32_t>(v);
    return true;
}

// A host file for the library while a run folder is in use: as given when
// relative (the library opens it from this process's current folder), and
// relative to the current folder when absolute: the library resolves
// absolute device paths under the run folder.
std::string HostPath(const std::string& given) {
    std::string path = given;
    if (!path.empty() && path[0] == '/') {
        std::error_code ec;
        std::filesystem::path rel =
            std::filesystem::relative(path, std::filesystem::current_path(ec), ec);
        if (!ec && !rel.empty())
            path = rel.string();
    }
    return path;
}

// Configuration keys of --log-file and --algfx-log.
std::string LogConfiguration(const Options& o) {
    std::string conf;
    if (!o.logFile.empty()) {
        conf += "[OrvexLogOutput]\nFILE_LOG://" + HostPath(o.logFile) + "=1\n";
    }
    if (o.algfxLog)
        conf += "[AlgFXRecording]\nrecording=1\n";
    return conf;
}

// Mixes or replicates one block of the file's channels to the effect's:
// fewer effect channels take the average of the file channels that fold
// onto them; more take the file channels round-robin.
void Remix(const float* in, uint32_t inCh, float* out, uint32_t outCh, size_t frames) {
    // Samples are interleaved, so frame f starts at f * inCh in the source and at f * outCh in the
    // destination. The two buffers must not overlap, as their strides can differ.
    for (size_t f = 0; f < frames; ++f) {
        const float* src = in + f * inCh;
        float* dst = out + f * outCh;
        if (inCh == outCh) {
            std::copy(src, src + inCh, dst);
        } else if (inCh > outCh) {
            // Going from 6 to 2 channels, output 0 averages channels 0, 2 and 4, and output 1
            // averages 1, 3 and 5. Going from 3 to 2, output 0 averages 0 and 2 while output 1 is
            // channel 1 alone, hence the division by a counted n. That count is at least 1,
            // because c is below inCh here.
            for (uint32_t c = 0; c < outCh; ++c) {
                float sum = 0.0f;
                uint32_t n = 0;
                for (uint32_t s = c; s < inCh; s += outCh, ++n)
                    sum += src[s];
                dst[c] = sum / static_cast<float>(n);
            }
        } else {
            // Mono to stereo puts the same sample on both sides; stereo to six channels gives 0,
            // 1, 0, 1, 0, 1.
            for (uint32_t c = 0; c < outCh; ++c)
                dst[c] = src[c % inCh];
        }
    }
}

int16_t ToPcm16(float v) {
    // Full scale is not symmetric: 1.0 scales to 32768 and is clamped to 32767, while -1.0 gives
    // exactly -32768. The clamp must come before the cast, since converting a float outside the
    // range of int16_t is undefined.
    float scaled = std::nearbyint(v * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// One meter command for requests with distinct ids; appends a line per
// meter. False when the library does not answer.
bool ReadMeterBatch(effect_handle_t h, const std::vector<MeterRequest>& batch, std::string& lines,
                    int32_t& ret) {
    std::vector<MeterValue> values;
    if (!ReadMeterValues(h, batch, eMeterOperation_Get, values, ret))
        return false;
    // In id order, as the library answers.
    std::vector<size_t> order(batch.size());
    // Indices are sorted instead of the requests, because values[i] belongs to batch[i] and both
    // must be reached through the same index.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return batch[a].id < batch[b].id; });
    for (size_t i : order) {
        const MeterRequest& m = batch[i];
        char line[160];
        int n = std::snprintf(line, sizeof(line),
                              "  %s meter %u%s%s: ", m.type == eMeterType_Int ? "int" : "float",
                              m.id, m.label.empty() ? "" : ", ", m.label.c_str());
        // snprintf returns the length it wanted to write, which a long label can push past the
        // buffer. Capping it at 159 keeps the remaining size at 1 or more, where an unsigned
        // subtraction would otherwise wrap around.
        size_t used = n > 0 ? std::min(static_cast<size_t>(n), sizeof(line) - 1) : 0;
        if (!values[i].read)
            std::snprintf(line + used, sizeof(line) - used, "not read\n");
        else if (m.type == eMeterType_Int)
            std::snprintf(line + used, sizeof(line) - used, "%d\n",
                          static_cast<int32_t>(values[i].value));
        else
            std::snprintf(line + used, sizeof(line) - used, "%g\n", values[i].value);
        lines += line;
    }
    return true;
}

// Engine meters through the library's meter command; says so plainly when
// the library does not answer it.
void PrintMeters(effect_handle_t h, const std::vector<MeterRequest>& requests) {
    // A request list keyed by id cannot carry a float and an integer meter
    // of the same id, so each batch holds distinct ids.
    std::vector<std::vector<MeterRequest>> batches;
    // Each request goes into the first batch that does not hold its id yet. Float 5, int 5 and
    // float 7 give two batches: float 5 with float 7, then int 5 alone. A request repeated word
    // for word also lands in a further batch.
    for (const MeterRequest& m : requests) {
        auto fits = [&](const std::vector<MeterRequest>& b) {
            return std::none_of(b.begin(), b.end(),
                                [&](const MeterRequest& x) { return x.id == m.id; });
        };
        auto it = std::find_if(batches.begin(), batches.end(), fits);
        if (it == batches.end())
            batches.push_back({m});
        else
            it->push_back(m);
    }
    std::string lines;
    for (const auto& batch : batches) {
        int32_t ret = 0;
        // The first batch without an answer ends the report: lines gathered from earlier batches
        // are dropped, and the message lists every meter asked for, not just those of the failing
        // batch. Nothing here changes the exit status.
        if (!ReadMeterBatch(h, batch, lines, ret)) {
            std::string asked;
            for (const MeterRequest& m : requests) {
                asked += (asked.empty() ? "" : ", ") +
                         std::string(m.type == eMeterType_Int ? "int " : "float ") +
                         std::to_string(m.id);
            }
            std::printf(
                "meters: not reachable (meter command 0x%x returned %d without a meter "
                "reply); asked for %s\n",
                SL_CMD_ORVEXFX_UPDATE_METERS, ret, asked.c_str());
            return;
        }
    }
    std::printf("meters:\n%s", lines.c_str());
}

// Progress on stderr for streams longer than 60 seconds, at most one message per tenth of the
// stream. On a terminal the messages overwrite each other through a carriage return; elsewhere
// each gets a line of its own.
class ProgressLine {
  public:
    ProgressLine(sf_count_t total, uint32_t rate)
        : m_total(total), m_rate(rate), m_bShow(total > 60ll * rate), m_bTty(isatty(2) != 0) {}
    void Update(sf_count_t done) {
        // This test also guards the division below: a stream that is shown has more than 60 * rate
        // frames, so m_total is not zero. Once decile 10 has been printed, later calls do nothing.
        if (!m_bShow || m_lastDecile >= 10)
            return;
        // done is capped at the total, so a file that yields more frames than its header announced
        // still ends at 100%. A result of 37% belongs to decile 3 and prints only if decile 3 has
        // not been printed yet.
        int pct = static_cast<int>(100 * std::min(done, m_total) / m_total);
        if (pct / 10 == m_lastDecile)
            return;
        m_lastDecile = pct / 10;
        std::fprintf(stderr, "%sprocess: %3d%% (%.1f of %.1f s)%s", m_bTty ? "\r" : "", pct,
                     static_cast<double>(done) / m_rate, static_cast<double>(m_total) / m_rate,
                     m_bTty ? "" : "\n");
        if (m_bTty && pct == 100)
            std::fprintf(stderr, "\n");
    }

  private:
    sf_count_t m_total;
    uint32_t m_rate;
    bool m_bShow;
    bool m_bTty;
    int m_lastDecile = -1;
};

// Closes the file on every early return of RunProcess. Whoever closes it by hand must set f to
// null, or the destructor closes it a second time.
struct SoundFile {
    SNDFILE* f = nullptr;
    ~SoundFile() {
        if (f != nullptr)
            sf_close(f);
    }
};

int RunProcess(Options& o) {
    if (o.files.size() == 3) {
        o.lib = o.files[0];
        o.in = o.files[1];
        o.out = o.files[2];
    } else {
        o.lib = DefaultLibraryPath();
        o.in = o.files[0];
        o.out = o.files[1];
    }

    SoundFile in;
    SF_INFO inInfo{};
    in.f = sf_open(o.in.c_str(), SFM_READ, &inInfo);
    if (in.f == nullptr) {
        std::fprintf(stderr, "zelmfx process: cannot read %s: %s\n", o.in.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    if (inInfo.channels < 1 || inInfo.channels > 64 || inInfo.samplerate <= 0) {
        std::fprintf(stderr, "zelmfx process: %s: unsupported layout\n", o.in.c_str());
        return 1;
    }
    const uint32_t fileCh = static_cast<uint32_t>(inInfo.channels);
    const uint32_t ch = o.channels != 0 ? static_cast<uint32_t>(o.channels) : fileCh;
    if (ch > 8) {
        std::fprintf(stderr, "zelmfx process: %u channels; use --channels 1-8\n", ch);
        return 1;
    }
    const uint32_t rate = static_cast<uint32_t>(inInfo.samplerate);
    const size_t block = static_cast<size_t>(o.block);

    // Recording needs its configuration before the library creates an effect.
    ProcessRecording recording;
    const bool record = !o.recordDir.empty();
    const bool tune = o.tunePort >= 0;
    if (record || !o.logFile.empty() || o.algfxLog || tune) {
        // The keys reach the library through its configuration, in a run
        // folder: DIR of --record, else OUT.wav.run beside the output.
        const std::string dir = record ? o.recordDir : o.out + ".run";
        const std::string conf =
            LogConfiguration(o) + (tune ? ProcessTune::Configuration(o.tunePort) : "");
        if (!recording.Prepare(dir, conf, record))
            return 1;
        // The preset files too are host files, not device paths.
        o.presets = HostPath(o.presets);
        o.userPresets = HostPath(o.userPresets);
    }

    // After the run folder exists: its configuration may name the primary io.
    if (o.io == kPrimaryOutput) {
        OrvexFX::CIniFile ini;
        OrvexFX::ConfFileLocator::Instance().Load(ini);
        o.io = PrimaryIoHandle(ini);
    }

    EffectLibrary lib;
    if (!lib.Open(o.lib)) {
        std::fprintf(stderr, "zelmfx process: %s: %s\n", o.lib.c_str(), lib.Error().c_str());
        return 1;
    }
    const audio_effect_library_t& rec = *lib.Record();
    const effect_uuid_t& uuid = MainEffect().uuid;
    effect_descriptor_t desc{};
    if (rec.get_descriptor == nullptr || rec.get_descriptor(&uuid, &desc) != 0) {
        std::fprintf(stderr, "zelmfx process: the library does not describe the main effect\n");
        return 1;
    }
    // The name field need not be terminated.
    std::printf("library: %s\neffect: %s %.*s, session %lld, io %lld\n", o.lib.c_str(),
                FormatUuid(uuid).c_str(), static_cast<int>(strnlen(desc.name, sizeof(desc.name))),
                desc.name, o.session, o.io);

    effect_handle_t h = nullptr;
    int32_t created =
        rec.create_effect(&uuid, static_cast<int32_t>(o.session), static_cast<int32_t>(o.io), &h);
    std::printf("create_effect: returned %d%s\n", created,
                created == 0 && h ? " (ok)" : " (FAILED)");
    if (created != 0 || h == nullptr)
        return 1;

    bool ok = true;
    auto report = [&](uint32_t code, const CommandResult& r) {
        std::printf("%s: %s\n", CommandName(code).c_str(), FormatResult(r).c_str());
        ok = r.Ok() && ok;
    };
    report(EFFECT_CMD_INIT, SendStatusCommand(h, EFFECT_CMD_INIT, 0, nullptr));

    const uint8_t format = o.pcm16 ? AUDIO_FORMAT_PCM_16_BIT : AUDIO_FORMAT_PCM_FLOAT;
    effect_config_t config{};
    config.inputCfg.samplingRate = rate;
    // Positional channel masks: front left, front right, centre, LFE, ...
    config.inputCfg.channels = (1u << ch) - 1u;
    config.inputCfg.format = format;
    config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
    config.inputCfg.mask = EFFECT_CONFIG_ALL;
    config.outputCfg = config.inputCfg;
    config.outputCfg.accessMode =
        o.accumulate ? EFFECT_BUFFER_ACCESS_ACCUMULATE : EFFECT_BUFFER_ACCESS_WRITE;
    std::printf("config: %u Hz, %u channels (mask 0x%x), %s, output %s, %zu-frame blocks\n", rate,
                ch, config.inputCfg.channels, o.pcm16 ? "16-bit PCM" : "float",
                o.accumulate ? "ACCUMULATE" : "WRITE", block);
    report(EFFECT_CMD_SET_CONFIG,
           SendStatusCommand(h, EFFECT_CMD_SET_CONFIG, sizeof(config), &config));

    // Routing commands go only to effects whose descriptor asks for them,
    // as the framework does.
    auto routing = [&](uint32_t code, uint32_t flag, const char* flagName, uint32_t value) {
        if ((desc.flags & flag) == 0) {
            std::printf("%s: not sent (descriptor lacks %s)\n", CommandName(code).c_str(),
                        flagName);
            return;
        }
        report(code, SendStatusCommand(h, code, sizeof(value), &value));
    };
    routing(EFFECT_CMD_SET_DEVICE, EFFECT_FLAG_DEVICE_IND, "DEVICE_IND",
            static_cast<uint32_t>(o.device));
    routing(EFFECT_CMD_SET_AUDIO_MODE, EFFECT_FLAG_AUDIO_MODE_IND, "AUDIO_MODE_IND",
            static_cast<uint32_t>(static_cast<int32_t>(o.mode)));
    if (!o.presets.empty()) {
        std::vector<std::string> files{o.presets};
        if (!o.userPresets.empty())
            files.push_back(o.userPresets);
        std::vector<uint8_t> payload = EncodeStrings(files);
        report(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
               SendStatusCommand(h, SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE,
                                 static_cast<uint32_t>(payload.size()), payload.data()));
    }
    auto reportLabel = [&](const std::string& label, const CommandResult& r) {
        std::printf("%s: %s\n", label.c_str(), FormatResult(r).c_str());
        ok = r.Ok() && ok;
    };
    o.actions.SendSetup(h, reportLabel);
    report(EFFECT_CMD_ENABLE, SendStatusCommand(h, EFFECT_CMD_ENABLE, 0, nullptr));
    if (record)
        recording.Start(h, report);
    ProcessTune tuning;
    if (tune) {
        if (!ProcessTune::WaitForServer(o.tunePort)) {
            rec.release_effect(h);
            return 1;
        }
        tuning.Start(h, {});
    }

    SoundFile out;
    SF_INFO outInfo{};
    outInfo.samplerate = static_cast<int>(rate);
    outInfo.channels = static_cast<int>(ch);
    outInfo.format = SF_FORMAT_WAV | (o.pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    out.f = sf_open(o.out.c_str(), SFM_WRITE, &outInfo);
    if (out.f == nullptr) {
        std::fprintf(stderr, "zelmfx process: cannot write %s: %s\n", o.out.c_str(),
                     sf_strerror(nullptr));
        rec.release_effect(h);
        return 1;
    }

    // All buffers are sized once, as the framework does.
    const size_t samples = block * ch;
    std::vector<float> fileBlock(block * fileCh), dry(samples), wet(samples);
    std::vector<int16_t> in16(o.pcm16 ? samples : 0), out16(o.pcm16 ? samples : 0);
    std::vector<float> inF(o.pcm16 ? 0 : samples), outF(o.pcm16 ? 0 : samples);
    audio_buffer_t inBuf{}, outBuf{};
    inBuf.frameCount = block;
    outBuf.frameCount = block;
    inBuf.raw = o.pcm16 ? static_cast<void*>(in16.data()) : static_cast<void*>(inF.data());
    outBuf.raw = o.pcm16 ? static_cast<void*>(out16.data()) : static_cast<void*>(outF.data());

    o.actions.Schedule(rate, block);
    ProgressLine progress(inInfo.frames, rate);
    sf_count_t done = 0, blocks = 0, failedCalls = 0;
    // With the tuning server up, blocks go at the pace of the device.
    const auto clockStart = std::chrono::steady_clock::now();
    int32_t firstFailure = 0;
    bool writeOk = true;
    InterruptGuard interrupts;
    while (g_interrupted == 0) {
        sf_count_t got = sf_readf_float(in.f, fileBlock.data(), static_cast<sf_count_t>(block));
        if (got <= 0)
            break;
        // The last block is padded with silence: the framework only hands
        // over whole blocks.
        std::fill(fileBlock.begin() + got * fileCh, fileBlock.end(), 0.0f);
        Remix(fileBlock.data(), fileCh, dry.data(), ch, block);
        if (o.pcm16)
            std::transform(dry.begin(), dry.end(), in16.begin(), ToPcm16);
        else
            std::copy(dry.begin(), dry.end(), inF.begin());
        // In accumulate mode the output already holds the dry signal (as a
        // mix bus would), so the result is dry plus what the effect adds.
        if (o.pcm16) {
            if (o.accumulate)
                std::copy(in16.begin(), in16.end(), out16.begin());
            else
                std::fill(out16.begin(), out16.end(), 0);
        } else {
            if (o.accumulate)
                std::copy(inF.begin(), inF.end(), outF.begin());
            else
                std::fill(outF.begin(), outF.end(), 0.0f);
        }
        if (tune) {
            std::this_thread::sleep_until(
                clockStart + std::chrono::duration<double>(static_cast<double>(blocks) *
                                                           static_cast<double>(block) / rate));
            tuning.Check(h, blocks, false);
        }
        if (o.actions.SendDue(h, blocks, reportLabel) && tune)
            tuning.Rebase(h);
        inBuf.frameCount = block;
        outBuf.frameCount = block;
        int32_t ret = (*h)->process(h, &inBuf, &outBuf);
        if (tune) {
            tuning.Check(h, blocks, true);
            if (o.pcm16)
                tuning.AddOutput(out16.data(), static_cast<size_t>(got) * ch, rate, ch);
            else
                tuning.AddOutput(outF.data(), static_cast<size_t>(got) * ch, rate, ch);
        }
        if (ret != 0 && failedCalls++ == 0)
            firstFailure = ret;
        if (record) {
            // In accumulate mode the output held the input before process.
            const size_t bytes = samples * (o.pcm16 ? sizeof(int16_t) : sizeof(float));
            recording.Block(inBuf.raw, bytes, outBuf.raw, o.accumulate ? inBuf.raw : nullptr, bytes,
                            o.pcm16, block, rate);
        }
        if (o.pcm16) {
            writeOk = sf_writef_short(out.f, out16.data(), got) == got && writeOk;
        } else {
            writeOk = sf_writef_float(out.f, outF.data(), got) == got && writeOk;
        }
        done += got;
        ++blocks;
        progress.Update(done);
    }
    const bool interrupted = g_interrupted != 0;
    if (interrupted)
        std::printf("process: interrupted before block %lld\n", static_cast<long long>(blocks));
    else
        progress.Update(inInfo.frames);
    o.actions.ReportUnsent(blocks);
    std::printf("process: %lld blocks, %lld frames", static_cast<long long>(blocks),
                static_cast<long long>(done));
    if (failedCalls != 0)
        std::printf(", %lld calls returned non-zero (first %d)",
                    static_cast<long long>(failedCalls), firstFailure);
    std::printf("\n");

    if (record)
        recording.Stop(h, report);
    report(EFFECT_CMD_DISABLE, SendStatusCommand(h, EFFECT_CMD_DISABLE, 0, nullptr));
    PrintMeters(h, o.meters.empty() ? ReferenceEngineMeters(ch) : o.meters);
    std::printf("release_effect: returned %d\n", rec.release_effect(h));
    // Releasing the effect finalises its recording files.
    if (record)
        ok = recording.Finish() && ok;
    if (!o.logFile.empty())
        std::printf("log file: %s\n", o.logFile.c_str());
    if (o.algfxLog) {
        // Where the library puts it: by platform level, as for recordings.
        char sdk[PROP_VALUE_MAX] = {};
        __system_property_get("ro.build.version.sdk", sdk);
        const bool old = std::atoi(sdk) < 24;
        std::printf("engine call log: %s%s\n", recording.GetDir().c_str(),
                    old ? "/data/misc/media/algfx.log" : "/data/misc/audioserver/algfx.log");
    }

    sf_close(out.f);
    out.f = nullptr;
    if (!writeOk) {
        std::fprintf(stderr, "zelmfx process: short write to %s\n", o.out.c_str());
        return 1;
    }
    std::printf("output: %s (%lld frames, %u channels, %u Hz, %s)\n", o.out.c_str(),
                static_cast<long long>(done), ch, rate, o.pcm16 ? "16-bit PCM" : "float");
    return ok ? 0 : 1;
}

// A value the action list refuses fails the parse, naming the option.
void Check(const std::string& option, const std::string& error) {
    // AddSetup and AddTimed return an empty text for success. CLI11 turns the exception into a
    // usage error, so a bad value stops the program before any effect is created.
    if (!error.empty())
        throw CLI::ValidationError(option, error);
}

}  // namespace

void SetupProcess(CLI::App& program) {
    auto o = std::make_shared<Options>();
    CLI::App* sub = program.add_subcommand(
        "process", "run a WAV file through the main effect as the audio framework does");
    sub->footer(
        "create, INIT, SET_CONFIG, SET_DEVICE, SET_AUDIO_MODE, ENABLE, blocks through process, "
        "DISABLE, release; every step's status is printed, and the exit status is 1 when a step "
        "was refused.");
    sub->add_option("[LIB] IN.wav OUT.wav", o->files,
                    "the effect library (default: the build's), "
                    "the input and the output file")
        ->required()
        ->expected(2, 3);
    AddInt(sub, "--block", o->block, 1, 65536, "frames per block");
    sub->add_flag(
        "--float", [o](int64_t) { o->pcm16 = false; }, "float samples (the default)");
    sub->add_flag(
        "--pcm16", [o](int64_t) { o->pcm16 = true; }, "16-bit PCM samples");
    AddInt(sub, "--channels", o->channels, 1, 8,
           "effect channels (default: the file's; fewer are averaged down, more filled "
           "round-robin)")
        ->default_str("");
    sub->add_flag("--accumulate", o->accumulate,
                  "output access ACCUMULATE: the output holds the dry signal before each block, "
                  "so the file is dry plus what the effect adds");
    AddInt(sub, "--session", o->session, INT32_MIN, INT32_MAX, "audio session");
    AddInt(sub, "--io", o->io, INT32_MIN, INT32_MAX,
           "io handle (default: the primary output's, as zelmfx conf prints it, where session "
           "0 is the master)")
        ->default_str("");
    AddHex(sub, "--device", o->device, 0, 0xffffffffLL, "output device (0x2 speaker)");
    AddInt(sub, "--mode", o->mode, INT32_MIN, INT32_MAX, "audio mode (0 normal)");
    AddText(sub, "--presets", o->presets,
            "preset file sent with SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE before ENABLE")
        ->type_name("FILE");
    AddText(sub, "--user-presets", o->userPresets, "user preset file sent with --presets")
        ->type_name("FILE");
    sub->add_option_function<std::vector<std::string>>(
           "--meter",
           [o](const std::vector<std::string>& values) {
               for (const std::string& v : values) {
                   MeterRequest m{};
                   if (!ParseMeter(v, m))
                       throw CLI::ValidationError("--meter", "wants ID[:int|:float], not " + v);
                   o->meters.push_back(m);
               }
           },
           "engine meter read at the end (default: the reference engine's); repeatable")
        ->type_name("ID[:int|:float]");
    AddText(sub, "--record", o->recordDir,
            "the effect records its input and output into DIR (the library's recorder)")
        ->type_name("DIR");
    AddText(sub, "--log-file", o->logFile, "the library logs into PATH")->type_name("PATH");
    sub->add_flag("--algfx-log", o->algfxLog, "the engine call log, in the run folder");
    AddInt(sub, "--tune", o->tunePort, 0, 65535,
           "the library's TCP tuning server listens on 127.0.0.1:PORT while the file plays in "
           "real time; each block that follows a change of the effect's state is logged")
        ->type_name("PORT")
        ->default_str("");
    // Setup commands go out in the order given, so they are taken as they are parsed.
    struct Setup {
        const char* option;
        const char* type;
        const char* help;
    };
    static const Setup kSetup[] = {
        {"--set", "ID=VALUE", "a user value on the pair in use"},
        {"--tag-enable", "MASK", "tags switched on for every pair that has them"},
        {"--sound-mode", "N", "the user sound mode"},
        {"--output-mode", "N", "the output mode"},
    };
    for (const Setup& s : kSetup) {
        const std::string option = s.option;
        sub->add_option_function<std::string>(
               option,
               [o, option](const std::string& v) {
                   Check(option, o->actions.AddSetup(option.substr(2), v));
               },
               std::string(s.help) + "; sent after the presets, before ENABLE")
            ->type_name(s.type)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    sub->add_option_function<std::string>(
           "--at", [o](const std::string& v) { Check("--at", o->actions.AddTimed(v)); },
           "send COMMAND before block WHEN (a number or seconds such as 2s): device=HEX, "
           "mode=N, set=ID=VALUE, tag-enable=MASK, tag-disable=MASK, sound-mode=N, "
           "output-mode=N, presets=FILE[,USERFILE], upload=FILE[,PIECE], "
           "user-upload=FILE[,PIECE] (PIECE bytes per command, 4096 by default)")
        ->type_name("WHEN:COMMAND")
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    SetRun(sub, [o] { return RunProcess(*o); });
}

}  // namespace zelmfx
