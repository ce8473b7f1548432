// The tuning server's own cost per command: the request's bytes parsed from
// a client buffer, dispatched by the tuning executor to one stub effect
// (whose parameter operations do nothing) and the reply written to a server
// that only counts it. Run under callgrind by bench/tuning_server_callgrind.sh
// for instructions per request.
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CCommandsExecute.h"
#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataSocket.h"
#include "Shared/NetworkManager/IEffectRegistry.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmContext.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmEffectUuids.h"

namespace {

using namespace OrvexFX;

// Every parameter call succeeds at once without storing anything, so the cost measured is that of
// parsing, dispatch and reply rather than effect work.
class StubEffect : public ZelmAudioEffect {
  public:
    StubEffect(const effect_descriptor_t* d, CIniFile* ini)
        : ZelmAudioEffect(d, 0, 13, ini, nullptr) {}
    bool SetParameter(uint32_t, double value, int32_t, int32_t, uint32_t) override {
        benchmark::DoNotOptimize(value);
        return true;
    }
    bool Preset_GetParameter(uint32_t id, double& value, int32_t, int32_t, uint32_t,
                             bool) override {
        // The answer is the id itself, so ten requested ids give ten different values in the
        // reply: id 1003 reads back as 1003.0.
        value = id;
        return true;
    }
};

// Both visitors run the callback synchronously on the one context, and the lock calls do nothing,
// so no lookup or waiting enters the figures.
class StubRegistry : public IEffectRegistry {
  public:
    explicit StubRegistry(ZelmContext* pContext) : m_pContext(pContext) {}
    bool TryLock() override { return true; }
    void Lock() override {}
    void Unlock() override {}
    void ForEachEffect(const std::function<bool(ZelmContext*)>& visit) override {
        visit(m_pContext);
    }
    void WithLatestUsedEffect(const std::function<void(ZelmContext*)>& use) override {
        use(m_pContext);
    }
    int32_t HandlerCommand(ZelmContext*, uint32_t, uint32_t, void*) override { return 0; }
    void CommandAllHandlers(uint32_t) override {}

  private:
    ZelmContext* m_pContext;
};

// Send reports success after adding the length, while the socket hooks return failure values
// because the benchmark opens no socket.
class CountingServer : public CBaseServer {
  public:
    CountingServer() : CBaseServer(nullptr) {}
    bool Send(int, const char* pBuffer, unsigned int nLen) override {
        benchmark::DoNotOptimize(pBuffer);
        m_nBytes += nLen;
        return true;
    }
    size_t m_nBytes = 0;

  protected:
    int CreateSocket() override { return -1; }
    int Bind() override { return -1; }
    const struct sockaddr* GetSocketAddr() override { return nullptr; }
    socklen_t GetSocketAddrLen() override { return 0; }
    PeerCheck GetPeerUid(int, PeerInfo&) override { return PeerCheck::Unknown; }
    const char* Kind() const override { return "bench"; }
};

// Copies the four bytes in host order with an explicit length, so zero bytes survive. On a
// little-endian machine 1000 becomes E8 03 00 00.
std::string U32(uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

effect_descriptor_t MainDescriptor() {
    effect_descriptor_t d{};
    d.uuid = kZelmAudioUuid;
    return d;
}

struct Rig {
    // The effect keeps to the declaration order below: descriptor and ini are built before the
    // effect that receives their addresses, and context before registry. Moving those members
    // would hand out addresses of unbuilt objects.
    Rig() : effect(&descriptor, &ini), registry(&context) { context.pEffect = &effect; }
    effect_descriptor_t descriptor = MainDescriptor();
    CIniFile ini;
    StubEffect effect;
    ZelmContext context{nullptr, nullptr};
    StubRegistry registry;
    CountingServer server;
    CCommandsParser parser;
};

void RunRequests(benchmark::State& state, const std::string& request) {
    Rig rig;
    CCommandsExecute execute(nullptr, rig.registry, {kZelmAudioUuid});
    CCommandData client;
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        // The same client buffer serves every iteration, so any bytes Parse left behind would sit
        // in front of the next request.
        client.m_strData.append(request);
        CDataSocket pair;
        // CountingServer::Send ignores its socket argument, so this number need not be an open
        // descriptor.
        pair.m_nSocket = 5;
        pair.m_pServer = &rig.server;
        pair.m_pData = rig.parser.Parse(client);
        execute.Execute(&pair);
        ZELM_CALLGRIND_END();
    }
    benchmark::DoNotOptimize(rig.server.m_nBytes);
}

// The binary request is 16 bytes: command word, id 1000, then the eight raw bytes of the double.
void BM_SetParameter(benchmark::State& state) {
    double value = 0.5;
    RunRequests(state, U32(CMD_SET_PARAMETER) + U32(1000) +
                           std::string(reinterpret_cast<const char*>(&value), 8));
}
BENCHMARK(BM_SetParameter);

// The same id and value as BM_SetParameter, in text form, so the two results differ by the cost of
// the request format.
void BM_SetParameterText(benchmark::State& state) {
    RunRequests(state, "param 1000 0.5\n");
}
BENCHMARK(BM_SetParameterText);

void BM_GetParamArray10(benchmark::State& state) {
    // The count word must match the number of ids appended below: 10 for 1000 to 1009, which makes
    // 4 + 4 + 40 = 48 bytes.
    std::string request = U32(CMD_REQUEST_PARAMETER_ARRAY) + U32(10);
    for (uint32_t id = 1000; id < 1010; ++id)
        request += U32(id);
    RunRequests(state, request);
}
BENCHMARK(BM_GetParamArray10);

void BM_GetParamArray10Text(benchmark::State& state) {
    RunRequests(state, "get_param_array 1000,1001,1002,1003,1004,1005,1006,1007,1008,1009\n");
}
BENCHMARK(BM_GetParamArray10Text);

}  // namespace

ZELM_BENCH_MAIN();
