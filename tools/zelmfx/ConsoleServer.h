// zelmfx console: the local web server of a console. It listens on the
// loopback address only, and takes a request only when it presents the
// console's random token (the "token" query parameter or the X-Zelm-Token
// header) and names this server as its host, and as its origin when it
// names one: another page in the same browser, or a site that resolves to
// 127.0.0.1, cannot drive it. Bodies are small JSON objects, bounded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ConsoleEvents.h"
#include "ConsoleParams.h"
#include "ConsoleSession.h"

namespace httplib {
class Server;
}

namespace zelmfx {

class ConsoleServer {
  public:
    ConsoleServer(ConsoleSession& session, ConsoleEvents& events, std::vector<ConsoleParam> params,
                  std::string assetsDir, std::string token);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Binds 127.0.0.1:port (0: any free port); the port, or -1.
    int Bind(int port);
    // Serves until Stop (blocks).
    void Serve();
    void Stop();

    // Whether a request may pass: its Host, Origin and token (for tests).
    static bool Admits(const std::string& host, const std::string* origin,
                       const std::string& presented, const std::string& token, int port,
                       std::string& why);

  private:
    void Routes();

    ConsoleSession& m_session;
    ConsoleEvents& m_events;
    const std::vector<ConsoleParam> m_params;
    const std::string m_strAssets;
    const std::string m_strToken;
    int m_nPort = -1;
    std::unique_ptr<httplib::Server> m_pServer;
};

// 32 hexadecimal digits from the system's random source; empty when it
// cannot be read.
std::string NewConsoleToken();

}  // namespace zelmfx
