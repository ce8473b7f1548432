/*
 * Keeps a tuning connection alive on a worker thread and turns queued commands and periodic gets
 * into published events. Submit checks a command and queues it; Run takes it from the queue, and
 * Execute sends it, records what is now known and publishes an answer. When the queue is empty and
 * the period has passed, Poll reads the watched parameters instead. State shared with callers is
 * guarded by m_mutex, while the client, m_bConnected and the silent-get count belong to the worker
 * and take no lock. The Publish helpers lock m_mutex themselves, so they must be called with it
 * released.
 */
#include "ConsoleSession.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace zelmfx {
namespace {

// AddAnswer drops the oldest entry beyond this number: the 201st answer pushes out seq 1, and a
// snapshot then starts at seq 2.
constexpr size_t kMaxAnswers = 200;
constexpr auto kRetry = std::chrono::seconds(1);
constexpr auto kHeartbeat = std::chrono::seconds(3);
constexpr auto kReplyTimeout = std::chrono::milliseconds(500);
// Gets that find no reply in a row before the server is taken for gone.
constexpr int kSilentGets = 3;

std::string Join(const std::vector<std::string>& words) {
    std::string s;
    for (const std::string& w : words)
        s += (s.empty() ? "" : " ") + w;
    return s;
}

// Values read back as the binary forms carry them; text replies have two
// decimals.
bool SameValue(double a, double b) {
    // Half a unit of the second decimal, plus a small relative share for large values. A set of
    // -20 read back as -19.996 differs by 0.004 and counts as the same; -19.99 does not. NaN
    // equals nothing here.
    return std::fabs(a - b) <= 0.005 + 1e-9 * std::fabs(b);
}

}  // namespace

// A watch list that is too long is cut to its first maxWatched ids here, whereas Watch refuses it
// whole.
ConsoleSession::ConsoleSession(Settings settings, std::vector<uint32_t> watched,
                               ConsoleEvents& events)
    : m_settings(std::move(settings)), m_events(events), m_vWatched(std::move(watched)) {
    if (m_vWatched.size() > m_settings.maxWatched)
        m_vWatched.resize(m_settings.maxWatched);
}

ConsoleSession::~ConsoleSession() {
    // The worker uses this object's members, so it must have ended before they are destroyed;
    // destroying a joinable std::thread would also terminate the process.
    Stop();
}

void ConsoleSession::Start() {
    // Call this once: assigning over a thread that is still joinable terminates the process, and
    // after Stop a new worker would leave at once because m_bStop stays set.
    m_thread = std::thread([this] { Run(); });
}

void ConsoleSession::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that the worker cannot test the flag, miss the notification and
        // then go to sleep.
        m_bStop = true;
    }
    m_cond.notify_all();
    // The test lets Stop run twice, as with an explicit call followed by the destructor, or
    // without a Start. It must not be called on the worker thread, which cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void ConsoleSession::SetLimits(std::map<uint32_t, std::pair<double, double>> limits) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_limits = std::move(limits);
}

bool ConsoleSession::Submit(const std::vector<std::string>& words, std::string& error) {
    Pending p;
    p.words = words;
    // Parsing touches no shared state, so it is done before the lock is taken.
    if (!ParseTuneWords(words, p.request, error))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (p.request.kind == TuneRequest::Set) {
        for (size_t i = 0; i < p.request.ids.size(); ++i) {
            const auto it = m_limits.find(p.request.ids[i]);
            const double v = p.request.values[i];
            // Written as a negated "inside" test so that NaN, which fails both comparisons, is
            // refused too. With limits [-10, 10] the words "2=-20" are refused; an id without
            // limits passes with whatever value it has.
            if (it != m_limits.end() && !(v >= it->second.first && v <= it->second.second)) {
                char buf[128];
                std::snprintf(buf, sizeof(buf), "value %g of 0x%x is outside [%g, %g]", v,
                              p.request.ids[i], it->second.first, it->second.second);
                error = buf;
                return false;
            }
        }
    }
    // Counts waiting commands only, as Run removes a command before executing it. Commands queued
    // while the server is away stay here and are sent after the reconnect.
    if (m_queue.size() >= m_settings.maxQueued) {
        error = "too many commands waiting; try again";
        return false;
    }
    m_queue.push_back(std::move(p));
    m_cond.notify_all();
    return true;
}

bool ConsoleSession::Watch(const std::vector<uint32_t>& ids, std::string& error) {
    if (ids.size() > m_settings.maxWatched) {
        error = "at most " + std::to_string(m_settings.maxWatched) + " parameters";
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The worker is not woken: Poll copies the list when it next runs. Values already known for
    // ids no longer watched stay in m_known.
    m_vWatched = ids;
    return true;
}

ConsoleSession::Known ConsoleSession::GetKnown() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_known;
}

double ConsoleSession::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

nlohmann::json ConsoleSession::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    nlohmann::json j;
    j["server"] = m_settings.address;
    j["connected"] = m_known.connected;
    j["status"] = m_strStatus;
    j["outputMode"] = m_known.outputMode;
    j["soundMode"] = m_known.soundMode;
    // Null until a tag command has been sent, so that a reader can tell unknown tags from tags
    // that are all off.
    j["tags"] = m_known.tagsKnown ? nlohmann::json(m_known.tags) : nlohmann::json();
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [id, v] : m_known.values)
        values[std::to_string(id)] = v;
    j["values"] = values;
    j["watched"] = m_vWatched;
    nlohmann::json answers = nlohmann::json::array();
    for (const Answer& a : m_answers)
        answers.push_back({{"seq", a.seq},
                           {"seconds", a.seconds},
                           {"command", a.command},
                           {"ok", a.ok},
                           {"text", a.text}});
    j["answers"] = answers;
    j["pollMs"] = m_settings.poll.count();
    j["polls"] = m_nPolls.load();
    j["requests"] = m_nRequests.load();
    return j;
}

void ConsoleSession::AddAnswer(const std::string& command, bool ok, const std::string& text) {
    nlohmann::json j;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Answer a{++m_nAnswerSeq, Seconds(), command, ok, text};
        m_answers.push_back(a);
        if (m_answers.size() > kMaxAnswers)
            m_answers.pop_front();
        j = {{"seq", a.seq},
             {"seconds", a.seconds},
             {"command", a.command},
             {"ok", a.ok},
             {"text", a.text}};
    }
    // Published after the lock is released, from JSON built under it, so the event sink never runs
    // with m_mutex held.
    m_events.Publish("answer", j.dump());
}

void ConsoleSession::PublishStatus() {
    nlohmann::json j;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        j = {{"connected", m_known.connected}, {"status", m_strStatus}};
    }
    m_events.Publish("status", j.dump());
}

void ConsoleSession::PublishValues() {
    nlohmann::json j;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [id, v] : m_known.values)
            values[std::to_string(id)] = v;
        j = {{"seconds", Seconds()},
             {"values", values},
             {"outputMode", m_known.outputMode},
             {"soundMode", m_known.soundMode},
             {"tags", m_known.tagsKnown ? nlohmann::json(m_known.tags) : nlohmann::json()}};
    }
    m_events.Publish("values", j.dump());
}

bool ConsoleSession::Connect() {
    std::string error;
    m_pClient = std::make_unique<TuneClient>();
    m_pClient->SetTimeout(kReplyTimeout);
    if (!m_pClient->Connect(m_settings.address, false, error)) {
        m_pClient.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failed attempt only records the text; Run publishes it. A successful one publishes its
        // own status below.
        m_strStatus = "no server at " + m_settings.address + " (" + error + "); trying again";
        return false;
    }
    m_bConnected = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_known.connected = true;
        ++m_known.changes;
        m_strStatus = "connected to " + m_settings.address;
    }
    PublishStatus();
    return true;
}

void ConsoleSession::Disconnect(const std::string& why) {
    m_bConnected = false;
    m_pClient.reset();  // closes the socket
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Modes, tags and values are kept across a lost connection; only the connected flag
        // changes.
        m_known.connected = false;
        ++m_known.changes;
        m_strStatus = "lost the server (" + why + "); trying again";
    }
    PublishStatus();
}

bool ConsoleSession::Request(const TuneRequest& r, TuneReply& reply, std::string& error) {
    // Counted before sending, so requests that fail are included. A poll adds to this counter as
    // well as to m_nPolls. The client must exist, which holds between Connect and Disconnect.
    ++m_nRequests;
    return m_pClient->Run(r, m_settings.form, reply, error);
}

bool ConsoleSession::Poll() {
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ids = m_vWatched;
    }
    if (ids.empty())
        return true;
    TuneRequest get;
    get.kind = TuneRequest::Get;
    get.ids = ids;
    TuneReply reply;
    std::string error;
    ++m_nPolls;
    if (!Request(get, reply, error)) {
        // Errors are told apart by their text, so this depends on the client's wording "no reply".
        // Any other error disconnects at once; silent gets are tolerated twice, and the third in a
        // row disconnects.
        if (error.find("no reply") == std::string::npos || ++m_nSilentGets >= kSilentGets) {
            m_nSilentGets = 0;
            Disconnect(error);
            return false;
        }
        return true;
    }
    m_nSilentGets = 0;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < reply.ids.size() && i < reply.values.size(); ++i) {
            auto it = m_known.values.find(reply.ids[i]);
            if (it == m_known.values.end() || it->second != reply.values[i]) {
                m_known.values[reply.ids[i]] = reply.values[i];
                changed = true;
            }
        }
        if (changed)
            ++m_known.changes;
    }
    const auto now = std::chrono::steady_clock::now();
    // The heartbeat is tested only after a successful get, so with nothing watched, or a silent
    // server, polling publishes no values.
    if (changed || now - m_lastValuesPublished >= kHeartbeat) {
        m_lastValuesPublished = now;
        PublishValues();
    }
    return true;
}

bool ConsoleSession::Execute(const Pending& p) {
    const std::string command = Join(p.words);
    TuneReply reply;
    std::string error;
    if (!Request(p.request, reply, error)) {
        AddAnswer(command, false, error);
        // An unanswered command is reported as failed but keeps the connection, and does not add
        // to the silent gets that Poll counts.
        if (error.find("no reply") == std::string::npos) {
            Disconnect(error);
            return false;
        }
        return true;
    }
    const TuneRequest& r = p.request;
    switch (r.kind) {
        case TuneRequest::Get: {
            std::string text;
            for (size_t i = 0; i < reply.ids.size() && i < reply.values.size(); ++i) {
                char buf[64];
                std::snprintf(buf, sizeof(buf), "%s0x%x = %g", text.empty() ? "" : ", ",
                              reply.ids[i], reply.values[i]);
                text += buf;
            }
            AddAnswer(command, true, text);
            return true;
        }
        case TuneRequest::Set: {
            // Read back: the protocol does not answer a set.
            TuneRequest get;
            get.kind = TuneRequest::Get;
            get.ids = r.ids;
            TuneReply back;
            if (!Request(get, back, error)) {
                // The set itself has gone out, so the answer says that its effect is unknown and
                // does not call it refused.
                AddAnswer(command, false, "sent; not read back: " + error);
                return true;
            }
            // Values are compared by position, so the reply must keep the order of the ids asked
            // for. For "2=-20", a read-back of -20 gives "applied: 0x2 read back -20", while -12
            // gives "refused: 0x2 read back -12". A missing id also counts as refused.
            bool applied = back.ids.size() == r.ids.size();
            std::string text;
            for (size_t i = 0; i < back.ids.size() && i < back.values.size(); ++i) {
                const bool same = i < r.values.size() && SameValue(back.values[i], r.values[i]);
                applied = applied && same;
                char buf[96];
                std::snprintf(buf, sizeof(buf), "%s0x%x read back %g", text.empty() ? "" : ", ",
                              back.ids[i], back.values[i]);
                text += buf;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (size_t i = 0; i < back.ids.size() && i < back.values.size(); ++i)
                    m_known.values[back.ids[i]] = back.values[i];
                ++m_known.changes;
            }
            AddAnswer(command, applied, (applied ? "applied: " : "refused: ") + text);
            PublishValues();
            return true;
        }
        default:
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (r.kind == TuneRequest::SoundMode)
            m_known.soundMode = r.first;
        else if (r.kind == TuneRequest::OutputMode || r.kind == TuneRequest::CustomOutputMode)
            m_known.outputMode = r.first;
        else if (r.kind == TuneRequest::Tag) {
            m_known.tags = (m_known.tagsKnown ? m_known.tags : 0u);
            // Disabling comes first, so a bit named in both masks ends up set. With tags 0x6,
            // disable 0x2 and enable 0x1, the result is 0x4 | 0x1 = 0x5.
            m_known.tags = (m_known.tags & ~r.disable) | r.enable;
            m_known.tagsKnown = true;
        }
        ++m_known.changes;
    }
    AddAnswer(command, true, "sent (the protocol answers only gets)");
    return true;
}

void ConsoleSession::Run() {
    auto nextPoll = std::chrono::steady_clock::now();
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_bStop)
                break;
        }
        if (!m_bConnected && !Connect()) {
            PublishStatus();
            std::unique_lock<std::mutex> lock(m_mutex);
            // Only a stop ends this wait early; a newly queued command does not hasten the next
            // attempt.
            m_cond.wait_for(lock, kRetry, [&] { return m_bStop; });
            continue;
        }
        Pending p;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // One command is taken per pass, so a stop is noticed between commands, and waiting
            // commands go ahead of a poll that is due.
            if (!m_queue.empty()) {
                p = std::move(m_queue.front());
                m_queue.pop_front();
                have = true;
            }
        }
        if (have) {
            if (Execute(p) && p.request.kind != TuneRequest::Get &&
                p.request.kind != TuneRequest::Set)
                nextPoll = std::chrono::steady_clock::now();  // a mode or tag: read at once
            continue;
        }
        if (std::chrono::steady_clock::now() >= nextPoll) {
            // Measured from now and set before the request, so a late or slow poll is not made up
            // for by a burst of extra ones.
            nextPoll = std::chrono::steady_clock::now() + m_settings.poll;
            Poll();
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes for a stop, a queued command or the next poll; the predicate also catches a
        // command queued just before the lock was taken.
        m_cond.wait_until(lock, nextPoll, [&] { return m_bStop || !m_queue.empty(); });
    }
    m_pClient.reset();
}

}  // namespace zelmfx
