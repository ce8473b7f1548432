// zelmfx preset compile|dump: JSON preset sources to preset files and back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Command.h"
#include "Cross/PresetSet/ZpsReader.h"
#include "PresetJson.h"
#include "Shared/Utils/Helpers.h"
#include "zplatform/HostControl.h"

namespace {

// Sources and preset files are read as the library reads preset files; a
// failure is reported with its reason.
bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
    using OrvexFX::FileReadStatus;
    const FileReadStatus status =
        OrvexFX::ReadWholeFile(path, OrvexFX::ZpsReader::kMaxFileSize, out);
    if (status == FileReadStatus::kOk)
        return true;
    const char* why = status == FileReadStatus::kNotRegular ? "not a regular file"
                      : status == FileReadStatus::kTooLarge ? "larger than 64 MiB"
                                                            : std::strerror(errno);
    std::fprintf(stderr, "zelmfx preset: cannot read %s: %s\n", path.c_str(), why);
    return false;
}

bool WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

void PrintWarnings(const std::string& file, const std::vector<std::string>& warnings) {
    for (const auto& w : warnings)
        std::fprintf(stderr, "zelmfx preset: %s: warning: %s\n", file.c_str(), w.c_str());
}

int Compile(const std::string& src, const std::string& dst) {
    std::vector<uint8_t> text;
    if (!ReadAll(src, text))
        return 1;
    zelmfx::Json source;
    try {
        // Comments are allowed so that sources can explain their parameters.
        source = zelmfx::Json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const zelmfx::Json::parse_error& e) {
        std::fprintf(stderr, "zelmfx preset: %s: %s\n", src.c_str(), e.what());
        return 1;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = zelmfx::CompilePresetJson(source, bytes, error, warnings);
    PrintWarnings(src, warnings);
    if (!ok) {
        std::fprintf(stderr, "zelmfx preset: %s: %s\n", src.c_str(), error.c_str());
        return 1;
    }
    if (!WriteAll(dst, std::string(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "zelmfx preset: cannot write %s\n", dst.c_str());
        return 1;
    }
    return 0;
}

int Dump(const std::string& file, const std::string& dst) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(file, bytes))
        return 1;
    zelmfx::Json out;
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = zelmfx::DumpPresetFile(bytes, out, error, warnings);
    PrintWarnings(file, warnings);
    if (!ok) {
        std::fprintf(stderr, "zelmfx preset: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    // Every text is valid UTF-8 or in its hex form, so nothing is replaced
    // (and a text that slipped through is an error, not a silent change).
    std::string text;
    try {
        text = out.dump(2) + "\n";
    } catch (const zelmfx::Json::exception& e) {
        std::fprintf(stderr, "zelmfx preset: %s: %s\n", file.c_str(), e.what());
        return 1;
    }
    if (dst.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (!WriteAll(dst, text)) {
        std::fprintf(stderr, "zelmfx preset: cannot write %s\n", dst.c_str());
        return 1;
    }
    return 0;
}

int RunPreset(const std::vector<std::string>& args) {
    // The library's own log lines (link-law traces) are noise on this command's output.
    zplatform::SetLogEcho(false);
    std::string output;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else {
            words.push_back(args[i]);
        }
    }
    if (words.size() == 2 && words[0] == "compile" && !output.empty())
        return Compile(words[1], output);
    if (words.size() == 2 && words[0] == "dump")
        return Dump(words[1], output);
    std::fprintf(stderr,
                 "usage: zelmfx preset compile SRC.json -o FILE.zps | zelmfx preset dump FILE.zps "
                 "[-o OUT.json]\n");
    return 2;
}

}  // namespace

ZELMFX_COMMAND(g_presetCommand, "preset",
               "  preset compile SRC.json -o FILE.zps   build a preset file from its JSON source\n"
               "  preset dump FILE.zps [-o OUT.json]    print a preset file as JSON source",
               RunPreset);
