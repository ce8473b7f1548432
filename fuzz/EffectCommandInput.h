// The input format of fuzz_effect_command, with a writer for seeds and a
// reader for the target, so that both always agree. Both go through the
// library's own little-endian codec (Shared/Utils/ByteIo.h).
//
// An input is one byte choosing the effect (low two bits: 0 the main effect,
// 1 the voice effect, 2 the voice proxy, 3 the stream-type effect; with the
// proxy a voice effect is created too, which receives what the proxy's
// handler passes on), then records until the input ends. A record starts
// with a kind byte (taken modulo the number of kinds):
//
//   0 command  u32 code, u16 command size, u16 reply size, u8 flags, then
//              the command bytes (fewer when the input ends first: the size
//              is then what is left). Flags: bit 0 no command data pointer,
//              bit 1 no reply pointers. For a command that carries a path
//              the target builds the command bytes itself (see kPathCommands
//              in effect_command.cpp): the first command byte chooses one of
//              the kPathSlots paths (kFileSlots regular files, then the
//              client pipe's FIFO), the second the number of paths where a
//              command takes a list.
//   1 process  u16 frames (at most kMaxFrames), u8 flags (bit 0: in place).
//              Buffers are sized as the framework sizes them for the last
//              configuration the effect accepted; without one the record is
//              skipped.
//   2 file     u8 slot, u16 size, then the bytes: the contents of that file
//              slot (modulo kFileSlots), for the commands that read a file.
//
// A field the input ends inside reads as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Shared/Utils/ByteIo.h"

namespace zelmfuzz {

enum RecordKind : uint8_t { kCommand = 0, kProcess = 1, kFile = 2, kKindCount = 3 };
enum CommandFlags : uint8_t { kNoData = 1, kNoReply = 2 };
enum ProcessFlags : uint8_t { kInPlace = 1 };
enum EffectChoice : uint8_t { kMainEffect = 0, kVoiceEffect = 1, kVoiceProxy = 2, kStreamType = 3 };

constexpr size_t kFileSlots = 4;
constexpr uint8_t kPipeSlot = kFileSlots;  // the FIFO
constexpr size_t kPathSlots = kFileSlots + 1;
constexpr uint16_t kMaxFrames = 4096;

// Builds one input.
class Writer {
  public:
    explicit Writer(EffectChoice effect) { m_bytes.push_back(effect); }

    Writer& Command(uint32_t code, const void* data, size_t size, uint16_t replySize,
                    uint8_t flags = 0) {
        OrvexFX::AppendLE(m_bytes, kCommand);
        OrvexFX::AppendLE(m_bytes, code);
        OrvexFX::AppendLE(m_bytes, static_cast<uint16_t>(size));
        OrvexFX::AppendLE(m_bytes, replySize);
        OrvexFX::AppendLE(m_bytes, flags);
        OrvexFX::AppendRaw(m_bytes, data, size);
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
    // A command that carries a path: the target chooses the path of slot `slot`.
    Writer& PathCommand(uint32_t code, uint8_t slot, uint8_t count, uint16_t replySize) {
        const uint8_t selector[2] = {slot, count};
        return Command(code, selector, sizeof(selector), replySize);
    }
    Writer& Process(uint16_t frames, uint8_t flags = 0) {
        OrvexFX::AppendLE(m_bytes, kProcess);
        OrvexFX::AppendLE(m_bytes, frames);
        OrvexFX::AppendLE(m_bytes, flags);
        return *this;
    }
    Writer& File(uint8_t slot, const std::vector<uint8_t>& contents) {
        OrvexFX::AppendLE(m_bytes, kFile);
        OrvexFX::AppendLE(m_bytes, slot);
        OrvexFX::AppendLE(m_bytes, static_cast<uint16_t>(contents.size()));
        OrvexFX::AppendRaw(m_bytes, contents.data(), contents.size());
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

  private:
    std::vector<uint8_t> m_bytes;
};

// Reads one input; every read is bounded by what is left.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : m_in(data, size) {}
    bool AtEnd() const { return m_in.Remaining() == 0; }
    template <class T>
    T Next() {
        T v{};
        if (!m_in.Read(v))
            m_in.Skip(m_in.Remaining());
        return v;
    }
    // Up to `size` bytes (fewer when the input ends).
    std::vector<uint8_t> Block(size_t size) {
        std::vector<uint8_t> out;
        m_in.ReadBytes(size < m_in.Remaining() ? size : m_in.Remaining(), out);
        return out;
    }

  private:
    OrvexFX::ByteCursor m_in;
};

}  // namespace zelmfuzz
