// Helpers of the recording tests: a scratch folder and a plain reading of
// the WAV files the recorder writes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace OrvexFX {

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so the template must be a writable array and
        // not a string literal.
        char templ[] = "/tmp/zelm-rec-XXXXXX";
        const char* made = mkdtemp(templ);
        m_path = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + m_path + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// A file that cannot be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct WavInfo {
    bool ok = false;
    uint32_t riffSize = 0, fmtSize = 0, dataSize = 0, sampleRate = 0, byteRate = 0;
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    size_t fileSize = 0;
    std::vector<uint8_t> data;
};

// The top byte is widened before its shift, since a value of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 44 AC 00 00 give 0xAC44, which is 44100.
inline uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline WavInfo ReadWav(const std::string& path) {
    WavInfo w;
    std::vector<uint8_t> b = ReadBytes(path);
    w.fileSize = b.size();
    // The size test comes first and keeps the compares and reads below inside the buffer. Only a
    // header with "data" at offset 36 is accepted; otherwise ok stays false and just fileSize is
    // set.
    if (b.size() < 44 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVEfmt ", 8) ||
        memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    w.riffSize = Le32(&b[4]);
    w.fmtSize = Le32(&b[16]);
    w.tag = Le16(&b[20]);
    w.channels = Le16(&b[22]);
    w.sampleRate = Le32(&b[24]);
    w.byteRate = Le32(&b[28]);
    w.blockAlign = Le16(&b[32]);
    w.bits = Le16(&b[34]);
    w.dataSize = Le32(&b[40]);
    // Takes everything after the header, whatever dataSize claims, so the two can be compared.
    w.data.assign(b.begin() + 44, b.end());
    w.ok = true;
    return w;
}

}  // namespace OrvexFX
