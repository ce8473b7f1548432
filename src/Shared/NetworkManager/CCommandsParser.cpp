#include "Shared/NetworkManager/CCommandsParser.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

namespace {

// Keywords in the order that decides which one a buffer holds.
const char* const kKeywords[] = {
    "get_param_array", "flush_coeff_file", "profile",     "param",          "set_recording",
    "soundmode",       "customoutputmode", "outputmode",  "loadpreset",     "loglevel",
    "logoutput",       "apodump",          "set_tag_ex",  "calibrate_pivo", "meters_enable",
    "meters_disable",  "volume",           "get_version",
};

int ToInt(size_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

uint32_t ReadU32(const std::string& buffer, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

int32_t ReadI32(const std::string& buffer, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

double ReadF64(const std::string& buffer, size_t offset) {
    double value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The longest run of non-space characters: a "%Ns" scan of a longer token
// would cut it, so such lines are refused instead.
size_t LongestToken(const std::string& text) {
    size_t longest = 0;
    size_t run = 0;
    for (char c : text) {
        run = IsSpace(c) ? 0 : run + 1;
        if (run > longest)
            longest = run;
    }
    return longest;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A piece of a "get_param_array" list: hexadecimal after "0x"/"0X" with hex
// digits only, otherwise decimal digits only; anything above 32 bits fails.
bool ConvertId(const std::string& rawPiece, uint32_t& id) {
    std::string piece = Trim(rawPiece);
    int base = 10;
    size_t start = 0;
    if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) {
        base = 16;
        start = 2;
    }
    if (piece.size() <= start || piece.size() - start > 16)
        return false;
    for (size_t i = start; i < piece.size(); ++i) {
        char c = piece[i];
        if (base == 16 ? !IsHexDigit(c) : !(c >= '0' && c <= '9'))
            return false;
    }
    unsigned long long value = std::strtoull(piece.c_str() + start, nullptr, base);
    if (value > UINT32_MAX)
        return false;
    id = static_cast<uint32_t>(value);
    return true;
}

void CopyField(char* field, size_t capacity, const char* text, size_t length) {
    size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memset(field, 0, capacity);
    std::memcpy(field, text, n);
}

std::unique_ptr<CDataAPO> NewCommand(uint32_t nCommand) {
    auto pData = std::make_unique<CDataAPO>();
    pData->nCommand = nCommand;
    return pData;
}

}  // namespace

std::unique_ptr<CDataAPO> CCommandsParser::Parse(CCommandData& data) {
    std::string& buffer = data.m_strData;
    for (const char* szKeyword : kKeywords) {
        if (buffer.find(szKeyword) != std::string::npos) {
            Ptr pData = ParseText(szKeyword, buffer);
            if (pData)
                pData->nProtocolVersion = V_TEXT;
            return pData;
        }
    }
    if (!data.m_mapFDs.empty())
        return ParseFDs(data);
    return ParseBinaryData(buffer);
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseText(const char* szKeyword, std::string& buffer) {
    const size_t nKeyword = buffer.find(szKeyword);
    const size_t nNewLine = buffer.find('\n', nKeyword);
    if (nNewLine == std::string::npos) {
        ZLOGD("nOutEndTextParam didnt find \\n in %s ", buffer.c_str());
        return nullptr;
    }
    const size_t nArgs = nKeyword + std::strlen(szKeyword);
    const std::string strArgs = buffer.substr(nArgs, nNewLine - nArgs);
    ZLOGD("Recevied param %s value: %s", szKeyword, strArgs.c_str());
    const char* args = strArgs.c_str();
    const std::string keyword(szKeyword);

    Ptr pData;
    bool bEmptyOnFailure = false;
    int nRead = 0;
    if (keyword == "param") {
        pData = NewCommand(CMD_SET_PARAMETER);
        nRead = std::sscanf(args, " %u %lf", &pData->nParameterId, &pData->dValue) == 2 ? 1 : 0;
    } else if (keyword == "soundmode") {
        pData = NewCommand(CMD_SET_SOUND_MODE);
        nRead = std::sscanf(args, " %d", &pData->nSoundMode) == 1;
    } else if (keyword == "outputmode") {
        pData = NewCommand(CMD_SET_OUTPUT_MODE);
        nRead = std::sscanf(args, " %d", &pData->nOutputMode) == 1;
    } else if (keyword == "customoutputmode") {
        pData = NewCommand(CMD_SET_CUSTOM_OUTPUT_MODE);
        nRead = std::sscanf(args, " %d %d", &pData->nOutputMode, &pData->nCustomOutputMode) == 2;
    } else if (keyword == "profile") {
        pData = NewCommand(CMD_PROFILE);
        int32_t status = 0;
        nRead = std::sscanf(args, " %d", &status) == 1;
        pData->nStatus = static_cast<uint32_t>(status);
    } else if (keyword == "loadpreset" || keyword == "flush_coeff_file") {
        pData = NewCommand(keyword == "loadpreset" ? CMD_LOAD_PRESET : CMD_FLUSH_COEFF_FILE);
        nRead = LongestToken(strArgs) <= kMaxPathLength &&
                std::sscanf(args, "%1024s", pData->szPath) == 1;
    } else if (keyword == "loglevel" || keyword == "logoutput") {
        pData = NewCommand(keyword == "loglevel" ? CMD_SET_LOG_LEVEL : CMD_SET_LOG_OUTPUT);
        nRead = LongestToken(strArgs) < CDataAPO::kNameSize &&
                std::sscanf(args, "%255s %d", pData->szName, &pData->nLevel) == 2;
    } else if (keyword == "volume") {
        pData = NewCommand(CMD_SET_SYSTEM_VOLUME);
        nRead = std::sscanf(args, " %lf", &pData->dValue) == 1;
    } else if (keyword == "set_recording") {
        pData = NewCommand(CMD_ENABLE_RECORDING);
        bEmptyOnFailure = true;
        int n = LongestToken(strArgs) <= kMaxPathLength
                    ? std::sscanf(args, " %u %1024s", &pData->nStatus, pData->szPath)
                    : 0;
        nRead = (n == 1 && pData->nStatus == 0) || (n == 2 && pData->nStatus == 1);
    } else if (keyword == "set_tag_ex") {
        pData = NewCommand(CMD_SET_TAG_EX);
        nRead = std::sscanf(args, " [%d:%d][0x%X,0x%X]", &pData->nOutputMode, &pData->nSoundMode,
                            &pData->nTagDisable, &pData->nTagEnable) == 4;
        if (nRead)
            ZLOGD("Received SetTagEX om:%d sm:%d tag disable 0x%08x tag enable 0x%08x",
                  pData->nOutputMode, pData->nSoundMode, pData->nTagDisable, pData->nTagEnable);
    } else if (keyword == "get_param_array") {
        pData = NewCommand(CMD_REQUEST_PARAMETER_ARRAY);
        const std::string list = Trim(strArgs);
        bool bLastConverted = false;
        size_t start = 0;
        while (true) {
            size_t comma = list.find(',', start);
            std::string piece =
                list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            uint32_t id = 0;
            bLastConverted = ConvertId(piece, id);
            if (bLastConverted)
                pData->vParameterIds.push_back(id);
            else
                ZLOGE("Failed convert to int: %s", piece.c_str());
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        if (pData->vParameterIds.empty() || !bLastConverted) {
            buffer.clear();
            return nullptr;
        }
        nRead = 1;
    } else {
        static const struct {
            const char* keyword;
            uint32_t command;
        } kBare[] = {{"apodump", CMD_APO_DUMP},
                     {"calibrate_pivo", CMD_CALIBRATE_PIVO},
                     {"meters_enable", CMD_METERS_ENABLE},
                     {"meters_disable", CMD_METERS_DISABLE},
                     {"get_version", CMD_GET_VERSION}};
        for (const auto& bare : kBare)
            if (keyword == bare.keyword)
                pData = NewCommand(bare.command);
        nRead = pData != nullptr;
    }

    if (!nRead) {
        ZLOGE("sscanf failed on %s ", args);
        if (bEmptyOnFailure)
            buffer.clear();
        return nullptr;
    }
    buffer.erase(0, nNewLine + 1);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseFDs(CCommandData& data) {
    if (data.m_mapFDs.empty()) {
        ZLOGI("pData->GetFDs() size is in correct: %d ", 0);
        return nullptr;
    }
    auto it = data.m_mapFDs.begin();
    Ptr pData = NewCommand(CMD_SET_FDS);
    pData->vFDs = it->first;
    pData->strFDData = std::move(it->second);
    // The record owns the descriptors now: the entry goes without closing.
    data.m_mapFDs.erase(it);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseBinaryData(std::string& buffer) {
    if (buffer.size() < 4)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    ZLOGV("Received barker received: 0x%02x 0x%02x 0x%02x 0x%02x", bytes[0], bytes[1], bytes[2],
          bytes[3]);
    const uint32_t nWord = ReadU32(buffer, 0);
    Ptr pData;
    if (nWord == kFrameMarker) {
        pData = ParseBinaryDataNewFormat(buffer);
        if (pData)
            pData->nProtocolVersion = V_2;
    } else if (nWord >= 1 && nWord <= CMD_LAST) {
        pData = ParseCommandData(buffer);
        if (pData)
            pData->nProtocolVersion = V_1;
    } else {
        ZLOGE("Invalid Command: %d", static_cast<int32_t>(nWord));
        buffer.clear();
    }
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseBinaryDataNewFormat(std::string& buffer) {
    // The length word must be there before anything can be decided; a frame
    // of length 0 is then dropped at once rather than waiting for more bytes.
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nLen = ReadU32(buffer, 4);
    if (nLen > kMaxFrameLength) {
        ZLOGD("nLen is too big: %d", static_cast<int32_t>(nLen));
        buffer.clear();
        return nullptr;
    }
    const uint64_t nFrame = 8 + static_cast<uint64_t>(nLen);
    if (buffer.size() < nFrame) {
        ZLOGD("Not enough received, received %d instead of %d", ToInt(buffer.size()),
              static_cast<int>(nFrame));
        return nullptr;
    }
    Ptr pData;
    if (nLen < 4) {
        // No whole command word: the frame carries nothing that can run.
        ZLOGE("Invalid Command: frame of %u bytes", nLen);
    } else {
        std::string payload = buffer.substr(8, nLen);
        pData = ParseCommandData(payload);
    }
    buffer.erase(0, static_cast<size_t>(nFrame));
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseCommandData(std::string& buffer) {
    if (buffer.size() < 4)
        return nullptr;
    const uint32_t nCommand = ReadU32(buffer, 0);
    if (nCommand == 0 || nCommand > CMD_LAST) {
        ZLOGE("nCommand invalid: %d", static_cast<int32_t>(nCommand));
        buffer.clear();
        return nullptr;
    }
    switch (nCommand) {
        case CMD_SET_PARAMETER:
        case CMD_GET_PARAMETER:
            return ParseGetSetParameter(nCommand, buffer);
        case CMD_SET_PARAMETER_ARRAY:
        case CMD_GET_PARAMETER_ARRAY:
            return ParseGetSetParameterArray(nCommand, buffer);
        case CMD_SET_CHUNK:
        case CMD_GET_CHUNK:
            return ParseGetSetChunk(nCommand, buffer);
        case CMD_GET_VERSION:
        case CMD_CALIBRATE_PIVO:
            return ParseCommandWord(nCommand, buffer);
        case CMD_REQUEST_PARAMETER:
            return ParseRequestParameter(buffer);
        case CMD_REQUEST_PARAMETER_ARRAY:
            return ParseRequestParameterArray(buffer);
        case CMD_SET_SOUND_MODE:
        case CMD_SET_OUTPUT_MODE:
            return ParseMode(nCommand, buffer);
        case CMD_ENABLE_RECORDING:
            return ParseEnableRecording(buffer);
        case CMD_LOAD_PRESET:
            return ParseLoadPreset(buffer);
        case CMD_CLOSE_ASHMEM:
            return ParseCloseAshmem(buffer);
        case CMD_SET_CUSTOM_OUTPUT_MODE:
            return ParseSetCustomOutputMode(buffer);
        default:
            ZLOGE("Got unexpected data");
            buffer.clear();
            return nullptr;
    }
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetParameter(uint32_t nCommand,
                                                                std::string& buffer) {
    if (buffer.size() < 16) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    pData->nParameterId = ReadU32(buffer, 4);
    pData->dValue = ReadF64(buffer, 8);
    buffer.erase(0, 16);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetParameterArray(uint32_t nCommand,
                                                                     std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small, not enougt to read count %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nCount = ReadU32(buffer, 4);
    const uint64_t nSize = 8 + 12 * static_cast<uint64_t>(nCount);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nCountParam %d, strData size %d ",
              static_cast<int32_t>(nCount), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    pData->vParameterIds.resize(nCount);
    pData->vValues.resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        const size_t offset = 8 + 12 * static_cast<size_t>(i);
        pData->vParameterIds[i] = ReadU32(buffer, offset);
        pData->vValues[i] = ReadF64(buffer, offset + 4);
    }
    buffer.erase(0, static_cast<size_t>(nSize));
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetChunk(uint32_t nCommand,
                                                            std::string& buffer) {
    if (buffer.size() < 12) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nChunkSize = ReadU32(buffer, 8);
    const uint64_t nSize = 12 + static_cast<uint64_t>(nChunkSize);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nSize %d, strData size %d ",
              static_cast<int32_t>(nChunkSize), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    pData->nChunkId = ReadU32(buffer, 4);
    pData->strChunk = buffer.substr(12, nChunkSize);
    buffer.erase(0, static_cast<size_t>(nSize));
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseCommandWord(uint32_t nCommand,
                                                            std::string& buffer) {
    buffer.erase(0, 4);
    return NewCommand(nCommand);
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseRequestParameter(std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_REQUEST_PARAMETER);
    pData->nParameterId = ReadU32(buffer, 4);
    buffer.erase(0, 8);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseRequestParameterArray(std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small, not enough to read count %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nCount = ReadU32(buffer, 4);
    const uint64_t nSize = 8 + 4 * static_cast<uint64_t>(nCount);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nCountParam %d, strData size %d ",
              static_cast<int32_t>(nCount), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_REQUEST_PARAMETER_ARRAY);
    pData->vParameterIds.resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
        pData->vParameterIds[i] = ReadU32(buffer, 8 + 4 * static_cast<size_t>(i));
    buffer.erase(0, static_cast<size_t>(nSize));
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseMode(uint32_t nCommand, std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    if (nCommand == CMD_SET_SOUND_MODE)
        pData->nSoundMode = ReadI32(buffer, 4);
    else
        pData->nOutputMode = ReadI32(buffer, 4);
    buffer.erase(0, 8);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseEnableRecording(std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nStatus = ReadU32(buffer, 4);
    if (nStatus > 1) {
        ZLOGE("Received invalid statuc %d", static_cast<int32_t>(nStatus));
        buffer.clear();
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_ENABLE_RECORDING);
    pData->nStatus = nStatus;
    size_t nSize = 8;
    if (nStatus == 1) {
        if (buffer.size() < 12) {
            ZLOGI("strData size is too small %d, didn't receive enough for path len",
                  ToInt(buffer.size()));
            return nullptr;
        }
        const uint32_t nPathLen = ReadU32(buffer, 8);
        if (nPathLen >= kMaxPathLength) {
            ZLOGE("Received invalid path size %d", static_cast<int32_t>(nPathLen));
            buffer.clear();
            return nullptr;
        }
        nSize = 12 + static_cast<size_t>(nPathLen);
        if (buffer.size() < nSize) {
            ZLOGI("strData size is too small %d, didn't receive enough for record prefix",
                  ToInt(buffer.size()));
            return nullptr;
        }
        CopyField(pData->szPath, sizeof(pData->szPath), buffer.data() + 12, nPathLen);
    }
    ZLOGD("ParseEnableRecording() recording status %d prefix %s", static_cast<int32_t>(nStatus),
          pData->szPath);
    buffer.erase(0, nSize);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseLoadPreset(std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nPathLen = ReadU32(buffer, 4);
    if (nPathLen == 0 || nPathLen > kMaxPathLength) {
        ZLOGI("the length of file path is wrong %d, it should be less then %d or meaningful",
              static_cast<int32_t>(nPathLen), static_cast<int>(kMaxPathLength));
        return nullptr;
    }
    const size_t nSize = 8 + static_cast<size_t>(nPathLen);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read file path %d, strData size %d ",
              static_cast<int32_t>(nPathLen), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_LOAD_PRESET);
    CopyField(pData->szPath, sizeof(pData->szPath), buffer.data() + 8, nPathLen);
    ZLOGD("ParseLoadPreset() file path %s  size = %d   nLengthFilePath = %d", pData->szPath,
          ToInt(buffer.size()), static_cast<int32_t>(nPathLen));
    buffer.erase(0, nSize);
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseCloseAshmem(std::string& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nNameLen = ReadU32(buffer, 4);
    const uint64_t nSize = 8 + static_cast<uint64_t>(nNameLen);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_CLOSE_ASHMEM);
    pData->nAshmemNameLength = nNameLen;
    pData->strAshmemName = buffer.substr(8, nNameLen);
    ZLOGD("strAshmemName %.*s", ToInt(pData->strAshmemName.size()), pData->strAshmemName.data());
    buffer.erase(0, static_cast<size_t>(nSize));
    return pData;
}

std::unique_ptr<CDataAPO> CCommandsParser::ParseSetCustomOutputMode(std::string& buffer) {
    if (buffer.size() < 12) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_SET_CUSTOM_OUTPUT_MODE);
    pData->nOutputMode = ReadI32(buffer, 4);
    pData->nCustomOutputMode = ReadI32(buffer, 8);
    buffer.erase(0, 12);
    return pData;
}

}  // namespace OrvexFX
