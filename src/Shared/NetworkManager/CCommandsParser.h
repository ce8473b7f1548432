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

    // nKeyword: the keyword's index; nAt: where it starts in the buffer.
    Ptr ParseText(int nKeyword, size_t nAt, std::string& buffer);
    Ptr ParseFDs(CCommandData& data);
    Ptr ParseBinaryData(std::string& buffer);
    Ptr ParseBinaryDataNewFormat(std::string& buffer);
    Ptr ParseCommandData(std::string& buffer);

    Ptr ParseGetSetParameter(uint32_t nCommand, std::string& buffer);
    Ptr ParseGetSetParameterArray(uint32_t nCommand, std::string& buffer);
    Ptr ParseGetSetChunk(uint32_t nCommand, std::string& buffer);
    Ptr ParseCommandWord(uint32_t nCommand, std::string& buffer);
    Ptr ParseRequestParameter(std::string& buffer);
    Ptr ParseRequestParameterArray(std::string& buffer);
    Ptr ParseMode(uint32_t nCommand, std::string& buffer);
    Ptr ParseEnableRecording(std::string& buffer);
    Ptr ParseLoadPreset(std::string& buffer);
    Ptr ParseCloseAshmem(std::string& buffer);
    Ptr ParseSetCustomOutputMode(std::string& buffer);
};

}  // namespace OrvexFX
