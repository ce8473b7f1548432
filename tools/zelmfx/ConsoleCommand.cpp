// zelmfx console: a page in the browser for one live tuning session. The
// page talks to zelmfx (ConsoleServer), zelmfx to the tuning server
// (ConsoleSession, the project's tuning client); the page never opens the
// tuning port. With --presets, the frequency response of the state the
// console knows is computed here with the reference engine after each
// change (ConsoleResponse).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "ConsoleEvents.h"
#include "ConsoleParams.h"
#include "ConsoleResponse.h"
#include "ConsoleServer.h"
#include "ConsoleSession.h"
#include "EffectLibrary.h"

namespace zelmfx {
namespace {

// sig_atomic_t is the type that the language lets a signal handler write. The handler only sets
// this flag, and the loop in RunConsole sees it and does the shutdown on the main thread.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// An empty string stands for an option that was not given: without presets there is no response
// plot, and empty lib or assets select the defaults.
struct ConsoleOptions {
    std::string connect;
    std::string presets, params, lib, assets;
    long long port = 0;
    long long pollMs = 250;
};

std::string SelfPath() {
    char self[4096];
    // readlink does not end the text with a null, so one byte of the buffer is held back for the
    // terminator written below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return std::string();
    self[n] = '\0';
    return self;
}

// The page's files: beside the program (share/zelmfx/console), else in the
// build that made it.
std::string DefaultAssets() {
    const std::string self = SelfPath();
    if (!self.empty()) {
        // DirName is applied twice to drop the program's name and its directory: /opt/z/bin/zelmfx
        // leads to /opt/z/share/zelmfx/console.
        const std::string candidate = DirName(DirName(self)) + "/share/zelmfx/console";
        if (access((candidate + "/index.html").c_str(), R_OK) == 0)
            return candidate;
    }
    return ZELM_CONSOLE_ASSETS;
}

int RunConsole(const ConsoleOptions& o) {
    std::vector<ConsoleParam> params;
    std::string error;
    // A bad description file ends with status 2, before a port is bound or a thread started; the
    // failures further down return 1.
    if (!o.params.empty() && !LoadConsoleParams(o.params, params, error)) {
        std::fprintf(stderr, "zelmfx console: --params: %s\n", error.c_str());
        return 2;
    }
    const std::string token = NewConsoleToken();
    if (token.empty()) {
        std::fprintf(stderr, "zelmfx console: no random source for the page's token\n");
        return 1;
    }
    std::vector<uint32_t> watched;
    std::map<uint32_t, std::pair<double, double>> limits;
    for (const ConsoleParam& p : params) {
        // Every described parameter is watched, but only those with a range get an entry in
        // limits.
        watched.push_back(p.id);
        if (p.hasRange)
            limits[p.id] = {p.min, p.max};
    }

    // Declared before the session, the server and the response that are given it, so it is
    // destroyed after them.
    ConsoleEvents events;
    ConsoleSession::Settings settings;
    settings.address = o.connect;
    settings.poll = std::chrono::milliseconds(o.pollMs);
    ConsoleSession session(settings, watched, events);
    session.SetLimits(limits);
    ConsoleServer server(session, events, params, o.assets.empty() ? DefaultAssets() : o.assets,
                         token);
    // Binding comes before any thread starts, so a port in use can simply return. The result is
    // the port to print, since with --port 0 the number is not known until now.
    const int port = server.Bind(static_cast<int>(o.port));
    if (port < 0) {
        std::fprintf(stderr, "zelmfx console: cannot listen on 127.0.0.1:%lld\n", o.port);
        return 1;
    }
    std::unique_ptr<ConsoleResponse> response;
    if (!o.presets.empty())
        response = std::make_unique<ConsoleResponse>(
            SelfPath(), o.lib.empty() ? DefaultLibraryPath() : o.lib, o.presets, events);

    // The handlers are installed before the threads start, so an early Ctrl-C already leads to the
    // orderly stop below.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a connection that the peer has closed would otherwise end the process; ignored,
    // the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);

    session.Start();
    if (response)
        response->Start();
    // Serve runs on its own thread, which leaves this one free to watch g_stop and feed the
    // response.
    std::thread http([&] { server.Serve(); });
    std::printf("console: http://127.0.0.1:%d/?token=%s\n", port, token.c_str());
    std::printf("console: tuning server %s, polled every %lld ms%s\n", o.connect.c_str(), o.pollMs,
                response ? "; response plot from " : "");
    if (response)
        std::printf("console: %s (the reference engine's response, not the device's)\n",
                    o.presets.c_str());
    // When stdout is a pipe it is fully buffered, and the address would stay unseen while the loop
    // runs.
    std::fflush(stdout);

    // The response follows what the console knows, at most once per change
    // and never while a run is going (the runner coalesces).
    uint64_t seen = UINT64_MAX;
    while (!g_stop) {
        // Sets the pace of the loop: a stop signal or a change is noticed after about 100 ms at
        // the latest.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!response)
            continue;
        const ConsoleSession::Known known = session.GetKnown();
        // seen starts at UINT64_MAX, so even a change count of 0 triggers the first request. It is
        // not updated while disconnected, so a change from that time is still requested once the
        // connection is back.
        if (known.changes == seen || !known.connected)
            continue;
        seen = known.changes;
        ConsoleResponse::State state;
        state.outputMode = known.outputMode;
        state.soundMode = known.soundMode;
        state.values = known.values;
        response->Request(state);
    }
    std::printf("console: stopping\n");
    // Stop has to come before join, which waits for Serve to return. The session is stopped last,
    // when neither the server's thread nor the response is running any more.
    server.Stop();
    http.join();
    if (response)
        response->Stop();
    session.Stop();
    return 0;
}

}  // namespace

void SetupConsole(CLI::App& program) {
    // Shared with the lambda below, because the options are filled in by the parser after this
    // function has returned.
    auto o = std::make_shared<ConsoleOptions>();
    CLI::App* sub = program.add_subcommand(
        "console", "a page in the browser for a live tuning session (loopback only)");
    sub->footer(
        "Prints the page's address, with a random token every request must carry. The page "
        "shows the watched parameters (--params) polled with get_param_array, sets them with "
        "a slider or a field and shows the value read back, sends modes, tags, log levels and "
        "preset loads, and lists every command's answer, failures first. With --presets, the "
        "reference engine's response to the state the console knows is plotted after each "
        "change. A device: adb forward tcp:9999 tcp:9999, then --connect 127.0.0.1:9999.");
    AddText(sub, "--connect", o->connect, "the tuning server, HOST:PORT")
        ->type_name("HOST:PORT")
        ->required();
    AddText(sub, "--presets", o->presets,
            "the device's preset file, for the reference engine's response plot")
        ->type_name("FILE");
    AddText(sub, "--params", o->params, "the parameter description file (JSON)")->type_name("FILE");
    AddInt(sub, "--port", o->port, 0, 65535, "the page's port on 127.0.0.1 (0: a free one)");
    AddInt(sub, "--poll-ms", o->pollMs, 100, 10000, "the period of the value polls");
    AddText(sub, "--lib", o->lib, "the effect library for the response plot (default: the build's)")
        ->type_name("LIB");
    AddText(sub, "--assets", o->assets, "the page's files (default: the installed ones)")
        ->type_name("DIR");
    SetRun(sub, [o] { return RunConsole(*o); });
}

}  // namespace zelmfx
