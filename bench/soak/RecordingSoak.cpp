// Recording soak: an audio thread hands 48 kHz 8-channel float blocks to a
// recorder in real time (absolute deadlines, one block per period) for N
// seconds, then the two WAV files are checked: headers finalised, every
// block that arrived bit-exact and in order. Prints the blocks lost (the
// machine decides those) and exits non-zero only for a corrupt file.
//
//   zelm_recording_soak [--seconds N] [--block FRAMES] [--dir DIR] [--keep]
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "zplatform/HostControl.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kChannels = 8;
// 32-bit float, 4 bytes a sample and 32 bytes a frame. CheckFile looks for the same channels and
// rate in the WAV header.
const ALGFX_AUDIO_FORMAT kFormat{1, 0, kChannels, kRate, 32, 4, 4 * kChannels};

// Raw sample words: the block number, the direction and the position, so
// that a misplaced or damaged block is recognised.
void Fill(std::vector<uint32_t>& block, uint32_t index, uint32_t direction) {
    // The position takes the low 11 bits, which the default block of 256 x 8 = 2048 words just
    // fills. Block 3, direction 1, word 5 gives 0x3000 ^ 0x800 ^ 5 = 0x3805. Word 0 has no
    // position bits, so CheckFile can read the block number back from it.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (index << 12) ^ (direction << 11) ^ static_cast<uint32_t>(i);
}

// `ok` turns true only at the very end of CheckFile; on a failure `blocks` still tells how many
// good blocks came before it.
struct Check {
    bool ok = false;
    uint64_t blocks = 0;
    std::string error;
};

// The top byte is widened to unsigned first, as a value of 0x80 or more would otherwise be shifted
// into the sign bit of an int. Bytes 80 BB 00 00 give 48000.
uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

Check CheckFile(const std::string& path, size_t frames, uint32_t direction) {
    Check c;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        c.error = "cannot open " + path;
        return c;
    }
    uint8_t h[44];
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    // The order matters: the size and read tests come first, so the comparisons never look at an
    // unfilled header. A failed ftell gives -1 and is caught here too.
    if (size < 44 || fread(h, 1, 44, f) != 44 || memcmp(h, "RIFF", 4) != 0 ||
        memcmp(h + 8, "WAVEfmt ", 8) != 0 || memcmp(h + 36, "data", 4) != 0) {
        c.error = path + ": not a WAV file";
        fclose(f);
        return c;
    }
    const uint64_t fileSize = static_cast<uint64_t>(size);
    // Both lengths must match the real file size, which a header left unfinished would not. One
    // block of 256 frames is 8192 bytes of data, so the file has 8236 and the RIFF length is 8228.
    // Format tag 3 is IEEE float.
    if (Le32(h + 4) != fileSize - 8 || Le32(h + 40) != fileSize - 44 || (h[20] | h[21] << 8) != 3 ||
        (h[22] | h[23] << 8) != kChannels || Le32(h + 24) != kRate) {
        c.error = path + ": header does not match the file";
        fclose(f);
        return c;
    }
    const size_t words = frames * kChannels;
    std::vector<uint32_t> got(words), expect(words);
    // Starts below zero so that block 0 counts as an advance.
    int64_t last = -1;
    for (;;) {
        size_t n = fread(got.data(), 4, words, f);
        if (n == 0)
            break;
        if (n != words) {
            c.error = path + ": a partial block at the end";
            fclose(f);
            return c;
        }
        // Undoes Fill for word 0: 0x3800 ^ 0x800 = 0x3000, shifted down to 3.
        const uint32_t index = (got[0] ^ (direction << 11)) >> 12;
        Fill(expect, index, direction);
        // The number only has to rise, so a gap left by a lost block passes. A repeated or earlier
        // block fails, and so does any word that differs from the refilled pattern, including a
        // block from the other direction.
        if (static_cast<int64_t>(index) <= last || got != expect) {
            c.error = path + ": block " + std::to_string(c.blocks) + " damaged or out of order";
            fclose(f);
            return c;
        }
        last = index;
        ++c.blocks;
    }
    fclose(f);
    c.ok = true;
    return c;
}

// Keeps tv_nsec below one second, as clock_nanosleep requires. It loops because a large block can
// last longer than a second.
void AddNs(timespec& t, long ns) {
    t.tv_nsec += ns;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 600;
    size_t frames = 256;
    std::string dir;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that comes last without its value fails the `i + 1 < argc` test and ends in
        // the usage message. The block size is raised to at least 1, since it is a divisor further
        // down.
        if (a == "--seconds" && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (a == "--block" && i + 1 < argc)
            frames = static_cast<size_t>(std::max(1, atoi(argv[++i])));
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            fprintf(stderr,
                    "usage: zelm_recording_soak [--seconds N] [--block FRAMES] [--dir DIR] "
                    "[--keep]\n");
            return 2;
        }
    }
    zplatform::SetLogEcho(false);
    bool madeDir = false;
    if (dir.empty()) {
        // A writable array, because mkdtemp puts the final name into it.
        char templ[] = "/tmp/zelm-soak-XXXXXX";
        if (mkdtemp(templ) == nullptr) {
            perror("mkdtemp");
            return 1;
        }
        dir = templ;
        madeDir = true;
    }

    OrvexFX::CIniFile conf;
    // Held by pointer so that it can be destroyed before the files are checked. `conf` is declared
    // earlier and so outlives it.
    auto rec = std::make_unique<OrvexFX::ZelmEffectRecording>(30, &conf, 13, 0);
    rec->SetRecordFilePrefix(dir + "/soak");
    rec->SetAudioFormat(kFormat, kFormat);
    rec->Enable();
    rec->SetIsPlaying(true);
    std::string inName, outName;
    // Asked for now, while the recorder exists; the checks need the names after it is gone.
    rec->GetRecordFileNames(inName, outName);

    // 256 frames last 5,333,333 ns, and 600 seconds make 112,500 blocks; both results are rounded
    // down.
    const long periodNs = static_cast<long>(1e9 * static_cast<double>(frames) / kRate);
    const uint64_t total = static_cast<uint64_t>(seconds * kRate / static_cast<double>(frames));
    // Written by the audio thread and read here only after the join, so it needs no lock.
    long maxLateNs = 0;
    std::thread audio([&] {
        std::vector<uint32_t> in(frames * kChannels), out(frames * kChannels);
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (uint64_t b = 0; b < total; ++b) {
            // Each deadline follows from the previous deadline, not from the wake-up time, so
            // delays do not add up. After a late wake-up the next sleeps return at once until the
            // thread has caught up.
            AddNs(next, periodNs);
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            long late = (now.tv_sec - next.tv_sec) * 1000000000L + (now.tv_nsec - next.tv_nsec);
            maxLateNs = std::max(maxLateNs, late);
            const uint32_t index = static_cast<uint32_t>(b);
            Fill(in, index, 0);
            Fill(out, index, 1);
            rec->RecordInput(in.data(), frames);
            rec->RecordOutput(out.data(), frames);
        }
    });
    audio.join();
    // No block can arrive after the join, so waiting here drains all that was handed over. The
    // lost count has to be read before the recorder is destroyed.
    rec->SetIsPlaying(false);
    rec->WaitForWrites();
    const uint64_t lost = rec->GetLostBlocks();
    rec.reset();

    Check ci = CheckFile(inName, frames, 0), co = CheckFile(outName, frames, 1);
    printf("recording soak: %.1f s, %zu-frame blocks of %u channels float at %u Hz\n", seconds,
           frames, kChannels, kRate);
    printf("  blocks handed over: %llu per direction, lost: %llu\n",
           static_cast<unsigned long long>(total), static_cast<unsigned long long>(lost));
    printf("  in file: %llu blocks, out file: %llu blocks\n",
           static_cast<unsigned long long>(ci.blocks), static_cast<unsigned long long>(co.blocks));
    printf("  audio thread woke at most %.3f ms late\n", static_cast<double>(maxLateNs) / 1e6);
    // Every block must be in a file or counted as lost, with both directions in one sum: 112,500
    // blocks each way and 3 lost leave 224,997 in the files. This catches a block that vanished
    // uncounted, which CheckFile alone accepts as a gap.
    bool ok = ci.ok && co.ok && ci.blocks + co.blocks + lost == 2 * total;
    if (!ci.ok)
        printf("  CORRUPT: %s\n", ci.error.c_str());
    if (!co.ok)
        printf("  CORRUPT: %s\n", co.error.c_str());
    if (ci.ok && co.ok && !ok)
        printf("  CORRUPT: blocks in the files and blocks lost do not add up\n");
    // A failed run keeps its files for a look.
    if (ok && !keep) {
        // The files go first because rmdir removes only an empty directory, and a directory named
        // by the user is left in place.
        unlink(inName.c_str());
        unlink(outName.c_str());
        if (madeDir)
            rmdir(dir.c_str());
    }
    printf("%s\n", ok ? "soak: files intact" : "soak: FAILED");
    return ok ? 0 : 1;
}
