// One parsed tuning command and the format it came in. The parser allocates
// it, the executor releases it after running it (the last record released
// is kept for the next, see operator new). Descriptors carried by a
// descriptor command (16) belong to the record until taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OrvexFX {

// The format of a request; it picks the reply's form.
enum ProtocolVersion : uint32_t {
    V_1 = 0,     // bare binary command, bare binary reply
    V_2 = 1,     // framed binary command, framed reply
    V_TEXT = 2,  // text line, bare reply
};

enum TuningCommand : uint32_t {
    CMD_SET_PARAMETER = 1,
    CMD_GET_PARAMETER = 2,
    CMD_SET_PARAMETER_ARRAY = 3,
    CMD_GET_PARAMETER_ARRAY = 4,
    CMD_SET_CHUNK = 5,
    CMD_GET_CHUNK = 6,
    CMD_GET_VERSION = 7,
    CMD_REQUEST_PARAMETER = 10,
    CMD_REQUEST_PARAMETER_ARRAY = 11,
    CMD_SET_SOUND_MODE = 12,
    CMD_ENABLE_RECORDING = 13,
    CMD_SET_OUTPUT_MODE = 14,
    CMD_LOAD_PRESET = 15,
    CMD_SET_FDS = 16,
    CMD_CLOSE_ASHMEM = 17,
    CMD_SET_CUSTOM_OUTPUT_MODE = 18,
    CMD_PROFILE = 19,
    CMD_SET_LOG_LEVEL = 20,
    CMD_APO_DUMP = 21,
    CMD_SET_TAG_EX = 22,
    CMD_FLUSH_COEFF_FILE = 23,
    CMD_CALIBRATE_PIVO = 24,
    CMD_METERS_ENABLE = 25,
    CMD_METERS_DISABLE = 26,
    CMD_SET_LOG_OUTPUT = 27,
    CMD_SET_SYSTEM_VOLUME = 28,
    CMD_LAST = 35,  // highest number of the command space
};

class CDataAPO {
  public:
    // Path fields hold 1024 characters and the terminator; names 255 and it.
    static constexpr size_t kPathSize = 1025;
    static constexpr size_t kNameSize = 256;

    // The text fields get only their terminator: a command uses at most one
    // of them and writes it whole, so zeroing some KiB per command (sets
    // come by the hundred thousand a second) buys nothing.
    CDataAPO() {
        szPath[0] = '\0';
        szName[0] = '\0';
    }
    ~CDataAPO();
    CDataAPO(const CDataAPO&) = delete;
    CDataAPO& operator=(const CDataAPO&) = delete;
    // A record released is kept for the next one made (on any thread).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // Hands the descriptors over; the record closes none of them afterwards.
    std::vector<int32_t> TakeFDs();
    // Closes the descriptors the record still holds.
    void CloseFDs();

    uint32_t nCommand = 0;
    ProtocolVersion nProtocolVersion = V_1;

    // 1, 2 (id, value); 10 (id); 28 (value)
    uint32_t nParameterId = 0;
    double dValue = 0.0;
    // 3, 4 (ids and values); 11 (ids)
    std::vector<uint32_t> vParameterIds;
    std::vector<double> vValues;
    // 5, 6
    uint32_t nChunkId = 0;
    std::string strChunk;
    // 12 sound mode; 14, 18 output mode; 18 custom output mode; 22 both modes
    int32_t nSoundMode = 0;
    int32_t nOutputMode = 0;
    int32_t nCustomOutputMode = 0;
    // 13 recording status; 19 profile status; 20 level; 27 enabled flag
    uint32_t nStatus = 0;
    int32_t nLevel = 0;
    // 13 prefix, 15 preset file, 23 coefficients file
    char szPath[kPathSize];
    // 20 log tag, 27 output name
    char szName[kNameSize];
    // 22
    uint32_t nTagDisable = 0;
    uint32_t nTagEnable = 0;
    // 16: the descriptors and the bytes that came with them
    std::vector<int32_t> vFDs;
    std::string strFDData;
    // 17: name length and name bytes
    uint32_t nAshmemNameLength = 0;
    std::string strAshmemName;
};

}  // namespace OrvexFX
