#include "TuneClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zelmfx {

TuneClient::~TuneClient() {
    if (m_nSocket >= 0) {
        ConfirmLastSet();
        close(m_nSocket);
    }
}

void TuneClient::ConfirmLastSet() {
    if (!m_bSetUnconfirmed)
        return;
    TuneReply reply;
    std::string error;
    Run(m_confirm, m_confirmForm, reply, error);  // its answer is not needed: only that it came
}

bool TuneClient::Connect(const std::string& address, bool unixName, std::string& error) {
    if (unixName) {
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        const bool abstract = !address.empty() && address[0] == '@';
        // An abstract name needs at least one byte after its "@". The upper bound leaves a path
        // room for its NUL: where sun_path has 108 bytes, 107 pass and 108 do not.
        if (address.size() < (abstract ? 2u : 1u) || address.size() >= sizeof(sa.sun_path)) {
            error = "a Unix name has 1 to " + std::to_string(sizeof(sa.sun_path) - 1) + " bytes";
            return false;
        }
        std::memcpy(sa.sun_path, address.data(), address.size());
        if (abstract)
            sa.sun_path[0] = '\0';
        // The length alone ends an abstract name, so no terminator is counted: "@tune" gives 5
        // bytes, the first turned to NUL. A path counts one more, the NUL already there in the
        // zeroed sa.
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() +
                                               (abstract ? 0 : 1));
        m_nSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_nSocket < 0 || connect(m_nSocket, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
            error = "cannot connect to " + address + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // The last colon splits, so an IPv6 address may hold others: "[::1]:9999" gives "[::1]" and
    // "9999", and the brackets come off below because getaddrinfo wants the bare address.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) {
        error = "\"" + address + "\" is not HOST:PORT";
        return false;
    }
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        error = "cannot resolve " + address + ": " + gai_strerror(rc);
        return false;
    }
    // Stands if no address even yields a socket. It also stays in error after a success, so only
    // the return value tells the outcome.
    error = "cannot connect to " + address;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        if (connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            m_nSocket = s;
            break;
        }
        // Formatted before close, which may overwrite errno.
        error = "cannot connect to " + address + ": " + std::strerror(errno);
        close(s);
    }
    freeaddrinfo(found);
    if (m_nSocket < 0)
        return false;
    // Small requests would otherwise wait in the kernel for earlier ones to be acknowledged, which
    // would show in the round trip of a get.
    int one = 1;
    setsockopt(m_nSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return true;
}

bool TuneClient::SendAll(const std::string& bytes, std::string& error) {
    size_t done = 0;
    while (done < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error here instead of a SIGPIPE that ends the process.
        ssize_t n = send(m_nSocket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // RunLines searches for "send failed" to stop a script, so keep those words.
        if (n <= 0) {
            error = std::string("send failed: ") + (n < 0 ? std::strerror(errno) : "closed");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Bytes of a reply that came after its request timed out would pass for
// the next reply.
void TuneClient::DropStaleBytes() {
    char buf[4096];
    // MSG_DONTWAIT makes recv fail once nothing is queued, which ends the loop instead of
    // blocking.
    while (recv(m_nSocket, buf, sizeof(buf), MSG_DONTWAIT) > 0) {
    }
    m_strBuffer.clear();
}

bool TuneClient::Send(const TuneBytes& b, std::string& error) {
    return SendAll(b.bytes, error);
}

bool TuneClient::Receive(TuneForm form, TuneReply& reply, std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + m_timeout;
    for (;;) {
        long used = DecodeTuneReply(m_strBuffer, form, reply);
        if (used < 0) {
            error = "the server's answer is not a parameter reply";
            m_strBuffer.clear();
            return false;
        }
        if (used > 0) {
            m_strBuffer.erase(0, static_cast<size_t>(used));
            m_bSetUnconfirmed = false;  // the server has taken what came before
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "no reply within " + std::to_string(m_timeout.count()) +
                    " ms (the server answers only parameters the effect can read)";
            return false;
        }
        pollfd p{m_nSocket, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char buf[65536];
        ssize_t n = recv(m_nSocket, buf, sizeof(buf), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "the server closed the connection";
            return false;
        }
        m_strBuffer.append(buf, static_cast<size_t>(n));
    }
}

bool TuneClient::Run(const TuneRequest& request, TuneForm form, TuneReply& reply,
                     std::string& error) {
    std::vector<TuneBytes> parts;
    if (!EncodeTuneRequest(request, form, parts, error))
        return false;
    if (request.WantsReply())
        DropStaleBytes();
    for (const TuneBytes& b : parts)
        if (!Send(b, error))
            return false;
    if (!request.WantsReply()) {
        if (request.kind == TuneRequest::Set && !request.ids.empty()) {
            m_bSetUnconfirmed = true;
            m_confirm = TuneRequest();
            m_confirm.kind = TuneRequest::Get;
            m_confirm.ids = {request.ids.front()};
            m_confirmForm = form;
        }
        return true;
    }
    return Receive(parts.back().form, reply, error);
}

}  // namespace zelmfx
