/*
 * Turns a folder into the host root of a run, has the effect record into it, and checks the
 * recordings against digests kept along the way. Prepare comes first, because it writes the
 * configuration and then switches the root. Start sends the recording and track commands and
 * starts the clock; Block feeds the digests m_in and m_out and slows the caller down; Stop reports
 * that the track has ended. Finish hashes the files with the same arithmetic as Digest::Add, so
 * equal bytes give equal results.
 */
#include "ProcessRecording.h"

#include <dirent.h>
#include <limits.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "Shared/ZelmCommands.h"
#include "zplatform/DevicePath.h"
#include "zplatform/HostControl.h"

namespace zelmfx {
namespace {

constexpr uint32_t kRecordingEnableCmd = OrvexFX::SL_CMD_ORVEXFX_RECORDING_ENABLE;
constexpr uint32_t kTracksInfoCmd = OrvexFX::SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO;
constexpr uint32_t kReasonTracksChanged = 1;
constexpr uint32_t kReasonTracksStopped = 4;
constexpr int32_t kStreamMusic = 3;
const char* const kPrefix = "/zelmfx";

// Creates one level at a time: "/a/b" makes "/a/" and then "/a/b/". A level that exists already is
// accepted, so a run folder can be used again. On failure errno is still mkdir's, which Prepare
// prints.
bool MakeDirs(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/')
        partial = "/";
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        partial += part + "/";
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Leaves text untouched when the file does not open; Prepare relies on this to try a second path
// and, failing that, to go on with an empty configuration.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::stringstream s;
    s << f.rdbuf();
    text = s.str();
    return true;
}

// Three 32-bit words (version, reasons, track count), followed by a 20-byte track record when
// there is one: 12 or 32 bytes. Bytes not set here stay zero.
std::vector<uint8_t> TracksInfo(uint32_t reasons, bool oneTrack) {
    std::vector<uint8_t> b(oneTrack ? 32 : 12, 0);
    const uint32_t version = 1, count = oneTrack ? 1 : 0;
    std::memcpy(&b[0], &version, 4);
    std::memcpy(&b[4], &reasons, 4);
    std::memcpy(&b[8], &count, 4);
    if (oneTrack)
        std::memcpy(&b[12 + 12], &kStreamMusic, 4);
    return b;
}

// The newest file of DIR named zelmfx_..._SUFFIX (names carry the time).
std::string FindNewest(const std::string& dir, const std::string& suffix) {
    std::string best;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            // The size test comes before the subtraction, which would wrap around for a name
            // shorter than the suffix. With no match, or no such folder, the result is empty and
            // CheckFile reports the missing file.
            if (n.rfind("zelmfx_", 0) == 0 && n.size() > suffix.size() &&
                n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 && n > best)
                best = n;
        }
        closedir(d);
    }
    return best.empty() ? best : dir + "/" + best;
}

// Opens the file as a WAV file and compares its data chunk with the digest
// (unless unknown says why there is nothing to compare with).
bool CheckFile(const char* label, const std::string& path, uint64_t hash, uint64_t bytes,
               const char* unknown = nullptr) {
    if (path.empty()) {
        std::printf("recording: no %s file\n", label);
        return false;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    if (sf == nullptr) {
        std::printf("recording: %s %s is not a readable WAV file: %s\n", label, path.c_str(),
                    sf_strerror(nullptr));
        return false;
    }
    // The library is needed just for the header's figures. The comparison below reads the raw
    // bytes, so no sample conversion can hide or cause a difference.
    sf_close(sf);
    const bool isFloat = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::printf("recording: %s %s (%lld frames, %d channels, %d Hz, %s)", label, path.c_str(),
                static_cast<long long>(info.frames), info.channels, info.samplerate,
                isFloat ? "float" : "PCM");
    if (unknown != nullptr) {
        std::printf(", not compared (%s)\n", unknown);
        return true;
    }
    // The data chunk follows the recorder's 44-byte header.
    std::ifstream f(path, std::ios::binary);
    f.seekg(44);
    std::vector<char> buf(1 << 16);
    uint64_t h = 1469598103934665603ull, n = 0;
    // The last read usually comes up short and ends the loop, but gcount still tells how many
    // bytes arrived, so the tail is hashed too. Bytes after the data chunk would count as well and
    // make the file differ.
    while (f) {
        f.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        std::streamsize got = f.gcount();
        for (std::streamsize i = 0; i < got; ++i) {
            h = (h ^ static_cast<uint8_t>(buf[static_cast<size_t>(i)])) * 1099511628211ull;
        }
        n += static_cast<uint64_t>(got);
    }
    const bool same = h == hash && n == bytes;
    std::printf(", %s\n",
                same ? "bit-exact with the effect's blocks" : "DIFFERS from the effect's blocks");
    return same;
}

}  // namespace

// Carries the hash on from call to call, so the block size does not matter: two calls of 256 bytes
// give the same digest as one call with the same 512.
void ProcessRecording::Digest::Add(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 1099511628211ull;
    bytes += size;
}

bool ProcessRecording::Prepare(const std::string& dir, const std::string& extraConf, bool record) {
    if (!MakeDirs(dir + "/vendor/etc") || !MakeDirs(dir + "/data/misc/audioserver") ||
        !MakeDirs(dir + "/data/misc/media")) {
        std::fprintf(stderr, "zelmfx process: cannot create %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return false;
    }
    // realpath needs an existing folder, hence after MakeDirs. The absolute form also lets the
    // next test recognise the old root under another spelling.
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) == nullptr) {
        std::fprintf(stderr, "zelmfx process: %s: %s\n", dir.c_str(), std::strerror(errno));
        return false;
    }
    // With both folders the same, the write below would replace the very configuration this run
    // starts from.
    const std::string oldRoot = zplatform::GetHostRoot();
    char realOld[PATH_MAX];
    if (!oldRoot.empty() && realpath(oldRoot.c_str(), realOld) != nullptr &&
        std::string(realOld) == real) {
        std::fprintf(stderr, "zelmfx process: --record DIR must not be the --root folder\n");
        return false;
    }
    // The configuration in effect now: the vendor file, else the system file.
    std::string conf;
    // Has to happen before SetHostRoot, while device paths still resolve under the old root.
    if (!ReadText(zplatform::ResolveDevicePath("/vendor/etc/zelm_conf.ini"), conf))
        ReadText(zplatform::ResolveDevicePath("/system/etc/zelm_conf.ini"), conf);
    // The leading newline keeps the first added line apart from a file that lacks a final one.
    // extraConf has to end its own last line, since the recorder section is appended directly to
    // it.
    conf += "\n# Added by zelmfx process.\n" + extraConf;
    if (record)
        conf += "# Every processing effect gets a recorder.\n[Recording_tool]\nenabled=1\n";
    m_strDir = real;
    const std::string path = m_strDir + "/vendor/etc/zelm_conf.ini";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << conf;
    if (!out) {
        std::fprintf(stderr, "zelmfx process: cannot write %s\n", path.c_str());
        return false;
    }
    zplatform::SetHostRoot(m_strDir);
    std::printf("run folder: device paths resolve under %s (configuration %s)\n", m_strDir.c_str(),
                path.c_str());
    return true;
}

void ProcessRecording::Start(effect_handle_t h, const Report& report) {
    // The payload includes the terminating zero: 8 bytes for "/zelmfx".
    std::vector<char> prefix(kPrefix, kPrefix + std::strlen(kPrefix) + 1);
    report(kRecordingEnableCmd,
           SendStatusCommand(h, kRecordingEnableCmd, static_cast<uint32_t>(prefix.size()),
                             prefix.data()));
    std::vector<uint8_t> info = TracksInfo(kReasonTracksChanged, true);
    report(kTracksInfoCmd,
           SendStatusCommand(h, kTracksInfoCmd, static_cast<uint32_t>(info.size()), info.data()));
    // The clock starts after the commands, so the time they take is not counted as playing time.
    m_start = std::chrono::steady_clock::now();
    m_nFrames = 0;
}

void ProcessRecording::Block(const void* in, size_t inBytes, const void* out, const void* before,
                             size_t outBytes, bool pcm16, size_t frames, uint32_t rate) {
    m_in.Add(in, inBytes);
    if (before == nullptr) {
        m_out.Add(out, outBytes);
    } else if (!pcm16) {
        // Nothing is added to m_out here. Once set, the reason stays for the rest of the run, and
        // Finish then skips the comparison of the output.
        m_pOutputUnknown = "float accumulate: the sum does not give back what was added";
    } else {
        const size_t samples = outBytes / sizeof(int16_t);
        m_vProduced.resize(samples);
        for (size_t i = 0; i < samples; ++i) {
            int16_t sum, held;
            // Copied bytewise because the buffers come as untyped memory. With 1000 held before
            // and 1500 afterwards, the effect produced 500. A sum at either limit may have lost
            // part of what was added, so it marks the output as unknown.
            std::memcpy(&sum, static_cast<const uint8_t*>(out) + 2 * i, 2);
            std::memcpy(&held, static_cast<const uint8_t*>(before) + 2 * i, 2);
            if (sum == INT16_MAX || sum == INT16_MIN)
                m_pOutputUnknown = "the output clipped";
            m_vProduced[i] = static_cast<int16_t>(sum - held);
        }
        m_out.Add(m_vProduced.data(), outBytes);
    }
    m_nFrames += frames;
    // The deadline is counted from m_start and not from the last block, so delays do not add up.
    // At 48000 Hz, 48000 frames may be done no earlier than 0.125 s after the start; a run that is
    // behind does not wait.
    const double seconds = static_cast<double>(m_nFrames) / rate / kPace;
    std::this_thread::sleep_until(m_start + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::duration<double>(seconds)));
}

void ProcessRecording::Stop(effect_handle_t h, const Report& report) {
    std::vector<uint8_t> info = TracksInfo(kReasonTracksStopped, false);
    report(kTracksInfoCmd,
           SendStatusCommand(h, kTracksInfoCmd, static_cast<uint32_t>(info.size()), info.data()));
}

bool ProcessRecording::Finish() {
    bool ok = CheckFile("input", FindNewest(m_strDir, "_in.wav"), m_in.hash, m_in.bytes);
    // CheckFile stands before "&& ok" so that the output is checked and reported even when the
    // input has failed.
    ok = CheckFile("output", FindNewest(m_strDir, "_out.wav"), m_out.hash, m_out.bytes,
                   m_pOutputUnknown) &&
         ok;
    return ok;
}

}  // namespace zelmfx
