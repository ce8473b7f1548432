// The input format of fuzz_effect_command, with a writer for seeds and a
// reader for the target, so that both always agree.
//
// An input is one byte choosing the effect (low two bits: 0 the main effect,
// 1 the voice effect, 2 the voice proxy, 3 the stream-type effect; with the
// proxy a voice effect is created too, which receives what the proxy's
// handler passes on), then records until the input ends. Integers are little-endian. A record
// starts with a kind byte (taken modulo the number of kinds):
//
//   0 command  u32 code, u16 command size, u16 reply size, u8 flags, then
//              the command bytes (fewer when the input ends first: the size
//              is then what is left). Flags: bit 0 no command data pointer,
//              bit 1 no reply pointers. For a command that carries a path
//              the target builds the command bytes itself (see kPathCommands
//              in effect_command.cpp): the first command byte chooses one of
//              kFileSlots files in the working folder, the second the number
//              of paths where a command takes a list.
//   1 process  u16 frames (at most kMaxFrames), u8 flags (bit 0: in place).
//              Buffers are sized as the framework sizes them for the last
//              configuration the effect accepted; without one the record is
//              skipped.
//   2 file     u8 slot, u16 size, then the bytes: the contents of that file
//              slot, for the commands that read a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zelmfuzz {

enum RecordKind : uint8_t { kCommand = 0, kProcess = 1, kFile = 2, kKindCount = 3 };
enum CommandFlags : uint8_t { kNoData = 1, kNoReply = 2 };
enum ProcessFlags : uint8_t { kInPlace = 1 };
enum EffectChoice : uint8_t { kMainEffect = 0, kVoiceEffect = 1, kVoiceProxy = 2, kStreamType = 3 };

constexpr size_t kFileSlots = 4;
constexpr uint16_t kMaxFrames = 4096;

// Builds one input.
class Writer {
  public:
    explicit Writer(EffectChoice effect) { m_bytes.push_back(effect); }

    Writer& Command(uint32_t code, const void* data, size_t size, uint16_t replySize,
                    uint8_t flags = 0) {
        m_bytes.push_back(kCommand);
        U32(code);
        U16(static_cast<uint16_t>(size));
        U16(replySize);
        m_bytes.push_back(flags);
        Bytes(data, size);
        return *this;
    }
    Writer& Command(uint32_t code, const std::vector<uint8_t>& data, uint16_t replySize,
                    uint8_t flags = 0) {
        return Command(code, data.data(), data.size(), replySize, flags);
    }
    template <class T>
    Writer& CommandOf(uint32_t code, const T& record, uint16_t replySize) {
        return Command(code, &record, sizeof(record), replySize);
    }
    // A command that carries a path: the target chooses the path of file slot `slot`.
    Writer& PathCommand(uint32_t code, uint8_t slot, uint8_t count, uint16_t replySize) {
        const uint8_t selector[2] = {slot, count};
        return Command(code, selector, sizeof(selector), replySize);
    }
    Writer& Process(uint16_t frames, uint8_t flags = 0) {
        m_bytes.push_back(kProcess);
        U16(frames);
        m_bytes.push_back(flags);
        return *this;
    }
    Writer& File(uint8_t slot, const std::vector<uint8_t>& contents) {
        m_bytes.push_back(kFile);
        m_bytes.push_back(slot);
        U16(static_cast<uint16_t>(contents.size()));
        Bytes(contents.data(), contents.size());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    void U16(uint16_t v) {
        m_bytes.push_back(static_cast<uint8_t>(v));
        m_bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Bytes(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    std::vector<uint8_t> m_bytes;
};

// Reads one input; every read is bounded by what is left.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
    bool AtEnd() const { return m_left == 0; }
    uint8_t U8() {
        uint8_t v = 0;
        Take(&v, 1);
        return v;
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Take(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    // Up to `size` bytes (fewer when the input ends).
    std::vector<uint8_t> Block(size_t size) {
        size_t n = size < m_left ? size : m_left;
        std::vector<uint8_t> out(m_p, m_p + n);
        m_p += n;
        m_left -= n;
        return out;
    }

  private:
    void Take(uint8_t* out, size_t n) {
        size_t k = n < m_left ? n : m_left;
        if (k != 0)
            memcpy(out, m_p, k);
        m_p += k;
        m_left -= k;
    }
    const uint8_t* m_p;
    size_t m_left;
};

}  // namespace zelmfuzz
