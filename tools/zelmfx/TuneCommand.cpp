// zelmfx tune: the tuner's end of the tuning protocol, in any of its three
// forms; one command from the command line, a script, interactive lines,
// a watch of parameter values, or a benchmark of the set rate and the
// round trip of a get.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "TuneClient.h"
#include "TuneProtocol.h"

namespace zelmfx {
namespace {

// Set by the signal handler and tested by the loops of RunLines and RunWatch, so both end between
// two commands; the type is one a handler may write.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Filled by the option parser and then read by the run functions. With bench at 0, script and
// words decide what RunTune does.
struct TuneOptions {
    std::string tcp = "127.0.0.1:9999";
    std::string unixName;
    TuneForm form = TuneForm::V2;
    // Tells a form the user chose from the default, which form alone cannot: --bench runs the
    // chosen form only, or all three without a choice.
    bool formGiven = false;
    long long timeoutMs = 2000;
    std::string script;
    long long bench = 0;
    long long clients = 1;
    long long benchId = 2;
    // The subcommand given and its words.
    std::vector<std::string> words;
    long long everyMs = 500;
};

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// A Unix name, when given, wins over the TCP address, which always has a default.
bool Open(TuneClient& client, const TuneOptions& o, std::string& error) {
    client.SetTimeout(std::chrono::milliseconds(o.timeoutMs));
    return o.unixName.empty() ? client.Connect(o.tcp, false, error)
                              : client.Connect(o.unixName, true, error);
}

// Ids and values are parallel lists. The flush lets a reader at the other end of a pipe see each
// reply at once.
void PrintReply(const TuneReply& reply) {
    for (size_t i = 0; i < reply.ids.size(); ++i)
        std::printf("%u=%.10g\n", reply.ids[i], reply.values[i]);
    std::fflush(stdout);
}

// One command's words; prints a get's values. False with a message.
bool RunWords(TuneClient& client, const TuneOptions& o, const std::vector<std::string>& words,
              std::string& error) {
    // Parsing comes first, so a mistyped command fails before a byte is sent.
    TuneRequest request;
    if (!ParseTuneWords(words, request, error))
        return false;
    TuneReply reply;
    if (!client.Run(request, o.form, reply, error))
        return false;
    if (request.WantsReply())
        PrintReply(reply);
    return true;
}

// Script lines or interactive lines: one command a line; "#" starts a comment.
int RunLines(TuneClient& client, const TuneOptions& o, std::istream& in, const char* source,
             bool prompt) {
    std::string line;
    int status = 0;
    long lineNo = 0;
    while (!g_stop) {
        if (prompt) {
            std::printf("tune> ");
            std::fflush(stdout);
        }
        if (!std::getline(in, line))
            break;
        ++lineNo;
        // Without a "#", find gives npos and the whole line stays. A "#" cuts anywhere, even
        // inside a word, so a path that holds one cannot be given on a line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = SplitWords(line);
        if (words.empty())
            continue;
        // These words are known at the prompt only; in a script they go to the parser like other
        // commands.
        if (prompt && (words[0] == "quit" || words[0] == "exit"))
            break;
        std::string error;
        if (!RunWords(client, o, words, error)) {
            std::fprintf(stderr, "zelmfx tune: %s:%ld: %s\n", source, lineNo, error.c_str());
            // A failed line does not end the run, but the exit status stays 1 even if later lines
            // succeed.
            status = 1;
            // Once a script's send has failed, the lines after it would fail the same way. Other
            // errors, such as a bad word or a get that timed out, let the script go on.
            if (!prompt && error.find("send failed") != std::string::npos)
                break;
        }
    }
    // Ends the prompt's line, so that the shell's own prompt starts on a fresh one.
    if (prompt)
        std::printf("\n");
    return status;
}

// Polls the values every interval and prints those that changed, with the
// time since the start.
int RunWatch(TuneClient& client, const TuneOptions& o, const std::vector<std::string>& ids) {
    // A watch is a repeated get: the ids go through the same parser, once, and the request is then
    // sent unchanged on each round.
    std::vector<std::string> words{"get"};
    words.insert(words.end(), ids.begin(), ids.end());
    TuneRequest request;
    std::string error;
    if (!ParseTuneWords(words, request, error)) {
        std::fprintf(stderr, "zelmfx tune watch: %s\n", error.c_str());
        return 2;
    }
    // The value last printed for each id. An id not yet in it counts as changed, so the first
    // reply prints every value.
    std::map<uint32_t, double> last;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (!g_stop) {
        TuneReply reply;
        if (!client.Run(request, o.form, reply, error)) {
            std::fprintf(stderr, "zelmfx tune watch: %s\n", error.c_str());
            // A time-out leaves reply empty, so the round prints nothing and the watch goes on;
            // any other error ends it.
            if (error.find("no reply") == std::string::npos)
                return 1;
        }
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (size_t i = 0; i < reply.ids.size(); ++i) {
            auto it = last.find(reply.ids[i]);
            // Bit patterns, so that a NaN that stays NaN is no change.
            if (it != last.end() && std::memcmp(&it->second, &reply.values[i], 8) == 0)
                continue;
            last[reply.ids[i]] = reply.values[i];
            std::printf("%.3f s: %u=%.10g\n", t, reply.ids[i], reply.values[i]);
        }
        std::fflush(stdout);
        // The next time is counted from the planned one, not from now, so the time a get takes
        // does not stretch the interval: at 500 ms, polls are due at 0, 500 and 1000 ms even if
        // each takes 30.
        next += std::chrono::milliseconds(o.everyMs);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

// One client's outcome for one form. Its thread alone writes it, and RunBench reads it after the
// join, so it needs no lock.
struct BenchResult {
    bool ok = true;
    std::string error;
    double setSeconds = 0.0;
    std::vector<double> roundTrips;  // seconds
};

// N sets, pipelined, then a get of the same parameter, which the server
// answers only after it took them all (it keeps a client's order): the set
// rate is end to end. Then N gets, each waiting for its reply.
void BenchClient(const TuneOptions& o, TuneForm form, BenchResult& r) {
    TuneClient client;
    if (!Open(client, o, r.error)) {
        r.ok = false;
        return;
    }
    const uint32_t id = static_cast<uint32_t>(o.benchId);
    // The values alternate, so every set is a change.
    std::vector<TuneBytes> sets[2];
    for (int k = 0; k < 2; ++k) {
        TuneRequest set;
        set.kind = TuneRequest::Set;
        set.ids = {id};
        set.values = {k == 0 ? -1.0 : -0.5};
        // A set of one parameter encodes to a single part in each form, which is why element 0 is
        // enough below.
        if (!EncodeTuneRequest(set, form, sets[k], r.error)) {
            r.ok = false;
            return;
        }
    }
    TuneRequest get;
    get.kind = TuneRequest::Get;
    get.ids = {id};
    // Copied for its form; the bytes are then replaced by the whole run of sets. A binary set
    // takes 16 bytes in v1 and 24 in v2, so 100000 sets are 1.6 or 2.4 MB, built before the clock
    // starts.
    TuneBytes all = sets[0][0];
    all.bytes.clear();
    for (long long i = 0; i < o.bench; ++i)
        all.bytes += sets[i % 2][0].bytes;
    TuneReply taken;
    const auto t0 = std::chrono::steady_clock::now();
    // The get's time-out starts once its own bytes are handed over, so it must cover the sets the
    // server still has queued; a large --bench may need a longer --timeout.
    if (!client.Send(all, r.error) || !client.Run(get, form, taken, r.error)) {
        r.ok = false;
        return;
    }
    r.setSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Room for all the samples up front, so the list never grows between the timed gets.
    r.roundTrips.reserve(static_cast<size_t>(o.bench));
    for (long long i = 0; i < o.bench; ++i) {
        TuneReply reply;
        const auto t = std::chrono::steady_clock::now();
        if (!client.Run(get, form, reply, r.error)) {
            r.ok = false;
            return;
        }
        r.roundTrips.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    }
}

// Nearest rank in an ascending list: the position p * (size - 1) is rounded to a whole index. With
// 100 samples, p = 0.99 gives 98.01 and so index 98; with 4, p = 0.5 gives 1.5 and so index 2. An
// empty list gives 0.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty())
        return 0.0;
    size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

int RunBench(const TuneOptions& o) {
    std::vector<TuneForm> forms{TuneForm::V1, TuneForm::V2, TuneForm::Text};
    if (o.formGiven)
        forms = {o.form};
    std::printf("bench: %lld clients x %lld sets of parameter %lld, then %lld gets each, on %s\n",
                o.clients, o.bench, o.benchId, o.bench,
                o.unixName.empty() ? o.tcp.c_str() : o.unixName.c_str());
    int status = 0;
    for (TuneForm form : forms) {
        // Sized before the threads start and not resized after, because each thread holds a
        // reference to its element.
        std::vector<BenchResult> results(static_cast<size_t>(o.clients));
        std::vector<std::thread> threads;
        const auto t0 = std::chrono::steady_clock::now();
        // The form is captured by value; r is captured by reference and names the element itself,
        // not the loop's variable.
        for (BenchResult& r : results)
            threads.emplace_back([&o, form, &r] { BenchClient(o, form, r); });
        for (std::thread& t : threads)
            t.join();
        // Covers starting the threads and connecting as well as the sets and gets, so it is longer
        // than the time behind the set rate.
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::vector<double> trips;
        double slowest = 0.0;
        bool ok = true;
        for (const BenchResult& r : results) {
            if (!r.ok) {
                std::fprintf(stderr, "zelmfx tune --bench %s: %s\n", TuneFormName(form),
                             r.error.c_str());
                ok = false;
            }
            slowest = std::max(slowest, r.setSeconds);
            trips.insert(trips.end(), r.roundTrips.begin(), r.roundTrips.end());
        }
        // One failed client voids the figures of this form, since the rate below counts the sets
        // of all clients. The other forms still run.
        if (!ok) {
            status = 1;
            continue;
        }
        std::sort(trips.begin(), trips.end());
        // The rate is all sets over the slowest client's time: 4 clients of 1000 sets, the slowest
        // taking 0.5 s, give 4000 / 0.5 = 8000 sets/s.
        const double sets = static_cast<double>(o.bench * o.clients);
        std::printf(
            "%-4s  %.0f sets/s (%.0f sets in %.3f s)  get round trip: p50 %.1f us, p99 "
            "%.1f us, max %.1f us (%zu gets; %.2f s in all)\n",
            TuneFormName(form), slowest > 0 ? sets / slowest : 0.0, sets, slowest,
            Percentile(trips, 0.5) * 1e6, Percentile(trips, 0.99) * 1e6,
            trips.empty() ? 0.0 : trips.back() * 1e6, trips.size(), wall);
        std::fflush(stdout);
    }
    return status;
}

int RunTune(TuneOptions& o) {
    // The zeroed flags leave out SA_RESTART, so a signal breaks a blocked read of standard input
    // instead of resuming it, and RunLines can end.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // The benchmark comes before the connection below because each of its threads opens its own.
    if (o.bench > 0)
        return RunBench(o);
    TuneClient client;
    std::string error;
    if (!Open(client, o, error)) {
        std::fprintf(stderr, "zelmfx tune: %s\n", error.c_str());
        return 1;
    }
    if (!o.script.empty()) {
        std::ifstream in(o.script);
        if (!in) {
            std::fprintf(stderr, "zelmfx tune: cannot read %s\n", o.script.c_str());
            return 1;
        }
        return RunLines(client, o, in, o.script.c_str(), false);
    }
    // Prompts appear only when standard input is a terminal; piped lines are read like a script,
    // without them.
    if (o.words.empty())
        return RunLines(client, o, std::cin, "stdin", isatty(0) != 0);
    // ParseTuneWords does not know "watch", so it is taken out here and its ids go on without the
    // word.
    if (o.words[0] == "watch")
        return RunWatch(client, o, std::vector<std::string>(o.words.begin() + 1, o.words.end()));
    if (!RunWords(client, o, o.words, error)) {
        std::fprintf(stderr, "zelmfx tune %s: %s\n", o.words[0].c_str(), error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void SetupTune(CLI::App& program) {
    auto o = std::make_shared<TuneOptions>();
    CLI::App* sub =
        program.add_subcommand("tune", "the tuning client: live changes to a running effect");
    sub->footer(
        "Without a command: lines from standard input (interactive on a terminal). "
        "The default form is v2. Commands with only a text form (tag, log-level, log-output, "
        "meters, dump) go as text lines in every form. The server takes a client's commands in "
        "the order sent, in any mix of forms; only get is answered, and only a get waits.");
    sub->require_subcommand(0, 1);
    CLI::Option* tcp = sub->add_option("--tcp", o->tcp, "the server's address")
                           ->type_name("HOST:PORT")
                           ->capture_default_str();
    AddText(sub, "--unix", o->unixName,
            "a Unix-domain server instead: the socket's path, or @NAME for an abstract name")
        ->type_name("NAME")
        ->excludes(tcp);
    sub->add_flag(
        "--v1", [o](int64_t) { o->form = TuneForm::V1, o->formGiven = true; },
        "bare binary commands");
    sub->add_flag(
        "--v2", [o](int64_t) { o->form = TuneForm::V2, o->formGiven = true; },
        "binary commands inside a frame (the default)");
    sub->add_flag(
        "--text", [o](int64_t) { o->form = TuneForm::Text, o->formGiven = true; }, "text lines");
    AddInt(sub, "--timeout", o->timeoutMs, 1, 600000, "how long a get waits for its reply, ms");
    AddText(sub, "--script", o->script, "run the commands of FILE, one a line (# comments)")
        ->type_name("FILE");
    AddInt(sub, "--bench", o->bench, 1, 100000000,
           "per client: N sets, then N gets timed one by one; per form (all three unless one is "
           "given)")
        ->default_str("");
    AddInt(sub, "--clients", o->clients, 1, 256, "connections of --bench, each on a thread");
    AddInt(sub, "--bench-id", o->benchId, 0, 0xffffffffLL,
           "the parameter --bench sets and gets (default: the demo's output gain)");

    struct Word {
        const char* name;
        const char* args;
        const char* help;
    };
    static const Word kWords[] = {
        {"get", "ID...", "print parameter values (ID=VALUE lines)"},
        {"set", "ID=VALUE...", "set parameters in every mode and tag of the effects"},
        {"sound-mode", "N", "the user sound mode"},
        {"output-mode", "N", "the output mode"},
        {"custom-output-mode", "OM CUSTOM", "the custom output mode of an output mode"},
        {"tag", "OM SM DISABLE ENABLE",
         "tag masks to switch off and on (-1: the pair the effect plays, a user sound mode "
         "included)"},
        {"load-preset", "PATH", "load a preset file (a path on the device)"},
        {"record", "on PREFIX|off", "record the effects' input and output"},
        {"log-level", "TAG LEVEL", "a log tag's level"},
        {"log-output", "NAME on|off", "a log output"},
        {"meters", "on|off", "the meters of the first effect"},
        {"dump", "", "the effects print their state"},
        {"watch", "ID...", "print the values whenever they change, every --every ms"},
    };
    for (const Word& w : kWords) {
        CLI::App* cmd = sub->add_subcommand(w.name, w.help);
        const std::string name = w.name;
        auto args = std::make_shared<std::vector<std::string>>();
        if (w.args[0] != '\0') {
            cmd->add_option("ARGS", *args, w.args)->type_name(w.args)->required();
        }
        cmd->allow_extras(false);
        if (name == "watch")
            AddInt(cmd, "--every", o->everyMs, 1, 3600000, "poll interval, ms");
        cmd->final_callback([o, name, args] {
            o->words = {name};
            o->words.insert(o->words.end(), args->begin(), args->end());
        });
        SetRun(cmd, [o] { return RunTune(*o); });
    }
    SetRun(sub, [o] { return RunTune(*o); });
}

}  // namespace zelmfx
