// Requests of the tuning protocol as tuners send them, in its three forms
// (text lines, bare binary commands, framed binary commands), for the seeds
// of the targets that read tuning connections. Built with the library's
// codec and its command numbers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Shared/NetworkManager/CCommandsParser.h"
#include "Shared/NetworkManager/CDataAPO.h"
#include "Shared/Utils/ByteIo.h"

namespace zelmfuzz {

// The bytes may contain zeros, so their end is given by the string's size and not by a terminator.
struct TuningExample {
    const char* name;
    std::string bytes;
};

// The preset file the targets place in the data folder, as a device path.
inline const char* const kExamplePresetPath = "/data/misc/audioserver/presets.zps";

// Appends each value as four little-endian bytes with nothing between them: Words({7, 4}) gives 07
// 00 00 00 04 00 00 00.
inline std::string Words(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        OrvexFX::AppendLE(out, w);
    return out;
}

// The same binary command inside a frame.
inline std::string Framed(const std::string& command) {
    std::string out;
    OrvexFX::AppendLE(out, OrvexFX::CCommandsParser::kFrameMarker);
    // The length covers the command alone, without the marker or this field: a command of two
    // words announces 8.
    OrvexFX::AppendLE(out, static_cast<uint32_t>(command.size()));
    return out + command;
}

// The value's eight bytes follow the two words directly, without padding, so the command is 16
// bytes long.
inline std::string SetParameter(uint32_t id, double value) {
    std::string out = Words({OrvexFX::CMD_SET_PARAMETER, id});
    OrvexFX::AppendLE(out, value);
    return out;
}

// The second word counts pairs, not bytes or values. Two pairs give 8 bytes of header and 2 * 12
// bytes of data, 32 in all; an empty list leaves just the header with a count of 0.
inline std::string SetParameterArray(const std::vector<std::pair<uint32_t, double>>& pairs) {
    std::string out =
        Words({OrvexFX::CMD_SET_PARAMETER_ARRAY, static_cast<uint32_t>(pairs.size())});
    for (const auto& pair : pairs) {
        // Id and value are appended separately because a pair in memory may have padding between
        // them, which must not reach the stream.
        OrvexFX::AppendLE(out, pair.first);
        OrvexFX::AppendLE(out, pair.second);
    }
    return out;
}

// The path follows its byte length without a terminating NUL: kExamplePresetPath has 34
// characters, so its command takes 42 bytes.
inline std::string LoadPreset(const std::string& path) {
    return Words({OrvexFX::CMD_LOAD_PRESET, static_cast<uint32_t>(path.size())}) + path;
}

// Each example is the whole byte stream of one connection, often several requests joined end to
// end, and the start of its name tells the form. Text requests end with a newline. Bare commands
// carry no overall length, so counts written by hand, such as the 3 before "rec" or the 4 before
// "abcd", must match what follows; otherwise the next command would start at the wrong byte.
inline std::vector<TuningExample> TuningExamples() {
    using namespace OrvexFX;
    // A std::string, so that + can join it to the literals below; two character pointers cannot be
    // added.
    const std::string preset = kExamplePresetPath;
    // Two entries differ from the rest: framed_big is only a header announcing 20000 bytes, with
    // none behind it, and pipelined mixes all three forms in one stream, so a reader has to
    // recognise the form anew at each request.
    return {
        {"text_soundmode", "soundmode 3\n"},
        {"text_modes", "outputmode 2\ncustomoutputmode 2 5\nsoundmode -1\n"},
        {"text_params", "loadpreset " + preset + "\noutputmode 1\nsoundmode 2\n" +
                            "param 257 -3.5\nparam 1 1.0\n" +
                            "get_param_array 0x10, 20 ,abc,5\nget_param_array 1,257\n"},
        {"text_tags", "set_tag_ex [2:-1][0x1,0xF0]\nset_tag_ex [-3:-3][0x0,0x1]\n"},
        {"text_logs",
         "loglevel ORVEX_LOG_Preset 0\nloglevel ORVEX_LOG_ALL 2\n"
         "logoutput STDERR_LOG 0\nprofile 1\n"},
        {"text_recording", "set_recording 1 rec\nset_recording 0\n"},
        {"text_misc",
         "apodump\ncalibrate_pivo\nmeters_enable\nmeters_disable\nvolume 0.5\n"
         "flush_coeff_file x\nget_version\n"},
        {"bare_soundmode", Words({CMD_SET_SOUND_MODE, 2})},
        {"bare_params",
         LoadPreset(preset) + Words({CMD_SET_OUTPUT_MODE, 1}) + Words({CMD_SET_SOUND_MODE, 2}) +
             SetParameter(257, 4.5) + SetParameterArray({{257, 1.0}, {1, -2.0}}) +
             Words({CMD_REQUEST_PARAMETER, 257}) + Words({CMD_REQUEST_PARAMETER_ARRAY, 2, 257, 1}) +
             Words({CMD_REQUEST_PARAMETER_ARRAY, 0})},
        {"bare_modes", Words({CMD_SET_OUTPUT_MODE, 1}) + Words({CMD_SET_CUSTOM_OUTPUT_MODE, 2, 4}) +
                           Words({CMD_GET_VERSION}) + Words({CMD_CALIBRATE_PIVO})},
        {"bare_recording",
         Words({CMD_ENABLE_RECORDING, 1, 3}) + "rec" + Words({CMD_ENABLE_RECORDING, 0})},
        {"bare_chunk",
         Words({CMD_SET_CHUNK, 7, 4}) + "abcd" + Words({CMD_CLOSE_ASHMEM, 3}) + "shm"},
        {"framed_soundmode", Framed(Words({CMD_SET_SOUND_MODE, 2}))},
        {"framed_params", Framed(LoadPreset(preset)) + Framed(Words({CMD_SET_OUTPUT_MODE, 2})) +
                              Framed(SetParameter(257, -1.5)) +
                              Framed(Words({CMD_REQUEST_PARAMETER, 257})) +
                              Framed(Words({CMD_REQUEST_PARAMETER_ARRAY, 1, 257}))},
        {"framed_big", Words({CCommandsParser::kFrameMarker, 20000})},
        {"pipelined", "soundmode 3\n" + Words({CMD_SET_SOUND_MODE, 1}) + "param 5 1.0\n" +
                          Framed(Words({CMD_SET_OUTPUT_MODE, 2})) + "get_param_array 1,2\n"},
    };
}

}  // namespace zelmfuzz
