// zelmfx tune: the tuning protocol as a tuner speaks it. A request is read
// from words ("set 2=-20", "sound-mode 3", ...) and encoded in one of the
// three forms the servers take on one stream: a text line, a bare binary
// command or a binary command inside a frame. Replies (parameter values)
// are decoded from the bytes a server sends back.
//
// Commands that exist only as text lines (tags, log level and output,
// meters, dump) go out as text lines whatever the form asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelmfx {

enum class TuneForm { V1, V2, Text };
const char* TuneFormName(TuneForm form);

struct TuneRequest {
    enum Kind {
        Get,
        Set,
        SoundMode,
        OutputMode,
        CustomOutputMode,
        Tag,
        LoadPreset,
        RecordOn,
        RecordOff,
        LogLevel,
        LogOutput,
        MetersOn,
        MetersOff,
        Dump,
    };
    Kind kind = Get;
    std::vector<uint32_t> ids;         // Get, Set
    std::vector<double> values;        // Set
    int32_t first = 0;                 // sound mode; output mode; custom: output mode; tag: om
    int32_t second = 0;                // custom: custom output mode; tag: sm; log level
    uint32_t disable = 0, enable = 0;  // Tag
    std::string text;                  // preset path, recording prefix, log tag, log output name
    bool on = false;                   // LogOutput

    bool WantsReply() const { return kind == Get; }
};

// The words of one command, as on the command line ("get", "2", "0x10").
// False with a message naming what is wrong.
bool ParseTuneWords(const std::vector<std::string>& words, TuneRequest& request,
                    std::string& error);
// The command words with their arguments, one line each (for help texts).
const char* TuneCommandSummary();

// One encoded request: the bytes to send, the form they are in and the
// text keyword's rank (see below; -1 for binary bytes).
struct TuneBytes {
    std::string bytes;
    TuneForm form = TuneForm::V1;
    int rank = -1;
};

// The request in the form asked for (text for the text-only commands). A
// set of several values is one array command in binary and one line per
// value as text; a get of one id is a request of one parameter in binary.
// False when the request cannot travel: a name or path with white space,
// or bytes holding a text keyword, which the server would take for a text
// command.
bool EncodeTuneRequest(const TuneRequest& request, TuneForm form, std::vector<TuneBytes>& out,
                       std::string& error);

// The binary request of one parameter (the client's way to learn that the
// server took everything sent before: see TuneClient).
TuneBytes EncodeRequestParameter(uint32_t id, TuneForm form);

// Servers look for the text keywords anywhere in a client's buffer and take
// the highest ranked (0 first) before any other bytes, cutting what lies
// before its line. Rank of a text line's keyword, -1 when none.
int TextKeywordRank(const std::string& line);
// True when bytes hold any keyword of the text form.
bool HoldsTextKeyword(const std::string& bytes);

// A decoded reply: parameter ids and values.
struct TuneReply {
    std::vector<uint32_t> ids;
    std::vector<double> values;
};

// Decodes one reply from the front of buffer, for a request sent in form
// (text requests get text replies). Returns the bytes it took, 0 when the
// reply is not complete yet, and -1 when the bytes are not a reply.
long DecodeTuneReply(const std::string& buffer, TuneForm form, TuneReply& reply);

}  // namespace zelmfx
