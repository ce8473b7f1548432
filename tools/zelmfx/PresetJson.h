// Conversion between preset files and their JSON source form (see
// data/README-presets.md). Kept out of the library, which depends only on the
// standard library.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Cross/PresetSet/LinkLawEntry.h"

namespace zelmfx {

using Json = nlohmann::ordered_json;

// Builds the whole preset file described by `source`. On failure `error`
// names the JSON path of the fault. Remarks about sound but unusual data
// (a pair without a base preset, a sub preset with several tag bits) go to
// `warnings`.
bool CompilePresetJson(const Json& source, std::vector<uint8_t>& out, std::string& error,
                       std::vector<std::string>& warnings);

// The JSON source of a preset file; false (with the byte offset where
// reading stopped in `error`) for a file the library's reader refuses.
// Compiling the result gives the same bytes for every file this system
// writes; for a file of another writer, `warnings` lists what the reader
// ignores (ignored words, reserved bytes, unknown items and sections, bytes
// after where reading stopped) and whether compiling the dump gives other
// bytes.
bool DumpPresetFile(const std::vector<uint8_t>& bytes, Json& out, std::string& error,
                    std::vector<std::string>& warnings);

// One link-law entry of a preset source ("linklaws" item); false with the
// fault in `error`.
bool LinkLawFromJson(const Json& source, OrvexFX::CLinkLawEntry& out, std::string& error);

}  // namespace zelmfx
