// One tuning connection (TCP or a Unix name; "@NAME" is an abstract name).
//
// Only parameter requests are answered, and a server that cannot read a
// parameter does not answer at all, so a request waits at most the
// time-out. The server takes a client's commands in the order they came,
// whatever their forms, so requests go out as they are made and only a get
// waits (for its own reply).
//
// A TCP server admits a client only while its connection is established:
// one that has closed before the server accepted it is refused. So a client
// whose last set has not been followed by an answered request reads one of
// the set's parameters back before it closes (up to the time-out).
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

    // Sends the request and, for a get, waits for its reply. False with a
    // message when sending failed or no reply came.
    bool Run(const TuneRequest& request, TuneForm form, TuneReply& reply, std::string& error);
    // Sends the bytes of one encoded request as they are.
    bool Send(const TuneBytes& bytes, std::string& error);
    // Waits for the reply of a request sent in form.
    bool Receive(TuneForm form, TuneReply& reply, std::string& error);

  private:
    void ConfirmLastSet();
    bool SendAll(const std::string& bytes, std::string& error);
    void DropStaleBytes();

    int m_nSocket = -1;
    std::chrono::milliseconds m_timeout{2000};
    std::string m_strBuffer;  // received bytes short of a whole reply
    // Whether a set went out after the last answered request, and the get
    // of its parameter: the destructor runs that get before it closes, so
    // the server has taken the set when the connection ends.
    bool m_bSetUnconfirmed = false;
    TuneRequest m_confirm;
    TuneForm m_confirmForm = TuneForm::V2;
};

}  // namespace zelmfx
