// Turns a client's buffered bytes into one parsed command at a time.
#pragma once

#include <memory>

namespace OrvexFX {

class CCommandData;
class CDataAPO;

class ICommandsParser {
  public:
    virtual ~ICommandsParser() = default;
    // A new command consumed from the front of the client's state, or null
    // (incomplete or rejected data).
    virtual std::unique_ptr<CDataAPO> Parse(CCommandData& data) = 0;
};

}  // namespace OrvexFX
