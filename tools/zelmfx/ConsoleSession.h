// zelmfx console: one tuning session, kept by a worker thread that alone
// speaks to the tuning server through the project's tuning client. Pages
// hand it commands through a bounded queue and learn what happened from
// the snapshot and the live frames (ConsoleEvents):
//   - "status": connected or not (a lost server is tried again every
//     second until it returns);
//   - "values": the watched parameters, read with one get_param_array
//     request every poll period (and right after a command), published
//     when they changed or every few seconds;
//   - "answer": each command's outcome. The protocol answers only gets, so
//     a set is read back at once: the same value means applied, another
//     means refused. Other commands are "sent".
// The server receives at most one poll per period from the console, plus
// what commands cost; nothing a page does adds polls.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ConsoleEvents.h"
#include "TuneClient.h"
#include "TuneProtocol.h"

namespace zelmfx {

class ConsoleSession {
  public:
    struct Settings {
        std::string address;  // HOST:PORT
        std::chrono::milliseconds poll{250};
        TuneForm form = TuneForm::V2;
        size_t maxQueued = 32;
        size_t maxWatched = 256;
    };
    // What the console knows of the effect's state: the modes and tags it
    // set itself (-1: not set since the start; the protocol cannot read
    // them) and the values read back.
    struct Known {
        bool connected = false;
        int32_t outputMode = -1, soundMode = -1;
        bool tagsKnown = false;
        uint32_t tags = 0;
        std::map<uint32_t, double> values;
        uint64_t changes = 0;  // counts every change of the above
    };

    ConsoleSession(Settings settings, std::vector<uint32_t> watched, ConsoleEvents& events);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    void Start();
    void Stop();

    // A command as zelmfx tune's words ("set", "2=-20"). False with a
    // message when the words do not parse, a value lies outside the range
    // `limits` gives for its id, or the queue is full.
    bool Submit(const std::vector<std::string>& words, std::string& error);
    void SetLimits(std::map<uint32_t, std::pair<double, double>> limits);
    // The parameters to poll (at most maxWatched).
    bool Watch(const std::vector<uint32_t>& ids, std::string& error);

    nlohmann::json Snapshot() const;
    Known GetKnown() const;
    // Requests sent to the server, by kind, since the start.
    uint64_t PollsSent() const { return m_nPolls.load(); }
    uint64_t RequestsSent() const { return m_nRequests.load(); }

  private:
    struct Pending {
        std::vector<std::string> words;
        TuneRequest request;
    };
    struct Answer {
        uint64_t seq;
        double seconds;
        std::string command;
        bool ok;
        std::string text;
    };

    void Run();
    bool Connect();
    void Disconnect(const std::string& why);
    // false when the connection was lost.
    bool Execute(const Pending& p);
    bool Poll();
    bool Request(const TuneRequest& r, TuneReply& reply, std::string& error);
    void AddAnswer(const std::string& command, bool ok, const std::string& text);
    void PublishStatus();
    void PublishValues();
    double Seconds() const;

    const Settings m_settings;
    ConsoleEvents& m_events;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Pending> m_queue;
    std::vector<uint32_t> m_vWatched;
    std::map<uint32_t, std::pair<double, double>> m_limits;
    Known m_known;
    std::string m_strStatus = "connecting";
    std::deque<Answer> m_answers;
    uint64_t m_nAnswerSeq = 0;
    bool m_bStop = false;

    std::atomic<uint64_t> m_nPolls{0};
    std::atomic<uint64_t> m_nRequests{0};
    // The worker's alone.
    std::unique_ptr<TuneClient> m_pClient;
    bool m_bConnected = false;
    int m_nSilentGets = 0;  // gets in a row that found no reply
    std::chrono::steady_clock::time_point m_lastValuesPublished{};
    std::thread m_thread;
};

}  // namespace zelmfx
