// Writes the seed corpus of fuzz_preset_files: the preset file given, and
// the preset files beside it, as system files with each of them (and none)
// as the user file.
//
//   fuzz_preset_files_seeds OUT_DIR PRESET_FILE
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "Shared/Utils/ByteIo.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s OUT_DIR PRESET_FILE\n", argv[0]);
        return 2;
    }
    const std::string preset = argv[2];
    const std::string folder = preset.substr(0, preset.find_last_of('/') + 1);
    std::string system;
    if (!zelmfuzz::ReadWholeFile(preset, system) || system.size() >= 0x8000) {
        perror(argv[2]);
        return 1;
    }
    std::vector<std::pair<std::string, std::string>> users = {{"none", ""}};
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            std::string bytes;
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zps") == 0 &&
                zelmfuzz::ReadWholeFile(folder + name, bytes))
                users.push_back({name.substr(0, name.size() - 4), bytes});
        }
        closedir(dir);
    }
    for (const auto& user : users) {
        std::string seed;
        const uint16_t head =
            static_cast<uint16_t>(system.size() | (user.first == "none" ? 0x8000 : 0));
        OrvexFX::AppendLE(seed, head);
        seed += system + user.second;
        if (!zelmfuzz::WriteWholeFile(std::string(argv[1]) + "/user_" + user.first, seed))
            return 1;
    }
    return 0;
}
