// Parser of the tuning protocol: text lines, bare binary commands and framed
// binary commands share one byte stream. Stateless; each call consumes at
// most one command from the front of a client's buffer. A buffer that starts
// with the frame marker or with the word of a command that has a binary form
// is binary, whatever its bytes hold; otherwise the text keyword that starts
// first in it is the command, so lines come out in the order sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Shared/NetworkManager/CCommandData.h"
#include "Shared/NetworkManager/CDataAPO.h"
#include "Shared/NetworkManager/ICommandsParser.h"

namespace OrvexFX {

class CCommandsParser : public ICommandsParser {
  public:
    static constexpr uint32_t kFrameMarker = 0x11CAECA1u;
    static constexpr uint32_t kMaxFrameLength = 20000;
    static constexpr uint32_t kMaxPathLength = 1024;

    std::unique_ptr<CDataAPO> Parse(CCommandData& data) override;

  private:
    using Ptr = std::unique_ptr<CDataAPO>;
    // The bytes a parse function reads, and what it does with them.
    struct Input;

    // nKeyword: the keyword's index; nAt: where it starts in the buffer.
    Ptr ParseText(int nKeyword, size_t nAt, Input& buffer);
    Ptr ParseFDs(CCommandData& data);
    Ptr ParseBinaryData(Input& buffer);
    Ptr ParseBinaryDataNewFormat(Input& buffer);
    Ptr ParseCommandData(Input& buffer);

    Ptr ParseGetSetParameter(uint32_t nCommand, Input& buffer);
    Ptr ParseGetSetParameterArray(uint32_t nCommand, Input& buffer);
    Ptr ParseGetSetChunk(uint32_t nCommand, Input& buffer);
    Ptr ParseCommandWord(uint32_t nCommand, Input& buffer);
    Ptr ParseRequestParameter(Input& buffer);
    Ptr ParseRequestParameterArray(Input& buffer);
    Ptr ParseMode(uint32_t nCommand, Input& buffer);
    Ptr ParseEnableRecording(Input& buffer);
    Ptr ParseLoadPreset(Input& buffer);
    Ptr ParseCloseAshmem(Input& buffer);
    Ptr ParseSetCustomOutputMode(Input& buffer);
};

}  // namespace OrvexFX
