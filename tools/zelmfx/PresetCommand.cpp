// zelmfx preset compile|dump: JSON preset sources to preset files and back.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "CliOptions.h"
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
    // The size limit for preset files applies to JSON sources as well, since both commands read
    // through here.
    const FileReadStatus status =
        OrvexFX::ReadWholeFile(path, OrvexFX::ZpsReader::kMaxFileSize, out);
    if (status == FileReadStatus::kOk)
        return true;
    // errno is consulted only for failures other than the two that have a status of their own.
    const char* why = status == FileReadStatus::kNotRegular ? "not a regular file"
                      : status == FileReadStatus::kTooLarge ? "larger than 64 MiB"
                                                            : std::strerror(errno);
    std::fprintf(stderr, "zelmfx preset: cannot read %s: %s\n", path.c_str(), why);
    return false;
}

// Replaces any existing content. Binary mode keeps preset bytes as they are, and a failed open is
// caught by the same final test, because writing to a failed stream does nothing.
bool WriteAll(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// Standard error is used so that a dump on standard output stays pure JSON. Warnings do not change
// the exit status.
void PrintWarnings(const std::string& file, const std::vector<std::string>& warnings) {
    for (const auto& w : warnings)
        std::fprintf(stderr, "zelmfx preset: %s: warning: %s\n", file.c_str(), w.c_str());
}

// The preset is built completely in memory before dst is opened, so a source with a fault leaves
// an existing dst untouched.
int Compile(const std::string& src, const std::string& dst) {
    std::vector<uint8_t> text;
    if (!ReadAll(src, text))
        return 1;
    zelmfx::Json source;
    // The last two arguments of parse turn exceptions on and make it skip comments, so a syntax
    // error arrives in the catch below.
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
    // Printed before the result is checked, so remarks gathered ahead of a failure are shown too.
    PrintWarnings(src, warnings);
    if (!ok) {
        std::fprintf(stderr, "zelmfx preset: %s: %s\n", src.c_str(), error.c_str());
        return 1;
    }
    // The string serves only as a byte container here; it carries its length, so zero bytes in the
    // preset are written as well.
    if (!WriteAll(dst, std::string(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "zelmfx preset: cannot write %s\n", dst.c_str());
        return 1;
    }
    return 0;
}

// An empty dst means standard output. The text is complete before anything is written, so a failed
// dump puts no partial JSON there.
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
    // dump throws on text that is not valid UTF-8; its argument 2 is the indentation.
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

// Shared by both subcommands: compile fills source, dump fills file, and output belongs to both.
// It is required for compile, while for dump it may stay empty.
struct PresetOptions {
    std::string source, file, output;
};

}  // namespace

namespace zelmfx {

void SetupPreset(CLI::App& program) {
    // The callbacks below hold copies of this pointer, which keeps the option fields alive after
    // this function returns.
    auto o = std::make_shared<PresetOptions>();
    CLI::App* preset = program.add_subcommand(
        "preset", "preset files and their JSON source (data/README-presets.md)");
    // Exactly one of compile and dump must follow; "preset" alone is a usage error.
    preset->require_subcommand(1);
    CLI::App* compile =
        preset->add_subcommand("compile", "build a preset file from its JSON source");
    zelmfx::AddText(compile, "SRC.json", o->source, "the JSON source")->required();
    zelmfx::AddText(compile, "-o", o->output, "the preset file to write")
        ->type_name("FILE.zps")
        ->required();
    CLI::App* dump = preset->add_subcommand("dump", "print a preset file as JSON source");
    zelmfx::AddText(dump, "FILE.zps", o->file, "the preset file")->required();
    zelmfx::AddText(dump, "-o", o->output, "write the JSON here instead of standard output")
        ->type_name("OUT.json");
    // The library's own log lines (link-law traces) are noise on this command's output.
    zelmfx::SetRun(compile, [o] {
        // Set when the command runs, not while options are being registered, so other commands
        // keep their own setting.
        zplatform::SetLogEcho(false);
        return Compile(o->source, o->output);
    });
    zelmfx::SetRun(dump, [o] {
        zplatform::SetLogEcho(false);
        return Dump(o->file, o->output);
    });
}

}  // namespace zelmfx
