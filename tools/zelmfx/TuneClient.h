// One tuning connection (TCP or a Unix name; "@NAME" is an abstract name).
//
// Only parameter requests are answered, and a server that cannot read a
// parameter does not answer at all, so a request waits at most the
// time-out. A server takes the highest-ranked text keyword in a client's
// buffer first and drops the bytes before its line; so before a text line
// that could overtake what is still waiting there (binary bytes, or a line
// of lower rank), the client asks for one parameter in binary, which the
// server parses only once nothing before it is left, and waits for the
// answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "TuneProtocol.h"

namespace zelmfx {

class TuneClient {
  public:
    TuneClient() = default;
    ~TuneClient();
    TuneClient(const TuneClient&) = delete;
    TuneClient& operator=(const TuneClient&) = delete;

    // "HOST:PORT", or a Unix name when unixName is set. False with a message.
    bool Connect(const std::string& address, bool unixName, std::string& error);
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The parameter the client asks for to learn that the server took what
    // was sent before (the last id set or read, until then this one).
    void SetSyncId(uint32_t id) { m_nSyncId = id; }

    // Sends the request and, for a get, waits for its reply. False with a
    // message when sending failed or no reply came.
    bool Run(const TuneRequest& request, TuneForm form, TuneReply& reply, std::string& error);
    // Sends the bytes of one encoded request as they are.
    bool Send(const TuneBytes& bytes, std::string& error);
    // Waits for the reply of a request sent in form.
    bool Receive(TuneForm form, TuneReply& reply, std::string& error);
    // Waits until the server took everything sent so far.
    bool Sync(std::string& error);

  private:
    bool SendAll(const std::string& bytes, std::string& error);
    void DropStaleBytes();

    int m_nSocket = -1;
    std::chrono::milliseconds m_timeout{2000};
    uint32_t m_nSyncId = 1;
    std::string m_strBuffer;  // received bytes short of a whole reply
    // What may still wait unparsed at the server since the last reply.
    bool m_bBinaryPending = false;
    int m_nTextRankPending = -1;
};

}  // namespace zelmfx
