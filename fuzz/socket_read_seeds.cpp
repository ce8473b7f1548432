// Writes the seed corpus of fuzz_socket_read: an effect's socket as its
// peer uses it (a region handed over with its descriptor, written, closed
// by name; descriptors in excess, without bytes, cut short) and the tuning
// protocol's requests (TuningExamples.h) on the tuning executor.
//
//   fuzz_socket_read_seeds OUT_DIR [PRESET_FILE]   (PRESET_FILE unused)
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "Shared/NetworkManager/CDataAPO.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "SocketReadInput.h"
#include "TuningExamples.h"

namespace {

using namespace OrvexFX;

using namespace zelmfuzz;

constexpr uint8_t kEffectSocket = 0;

// The descriptor message of a region: tag, size, name.
std::string Region(uint32_t size, const std::string& name) {
    std::string out = "SMSM";
    AppendLE(out, size);
    AppendLE(out, static_cast<uint32_t>(name.size()));
    return out + name;
}

std::string CloseRegion(const std::string& name) {
    return zelmfuzz::Words({CMD_CLOSE_ASHMEM, static_cast<uint32_t>(name.size())}) + name;
}

struct Seed {
    const char* name;
    uint8_t choice;
    std::string messages;
};

std::vector<Seed> Seeds() {
    const uint32_t page = 4096;
    std::vector<Seed> seeds = {
        {"region_open_close", kEffectSocket,
         Message(1 | kSealed, page, Region(page, "meters")) + Message(0, 0, CloseRegion("meters"))},
        {"region_replaced", kEffectSocket,
         Message(1 | kSealed, page, Region(page, "a")) +
             Message(1 | kSealed, 2 * page, Region(2 * page, "a")) +
             Message(1, page, Region(page, "b"))},
        {"region_unsealed_small", kEffectSocket,
         Message(1, 16, Region(page, "small")) + Message(1 | kSealed, 16, Region(page, "small"))},
        {"region_too_many", kEffectSocket,
         Message(2 | kSealed, page, Region(page, "two")) +
             Message(9 | kSealed, page, Region(page, "nine")) +
             Message(1 | kSealed, page,
                     Region(CCommandEffectInterfaceExecute::kMaxRegionSize + 1, "big"))},
        {"region_no_bytes", kEffectSocket, Message(1 | kSealed, page, "")},
        {"region_pending", kEffectSocket,
         [] {
             std::string out;
             for (int i = 0; i < 10; ++i)
                 out += Message(1 | kSealed, 4096, Region(4096, "r" + std::to_string(i)));
             return out;
         }()},
        {"region_bad_tag", kEffectSocket,
         Message(1 | kSealed, page, "SMSX" + Region(page, "x").substr(4)) +
             Message(0, 0, "soundmode 1\n")},
    };
    for (const zelmfuzz::TuningExample& example : zelmfuzz::TuningExamples())
        seeds.push_back(
            {example.name, kTuningExecutor | kLoadPresets, Message(0, 0, example.bytes)});
    // A request cut in two messages, the second with a descriptor.
    const std::string request = zelmfuzz::Words({CMD_REQUEST_PARAMETER_ARRAY, 2, 257, 1});
    seeds.push_back(
        {"tuning_split", kTuningExecutor | kLoadPresets,
         Message(0, 0, request.substr(0, 6)) + Message(1 | kSealed, page, request.substr(6))});
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s OUT_DIR [PRESET_FILE]\n", argv[0]);
        return 2;
    }
    for (const Seed& seed : Seeds()) {
        const std::string bytes = std::string(1, static_cast<char>(seed.choice)) + seed.messages;
        if (!zelmfuzz::WriteWholeFile(std::string(argv[1]) + "/" + seed.name, bytes))
            return 1;
    }
    return 0;
}
