// Preset loads at memory speed, through the library's own entry (AELI):
// - BM_ReadFile/N: the whole-file read of the 2.2 MB preset file (N bytes),
//   the step a file load starts with.
// - BM_Crc32/path/N: CRC-32 of N bytes by each path (0 the one Crc32
//   takes, 1 slicing by 8, 2 one byte a step).
// - BM_FileLoadCommand/N, BM_UploadCommand/N: SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE
//   and a whole SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER of that file.
// - BM_LongestWait/kind: while one effect loads 64 MiB (0 a whole upload,
//   1 the same in pieces of 1 MiB, 2 a file, 3 a refused upload of 64 MiB
//   + 1 byte), another effect gets EFFECT_CMD_ENABLE every millisecond; the
//   longest any of those waited, and the load's own time.
// bench/preset_load_callgrind.sh prints the instruction counts (per byte
// where N is given).
#include <fcntl.h>
#include <hardware/audio_effect.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchMain.h"
#include "Cross/PresetSet/PresetBytes.h"
#include "EffectLibrary.h"
#include "LargePresetFile.h"
#include "Shared/Utils/Helpers.h"
#include "Shared/ZACommands/CZACommandMultipleString.h"
#include "Shared/ZelmCommands.h"

namespace {

using namespace OrvexFX;
using Clock = std::chrono::steady_clock;

const effect_uuid_t& kAudioUuid = zelm_bench::kMainEffectUuid;

audio_effect_library_t* Aeli() {
    static audio_effect_library_t* const aeli = zelm_bench::LoadEffectLibrary();
    return aeli;
}

// Built once, on the first call. The BENCHMARK registrations below read its size during static
// initialisation, so that call comes before main and outside any timed loop.
const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = zelm_bench::LargePresetFile();
    return file;
}

// A file in the temporary folder, removed at exit.
struct TempFile {
    std::string path;
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        const char* base = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. The process id keeps parallel runs apart, and the byte
        // count keeps this program's two files apart, the preset file and the padded one.
        path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zelm_load_" +
               std::to_string(getpid()) + "_" + std::to_string(bytes.size()) + ".zps";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // One write call must take all the bytes; a short write aborts just as a failed open does,
        // so no benchmark runs on a truncated file.
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
};

const std::string& FilePath() {
    static const TempFile file(File());
    return file.path;
}

// Owns one effect instance from create to release. Two of them in different sessions stand for two
// clients of the same loaded library.
struct Effect {
    effect_handle_t h = nullptr;
    explicit Effect(int32_t session) { Aeli()->create_effect(&kAudioUuid, session, 13, &h); }
    ~Effect() { Aeli()->release_effect(h); }
    // The result is what the interface call itself returns; the benchmarks take 0 as accepted. The
    // const_cast is there because the interface takes a plain void pointer.
    int32_t Command(uint32_t code, const std::vector<uint8_t>& cmd) {
        int32_t status = -1;
        uint32_t replySize = sizeof(status);
        return (*h)->command(h, code, static_cast<uint32_t>(cmd.size()),
                             const_cast<uint8_t*>(cmd.data()), &replySize, &status);
    }
};

std::vector<uint8_t> FileCommand(const std::string& path) {
    return CZACommandMultipleString({path}).ToBuffer();
}

// Little-endian header of four 32-bit words, then the data: type at byte 0, CRC-32 of the data
// alone at 4, data size at 8, zero at 12, data from 16. BM_LongestWait patches the size by its
// offset, so a change of layout must reach it too.
std::vector<uint8_t> UploadCommand(uint32_t type, const uint8_t* data, size_t size) {
    std::vector<uint8_t> cmd;
    AppendLE(cmd, type);
    AppendLE(cmd, Crc32(data, size));
    AppendLE(cmd, static_cast<uint32_t>(size));
    AppendLE(cmd, uint32_t{0});
    AppendRaw(cmd, data, size);
    return cmd;
}

void BM_ReadFile(benchmark::State& state) {
    // Fetched before the loop, since the first call writes the file to disk.
    const std::string& path = FilePath();
    for (auto _ : state) {
        // A new buffer each iteration, so the read pays for its allocation every time, as a real
        // load would.
        FileBytes bytes;  // what a file load reads into
        FileIdentity identity;
        ZELM_CALLGRIND_BEGIN();
        benchmark::DoNotOptimize(ReadWholeFile(path, PresetBytes::kMaxLoadBytes, bytes, identity));
        ZELM_CALLGRIND_END();
    }
    // The argument is the file's size, given at registration; it feeds the name and the rate,
    // while the read itself goes by the path.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadFile)->Arg(static_cast<int64_t>(File().size()))->Unit(benchmark::kMicrosecond);

void BM_Crc32(benchmark::State& state) {
    const auto& file = File();
    const int64_t path = state.range(0);
    uint32_t crc = 0;
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        // The path is chosen inside the counted region, but the two comparisons cost nothing next
        // to a pass over megabytes.
        if (path == 0)
            crc = Crc32(file.data(), file.size());
        else if (path == 1)
            crc = Crc32UpdateSliced(0, file.data(), file.size());
        else
            crc = Crc32UpdateBytewise(0, file.data(), file.size());
        ZELM_CALLGRIND_END();
        benchmark::DoNotOptimize(crc);
    }
    state.SetLabel(path == 0 ? Crc32PathName() : path == 1 ? "slicing-by-8" : "bytewise");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(1));
}
BENCHMARK(BM_Crc32)
    ->Args({0, static_cast<int64_t>(File().size())})
    ->Args({1, static_cast<int64_t>(File().size())})
    ->Args({2, static_cast<int64_t>(File().size())})
    ->Unit(benchmark::kMicrosecond);

void BM_FileLoadCommand(benchmark::State& state) {
    Effect effect(0);
    const std::vector<uint8_t> cmd = FileCommand(FilePath());
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        const int32_t r = effect.Command(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, cmd);
        ZELM_CALLGRIND_END();
        if (r != 0)
            state.SkipWithError("load refused");
    }
}
BENCHMARK(BM_FileLoadCommand)
    ->Arg(static_cast<int64_t>(File().size()))
    ->Unit(benchmark::kMillisecond);

void BM_UploadCommand(benchmark::State& state) {
    Effect effect(0);
    // The first load gives the effect its set; an upload lands on it.
    effect.Command(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, FileCommand(FilePath()));
    // Built once before the loop, so neither the copy of the file nor the CRC in the header is
    // counted; type 3 marks a whole file in one command.
    const std::vector<uint8_t> cmd = UploadCommand(3, File().data(), File().size());
    for (auto _ : state) {
        ZELM_CALLGRIND_BEGIN();
        const int32_t r = effect.Command(SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER, cmd);
        ZELM_CALLGRIND_END();
        if (r != 0)
            state.SkipWithError("upload refused");
    }
}
BENCHMARK(BM_UploadCommand)
    ->Arg(static_cast<int64_t>(File().size()))
    ->Unit(benchmark::kMillisecond);

void BM_LongestWait(benchmark::State& state) {
    const int64_t kind = state.range(0);
    constexpr size_t kBig = PresetBytes::kMaxLoadBytes;
    // Static, so the 64 MiB are built and written once and shared by the four kinds.
    static const std::vector<uint8_t> big = zelm_bench::PaddedPresetFile(File(), kBig);
    static const TempFile bigFile(big);
    Effect loader(0), other(5);
    loader.Command(SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE, FileCommand(FilePath()));
    std::vector<std::vector<uint8_t>> commands;
    uint32_t code = SL_CMD_ORVEXFX_LOAD_PRESET_FROM_BUFFER;
    if (kind == 0) {
        commands.push_back(UploadCommand(3, big.data(), big.size()));
    } else if (kind == 1) {
        constexpr size_t kPiece = 1u << 20;
        for (size_t at = 0; at < big.size(); at += kPiece) {
            // Type 0 opens the upload, 1 continues it and 2 ends it. With 64 MiB in 1 MiB pieces,
            // the piece at 0 gets 0, those at 1 to 62 MiB get 1, and the one at 63 MiB gets 2, as
            // 63 + 1 reaches the end. Each piece carries its own size and CRC.
            const uint32_t type = at == 0 ? 0 : at + kPiece >= big.size() ? 2 : 1;
            commands.push_back(
                UploadCommand(type, big.data() + at, std::min(kPiece, big.size() - at)));
        }
    } else if (kind == 2) {
        code = SL_CMD_ORVEXFX_LOAD_PRESETS_FROM_FILE;
        commands.push_back(FileCommand(bigFile.path));
    } else {
        std::vector<uint8_t> over = UploadCommand(3, big.data(), big.size());
        over.push_back(0);
        // The size word at byte 8 must match the byte just added, 67108865 in all, so that the
        // header agrees with the command's length. The CRC word still covers the first 64 MiB
        // only.
        PatchLE(over, 8, static_cast<uint32_t>(big.size() + 1));
        commands.push_back(std::move(over));
    }
    double longest = 0, loadTime = 0;
    int32_t result = 0;
    for (auto _ : state) {
        // Both atomics are captured by reference, so the thread has to be joined before the
        // iteration ends.
        std::atomic<bool> done{false};
        std::atomic<long long> longestNs{0};
        std::thread waiter([&] {
            const std::vector<uint8_t> none;
            while (!done.load()) {
                const auto t0 = Clock::now();
                other.Command(EFFECT_CMD_ENABLE, none);
                const long long ns =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
                // Only this thread writes the maximum, so a separate load and store lose no
                // update.
                if (ns > longestNs.load())
                    longestNs.store(ns);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Gives the waiter time to be running before the load starts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto t0 = Clock::now();
        // Return codes are ORed over pieces and iterations, so a single refusal stays visible in
        // the label.
        for (const auto& cmd : commands)
            result |= loader.Command(code, cmd);
        loadTime = std::max(loadTime, std::chrono::duration<double>(Clock::now() - t0).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        done = true;
        // The join lets a command still blocked finish and enter the maximum before it is read
        // below.
        waiter.join();
        longest = std::max(longest, static_cast<double>(longestNs.load()) / 1e6);
    }
    static const char* const kNames[] = {"whole upload", "upload in 1 MiB pieces", "file",
                                         "refused upload of 64 MiB + 1"};
    char label[160];
    // The marker appears when the answer differs from the expected one: kinds 0 to 2 should give 0
    // and kind 3 something else. Kind 3 with result 0 compares true with true and is marked; kind
    // 0 with result 0 compares false with true and is not.
    std::snprintf(label, sizeof label, "%s: longest wait %.3f ms (goal <= 1), load %.1f ms%s",
                  kNames[kind], longest, loadTime * 1e3,
                  (kind == 3) == (result == 0) ? " [unexpected answer]" : "");
    state.SetLabel(label);
    state.counters["longest_wait_ms"] = longest;
    state.counters["load_ms"] = loadTime * 1e3;
}
// Real time, because the sleeps use no CPU time; the reported time includes them, so load_ms is
// the figure for the load itself.
BENCHMARK(BM_LongestWait)
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

ZELM_BENCH_MAIN()
