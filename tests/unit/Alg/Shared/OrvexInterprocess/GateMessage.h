// A message that holds its queue's worker until released.
#pragma once

#include "Alg/Shared/OrvexInterprocess/Message.h"
#include "support/Gate.h"

namespace OrvexFX {
namespace OrvexInterprocess {

class GateMessage : public Message, public zelmtest::Gate {
  public:
    void Execute() override { Pass(); }
};

}  // namespace OrvexInterprocess
}  // namespace OrvexFX
