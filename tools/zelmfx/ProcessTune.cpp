/*
 * Watches an effect for changes made from outside while audio runs, and logs the block at which
 * each one shows. Start settles the watched ids in m_vIds and stores a first state in m_last;
 * Check reads a new state, describes the difference through Compare and makes it the new
 * reference. Rebase replaces the reference silently. Separately, the AddOutput overloads gather
 * squared samples until EndOfSecond prints a level and clears the sums.
 */
#include "ProcessTune.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Shared/ZelmCommands.h"

namespace zelmfx {
namespace {

constexpr uint32_t kGetParametersForGui = OrvexFX::SL_CMD_ORVEXFX_GET_PARAMETERS_FOR_GUI;
constexpr uint32_t kGetParametersArray = OrvexFX::SL_CMD_ORVEXFX_GET_PARAMETERS_ARRAY;

// The reference engine's parameters (engine/README.md).
std::vector<uint32_t> ReferenceEngineIds() {
    // Gives 2 + 8 * 4 + 3 = 37 ids; b = 2 with k = 3, for example, is 0x0123. Start drops those
    // the effect does not answer.
    std::vector<uint32_t> ids{0x0001, 0x0002};
    for (uint32_t b = 0; b < 8; ++b)
        for (uint32_t k = 0; k < 4; ++k)
            ids.push_back(0x0100 + 0x10 * b + k);
    for (uint32_t k = 0; k < 3; ++k)
        ids.push_back(0x0200 + k);
    return ids;
}

// Values of ids through the effect's command; false when any is unreadable.
bool ReadValues(effect_handle_t h, const std::vector<uint32_t>& ids, std::vector<double>& values) {
    // The request is the number of ids and then the ids; the reply is a 4-byte head and one double
    // per id. Three ids make 16 bytes out and 28 back.
    std::vector<uint32_t> cmd{static_cast<uint32_t>(ids.size())};
    cmd.insert(cmd.end(), ids.begin(), ids.end());
    std::vector<uint8_t> reply(4 + 8 * ids.size());
    uint32_t replySize = static_cast<uint32_t>(reply.size());
    int32_t ret =
        (*h)->command(h, kGetParametersArray, static_cast<uint32_t>(cmd.size() * sizeof(uint32_t)),
                      cmd.data(), &replySize, reply.data());
    if (ret != 0 || replySize != reply.size())
        return false;
    values.resize(ids.size());
    // The doubles start at offset 4, which need not be aligned for a double, so they are copied
    // and not read in place.
    std::memcpy(values.data(), reply.data() + 4, 8 * ids.size());
    return true;
}

}  // namespace

std::string ProcessTune::Configuration(long long port) {
    // The voice server takes a port the system picks, so runs side by side
    // do not collide on it.
    return "[TCPIP]\nTCPIP_ENABLE=1\nZAM_PORT=" + std::to_string(port) + "\nZVM_PORT=0\n";
}

bool ProcessTune::WaitForServer(long long port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket for each attempt, since one whose connect failed is not reliably usable
        // again. The successful connection is closed at once: it only proves that the server
        // listens.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
        if (s >= 0)
            close(s);
        if (up) {
            std::printf("tune: the tuning server takes connections on 127.0.0.1:%lld\n", port);
            std::fflush(stdout);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "zelmfx process: the tuning server did not come up on port %lld\n", port);
    return false;
}

void ProcessTune::Start(effect_handle_t h, const std::vector<uint32_t>& extraIds) {
    std::vector<uint32_t> candidates = ReferenceEngineIds();
    candidates.insert(candidates.end(), extraIds.begin(), extraIds.end());
    // unique drops neighbouring duplicates only, so the list is sorted first. An extra id that the
    // reference engine also has is then watched once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    m_vIds.clear();
    for (uint32_t id : candidates) {
        std::vector<double> v;
        // Asked one by one, because a single unreadable id makes the whole request fail.
        if (ReadValues(h, {id}, v))
            m_vIds.push_back(id);
    }
    std::printf("tune: watching the modes, the tag and %zu parameters\n", m_vIds.size());
    std::fflush(stdout);
    m_last = Read(h);
}

ProcessTune::State ProcessTune::Read(effect_handle_t h) const {
    State s;
    uint32_t size = sizeof(s.gui);
    bool gui = (*h)->command(h, kGetParametersForGui, 0, nullptr, &size, s.gui) == 0;
    // Values keep the order of m_vIds, which Compare indexes in parallel. With nothing to watch,
    // the modes alone decide whether the state is usable.
    s.ok = (m_vIds.empty() || ReadValues(h, m_vIds, s.values)) && gui;
    return s;
}

void ProcessTune::Rebase(effect_handle_t h) {
    m_last = Read(h);
}

void ProcessTune::AddOutput(const float* samples, size_t count, double rate, size_t channels) {
    for (size_t i = 0; i < count; ++i)
        m_fSquares += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
    m_nSamples += count;
    EndOfSecond(rate, channels);
}

void ProcessTune::AddOutput(const int16_t* samples, size_t count, double rate, size_t channels) {
    for (size_t i = 0; i < count; ++i) {
        // Scales to the range of the float overload: -32768 becomes -1.0.
        const double v = samples[i] / 32768.0;
        m_fSquares += v * v;
    }
    m_nSamples += count;
    EndOfSecond(rate, channels);
}

void ProcessTune::EndOfSecond(double rate, size_t channels) {
    // m_nSamples counts samples over all channels, so stereo at 48000 Hz needs 96000. Blocks are
    // not split: with 256 stereo frames the line comes after 188 blocks, or 96256 samples.
    if (static_cast<double>(m_nSamples) < rate * static_cast<double>(channels))
        return;
    // A constant 0.5 reads -6.0 dBFS. Silence has no logarithm and is printed as -200.
    const double rms = std::sqrt(m_fSquares / static_cast<double>(m_nSamples));
    std::printf("tune: output level %.1f dBFS\n", rms > 0 ? 20 * std::log10(rms) : -200.0);
    std::fflush(stdout);
    m_fSquares = 0;
    m_nSamples = 0;
}

// What changed from the last state, "" when nothing did.
std::string ProcessTune::Compare(const State& now) const {
    std::string what;
    // Compares the tag (4 bytes) and the three 16-bit modes; the last two bytes of the record are
    // left out. After an unusable last state the modes are reported in any case.
    if (!m_last.ok || std::memcmp(now.gui, m_last.gui, 10) != 0) {
        uint32_t tag = 0;
        uint16_t om = 0, sm = 0, user = 0;
        std::memcpy(&tag, now.gui, 4);
        std::memcpy(&om, now.gui + 4, 2);
        std::memcpy(&sm, now.gui + 6, 2);
        std::memcpy(&user, now.gui + 8, 2);
        char buf[80];
        std::snprintf(buf, sizeof(buf), "om %u sm %u user sm %u tag 0x%x", om, sm, user, tag);
        what = buf;
    }
    // An unusable last state may hold no values, so the m_last.ok test also guards the index.
    // Comparing bits makes an unchanged NaN count as equal.
    for (size_t i = 0; i < m_vIds.size() && m_last.ok; ++i) {
        if (std::memcmp(&now.values[i], &m_last.values[i], sizeof(double)) == 0)
            continue;
        char buf[96];
        std::snprintf(buf, sizeof(buf), "%s0x%x %g -> %g", what.empty() ? "" : ", ", m_vIds[i],
                      m_last.values[i], now.values[i]);
        what += buf;
    }
    return what;
}

void ProcessTune::Check(effect_handle_t h, long long block, bool processed) {
    State now = Read(h);
    // m_last is kept, so a change during the gap is still found by the next good read.
    if (!now.ok)
        return;  // a preset load under way: compare with the next read
    std::string what = Compare(now);
    m_last = std::move(now);
    if (what.empty())
        return;
    if (processed)
        std::printf(
            "tune: block %lld is the first processed after a change that came while block %lld "
            "was processed (%s)\n",
            block + 1, block, what.c_str());
    else
        std::printf("tune: block %lld is the first processed after a change (%s)\n", block,
                    what.c_str());
    std::fflush(stdout);
}

}  // namespace zelmfx
