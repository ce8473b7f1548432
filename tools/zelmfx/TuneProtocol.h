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
// False with a message naming what is wrong, also for fields the server
// cannot hold in any form: a preset path of 1 to 1024 bytes, a recording
// prefix of 1 to 1023, a log tag or output name of 1 to 255 without white
// space (those go only as text), none with a NUL byte.
bool ParseTuneWords(const std::vector<std::string>& words, TuneRequest& request,
                    std::string& error);
// The command words with their arguments, one line each (for help texts).
const char* TuneCommandSummary();

// One encoded request: the bytes to send and the form they are in.
struct TuneBytes {
    std::string bytes;
    TuneForm form = TuneForm::V1;
};

// The request in the form asked for (text for the text-only commands). A
// set of several values is one array command in binary and one line per
// value as text; a get of one id is a request of one parameter in binary.
// False when the request cannot travel in that form: a path with white
// space as a text line (the server's scan stops at it), or more than a
// frame holds.
bool EncodeTuneRequest(const TuneRequest& request, TuneForm form, std::vector<TuneBytes>& out,
                       std::string& error);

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
