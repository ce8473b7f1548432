/*
 * Turns KEY=VALUE texts into effect commands with ready-made binary payloads and sends them to an
 * effect, either up front or when a given block of the stream is reached. AddSetup and AddTimed
 * parse at once, so a bad text is refused before anything is sent. Schedule has to run before
 * SendDue, because it turns times in seconds into block numbers once the rate and block size are
 * known. SendDue marks what it has sent, and ReportUnsent lists the remainder after the stream.
 * Answers from the effect go to the caller's Report and do not end the run.
 */
#include "ProcessActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Shared/Utils/ByteIo.h"
#include "Shared/Utils/Crc32.h"
#include "Shared/ZelmCommands.h"

namespace zelmfx {
namespace {

// Custom commands of the library (little-endian payloads), by the codes of
// its command table.
constexpr uint32_t kLoadPresetsFromFile = OrvexFX::SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE;
// {u32 disable; u32 enable; i16 om; i16 sm}
constexpr uint32_t kSetTagEx = OrvexFX::SL_CMD_ORVEXFX_SET_TAG_EX;
constexpr uint32_t kSetSoundMode = OrvexFX::SL_CMD_ORVEXFX_SET_SOUNDMODE;  // {i16 user sound mode}
constexpr uint32_t kSetOutputMode = OrvexFX::SL_CMD_ORVEXFX_SET_OM;        // {u16 output mode}
// {u32 id; double value; i16 om; i16 sm}: a user value on the base preset.
constexpr uint32_t kPresetSetParameter = OrvexFX::SL_CMD_ORVEXFX_PRESET_SET_PARAMETER;
// {u32 type; u32 crc; u32 n; u32 user; data}
constexpr uint32_t kLoadPresetBuffer = OrvexFX::SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER;
// {u32 1}: the main effects' handler follows whichever effect processes, so
// that the meters can be read at the end.
constexpr uint32_t kMetersServerEnable = OrvexFX::SL_CMD_ORVEXFX_METERS_SERVER_ENABLE;
// Tags are switched on every pair that has them, so they survive a change
// of device or mode.
constexpr int16_t kModeAll = -3;
// Parameter values go to the pair in use.
constexpr int16_t kModeCurrent = -1;
// Upload pieces when --at upload= names no size.
constexpr size_t kDefaultPieceBytes = 4096;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    OrvexFX::AppendLE(out, v);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    OrvexFX::AppendLE(out, v);
}

// Tagged list of strings: tag 10 and the count, then each string as tag 9,
// its length and its bytes.
std::vector<uint8_t> EncodeStrings(const std::vector<std::string>& strings) {
    // A single string "a.zps" becomes 0a, 01 00 00 00, 09, 05 00 00 00 and its five characters: 15
    // bytes, with no terminator.
    std::vector<uint8_t> out;
    out.push_back(10);
    Put32(out, static_cast<uint32_t>(strings.size()));
    for (const std::string& str : strings) {
        out.push_back(9);
        Put32(out, static_cast<uint32_t>(str.size()));
        out.insert(out.end(), str.begin(), str.end());
    }
    return out;
}

// Both limits are inclusive. A number out of range has already been stored in out when this
// returns false, so callers must not use it then.
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out) {
    return ParseInt(text, out) && out >= lo && out <= hi;
}

}  // namespace

// Fills in code, label and payloads. Payloads are appended, so the Action has to come in fresh,
// and callers discard it when the result is false. An unknown key and an unreadable value both
// give false.
bool ProcessActions::ParseActionFor(const std::string& key, const std::string& value, Action& a) {
    long long n = 0;
    std::vector<uint8_t> p;
    if (key == "device" || key == "mode") {
        const bool device = key == "device";
        // A device is a full unsigned 32-bit word, so 2147483648 (the top bit) must pass, while a
        // mode is signed: -1 is sent as ff ff ff ff.
        if (!(device ? ParseNumber(value, 0, 0xffffffffLL, n)
                     : ParseNumber(value, INT32_MIN, INT32_MAX, n)))
            return false;
        a.code = device ? EFFECT_CMD_SET_DEVICE : EFFECT_CMD_SET_AUDIO_MODE;
        Put32(p, static_cast<uint32_t>(n));
    } else if (key == "set") {
        // ParseAction has already cut the text at its first equals sign, so "set=5=1.5" arrives
        // here as "5=1.5" and gives id 5 and value 1.5.
        size_t eq = value.find('=');
        long long id = 0;
        if (eq == std::string::npos || !ParseNumber(value.substr(0, eq), 0, 0xffffffffLL, id))
            return false;
        char* end = nullptr;
        const std::string text = value.substr(eq + 1);
        double v = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "1.5x" stops strtod at the x. Empty text needs its own
        // test, because there the end pointer also rests on the terminator.
        if (text.empty() || end == nullptr || *end != '\0')
            return false;
        a.code = kPresetSetParameter;
        Put32(p, static_cast<uint32_t>(id));
        // The double is sent as its bit pattern, low word first, which makes it little-endian: 1.0
        // is 0x3ff0000000000000 and goes out as 00 00 00 00 00 00 f0 3f.
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        Put32(p, static_cast<uint32_t>(bits));
        Put32(p, static_cast<uint32_t>(bits >> 32));
        Put16(p, static_cast<uint16_t>(kModeCurrent));
        Put16(p, static_cast<uint16_t>(kModeCurrent));
    } else if (key == "tag-enable" || key == "tag-disable") {
        if (!ParseNumber(value, 0, 0xffffffffLL, n))
            return false;
        a.code = kSetTagEx;
        // Both words are always present and the unused one is 0: tag-enable=4 sends disable 0 and
        // enable 4.
        Put32(p, key == "tag-disable" ? static_cast<uint32_t>(n) : 0u);
        Put32(p, key == "tag-enable" ? static_cast<uint32_t>(n) : 0u);
        Put16(p, static_cast<uint16_t>(kModeAll));
        Put16(p, static_cast<uint16_t>(kModeAll));
    } else if (key == "sound-mode" || key == "output-mode") {
        // A sound mode may be written signed or unsigned, since only the low 16 bits are sent: -1
        // and 65535 both become ff ff. Output modes start at 0.
        if (!ParseNumber(value, key == "sound-mode" ? INT16_MIN : 0, 0xffff, n))
            return false;
        a.code = key == "sound-mode" ? kSetSoundMode : kSetOutputMode;
        Put16(p, static_cast<uint16_t>(n));
    } else if (key == "presets") {
        // One or two files, split at the first comma. Without a comma, substr takes the whole
        // value.
        size_t comma = value.find(',');
        std::vector<std::string> files{value.substr(0, comma)};
        if (comma != std::string::npos)
            files.push_back(value.substr(comma + 1));
        if (files[0].empty())
            return false;
        a.code = kLoadPresetsFromFile;
        p = EncodeStrings(files);
    } else if (key == "upload" || key == "user-upload") {
        // The text after the first comma is the piece size, 1 byte to 16 MiB. The minimum of 1 is
        // what makes the loop below advance.
        size_t comma = value.find(',');
        long long piece = static_cast<long long>(kDefaultPieceBytes);
        if (comma != std::string::npos && !ParseNumber(value.substr(comma + 1), 1, 1 << 24, piece))
            return false;
        const std::string file = value.substr(0, comma);
        // The file is read while the option is parsed, so a timed upload sends the content as it
        // was then, without disk access during processing.
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "zelmfx process: cannot read %s\n", file.c_str());
            return false;
        }
        // No bytes would mean no pieces, and the Action would send nothing at all.
        if (bytes.empty()) {
            std::fprintf(stderr, "zelmfx process: %s is empty or missing\n", file.c_str());
            return false;
        }
        a.code = kLoadPresetBuffer;
        const size_t step = static_cast<size_t>(piece);
        for (size_t off = 0; off < bytes.size(); off += step) {
            const size_t len = std::min(step, bytes.size() - off);
            const bool first = off == 0, last = off + len == bytes.size();
            // The type marks the place in the sequence: 0 first, 1 middle, 2 last, 3 the only
            // piece. 10000 bytes in pieces of 4096 give lengths 4096, 4096 and 1808 with types 0,
            // 1 and 2.
            const uint32_t type = first && last ? 3 : first ? 0 : last ? 2 : 1;
            std::vector<uint8_t> piecePayload;
            Put32(piecePayload, type);
            // The checksum covers this piece alone, not the file so far.
            Put32(piecePayload, OrvexFX::Crc32(bytes.data() + off, len));
            Put32(piecePayload, static_cast<uint32_t>(len));
            Put32(piecePayload, key == "user-upload" ? 1u : 0u);
            piecePayload.insert(piecePayload.end(), bytes.begin() + static_cast<long>(off),
                                bytes.begin() + static_cast<long>(off + len));
            a.payloads.push_back(std::move(piecePayload));
        }
        a.label = CommandName(a.code) + " (" + std::to_string(a.payloads.size()) + " pieces of " +
                  file + ")";
        // Returns here because the label and payloads are complete; the code after the chain adds
        // the single payload p of the other keys.
        return true;
    } else {
        return false;
    }
    a.label = CommandName(a.code);
    a.payloads.push_back(std::move(p));
    return true;
}

// Only the first equals sign separates key and value, so the value may contain more of them.
bool ProcessActions::ParseAction(const std::string& text, Action& a) {
    size_t eq = text.find('=');
    return eq != std::string::npos && ParseActionFor(text.substr(0, eq), text.substr(eq + 1), a);
}

// Returns an empty string on success, otherwise the message for the user. Actions are kept in the
// order they were added.
std::string ProcessActions::AddSetup(const std::string& key, const std::string& value) {
    Action a;
    if (value.empty() || !ParseAction(key + "=" + value, a))
        return "cannot read \"" + value + "\"";
    m_vSetup.push_back(std::move(a));
    return std::string();
}

// Same result convention as AddSetup. The split is at the first colon, so the command may contain
// colons: "2.5s:presets=a:b" is due at 2.5 seconds.
std::string ProcessActions::AddTimed(const std::string& value) {
    size_t colon = value.find(':');
    Timed t;
    t.when = value.substr(0, colon);
    bool ok = colon != std::string::npos && !t.when.empty();
    // A trailing s selects seconds. Negative and non-finite times are refused, as Schedule takes
    // seconds >= 0 as the sign that the block must be computed.
    if (ok && t.when.back() == 's') {
        char* end = nullptr;
        const std::string secs = t.when.substr(0, t.when.size() - 1);
        t.seconds = std::strtod(secs.c_str(), &end);
        ok = !secs.empty() && *end == '\0' && std::isfinite(t.seconds) && t.seconds >= 0;
    } else if (ok) {
        ok = ParseNumber(t.when, 0, INT32_MAX, t.block);
    }
    if (!ok)
        return "wants BLOCK:COMMAND or SECONDSs:COMMAND, not \"" + value + "\"";
    if (!ParseAction(value.substr(colon + 1), t.action))
        return "cannot read the command \"" + value.substr(colon + 1) + "\"";
    m_vTimed.push_back(std::move(t));
    return std::string();
}

// Sends the payloads in order and reports each answer under its own label. Pieces of an upload are
// numbered from 1.
void ProcessActions::Send(effect_handle_t h, const Action& a, const std::string& prefix,
                          const Report& report) {
    size_t n = 0;
    for (const std::vector<uint8_t>& payload : a.payloads) {
        std::vector<uint8_t> copy = payload;  // the library may not keep or change ours
        CommandResult r = SendStatusCommand(h, a.code, static_cast<uint32_t>(copy.size()),
                                            copy.empty() ? nullptr : copy.data());
        std::string label = prefix + a.label;
        if (a.payloads.size() > 1)
            label += " piece " + std::to_string(++n);
        report(label, r);
        if (!r.Ok() && a.payloads.size() > 1)
            break;  // the rest of an upload that was refused is pointless
    }
}

// False means only that the text could not be read. A refusal by the effect is passed to report,
// and the result is still true.
bool ProcessActions::SendCommand(effect_handle_t h, const std::string& text, const Report& report) {
    Action a;
    if (!ParseAction(text, a))
        return false;
    Send(h, a, "", report);
    return true;
}

// Switches the meters on ahead of the user's commands, then sends those in the order given.
// Nothing is used up, so the same setup can be sent to another handle.
void ProcessActions::SendSetup(effect_handle_t h, const Report& report) const {
    Action meters;
    meters.code = kMetersServerEnable;
    meters.label = CommandName(kMetersServerEnable);
    // The number 1 as a little-endian 32-bit word.
    meters.payloads.push_back({1, 0, 0, 0});
    Send(h, meters, "", report);
    for (const Action& a : m_vSetup)
        Send(h, a, "", report);
}

// Picks the block that contains the given time: 1.255 s at 48000 Hz is frame 60240, which with
// blocks of 480 frames lies in block 125. blockFrames must not be 0. Entries given as block
// numbers stay as they are.
void ProcessActions::Schedule(uint32_t rate, size_t blockFrames) {
    for (Timed& t : m_vTimed) {
        if (t.seconds >= 0)
            t.block = static_cast<long long>(
                std::floor(t.seconds * rate / static_cast<double>(blockFrames)));
    }
}

// Sends what is due at this block or was due earlier, so a skipped block number delays a command
// but does not lose it. Commands due together go out in the order they were added, not by block.
// The result tells whether anything was sent, accepted or not.
bool ProcessActions::SendDue(effect_handle_t h, long long block, const Report& report) {
    bool sent = false;
    for (Timed& t : m_vTimed) {
        if (t.sent || t.block > block)
            continue;
        // Marked before the answer is known, so a refused command is not tried again at the next
        // block.
        t.sent = true;
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), "at block %lld (%s): ", block, t.when.c_str());
        Send(h, t.action, prefix, report);
        sent = true;
    }
    return sent;
}

// Meant for after the last block; it names the entries whose block was not reached, in the user's
// own wording of the time.
void ProcessActions::ReportUnsent(long long blocks) const {
    for (const Timed& t : m_vTimed) {
        if (!t.sent)
            std::printf("at %s: not sent (the stream has %lld blocks)\n", t.when.c_str(), blocks);
    }
}

}  // namespace zelmfx
