// Carries out a parsed command. Servers hand each command to one of these
// (the tuning executor, an effect's executor, a test stub); a reply goes out
// through the pair's server (Send), which may be absent.
#pragma once

namespace OrvexFX {

struct CDataSocket;

class ICommandsExecute {
  public:
    virtual ~ICommandsExecute() = default;
    // Runs the command; the pair's record is released by the caller after.
    virtual void Execute(CDataSocket* pData) = 0;
};

}  // namespace OrvexFX
