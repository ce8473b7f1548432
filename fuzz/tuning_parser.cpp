// Tuning connections from outside: the byte stream arrives cut at points the
// input chooses (as reads would deliver it), and the parser drains what has
// arrived after every piece, as the server does; the buffer never grows past
// the server's cap without being dropped.
//
// Input: first byte = number of cuts (0-15); then per cut one byte of piece
// length (0 = the rest); then the stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CBaseServer.h"
#include "Shared/NetworkManager/CCommandsParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    size_t cuts = data[0] & 0x0F;
    size_t pos = 1;
    std::vector<size_t> pieces;
    for (size_t i = 0; i < cuts && pos < size; ++i)
        pieces.push_back(data[pos++]);
    const std::string stream(reinterpret_cast<const char*>(data) + pos, size - pos);
    OrvexFX::CCommandsParser parser;
    OrvexFX::CCommandData client;
    size_t at = 0;
    auto drain = [&] {
        while (true) {
            std::unique_ptr<OrvexFX::CDataAPO> pData = parser.Parse(client);
            if (!pData)
                break;
            if (pData->nCommand == 0 || pData->nCommand > OrvexFX::CMD_LAST)
                __builtin_trap();
        }
        if (client.m_strData.size() >= OrvexFX::CBaseServer::kMaxBufferedBytes)
            client.m_strData.clear();
    };
    for (size_t piece : pieces) {
        size_t n = piece == 0 || piece > stream.size() - at ? stream.size() - at : piece;
        client.m_strData.append(stream, at, n);
        at += n;
        drain();
    }
    client.m_strData.append(stream, at, std::string::npos);
    drain();
    return 0;
}
