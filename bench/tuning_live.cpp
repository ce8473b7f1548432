// The tuning server live, in one process: the effects manager's main effect
// on the reference engine with the demo presets, the network manager's TCP
// server on a free loopback port and real clients (zelmfx tune's own).
//
// As a Google Benchmark program:
// - BM_PresetWrite/tags:0|1: what a tuning set does to the effect, once: the
//   demo's output gain written across all modes, on the base presets (0) or
//   on every tag (1), as the executor calls it. Wall time per call.
// - BM_EndToEndSet/form:v1|v2|text: one client sends sets of that gain,
//   pipelined, until one request after them is answered: sets_per_s beside
//   bound_sets_per_s = 1 / (2 x the tags:1 write), since a set is two
//   writes, and their ratio; then timed gets one by one (rtt_p50_us,
//   rtt_p99_us). Run after BM_PresetWrite in the same process.
// - BM_DisableBusy/how:0|1|2: the server disabled while 8 clients send
//   without pause, half of them never reading a reply: the time of the call,
//   directly (0) or as SL_CMD_ORVEXFX_TCPIP_ENABLE 0 under the manager's
//   lock (1); median_us and max_us over the repetitions. 2: the same 8
//   clients connected but quiet, which leaves out the kernel's teardown of
//   full connections.
//
// With --blocks=N [--clients=C]: N blocks through the effect's process entry
// on an audio thread, each in ZelmBenchAudioBlock, while C clients (0: none)
// keep the server busy with sets in the three forms; for callgrind to count
// (bench/tuning_live_callgrind.sh).
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Shared/CEffectsManager.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CNetworkManager.h"
#include "Shared/NetworkManager/CTCPServer.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmEffectInterface.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"
#include "TuneClient.h"
#include "TuneProtocol.h"
#include "support/CommandThread.h"

namespace {

using namespace OrvexFX;
using zelmfx::TuneBytes;
using zelmfx::TuneClient;
using zelmfx::TuneForm;
using zelmfx::TuneReply;
using zelmfx::TuneRequest;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kGainId = 2;  // the demo's output gain
constexpr uint32_t kFrames = 256;
constexpr TuneForm kForms[] = {TuneForm::V1, TuneForm::V2, TuneForm::Text};

// The main effect, configured, with the demo presets, and the tuning server.
struct Live {
    Live() {
        // The effects manager opens the engine by its bare name: the one
        // loaded here is found by it.
        dlopen(ZELM_LIBRARY_DIR "/libzelm-dsp-a9.so", RTLD_NOW | RTLD_GLOBAL);
        CEffectsManager& manager = CEffectsManager::Instance();
        effect_handle_t h = nullptr;
        if (manager.EffectCreate(&kZelmAudioUuid, 0, 13, &h) != 0 || h == nullptr) {
            error = "no effect";
            return;
        }
        handle = h;
        effect = ToContext(h)->pEffect;
        effect_config_t config = zelm_bench::StereoConfig(AUDIO_FORMAT_PCM_16_BIT);
        config.inputCfg.accessMode = EFFECT_BUFFER_ACCESS_READ;
        if (Command(EFFECT_CMD_SET_CONFIG, sizeof(config), &config) != 0 ||
            Command(EFFECT_CMD_ENABLE, 0, nullptr) != 0 || !effect->HasEngine()) {
            error = "configuration or engine failed";
            return;
        }
#ifdef ZELM_DEMO_PRESET_FILE
        if (effect->LoadPresetsFile(ZELM_DEMO_PRESET_FILE, "") != 0 ||
            effect->SetActive(1, 2, false) != 0) {
            error = "the demo presets did not load";
            return;
        }
#else
        error = "built without the demo presets (ZELM_BUILD_TOOLS=OFF)";
        return;
#endif
        if (!Enable())
            error = "the tuning server did not start";
    }
    int32_t Command(uint32_t code, uint32_t size, void* data) {
        int32_t status = -1;
        uint32_t replySize = sizeof(status);
        int32_t r = (*handle)->command(handle, code, size, data, &replySize, &status);
        return r != 0 ? r : status;
    }
    bool Enable() {
        CNetworkManager& network = CNetworkManager::Instance();
        network.GetZAMSocketServer()->SetListenPort(0);
        if (!network.EnableZAMServer())
            return false;
        address = "127.0.0.1:" + std::to_string(network.GetZAMSocketServer()->GetBoundPort());
        return true;
    }

    std::string error;
    effect_handle_t handle = nullptr;
    ZelmEffectInterface* effect = nullptr;
    std::string address;
};

Live& TheLive() {
    static Live live;
    return live;
}

std::string Encode(const TuneRequest& request, TuneForm form) {
    std::vector<TuneBytes> out;
    std::string error;
    zelmfx::EncodeTuneRequest(request, form, out, error);
    std::string bytes;
    for (const TuneBytes& b : out)
        bytes += b.bytes;
    return bytes;
}

TuneRequest SetOf(double value) {
    TuneRequest set;
    set.kind = TuneRequest::Set;
    set.ids = {kGainId};
    set.values = {value};
    return set;
}

TuneRequest GetOf() {
    TuneRequest get;
    get.kind = TuneRequest::Get;
    get.ids = {kGainId};
    return get;
}

// n sets of the gain in one form, alternating values, so every set is a change.
TuneBytes SetBurst(TuneForm form, size_t n) {
    const std::string sets[2] = {Encode(SetOf(-1.0), form), Encode(SetOf(-0.5), form)};
    TuneBytes burst;
    burst.form = form;
    for (size_t i = 0; i < n; ++i)
        burst.bytes += sets[i % 2];
    return burst;
}

bool Connect(TuneClient& client, const std::string& address) {
    std::string error;
    return client.Connect(address, false, error);
}

// A request of the gain sent after a burst: the server takes a client's
// commands in order, so its answer says the burst was taken. The same bytes
// after every form, so the forms differ only by their sets.
bool Taken(TuneClient& client, std::string& error) {
    TuneReply reply;
    return client.Run(GetOf(), TuneForm::V1, reply, error);
}

// Clients that keep the server busy with sets until stopped: client i speaks
// form i % 3 and sends bursts of sets, each followed by a request whose
// answer says the server took the burst (`applied` counts those sets).
class Hammer {
  public:
    Hammer(const std::string& address, int clients) {
        for (int i = 0; i < clients; ++i)
            m_threads.emplace_back([this, address, i] { Run(address, kForms[i % 3]); });
    }
    ~Hammer() { Stop(); }
    void Stop() {
        m_bStop.store(true);
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }
    long long Applied() const { return m_nApplied.load(); }
    bool Failed() const { return m_bFailed.load(); }

  private:
    void Run(const std::string& address, TuneForm form) {
        TuneClient client;
        if (!Connect(client, address)) {
            m_bFailed.store(true);
            return;
        }
        const size_t kBurst = 32;
        const TuneBytes burst = SetBurst(form, kBurst);
        std::string error;
        while (!m_bStop.load()) {
            if (!client.Send(burst, error) || !Taken(client, error)) {
                m_bFailed.store(true);
                return;
            }
            m_nApplied.fetch_add(static_cast<long long>(kBurst));
        }
    }
    std::atomic<bool> m_bStop{false}, m_bFailed{false};
    std::atomic<long long> m_nApplied{0};
    std::vector<std::thread> m_threads;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Nanoseconds per write of BM_PresetWrite, by tags (0 base, 1 every tag).
double g_writeNs[2] = {0, 0};

void BM_PresetWrite(benchmark::State& state) {
    zelmtest::CommandThreadScope commandThread;
    Live& live = TheLive();
    if (!live.error.empty()) {
        state.SkipWithError(live.error.c_str());
        return;
    }
    // What the executor writes for one set: the same two calls.
    const uint32_t mask = state.range(0) != 0 ? CCommandsExecute::kAllTags : 0u;
    double value = -1.0;
    long long calls = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        bool ok = live.effect->SetParameter(kGainId, value, CCommandsExecute::MODE_ALL,
                                            CCommandsExecute::MODE_ALL, mask);
        benchmark::DoNotOptimize(ok);
        value = value == -1.0 ? -0.5 : -1.0;
        ++calls;
    }
    g_writeNs[state.range(0) != 0] = Seconds(Clock::now() - t0) * 1e9 / static_cast<double>(calls);
}
BENCHMARK(BM_PresetWrite)->ArgName("tags")->Arg(0)->Arg(1);

void BM_EndToEndSet(benchmark::State& state) {
    Live& live = TheLive();
    if (!live.error.empty()) {
        state.SkipWithError(live.error.c_str());
        return;
    }
    const TuneForm form = kForms[state.range(0)];
    state.SetLabel(zelmfx::TuneFormName(form));
    TuneClient client;
    if (!Connect(client, live.address)) {
        state.SkipWithError("cannot connect");
        return;
    }
    const size_t kSets = 20000;
    const TuneBytes burst = SetBurst(form, kSets);
    std::string error;
    double setSeconds = 0.0;
    long long sets = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!client.Send(burst, error) || !Taken(client, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double s = Seconds(Clock::now() - t0);
        state.SetIterationTime(s);
        setSeconds += s;
        sets += static_cast<long long>(kSets);
    }
    std::vector<double> trips;
    const TuneRequest get = GetOf();
    for (int i = 0; i < 2000; ++i) {
        TuneReply reply;
        const auto t = Clock::now();
        if (!client.Run(get, form, reply, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        trips.push_back(Seconds(Clock::now() - t) * 1e6);
    }
    const double rate = static_cast<double>(sets) / setSeconds;
    state.counters["sets_per_s"] = rate;
    if (g_writeNs[1] > 0) {
        const double bound = 1e9 / (2 * g_writeNs[1]);
        state.counters["bound_sets_per_s"] = bound;
        state.counters["of_bound"] = rate / bound;
    }
    state.counters["rtt_p50_us"] = Percentile(trips, 0.5);
    state.counters["rtt_p99_us"] = Percentile(trips, 0.99);
}
BENCHMARK(BM_EndToEndSet)
    ->ArgName("form")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One client of BM_DisableBusy: sends without pause (a burst of sets and
// gets in its form); a reader drains its replies, the others never read. A
// client the server closed (a reply that did not fit) connects again.
class BusyClient {
  public:
    BusyClient(const std::string& address, TuneForm form, bool reads, bool idle)
        : m_thread([this, address, form, reads, idle] { Run(address, form, reads, idle); }) {}
    ~BusyClient() {
        m_bStop.store(true);
        m_thread.join();
    }
    bool HasSent() const { return m_nBursts.load() > 0; }

  private:
    static int Open(const std::string& address) {
        const uint16_t port =
            static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval timeout{0, 20000};  // a send blocked on a full buffer looks at the stop flag
        setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        if (s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
            close(s);
            return -1;
        }
        return s;
    }
    void Run(const std::string& address, TuneForm form, bool reads, bool idle) {
        const std::string burst = SetBurst(form, 16).bytes + Encode(GetOf(), form);
        int s = -1;
        char sink[4096];
        while (!m_bStop.load()) {
            if (s < 0 && (s = Open(address)) < 0)
                return;  // the server is gone
            ssize_t n = send(s, burst.data(), burst.size(), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                close(s);
                s = -1;
                continue;
            }
            if (n > 0)
                m_nBursts.fetch_add(1);
            while (idle && !m_bStop.load())  // connected, sent once, then quiet
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (reads && recv(s, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
            }
        }
        if (s >= 0)
            close(s);
    }
    std::atomic<bool> m_bStop{false};
    std::atomic<long long> m_nBursts{0};
    std::thread m_thread;
};

void BM_DisableBusy(benchmark::State& state) {
    Live& live = TheLive();
    if (!live.error.empty()) {
        state.SkipWithError(live.error.c_str());
        return;
    }
    const bool byCommand = state.range(0) == 1;
    const bool idle = state.range(0) == 2;
    state.SetLabel(byCommand ? "TCPIP_ENABLE 0" : idle ? "Disable, idle clients" : "Disable");
    CNetworkManager& network = CNetworkManager::Instance();
    std::vector<double> times;
    for (auto _ : state) {
        if (!network.GetZAMSocketServer()->IsEnabled() && !live.Enable()) {
            state.SkipWithError("the tuning server did not start");
            return;
        }
        std::vector<std::unique_ptr<BusyClient>> clients;
        for (int i = 0; i < 8; ++i)
            clients.push_back(
                std::make_unique<BusyClient>(live.address, kForms[i % 3], i < 4, idle));
        // Busy: every client has sent, the server holds all of them (a
        // client that does not read is closed by the server now and then,
        // and connects again).
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < deadline &&
               (network.GetZAMSocketServer()->GetClientCount() < 8 ||
                !std::all_of(clients.begin(), clients.end(),
                             [](const std::unique_ptr<BusyClient>& c) { return c->HasSent(); })))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        uint32_t zero = 0;
        const auto t0 = Clock::now();
        if (byCommand)
            live.Command(SL_CMD_ORVEXFX_TCPIP_ENABLE, sizeof(zero), &zero);
        else
            network.DisableZAMServer();
        const double s = Seconds(Clock::now() - t0);
        state.SetIterationTime(s);
        times.push_back(s * 1e6);
        clients.clear();
    }
    state.counters["median_us"] = Percentile(times, 0.5);
    state.counters["max_us"] = Percentile(times, 1.0);
    live.Enable();
}
BENCHMARK(BM_DisableBusy)
    ->ArgName("how")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

// Kept out of line and named plainly so that callgrind counts each block on
// its own line, on the audio thread only.
extern "C" __attribute__((noinline)) void ZelmBenchAudioBlock(effect_handle_t h, audio_buffer_t* in,
                                                              audio_buffer_t* out) {
    (*h)->process(h, in, out);
}

namespace {

int RunBlocks(long blocks, int clients) {
    Live& live = TheLive();
    if (!live.error.empty()) {
        std::fprintf(stderr, "%s\n", live.error.c_str());
        return 1;
    }
    std::vector<int16_t> in(2 * kFrames), out(2 * kFrames);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<int16_t>((i * 97) % 2000 - 1000);
    audio_buffer_t inBuf{kFrames, {in.data()}}, outBuf{kFrames, {out.data()}};
    // No warm-up: every block of the engine is one of the counted ones, so
    // the engine's share per block is exact (lazy binding and the first
    // block's wake-up are in both runs alike).
    std::unique_ptr<Hammer> hammer;
    if (clients > 0) {
        hammer = std::make_unique<Hammer>(live.address, clients);
        while (hammer->Applied() == 0 && !hammer->Failed())
            std::this_thread::yield();
    }
    const long long before = hammer ? hammer->Applied() : 0;
    std::thread audio([&] {
        for (long i = 0; i < blocks; ++i) {
            ZelmBenchAudioBlock(live.handle, &inBuf, &outBuf);
            // A real audio thread waits for its next period here (a
            // fifth of one): the server and the clients run meanwhile,
            // under valgrind too, which runs one thread at a time.
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    });
    audio.join();
    const long long during = hammer ? hammer->Applied() - before : 0;
    if (hammer)
        hammer->Stop();
    std::fprintf(stderr, "blocks %ld, clients %d, sets applied during the blocks %lld\n", blocks,
                 clients, during);
    return hammer && hammer->Failed() ? 1 : 0;
}

bool TakeOption(const char* arg, const char* name, long* value) {
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    *value = std::strtol(arg + n + 1, nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    zplatform::SetLogEcho(false);
    if (argc > 1 && strncmp(argv[1], "--blocks", 8) == 0) {
        long blocks = 1000, clients = 0;
        for (int i = 1; i < argc; ++i) {
            if (!TakeOption(argv[i], "--blocks", &blocks) &&
                !TakeOption(argv[i], "--clients", &clients)) {
                std::fprintf(stderr, "unknown option %s\n", argv[i]);
                return 2;
            }
        }
        return RunBlocks(blocks, static_cast<int>(clients));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
