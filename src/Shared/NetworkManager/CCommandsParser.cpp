#include "Shared/NetworkManager/CCommandsParser.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"

namespace OrvexFX {

namespace {

// The text keywords, one row each: the index name, the text and the command
// it builds. The one found first in the buffer is the command; no two start
// alike, so at one position at most one matches.
#define ZELM_TUNING_KEYWORDS(K)                                          \
    K(kGetParamArray, "get_param_array", CMD_REQUEST_PARAMETER_ARRAY)    \
    K(kFlushCoeffFile, "flush_coeff_file", CMD_FLUSH_COEFF_FILE)         \
    K(kProfile, "profile", CMD_PROFILE)                                  \
    K(kParam, "param", CMD_SET_PARAMETER)                                \
    K(kSetRecording, "set_recording", CMD_ENABLE_RECORDING)              \
    K(kSoundMode, "soundmode", CMD_SET_SOUND_MODE)                       \
    K(kCustomOutputMode, "customoutputmode", CMD_SET_CUSTOM_OUTPUT_MODE) \
    K(kOutputMode, "outputmode", CMD_SET_OUTPUT_MODE)                    \
    K(kLoadPreset, "loadpreset", CMD_LOAD_PRESET)                        \
    K(kLogLevel, "loglevel", CMD_SET_LOG_LEVEL)                          \
    K(kLogOutput, "logoutput", CMD_SET_LOG_OUTPUT)                       \
    K(kApoDump, "apodump", CMD_APO_DUMP)                                 \
    K(kSetTagEx, "set_tag_ex", CMD_SET_TAG_EX)                           \
    K(kCalibratePivo, "calibrate_pivo", CMD_CALIBRATE_PIVO)              \
    K(kMetersEnable, "meters_enable", CMD_METERS_ENABLE)                 \
    K(kMetersDisable, "meters_disable", CMD_METERS_DISABLE)              \
    K(kVolume, "volume", CMD_SET_SYSTEM_VOLUME)                          \
    K(kGetVersion, "get_version", CMD_GET_VERSION)

struct Keyword {
    // A view of a string literal, so nothing here owns memory or needs setting up at run time.
    std::string_view text;
    uint32_t command;
};
#define ZELM_KEYWORD_ROW(index, text, command) {text, command},
constexpr Keyword kKeywords[] = {ZELM_TUNING_KEYWORDS(ZELM_KEYWORD_ROW)};
#undef ZELM_KEYWORD_ROW
#define ZELM_KEYWORD_INDEX(index, text, command) index,
enum KeywordIndex : int { ZELM_TUNING_KEYWORDS(ZELM_KEYWORD_INDEX) kKeywordCount };
#undef ZELM_KEYWORD_INDEX

// The bytes a keyword can start with, so most positions cost one look-up.
struct KeywordStarts {
    bool table[256] = {};
    // Runs at compile time, so the table is ready before any code uses it.
    constexpr KeywordStarts() {
        for (const Keyword& keyword : kKeywords)
            table[static_cast<unsigned char>(keyword.text[0])] = true;
    }
};
// One shared constant, indexed by the unsigned byte: a plain char may be negative.
constexpr KeywordStarts kKeywordStarts;

// The keyword that begins earliest in the buffer (its index), with its
// position; -1 when the buffer holds none.
int FindFirstKeyword(std::string_view buffer, size_t& nAt) {
    // Position decides before table order. In "customoutputmode 1 2" the word "outputmode" also
    // occurs, at 6, but "customoutputmode" is found at 0 and wins; in the same way
    // "get_param_array" hides the "param" inside it. nAt is written only when a keyword is found.
    const char* bytes = buffer.data();
    const size_t size = buffer.size();
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!kKeywordStarts.table[c])
            continue;
        for (int k = 0; k < kKeywordCount; ++k) {
            const std::string_view keyword = kKeywords[k].text;
            // The length test comes before the comparison, which would otherwise read past the end
            // of the buffer.
            if (static_cast<unsigned char>(keyword[0]) == c && size - i >= keyword.size() &&
                std::memcmp(bytes + i, keyword.data(), keyword.size()) == 0) {
                nAt = i;
                return k;
            }
        }
    }
    return -1;
}

// True when the buffer ends in the first bytes of a keyword: a read may end
// inside a text line's keyword, and taking those bytes for a binary command
// word would empty the buffer and lose the line.
bool EndsInKeywordStart(std::string_view buffer) {
    // For a buffer ending in "par" the first three letters of "param" match. One letter is enough,
    // so a lone "p" at the end also makes the caller wait.
    const size_t size = buffer.size();
    for (int k = 0; k < kKeywordCount; ++k) {
        const std::string_view keyword = kKeywords[k].text;
        // Starts one short of the full keyword: a whole one would already have been found by
        // FindFirstKeyword.
        for (size_t n = keyword.size() - 1; n > 0; --n) {
            if (n <= size && std::memcmp(buffer.data() + size - n, keyword.data(), n) == 0)
                return true;
        }
    }
    return false;
}

// A buffer that begins with the frame marker or with the word of a command
// that has a binary form is binary.
bool StartsBinary(std::string_view buffer) {
    // With fewer than four bytes there is no word to judge yet, and the buffer is not called
    // binary.
    if (buffer.size() < 4)
        return false;
    uint32_t word = 0;
    std::memcpy(&word, buffer.data(), sizeof(word));
    // Apart from the frame marker, these are the commands ParseCommandData has a case for. A new
    // binary form has to be added in both places; left out here, a keyword inside its payload
    // would be taken for a text command.
    switch (word) {
        case CCommandsParser::kFrameMarker:
        case CMD_SET_PARAMETER:
        case CMD_GET_PARAMETER:
        case CMD_SET_PARAMETER_ARRAY:
        case CMD_GET_PARAMETER_ARRAY:
        case CMD_SET_CHUNK:
        case CMD_GET_CHUNK:
        case CMD_GET_VERSION:
        case CMD_REQUEST_PARAMETER:
        case CMD_REQUEST_PARAMETER_ARRAY:
        case CMD_SET_SOUND_MODE:
        case CMD_ENABLE_RECORDING:
        case CMD_SET_OUTPUT_MODE:
        case CMD_LOAD_PRESET:
        case CMD_CLOSE_ASHMEM:
        case CMD_SET_CUSTOM_OUTPUT_MODE:
        case CMD_CALIBRATE_PIVO:
            return true;
        default:
            return false;
    }
}

// The "%.*s" format takes its length as an int, so larger sizes are capped.
int ToInt(size_t n) {
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

// The caller must have checked that offset + 4 bytes are there. Copying allows any alignment, and
// the word is read in the host's byte order.
uint32_t ReadU32(std::string_view buffer, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

int32_t ReadI32(std::string_view buffer, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

// Needs eight bytes from the offset. In the array commands the values start at 12, 24 and so on,
// not always on a multiple of eight, which the copy allows.
double ReadF64(std::string_view buffer, size_t offset) {
    double value = 0;
    std::memcpy(&value, buffer.data() + offset, sizeof(value));
    return value;
}

// The same six characters isspace knows in the C locale, without its undefined result for a
// negative char.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a part of the same bytes, not a copy; text that is all spaces gives an empty view.
std::string_view Trim(std::string_view text) {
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
size_t LongestToken(std::string_view text) {
    // For "ab cdef" the answer is 4. The run starts again at each space, and the longest one seen
    // is kept.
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
// digits only, otherwise decimal digits only; a value above 32 bits fails.
bool ConvertId(std::string_view rawPiece, uint32_t& id) {
    // "0x1F" gives 31 and " 12 " gives 12. "12x", "-1", an empty piece and 4294967296 all fail.
    std::string_view piece = Trim(rawPiece);
    int base = 10;
    // The prefix is cut off here because from_chars does not accept it. A bare "0x", or one
    // followed by something other than hex digits, stays decimal and fails at the x.
    if (piece.size() > 2 && piece[0] == '0' && (piece[1] == 'x' || piece[1] == 'X')) {
        const std::string_view digits = piece.substr(2);
        if (std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
            base = 16;
            piece = digits;
        }
    }
    if (piece.empty())
        return false;
    const char* end = piece.data() + piece.size();
    uint32_t value = 0;
    // Whole piece or nothing: from_chars takes digits only (no sign, no
    // space) and refuses what does not fit.
    const std::from_chars_result result = std::from_chars(piece.data(), end, value, base);
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    // Written only on success, so a failed piece leaves the caller's id alone.
    id = value;
    return true;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The common "param" line ("ID VALUE", plain decimal numbers) read without a
// scan, which costs most of a set's parse. Anything else (signs, exponents,
// hexadecimal, inf, long ids) is left to the scan: false then, and the
// result is exactly the scan's because from_chars rounds as strtod does.
bool ReadPlainParam(std::string_view args, uint32_t& id, double& value) {
    size_t i = 0;
    const size_t n = args.size();
    while (i < n && IsSpace(args[i]))
        ++i;
    const size_t idStart = i;
    while (i < n && IsDigit(args[i]))
        ++i;
    if (i == idStart || i - idStart > 9 || i == n || !IsSpace(args[i]))
        return false;
    uint32_t parsedId = 0;
    std::from_chars(args.data() + idStart, args.data() + i, parsedId);
    while (i < n && IsSpace(args[i]))
        ++i;
    const size_t valueStart = i;
    if (i < n && args[i] == '-')
        ++i;
    const size_t intStart = i;
    while (i < n && IsDigit(args[i]))
        ++i;
    if (i == intStart)
        return false;
    if (i < n && args[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < n && IsDigit(args[i]))
            ++i;
        if (i == fractionStart)
            return false;
    }
    if (i < n && !IsSpace(args[i]))
        return false;
#if defined(__cpp_lib_to_chars)
    double parsedValue = 0;
    const std::from_chars_result result =
        std::from_chars(args.data() + valueStart, args.data() + i, parsedValue);
    if (result.ec != std::errc() || result.ptr != args.data() + i)
        return false;
    id = parsedId;
    value = parsedValue;
    return true;
#else
    // A C++ runtime without from_chars for floating point (libc++, the
    // device's): the scan reads the line, to the same value.
    static_cast<void>(valueStart);
    static_cast<void>(parsedId);
    return false;
#endif
}

// Cuts the text to capacity - 1 bytes, and the zero fill ends it and clears the rest: 10 bytes
// into a field of 8 keep 7. The capacity must be at least 1, or the subtraction would wrap.
void CopyField(char* field, size_t capacity, const char* text, size_t length) {
    size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memset(field, 0, capacity);
    std::memcpy(field, text, n);
}

// Sets the command number only; each parse function fills the fields its command uses.
std::unique_ptr<CDataAPO> NewCommand(uint32_t nCommand) {
    auto pData = std::make_unique<CDataAPO>();
    pData->nCommand = nCommand;
    return pData;
}

}  // namespace

// The unparsed bytes of a client, read in place. A parse function takes the
// bytes of the command it read (Take) or drops them all (clear), once; the
// client's buffer follows when the parse is done.
struct CCommandsParser::Input {
    // Looks into the client's own buffer, so it is good only until that buffer changes. Whatever a
    // command keeps has to be copied out of it during the parse.
    std::string_view bytes;
    // Stays 0 when a command is incomplete, which leaves the buffer as it is for the next read.
    size_t nTaken = 0;
    // Outranks nTaken when Parse applies the result.
    bool bCleared = false;

    const char* data() const { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    // Sets the amount and does not add to it: n counts from the start of the buffer and covers the
    // whole command.
    void Take(size_t n) { nTaken = n; }
    void clear() { bCleared = true; }
};

// Tries the forms in a fixed order: a text keyword unless the buffer starts as binary, then
// descriptors, then binary data. The protocol version is recorded with the command so that the
// reply can go out in the same form.
std::unique_ptr<CDataAPO> CCommandsParser::Parse(CCommandData& data) {
    Input buffer{data.m_strData.view()};
    Ptr pData;
    // A binary command is read as binary whatever its bytes hold: a preset
    // path or a value may contain a keyword.
    int nKeyword = -1;
    size_t nAt = 0;
    if (!StartsBinary(buffer.bytes))
        nKeyword = FindFirstKeyword(buffer.bytes, nAt);
    if (nKeyword >= 0) {
        pData = ParseText(nKeyword, nAt, buffer);
        if (pData)
            pData->nProtocolVersion = V_TEXT;
    } else if (!data.m_mapFDs.empty()) {
        // Waiting descriptors go before binary bytes. The byte buffer is not touched here, so
        // anything in it stays for a later call.
        return ParseFDs(data);
    } else if (!StartsBinary(buffer.bytes) && EndsInKeywordStart(buffer.bytes)) {
        // The keyword may be completed by the next read, so the bytes are kept.
        return nullptr;
    } else {
        pData = ParseBinaryData(buffer);
    }
    // Runs for a null result as well: refused bytes have to leave the buffer too. When nothing was
    // taken, Consume gets 0.
    if (buffer.bCleared)
        data.m_strData.clear();
    else
        data.m_strData.Consume(buffer.nTaken);
    return pData;
}

// Reads one line, from the keyword at nAt to its newline. What stands before the keyword goes with
// the line, because Take counts from the start of the buffer.
std::unique_ptr<CDataAPO> CCommandsParser::ParseText(int nKeyword, size_t nAt, Input& buffer) {
    const std::string_view keyword = kKeywords[nKeyword].text;
    // Searched from the keyword on, so a newline in front of it does not count as the end of the
    // line.
    const size_t nNewLine = buffer.bytes.find('\n', nAt);
    if (nNewLine == std::string_view::npos) {
        ZLOGD("nOutEndTextParam didnt find \\n in %.*s ", ToInt(buffer.size()), buffer.data());
        return nullptr;
    }
    // For "param 5 0.5" and a newline, the arguments start at 5 and are the six characters " 5
    // 0.5"; the newline is at 11, so 12 bytes are taken.
    const size_t nArgs = nAt + keyword.size();
    const std::string_view args(buffer.data() + nArgs, nNewLine - nArgs);
    ZLOGD("Recevied param %.*s value: %.*s", ToInt(keyword.size()), keyword.data(),
          ToInt(args.size()), args.data());

    if (nKeyword == kGetParamArray) {
        // Read in place: no copy of the line, one allocation for the ids.
        Ptr pData = NewCommand(CMD_REQUEST_PARAMETER_ARRAY);
        const std::string_view list = Trim(args);
        // One id more than there are commas, so the list does not grow while it is filled.
        pData->vParameterIds.reserve(
            1 + static_cast<size_t>(std::count(list.begin(), list.end(), ',')));
        // Tells whether the piece read last was a number; after the loop that is the final piece,
        // which alone decides if the list is accepted.
        bool bLastConverted = false;
        size_t start = 0;
        while (true) {
            const size_t comma = list.find(',', start);
            const std::string_view piece = list.substr(
                start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            uint32_t id = 0;
            bLastConverted = ConvertId(piece, id);
            if (bLastConverted)
                pData->vParameterIds.push_back(id);
            else
                ZLOGE("Failed convert to int: %.*s", ToInt(piece.size()), piece.data());
            if (comma == std::string_view::npos)
                break;
            start = comma + 1;
        }
        // A bad piece in the middle is skipped: "1,x,3" asks for 1 and 3. A bad last piece, as in
        // "1,2,x", refuses the list, and everything buffered goes with it.
        if (pData->vParameterIds.empty() || !bLastConverted) {
            buffer.clear();
            return nullptr;
        }
        buffer.Take(nNewLine + 1);
        return pData;
    }

    // The quick reader comes first; whatever it declines falls through to the scan below.
    if (nKeyword == kParam) {
        uint32_t id = 0;
        double value = 0;
        if (ReadPlainParam(args, id, value)) {
            Ptr pData = NewCommand(kKeywords[nKeyword].command);
            pData->nParameterId = id;
            pData->dValue = value;
            buffer.Take(nNewLine + 1);
            return pData;
        }
    }

    // The scans need a terminated copy of the arguments: on the buffer itself
    // they would read on past the newline.
    const std::string strArgs(args);
    const char* szArgs = strArgs.c_str();
    Ptr pData = NewCommand(kKeywords[nKeyword].command);
    // Set by the recording command alone: its failure empties the whole buffer, while the others
    // lose just their line.
    bool bEmptyOnFailure = false;
    bool bRead = false;
    switch (nKeyword) {
        case kParam:
            // The count of converted fields decides: an id without a value gives 1 and is refused.
            bRead = std::sscanf(szArgs, " %u %lf", &pData->nParameterId, &pData->dValue) == 2;
            break;
        case kSoundMode:
            bRead = std::sscanf(szArgs, " %d", &pData->nSoundMode) == 1;
            break;
        case kOutputMode:
            bRead = std::sscanf(szArgs, " %d", &pData->nOutputMode) == 1;
            break;
        case kCustomOutputMode:
            bRead =
                std::sscanf(szArgs, " %d %d", &pData->nOutputMode, &pData->nCustomOutputMode) == 2;
            break;
        case kProfile: {
            int32_t status = 0;
            // Read as signed and stored as unsigned, so -1 becomes 0xFFFFFFFF.
            bRead = std::sscanf(szArgs, " %d", &status) == 1;
            pData->nStatus = static_cast<uint32_t>(status);
            break;
        }
        case kLoadPreset:
        case kFlushCoeffFile:
            // The token length is tested before the scan, which would silently cut a longer path.
            // The scan writes up to 1024 characters and a terminator.
            bRead = LongestToken(args) <= kMaxPathLength &&
                    std::sscanf(szArgs, "%1024s", pData->szPath) == 1;
            break;
        case kLogLevel:
        case kLogOutput:
            // Strictly less than kNameSize, because the terminator needs a place as well. Both the
            // name and the number are required.
            bRead = LongestToken(args) < CDataAPO::kNameSize &&
                    std::sscanf(szArgs, "%255s %d", pData->szName, &pData->nLevel) == 2;
            break;
        case kVolume:
            bRead = std::sscanf(szArgs, " %lf", &pData->dValue) == 1;
            break;
        case kSetRecording: {
            bEmptyOnFailure = true;
            const int n = LongestToken(args) <= kMaxPathLength
                              ? std::sscanf(szArgs, " %u %1024s", &pData->nStatus, pData->szPath)
                              : 0;
            // Accepts "0" by itself, or "1" with a prefix. "1" without a prefix and "0" with one
            // are both refused.
            bRead = (n == 1 && pData->nStatus == 0) || (n == 2 && pData->nStatus == 1);
            break;
        }
        case kSetTagEx:
            // "[-1:2][0x1,0x4]" gives output mode -1, sound mode 2, disable mask 1 and enable mask
            // 4. The brackets and the comma must stand exactly there.
            bRead = std::sscanf(szArgs, " [%d:%d][0x%X,0x%X]", &pData->nOutputMode,
                                &pData->nSoundMode, &pData->nTagDisable, &pData->nTagEnable) == 4;
            if (bRead)
                ZLOGD("Received SetTagEX om:%d sm:%d tag disable 0x%08x tag enable 0x%08x",
                      pData->nOutputMode, pData->nSoundMode, pData->nTagDisable, pData->nTagEnable);
            break;
        default:
            // apodump, calibrate_pivo, meters_enable, meters_disable,
            // get_version: the rest of the line is not read.
            bRead = true;
            break;
    }

    if (!bRead) {
        ZLOGE("sscanf failed on %s ", szArgs);
        // The line is whole and will never scan: kept, it would hold back
        // every later command of the connection. It goes, like rejected
        // binary data, so the next line is read.
        if (bEmptyOnFailure)
            buffer.clear();
        else
            buffer.Take(nNewLine + 1);
        return nullptr;
    }
    // Includes the newline, so the next call starts at the following line.
    buffer.Take(nNewLine + 1);
    return pData;
}

// Hands over one waiting entry a call, so several entries need several calls.
std::unique_ptr<CDataAPO> CCommandsParser::ParseFDs(CCommandData& data) {
    if (data.m_mapFDs.empty()) {
        ZLOGI("pData->GetFDs() size is in correct: %d ", 0);
        return nullptr;
    }
    auto it = data.m_mapFDs.begin();
    Ptr pData = NewCommand(CMD_SET_FDS);
    // The descriptors are copied because a map's key is constant; the data string can be moved, as
    // its entry is erased right after.
    pData->vFDs = it->first;
    pData->strFDData = std::move(it->second);
    // The record owns the descriptors now: the entry goes without closing.
    data.m_mapFDs.erase(it);
    return pData;
}

// Handles both binary forms. The version set here decides later whether SendCommand puts a frame
// header on the reply.
std::unique_ptr<CDataAPO> CCommandsParser::ParseBinaryData(Input& buffer) {
    if (buffer.size() < 4)
        return nullptr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
    ZLOGV("Received barker received: 0x%02x 0x%02x 0x%02x 0x%02x", bytes[0], bytes[1], bytes[2],
          bytes[3]);
    const uint32_t nWord = ReadU32(buffer.bytes, 0);
    Ptr pData;
    // A framed command carries its length with it; a bare one has to be measured by its own parse
    // function.
    if (nWord == kFrameMarker) {
        pData = ParseBinaryDataNewFormat(buffer);
        if (pData)
            pData->nProtocolVersion = V_2;
    } else if (nWord >= 1 && nWord <= CMD_LAST) {
        pData = ParseCommandData(buffer);
        if (pData)
            pData->nProtocolVersion = V_1;
    } else {
        // An unknown word gives no length, so the start of the next command cannot be found and
        // all the bytes are dropped.
        ZLOGE("Invalid Command: %d", static_cast<int32_t>(nWord));
        buffer.clear();
    }
    return pData;
}

// A frame is the marker, a length word and that many bytes of payload, which hold one command in
// the bare form.
std::unique_ptr<CDataAPO> CCommandsParser::ParseBinaryDataNewFormat(Input& buffer) {
    // The length word must be there before anything can be decided; a frame
    // of length 0 is then dropped at once rather than waiting for more bytes.
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nLen = ReadU32(buffer.bytes, 4);
    // Refused before the wait below: otherwise the buffer would go on filling for a frame that is
    // too large.
    if (nLen > kMaxFrameLength) {
        ZLOGD("nLen is too big: %d", static_cast<int32_t>(nLen));
        buffer.clear();
        return nullptr;
    }
    // Added in 64 bits, so the sum cannot wrap round to a small number.
    const uint64_t nFrame = 8 + static_cast<uint64_t>(nLen);
    // Nothing is taken, so the same frame is looked at again when more has arrived.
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
        // Read within the frame: what the payload's parse would take or
        // drop of it goes with the frame anyway.
        Input payload{buffer.bytes.substr(8, nLen)};
        pData = ParseCommandData(payload);
    }
    // The whole frame goes, whatever came of its payload. A set-parameter command needs 16 bytes;
    // in a frame of 8 it yields null, and the next command is read from the byte after the frame.
    buffer.Take(static_cast<size_t>(nFrame));
    return pData;
}

// Sends the bytes to the function that knows the command's layout. The buffer is either the
// client's own or the payload of one frame.
std::unique_ptr<CDataAPO> CCommandsParser::ParseCommandData(Input& buffer) {
    if (buffer.size() < 4)
        return nullptr;
    const uint32_t nCommand = ReadU32(buffer.bytes, 0);
    // The bare form was checked by the caller; for a framed payload this is the first check of its
    // command word.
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
            // The word is in range but has no binary layout here, so its length is unknown and the
            // rest cannot be split into commands.
            buffer.clear();
            return nullptr;
    }
}

// Sixteen bytes in all: command word, id at 4, value at 8. The get form has the same layout, value
// included.
std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetParameter(uint32_t nCommand, Input& buffer) {
    if (buffer.size() < 16) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    pData->nParameterId = ReadU32(buffer.bytes, 4);
    pData->dValue = ReadF64(buffer.bytes, 8);
    buffer.Take(16);
    return pData;
}

// The command word and a count, followed by 12 bytes for each pair of id and value.
std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetParameterArray(uint32_t nCommand,
                                                                     Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small, not enougt to read count %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nCount = ReadU32(buffer.bytes, 4);
    // Has to be computed in 64 bits. A count of 357913942 would come to 16 in 32 bits, and a short
    // buffer would then pass the size test.
    const uint64_t nSize = 8 + 12 * static_cast<uint64_t>(nCount);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nCountParam %d, strData size %d ",
              static_cast<int32_t>(nCount), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    // Allocated only now, when the bytes are known to be there, so the memory used is bound by
    // what was received.
    pData->vParameterIds.resize(nCount);
    pData->vValues.resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        // The second pair has its id at 20 and its value at 24.
        const size_t offset = 8 + 12 * static_cast<size_t>(i);
        pData->vParameterIds[i] = ReadU32(buffer.bytes, offset);
        pData->vValues[i] = ReadF64(buffer.bytes, offset + 4);
    }
    buffer.Take(static_cast<size_t>(nSize));
    return pData;
}

// Command word, chunk id at 4, size at 8, and the bytes from 12 on: a chunk of 5 bytes makes a
// command of 17.
std::unique_ptr<CDataAPO> CCommandsParser::ParseGetSetChunk(uint32_t nCommand, Input& buffer) {
    if (buffer.size() < 12) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nChunkSize = ReadU32(buffer.bytes, 8);
    const uint64_t nSize = 12 + static_cast<uint64_t>(nChunkSize);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nSize %d, strData size %d ",
              static_cast<int32_t>(nChunkSize), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    pData->nChunkId = ReadU32(buffer.bytes, 4);
    // Copied by length, so zero bytes inside the chunk are kept.
    pData->strChunk = std::string(buffer.bytes.substr(12, nChunkSize));
    buffer.Take(static_cast<size_t>(nSize));
    return pData;
}

// The command is its word and nothing else. The caller has already checked that the four bytes are
// there.
std::unique_ptr<CDataAPO> CCommandsParser::ParseCommandWord(uint32_t nCommand, Input& buffer) {
    buffer.Take(4);
    return NewCommand(nCommand);
}

// Eight bytes: the command word and the id. The value is absent, unlike in the get form.
std::unique_ptr<CDataAPO> CCommandsParser::ParseRequestParameter(Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_REQUEST_PARAMETER);
    pData->nParameterId = ReadU32(buffer.bytes, 4);
    buffer.Take(8);
    return pData;
}

// Four bytes an id after the count, so three ids make 20 bytes. A count of 0 is accepted and gives
// a command with an empty list.
std::unique_ptr<CDataAPO> CCommandsParser::ParseRequestParameterArray(Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small, not enough to read count %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nCount = ReadU32(buffer.bytes, 4);
    // In 64 bits for the same reason as in the other array command: four times a large count would
    // wrap.
    const uint64_t nSize = 8 + 4 * static_cast<uint64_t>(nCount);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read nCountParam %d, strData size %d ",
              static_cast<int32_t>(nCount), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_REQUEST_PARAMETER_ARRAY);
    pData->vParameterIds.resize(nCount);
    for (uint32_t i = 0; i < nCount; ++i)
        pData->vParameterIds[i] = ReadU32(buffer.bytes, 8 + 4 * static_cast<size_t>(i));
    buffer.Take(static_cast<size_t>(nSize));
    return pData;
}

// One layout for two commands; the command number decides which field gets the mode. It is read as
// signed, so -1 stays -1.
std::unique_ptr<CDataAPO> CCommandsParser::ParseMode(uint32_t nCommand, Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(nCommand);
    if (nCommand == CMD_SET_SOUND_MODE)
        pData->nSoundMode = ReadI32(buffer.bytes, 4);
    else
        pData->nOutputMode = ReadI32(buffer.bytes, 4);
    buffer.Take(8);
    return pData;
}

// The length depends on the status: 8 bytes to stop, and 12 plus the prefix to start. Each part is
// checked before it is read, and a short buffer is left as it is.
std::unique_ptr<CDataAPO> CCommandsParser::ParseEnableRecording(Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nStatus = ReadU32(buffer.bytes, 4);
    // The status decides how long the command is, so with any other value its end cannot be told
    // and the buffer is emptied.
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
        const uint32_t nPathLen = ReadU32(buffer.bytes, 8);
        // Checked before waiting for the prefix, so an excessive length is refused at once. A
        // length equal to kMaxPathLength is refused too, while 0 gives an empty prefix.
        if (nPathLen >= kMaxPathLength) {
            ZLOGE("Received invalid path size %d", static_cast<int32_t>(nPathLen));
            buffer.clear();
            return nullptr;
        }
        // A prefix of 4 bytes makes a command of 16.
        nSize = 12 + static_cast<size_t>(nPathLen);
        if (buffer.size() < nSize) {
            ZLOGI("strData size is too small %d, didn't receive enough for record prefix",
                  ToInt(buffer.size()));
            return nullptr;
        }
        // The prefix comes without a terminator; the copy adds one.
        CopyField(pData->szPath, sizeof(pData->szPath), buffer.data() + 12, nPathLen);
    }
    ZLOGD("ParseEnableRecording() recording status %d prefix %s", static_cast<int32_t>(nStatus),
          pData->szPath);
    buffer.Take(nSize);
    return pData;
}

// Command word, path length at 4, and the path from 8 on.
std::unique_ptr<CDataAPO> CCommandsParser::ParseLoadPreset(Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nPathLen = ReadU32(buffer.bytes, 4);
    if (nPathLen == 0 || nPathLen > kMaxPathLength) {
        ZLOGI("the length of file path is wrong %d, it should be less then %d or meaningful",
              static_cast<int32_t>(nPathLen), static_cast<int>(kMaxPathLength));
        return nullptr;
    }
    // The length has passed its limit by now, so the sum stays small: a path of 9 bytes makes 17.
    const size_t nSize = 8 + static_cast<size_t>(nPathLen);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small, not enougt to read file path %d, strData size %d ",
              static_cast<int32_t>(nPathLen), ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_LOAD_PRESET);
    // The path has no terminator in the buffer either, so it is copied by its length.
    CopyField(pData->szPath, sizeof(pData->szPath), buffer.data() + 8, nPathLen);
    ZLOGD("ParseLoadPreset() file path %s  size = %d   nLengthFilePath = %d", pData->szPath,
          ToInt(buffer.size()), static_cast<int32_t>(nPathLen));
    buffer.Take(nSize);
    return pData;
}

// The name's length stands at 4 and the name starts at 8. There is no upper limit of its own; the
// command waits until that many bytes have come.
std::unique_ptr<CDataAPO> CCommandsParser::ParseCloseAshmem(Input& buffer) {
    if (buffer.size() < 8) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    const uint32_t nNameLen = ReadU32(buffer.bytes, 4);
    const uint64_t nSize = 8 + static_cast<uint64_t>(nNameLen);
    if (buffer.size() < nSize) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_CLOSE_ASHMEM);
    pData->nAshmemNameLength = nNameLen;
    // Keeps exactly nNameLen bytes, with any zero bytes among them.
    pData->strAshmemName = std::string(buffer.bytes.substr(8, nNameLen));
    ZLOGD("strAshmemName %.*s", ToInt(pData->strAshmemName.size()), pData->strAshmemName.data());
    buffer.Take(static_cast<size_t>(nSize));
    return pData;
}

// Twelve bytes: the command word and two signed modes, the output mode before the custom one.
std::unique_ptr<CDataAPO> CCommandsParser::ParseSetCustomOutputMode(Input& buffer) {
    if (buffer.size() < 12) {
        ZLOGI("strData size is too small %d ", ToInt(buffer.size()));
        return nullptr;
    }
    Ptr pData = NewCommand(CMD_SET_CUSTOM_OUTPUT_MODE);
    pData->nOutputMode = ReadI32(buffer.bytes, 4);
    pData->nCustomOutputMode = ReadI32(buffer.bytes, 8);
    buffer.Take(12);
    return pData;
}

}  // namespace OrvexFX
