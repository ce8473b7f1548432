#include "TuneProtocol.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Shared/Utils/ByteIo.h"

namespace zelmfx {
namespace {

// Command numbers and the frame marker of the wire format.
constexpr uint32_t kSetParameter = 1;
constexpr uint32_t kGetParameter = 2;  // reply of a parameter request
constexpr uint32_t kSetParameterArray = 3;
constexpr uint32_t kGetParameterArray = 4;  // reply of an array request
constexpr uint32_t kRequestParameter = 10;
constexpr uint32_t kRequestParameterArray = 11;
constexpr uint32_t kSetSoundMode = 12;
constexpr uint32_t kEnableRecording = 13;
constexpr uint32_t kSetOutputMode = 14;
constexpr uint32_t kLoadPreset = 15;
constexpr uint32_t kSetCustomOutputMode = 18;
constexpr uint32_t kFrameMarker = 0x11CAECA1u;
// Bounds the body of a v2 frame, both sent and received, without the 8 bytes of marker and size.
// DecodeTuneReply also uses it to cap the count of an array reply.
constexpr uint32_t kMaxFrame = 20000;
// The longest preset path. A binary recording prefix must be shorter (a
// text one may not), so a prefix is held to 1023 bytes in every form.
constexpr size_t kMaxPath = 1024;
constexpr size_t kMaxName = 255;  // log tag, log output name

void PutU32(std::string& out, uint32_t v) {
    OrvexFX::AppendLE(out, v);
}

void PutF64(std::string& out, double v) {
    OrvexFX::AppendLE(out, v);
}

// A value at `at` of a reply (the caller has checked its length).
template <typename T>
T GetLE(const std::string& in, size_t at) {
    T v{};
    OrvexFX::ByteCursor cursor(in.data(), in.size());
    if (cursor.Seek(at))
        cursor.Read(v);
    return v;
}

uint32_t GetU32(const std::string& in, size_t at) {
    return GetLE<uint32_t>(in, at);
}

double GetF64(const std::string& in, size_t at) {
    return GetLE<double>(in, at);
}

// Whole numbers in decimal or 0x hexadecimal, within [lo, hi].
bool ToInt(const std::string& text, long long lo, long long hi, long long& out) {
    if (text.empty())
        return false;
    // strtoll and strtoull report overflow only through errno, which they do not clear on success,
    // so it must be zero beforehand.
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // Base 10 rather than 0, so a leading zero does not mean octal: "010" is 10, and "0x10" is 16.
    long long v = hex ? static_cast<long long>(std::strtoull(text.c_str() + 2, &end, 16))
                      : std::strtoll(text.c_str(), &end, 10);
    // The text must be used up to its end: "12x" stops at the "x" and fails. out keeps its old
    // value on any failure.
    if (errno != 0 || end == nullptr || *end != '\0' || (hex && text.size() == 2) || v < lo ||
        v > hi)
        return false;
    out = v;
    return true;
}

// Takes what strtod takes, "nan" and "inf" among it, provided nothing follows the number. Unlike
// ToInt it writes out even when it then returns false.
bool ToDouble(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0';
}

// An id is any unsigned 32-bit number; 4294967295 passes and -1 does not.
bool ToId(const std::string& text, uint32_t& id) {
    long long v = 0;
    if (!ToInt(text, 0, UINT32_MAX, v))
        return false;
    id = static_cast<uint32_t>(v);
    return true;
}

// Modes are signed, as -1 stands for the current mode in a tag command. Binary forms send the same
// 32 bits, so -1 goes out as 0xFFFFFFFF.
bool ToMode(const std::string& text, int32_t& mode) {
    long long v = 0;
    if (!ToInt(text, INT32_MIN, INT32_MAX, v))
        return false;
    mode = static_cast<int32_t>(v);
    return true;
}

bool ToMask(const std::string& text, uint32_t& mask) {
    return ToId(text, mask);
}

// A name or path of any form: the server keeps it as a terminated string,
// so a NUL would cut it.
bool CheckField(const std::string& field, size_t max, const char* what, std::string& error) {
    if (field.empty() || field.size() > max) {
        error = std::string(what) + " must have 1 to " + std::to_string(max) + " bytes";
        return false;
    }
    if (field.find('\0') != std::string::npos) {
        error = std::string(what) + " may not hold a NUL byte";
        return false;
    }
    return true;
}

// The server reads a text line's name or path with a "%s" scan, which stops
// at the white space of the C locale; what holds some cannot go as text.
bool CheckTextWord(const std::string& word, const char* what, std::string& error) {
    if (word.find_first_of(" \t\n\v\f\r") != std::string::npos) {
        error = std::string(what) +
                " may not hold white space in a text line (send it in a binary form)";
        return false;
    }
    return true;
}

// 17 significant digits bring back the exact double when the server parses the text: 0.1 is
// written as 0.10000000000000001. The longest result has 24 characters, so 40 are ample.
std::string FormatValue(double v) {
    char buf[40];
    std::snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

// The body is the command number and its payload. v2 puts the marker and the body's size before
// it: a request for one parameter has a body of 8 bytes, so it takes 8 in v1 and 16 in v2.
TuneBytes Binary(uint32_t command, const std::string& payload, TuneForm form) {
    TuneBytes b;
    std::string body;
    PutU32(body, command);
    body += payload;
    if (form == TuneForm::V2) {
        PutU32(b.bytes, kFrameMarker);
        PutU32(b.bytes, static_cast<uint32_t>(body.size()));
        b.form = TuneForm::V2;
    } else {
        b.form = TuneForm::V1;
    }
    b.bytes += body;
    return b;
}

// The newline ends the command. The result is marked as text whatever form was asked for, which
// lets the size check at the end of EncodeTuneRequest pass it by.
TuneBytes Text(const std::string& line) {
    TuneBytes b;
    b.bytes = line + "\n";
    b.form = TuneForm::Text;
    return b;
}

TuneBytes RequestParameter(uint32_t id, TuneForm form) {
    std::string p;
    PutU32(p, id);
    return Binary(kRequestParameter, p, form);
}

// A command's word, the kind it starts as, and the usage shown with an error. "record" and
// "meters" start as their On kind, and the parser changes it when the argument is "off".
struct CommandWords {
    const char* word;
    TuneRequest::Kind kind;
    const char* usage;
};

const CommandWords kCommands[] = {
    {"get", TuneRequest::Get, "get ID..."},
    {"set", TuneRequest::Set, "set ID=VALUE..."},
    {"sound-mode", TuneRequest::SoundMode, "sound-mode N"},
    {"output-mode", TuneRequest::OutputMode, "output-mode N"},
    {"custom-output-mode", TuneRequest::CustomOutputMode, "custom-output-mode OM CUSTOM"},
    {"tag", TuneRequest::Tag, "tag OM SM DISABLE ENABLE"},
    {"load-preset", TuneRequest::LoadPreset, "load-preset PATH"},
    {"record", TuneRequest::RecordOn, "record on PREFIX|off"},
    {"log-level", TuneRequest::LogLevel, "log-level TAG LEVEL"},
    {"log-output", TuneRequest::LogOutput, "log-output NAME on|off"},
    {"meters", TuneRequest::MetersOn, "meters on|off"},
    {"dump", TuneRequest::Dump, "dump"},
};

}  // namespace

// The switch has no default, so a compiler can warn about a form left out; the last return serves
// values outside the enum.
const char* TuneFormName(TuneForm form) {
    switch (form) {
        case TuneForm::V1:
            return "v1";
        case TuneForm::V2:
            return "v2";
        case TuneForm::Text:
            return "text";
    }
    return "?";
}

// Built on the first call and kept for the rest of the program, so the returned pointer stays
// valid. The lines are parted by newlines, with none after the last.
const char* TuneCommandSummary() {
    static const std::string summary = [] {
        std::string s;
        for (const CommandWords& c : kCommands)
            s += std::string(s.empty() ? "" : "\n") + c.usage;
        return s;
    }();
    return summary.c_str();
}

bool ParseTuneWords(const std::vector<std::string>& words, TuneRequest& r, std::string& error) {
    // Starts from a fresh request, so lists and text of an earlier command cannot leak into this
    // one. After a failure r may be partly filled and must not be used.
    r = TuneRequest();
    if (words.empty()) {
        error = "no command";
        return false;
    }
    const CommandWords* c = nullptr;
    for (const CommandWords& k : kCommands)
        if (words[0] == k.word)
            c = &k;
    if (c == nullptr) {
        error = "unknown command \"" + words[0] + "\"";
        return false;
    }
    const std::vector<std::string> args(words.begin() + 1, words.end());
    const std::string usage = std::string("usage: ") + c->usage;
    // Gives the usage alone for a wrong count of words, or a reason with the usage after it. It
    // returns false so that a case can return its result directly.
    auto fail = [&](const std::string& why) {
        error = why.empty() ? usage : why + " (" + usage + ")";
        return false;
    };
    r.kind = c->kind;
    switch (c->kind) {
        case TuneRequest::Get:
            if (args.empty())
                return fail("");
            for (const std::string& a : args) {
                uint32_t id = 0;
                if (!ToId(a, id))
                    return fail("\"" + a + "\" is not a parameter id");
                r.ids.push_back(id);
            }
            return true;
        case TuneRequest::Set:
            if (args.empty())
                return fail("");
            for (const std::string& a : args) {
                // The first "=" splits, so "2=-0.5" gives id 2 and value -0.5. An id given twice
                // is kept twice, in the order written.
                size_t eq = a.find('=');
                uint32_t id = 0;
                double v = 0.0;
                if (eq == std::string::npos || !ToId(a.substr(0, eq), id) ||
                    !ToDouble(a.substr(eq + 1), v))
                    return fail("\"" + a + "\" is not ID=VALUE");
                r.ids.push_back(id);
                r.values.push_back(v);
            }
            return true;
        case TuneRequest::SoundMode:
        case TuneRequest::OutputMode:
            if (args.size() != 1 || !ToMode(args[0], r.first))
                return fail("");
            return true;
        case TuneRequest::CustomOutputMode:
            if (args.size() != 2 || !ToMode(args[0], r.first) || !ToMode(args[1], r.second))
                return fail("");
            return true;
        case TuneRequest::Tag:
            if (args.size() != 4 || !ToMode(args[0], r.first) || !ToMode(args[1], r.second) ||
                !ToMask(args[2], r.disable) || !ToMask(args[3], r.enable))
                return fail("");
            return true;
        case TuneRequest::LoadPreset:
            if (args.size() != 1)
                return fail("");
            r.text = args[0];
            // Only what holds in every form is checked here. White space is allowed in binary, so
            // EncodeTuneRequest looks for it when the form is text.
            return CheckField(r.text, kMaxPath, "the preset path", error);
        case TuneRequest::RecordOn:
        case TuneRequest::RecordOff:
            if (args.size() == 1 && args[0] == "off") {
                r.kind = TuneRequest::RecordOff;
                return true;
            }
            if (args.size() != 2 || args[0] != "on")
                return fail("");
            r.text = args[1];
            return CheckField(r.text, kMaxPath - 1, "the recording prefix", error);
        case TuneRequest::LogLevel:
            if (args.size() != 2 || !ToMode(args[1], r.second))
                return fail("");
            // The log commands have no binary form, so their white space check can be made here,
            // before the form is known.
            r.text = args[0];
            return CheckField(r.text, kMaxName, "the log tag", error) &&
                   CheckTextWord(r.text, "the log tag", error);
        case TuneRequest::LogOutput:
            if (args.size() != 2 || (args[1] != "on" && args[1] != "off"))
                return fail("");
            r.text = args[0];
            r.on = args[1] == "on";
            return CheckField(r.text, kMaxName, "the log output name", error) &&
                   CheckTextWord(r.text, "the log output name", error);
        case TuneRequest::MetersOn:
        case TuneRequest::MetersOff:
            if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
                return fail("");
            r.kind = args[0] == "on" ? TuneRequest::MetersOn : TuneRequest::MetersOff;
            return true;
        case TuneRequest::Dump:
            if (!args.empty())
                return fail("");
            return true;
    }
    return fail("");
}

bool EncodeTuneRequest(const TuneRequest& r, TuneForm form, std::vector<TuneBytes>& out,
                       std::string& error) {
    // On failure out may still hold parts, so the caller must look at the return value before
    // sending. On success it holds one part, or one for each id when a set goes as text.
    out.clear();
    const bool text = form == TuneForm::Text;
    std::string p;
    switch (r.kind) {
        case TuneRequest::Get:
            if (text) {
                std::string line = "get_param_array ";
                for (size_t i = 0; i < r.ids.size(); ++i)
                    line += (i == 0 ? "" : ",") + std::to_string(r.ids[i]);
                out.push_back(Text(line));
            } else if (r.ids.size() == 1) {
                // One id uses the short command and any other number the array command, and the
                // server's reply differs in the same way. DecodeTuneReply takes both kinds, so the
                // caller need not know which was sent.
                out.push_back(RequestParameter(r.ids[0], form));
            } else {
                PutU32(p, static_cast<uint32_t>(r.ids.size()));
                for (uint32_t id : r.ids)
                    PutU32(p, id);
                out.push_back(Binary(kRequestParameterArray, p, form));
            }
            break;
        case TuneRequest::Set:
            if (text) {
                // A text line sets one parameter, so a set of three becomes three lines, which the
                // server takes one after the other. The binary forms send them as a single
                // command.
                for (size_t i = 0; i < r.ids.size(); ++i)
                    out.push_back(
                        Text("param " + std::to_string(r.ids[i]) + " " + FormatValue(r.values[i])));
            } else if (r.ids.size() == 1) {
                PutU32(p, r.ids[0]);
                PutF64(p, r.values[0]);
                out.push_back(Binary(kSetParameter, p, form));
            } else {
                // A count, then 12 bytes for each pair: 4 of id and 8 of value. In v2 the body is
                // 8 + 12 * n bytes, so 1666 pairs make exactly 20000 and 1667 are refused below.
                PutU32(p, static_cast<uint32_t>(r.ids.size()));
                for (size_t i = 0; i < r.ids.size(); ++i) {
                    PutU32(p, r.ids[i]);
                    PutF64(p, r.values[i]);
                }
                out.push_back(Binary(kSetParameterArray, p, form));
            }
            break;
        case TuneRequest::SoundMode:
        case TuneRequest::OutputMode: {
            const bool sound = r.kind == TuneRequest::SoundMode;
            if (text) {
                out.push_back(Text(std::string(sound ? "soundmode " : "outputmode ") +
                                   std::to_string(r.first)));
            } else {
                PutU32(p, static_cast<uint32_t>(r.first));
                out.push_back(Binary(sound ? kSetSoundMode : kSetOutputMode, p, form));
            }
            break;
        }
        case TuneRequest::CustomOutputMode:
            if (text) {
                out.push_back(Text("customoutputmode " + std::to_string(r.first) + " " +
                                   std::to_string(r.second)));
            } else {
                PutU32(p, static_cast<uint32_t>(r.first));
                PutU32(p, static_cast<uint32_t>(r.second));
                out.push_back(Binary(kSetCustomOutputMode, p, form));
            }
            break;
        case TuneRequest::LoadPreset:
            if (text) {
                if (!CheckTextWord(r.text, "the preset path", error))
                    return false;
                out.push_back(Text("loadpreset " + r.text));
            } else {
                // The length goes first and no terminator follows, which is why a binary form can
                // carry white space.
                PutU32(p, static_cast<uint32_t>(r.text.size()));
                p += r.text;
                out.push_back(Binary(kLoadPreset, p, form));
            }
            break;
        case TuneRequest::RecordOn:
        case TuneRequest::RecordOff: {
            const bool on = r.kind == TuneRequest::RecordOn;
            if (text) {
                if (on && !CheckTextWord(r.text, "the recording prefix", error))
                    return false;
                out.push_back(Text(on ? "set_recording 1 " + r.text : "set_recording 0"));
            } else {
                // The on flag comes first; the prefix and its length follow only when recording is
                // switched on.
                PutU32(p, on ? 1u : 0u);
                if (on) {
                    PutU32(p, static_cast<uint32_t>(r.text.size()));
                    p += r.text;
                }
                out.push_back(Binary(kEnableRecording, p, form));
            }
            break;
        }
        // From here on each command is a text line in every form. The longest tag line has 59
        // characters, so 96 hold it; modes -1 and 3 with masks 1 and 32 give "set_tag_ex
        // [-1:3][0x1,0x20]".
        case TuneRequest::Tag: {
            char line[96];
            std::snprintf(line, sizeof(line), "set_tag_ex [%d:%d][0x%X,0x%X]", r.first, r.second,
                          r.disable, r.enable);
            out.push_back(Text(line));
            break;
        }
        case TuneRequest::LogLevel:
            out.push_back(Text("loglevel " + r.text + " " + std::to_string(r.second)));
            break;
        case TuneRequest::LogOutput:
            out.push_back(Text("logoutput " + r.text + (r.on ? " 1" : " 0")));
            break;
        case TuneRequest::MetersOn:
            out.push_back(Text("meters_enable"));
            break;
        case TuneRequest::MetersOff:
            out.push_back(Text("meters_disable"));
            break;
        case TuneRequest::Dump:
            out.push_back(Text("apodump"));
            break;
    }
    for (const TuneBytes& b : out) {
        // The 8 bytes are the marker and the size field, which the limit does not count. Each v2
        // part starts with them, so the subtraction cannot wrap.
        if (b.form == TuneForm::V2 && b.bytes.size() - 8 > kMaxFrame) {
            error = "the command is longer than a frame may be";
            return false;
        }
    }
    return true;
}

long DecodeTuneReply(const std::string& in, TuneForm form, TuneReply& reply) {
    reply = TuneReply();
    if (form == TuneForm::Text) {
        const std::string head = "get_param_array_response ";
        size_t n = std::min(in.size(), head.size());
        if (in.compare(0, n, head, 0, n) != 0)
            return -1;
        size_t nl = in.find('\n');
        if (nl == std::string::npos)
            return 0;
        std::string list = in.substr(head.size(), nl - head.size());
        size_t start = 0;
        while (start < list.size()) {
            size_t comma = list.find(',', start);
            std::string pair =
                list.substr(start, comma == std::string::npos ? comma : comma - start);
            size_t eq = pair.find('=');
            long long id = 0;
            double v = 0.0;
            if (eq == std::string::npos || !ToInt(pair.substr(0, eq), INT32_MIN, UINT32_MAX, id) ||
                !ToDouble(pair.substr(eq + 1), v))
                return -1;
            reply.ids.push_back(static_cast<uint32_t>(id));
            reply.values.push_back(v);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return static_cast<long>(nl + 1);
    }
    size_t at = 0;
    uint64_t frame = 0;
    if (form == TuneForm::V2) {
        if (in.size() < 8)
            return 0;
        if (GetU32(in, 0) != kFrameMarker)
            return -1;
        frame = GetU32(in, 4);
        if (frame > kMaxFrame)
            return -1;
        at = 8;
        if (in.size() < at + frame)
            return 0;
    }
    if (in.size() < at + 8)
        return 0;
    const uint32_t command = GetU32(in, at);
    uint64_t size = 0;
    if (command == kGetParameter) {
        size = 16;
        if (in.size() < at + size)
            return 0;
        reply.ids.push_back(GetU32(in, at + 4));
        reply.values.push_back(GetF64(in, at + 8));
    } else if (command == kGetParameterArray) {
        const uint64_t count = GetU32(in, at + 4);
        size = 8 + 12 * count;
        if (count > kMaxFrame)
            return -1;
        if (in.size() < at + size)
            return 0;
        // count is at most kMaxFrame here: its offsets fit a size_t.
        for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
            reply.ids.push_back(GetU32(in, at + 8 + 12 * i));
            reply.values.push_back(GetF64(in, at + 12 + 12 * i));
        }
    } else {
        return -1;
    }
    if (form == TuneForm::V2 && size != frame)
        return -1;
    return static_cast<long>(at + size);
}

}  // namespace zelmfx
