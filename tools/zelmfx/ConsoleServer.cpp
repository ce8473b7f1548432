/*
 * Serves the console's page, its assets and a small JSON interface over HTTP on the loopback
 * address. A request first passes the handler that runs before routing, which sets the response
 * headers and asks Admits; a refusal there ends it with 403. State and commands go to the session,
 * and the event route streams frames from the ConsoleEvents hub. Bind must come before Serve,
 * since the Host and Origin checks compare against the port it stores. The session and the hub are
 * held by reference and must outlive the server.
 */
#include "ConsoleServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zelmfx {
namespace {

constexpr size_t kMaxBody = 16 * 1024;
constexpr size_t kMaxWords = 16;
// Sixteen words of 1100 bytes would be 17600 bytes, more than the 16384 a body may have, so a full
// list of longest words is stopped by the body limit.
constexpr size_t kMaxWordBytes = 1100;
constexpr auto kKeepAlive = std::chrono::seconds(10);

bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Collects the differences of all bytes instead of returning at the first one, so the time
    // taken does not tell how many leading characters matched. The lengths are compared openly.
    unsigned diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^
                                      static_cast<unsigned char>(b[i]));
    return diff == 0;
}

// A missing file and an empty one both give an empty text, and the callers treat either as not
// installed.
std::string ReadAsset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(nlohmann::json{{"error", why}}.dump(), "application/json");
}

// The policy allows scripts and styles from this server's own files, so inline script in the page
// would not run. no-store matters because the page has the token written into it.
void SecurityHeaders(httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                   "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
}

nlohmann::json ParamsJson(const std::vector<ConsoleParam>& params) {
    nlohmann::json list = nlohmann::json::array();
    for (const ConsoleParam& p : params) {
        nlohmann::json e{{"id", p.id}, {"name", p.name}, {"unit", p.unit}};
        if (p.hasRange) {
            e["min"] = p.min;
            e["max"] = p.max;
        }
        // A step of 0 stands for none given, so the key is left out instead of sending 0.
        if (p.step > 0)
            e["step"] = p.step;
        list.push_back(e);
    }
    return list;
}

// The body of a POST as a JSON object, or an error answer.
bool BodyObject(const httplib::Request& req, httplib::Response& res, nlohmann::json& out) {
    if (req.body.size() > kMaxBody) {
        Refuse(res, 413, "the body is larger than 16 KiB");
        return false;
    }
    // Exceptions are off here, so malformed input ends in the 400 below and not in a throw inside
    // the handler.
    out = nlohmann::json::parse(req.body, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        Refuse(res, 400, "the body is not a JSON object");
        return false;
    }
    return true;
}

}  // namespace

// The empty string reports failure. Admits refuses everything when the token is empty, so a server
// built with it answers no request.
std::string NewConsoleToken() {
    unsigned char bytes[16];
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    const ssize_t n = read(fd, bytes, sizeof(bytes));
    close(fd);
    if (n != static_cast<ssize_t>(sizeof(bytes)))
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    // Each byte gives two digits, high half first: 0xa7 becomes "a7", and 16 bytes become 32
    // characters.
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

bool ConsoleServer::Admits(const std::string& host, const std::string* origin,
                           const std::string& presented, const std::string& token, int port,
                           std::string& why) {
    const std::string p = std::to_string(port);
    // The port is part of the match: on port 8080, "localhost:8080" passes and plain "localhost"
    // does not.
    if (host != "127.0.0.1:" + p && host != "localhost:" + p) {
        why = "the request's Host is not this console";
        return false;
    }
    // A null origin means the header was absent, which is allowed; a header that is present must
    // match, even when its value is empty.
    if (origin != nullptr && *origin != "http://127.0.0.1:" + p &&
        *origin != "http://localhost:" + p) {
        why = "the request comes from another origin";
        return false;
    }
    if (token.empty() || !SameSecret(presented, token)) {
        why = "the request does not carry the console's token";
        return false;
    }
    return true;
}

ConsoleServer::ConsoleServer(ConsoleSession& session, ConsoleEvents& events,
                             std::vector<ConsoleParam> params, std::string assetsDir,
                             std::string token)
    : m_session(session),
      m_events(events),
      m_params(std::move(params)),
      m_strAssets(std::move(assetsDir)),
      m_strToken(std::move(token)),
      m_pServer(std::make_unique<httplib::Server>()) {
    Routes();
}

ConsoleServer::~ConsoleServer() {
    Stop();
}

// On failure m_nPort is -1 as well. For port 0 the number the system picked is stored, and the
// request check needs that number.
int ConsoleServer::Bind(int port) {
    if (port == 0)
        m_nPort = m_pServer->bind_to_any_port("127.0.0.1");
    else
        m_nPort = m_pServer->bind_to_port("127.0.0.1", port) ? port : -1;
    return m_nPort;
}

void ConsoleServer::Serve() {
    m_pServer->listen_after_bind();
}

// An event stream leaves its loop when the hub closes or its client goes away, so the hub is
// closed before the server is told to stop.
void ConsoleServer::Stop() {
    m_events.Close();
    if (m_pServer)
        m_pServer->stop();
}

void ConsoleServer::Routes() {
    httplib::Server& s = *m_pServer;
    s.set_payload_max_length(kMaxBody);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Set before the check, so that refusals carry these headers too.
        SecurityHeaders(res);
        // The query parameter wins over the header when both are present. A browser's EventSource
        // cannot set headers of its own, which makes the parameter necessary for event streams.
        const std::string presented = req.has_param("token") ? req.get_param_value("token")
                                                             : req.get_header_value("X-Zelm-Token");
        const std::string origin = req.get_header_value("Origin");
        std::string why;
        if (!Admits(req.get_header_value("Host"), req.has_header("Origin") ? &origin : nullptr,
                    presented, m_strToken, m_nPort, why)) {
            Refuse(res, 403, why);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        std::string page = ReadAsset(m_strAssets + "/index.html");
        if (page.empty())
            return Refuse(res, 500, "the console's page is not installed in " + m_strAssets);
        // Replaces each placeholder, whose length is the 9 below. The search resumes at the start
        // of the inserted token, so the loop ends only if the token does not contain the
        // placeholder; hexadecimal digits cannot.
        for (size_t at = page.find("{{TOKEN}}"); at != std::string::npos;
             at = page.find("{{TOKEN}}", at))
            page.replace(at, 9, m_strToken);
        res.set_content(page, "text/html; charset=utf-8");
    });
    for (const char* name : {"console.js", "console.css"}) {
        const std::string file = name;
        const std::string type = file.size() > 3 && file.substr(file.size() - 3) == ".js"
                                     ? "text/javascript; charset=utf-8"
                                     : "text/css; charset=utf-8";
        // The name and type are captured by value because the handler outlives this loop
        // iteration. The file is read again for each request, so an edited asset shows up without
        // a restart.
        s.Get("/" + file, [this, file, type](const httplib::Request&, httplib::Response& res) {
            const std::string body = ReadAsset(m_strAssets + "/" + file);
            if (body.empty())
                return Refuse(res, 404, file + " is not installed");
            res.set_content(body, type.c_str());
        });
    }

    s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json j = m_session.Snapshot();
        j["params"] = ParamsJson(m_params);
        // The hub keeps the data as text; parsing it puts an object into the answer instead of a
        // quoted string. It is null until a first response has been published, and lets a page
        // that opens later draw the last curve at once.
        const std::string response = m_events.Last("response");
        j["response"] =
            response.empty() ? nlohmann::json() : nlohmann::json::parse(response, nullptr, false);
        res.set_content(j.dump(), "application/json");
    });
    s.Get("/api/stats", [this](const httplib::Request&, httplib::Response& res) {
        nlohmann::json j{{"polls", m_session.PollsSent()},
                         {"requests", m_session.RequestsSent()},
                         {"published", m_events.Published()}};
        res.set_content(j.dump(), "application/json");
    });
    s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        // Null at eight subscribers, and also once the hub is closed; both are answered with 503.
        auto sub = m_events.Subscribe();
        if (!sub)
            return Refuse(res, 503, "too many pages are open");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, sub](size_t, httplib::DataSink& sink) {
                std::string frame;
                auto quiet = std::chrono::steady_clock::now();
                while (sink.is_writable()) {
                    // The short wait makes the loop look at is_writable about four times a second,
                    // so a page that has gone is noticed without a frame to send.
                    if (m_events.Next(*sub, frame, std::chrono::milliseconds(250))) {
                        if (!sink.write(frame.data(), frame.size()))
                            return false;
                        quiet = std::chrono::steady_clock::now();
                    } else if (sub->closed) {
                        break;
                    } else if (std::chrono::steady_clock::now() - quiet > kKeepAlive) {
                        // A line that starts with a colon is a comment in server-sent events, so
                        // the page gets no event from it. The size less one leaves out the
                        // terminating zero.
                        static const char kComment[] = ": keep-alive\n\n";
                        if (!sink.write(kComment, sizeof(kComment) - 1))
                            return false;
                        quiet = std::chrono::steady_clock::now();
                    }
                }
                sink.done();
                return true;
            },
            [this, sub](bool) { m_events.Unsubscribe(sub); });
    });
    s.Post("/api/command", [this](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (!BodyObject(req, res, body))
            return;
        const auto words = body.find("words");
        if (words == body.end() || !words->is_array() || words->empty() ||
            words->size() > kMaxWords)
            return Refuse(res, 400, "\"words\" must be an array of 1 to 16 texts");
        std::vector<std::string> list;
        // The whole list is checked before Submit sees it, so one bad word means that none are
        // queued. Length is counted in bytes, not characters.
        for (const auto& w : *words) {
            if (!w.is_string() || w.get<std::string>().size() > kMaxWordBytes)
                return Refuse(res, 400, "every word must be a text of at most 1100 bytes");
            list.push_back(w.get<std::string>());
        }
        std::string error;
        // The status depends on the wording of the error: a message that begins with "too many"
        // becomes 503, any other 400. Changing that text in Submit would change the answer.
        if (!m_session.Submit(list, error))
            return Refuse(res, error.find("too many") == 0 ? 503 : 400, error);
        res.set_content(nlohmann::json{{"queued", true}}.dump(), "application/json");
    });
    s.Post("/api/watch", [this](const httplib::Request& req, httplib::Response& res) {
        nlohmann::json body;
        if (!BodyObject(req, res, body))
            return;
        const auto ids = body.find("ids");
        if (ids == body.end() || !ids->is_array())
            return Refuse(res, 400, "\"ids\" must be an array of parameter ids");
        std::vector<uint32_t> list;
        for (const auto& id : *ids) {
            // Negative numbers, fractions and texts are refused: unlike the parameter file, this
            // route does not take "0x10". An empty list passes this loop and is left to Watch to
            // judge.
            if (!id.is_number_unsigned() || id.get<uint64_t>() > 0xffffffffull)
                return Refuse(res, 400, "a parameter id is a 32-bit unsigned number");
            list.push_back(static_cast<uint32_t>(id.get<uint64_t>()));
        }
        std::string error;
        if (!m_session.Watch(list, error))
            return Refuse(res, 400, error);
        res.set_content(nlohmann::json{{"watching", list.size()}}.dump(), "application/json");
    });
}

}  // namespace zelmfx
