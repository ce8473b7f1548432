// zelmfx pipe-listen: the companion application's end of the client pipe.
// Creates a FIFO (or uses one that exists), and prints every framed message
// the library writes into it, decoded, until interrupted (or --count N).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "Command.h"
#include "EffectLibrary.h"
#include "Shared/IPC/CMsgBase.h"

namespace zelmfx {
namespace {

// A signal handler may portably write only an object of this kind, so the handler just sets the
// flag and the listening loop does the rest.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

std::string Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t;
    localtime_r(&ts.tv_sec, &t);
    char buf[32];
    // Nanoseconds are cut to milliseconds, not rounded: 45600000 ns prints as 045.
    snprintf(buf, sizeof(buf), "%02d:%02d:%02d.%03ld", t.tm_hour, t.tm_min, t.tm_sec,
             ts.tv_nsec / 1000000);
    return buf;
}

// A count of 0 means no limit. Returns 0 after a signal or the last wanted message, and 1 when the
// FIFO cannot be set up.
int RunPipeListen(const std::string& name, long long count) {
    bool created = false;
    struct stat st;
    // lstat does not follow links, so a symbolic link is refused even when it points to a FIFO.
    if (lstat(name.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            std::fprintf(stderr, "zelmfx pipe-listen: %s exists and is not a FIFO\n", name.c_str());
            return 1;
        }
    } else if (mkfifo(name.c_str(), 0622) != 0) {
        std::fprintf(stderr, "zelmfx pipe-listen: cannot create %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return 1;
    } else {
        // Remembers who made the FIFO: one created here is removed on the way out, one that was
        // already there stays.
        created = true;
        // mkfifo applies the umask, and a umask of 022 would turn 0622 into 0600 and lock other
        // users out. chmod is not subject to it.
        chmod(name.c_str(), 0622);  // the writer may be another user
    }
    // Read and write: the FIFO keeps a writer of its own, so a library that
    // closes its end does not end the listening.
    int fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "zelmfx pipe-listen: cannot open %s: %s\n", name.c_str(),
                     std::strerror(errno));
        if (created)
            unlink(name.c_str());
        return 1;
    }
    // Installed only after the FIFO is open; a signal before this point ends the process in the
    // default way.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::printf("listening on %s (%s); Ctrl-C ends\n", name.c_str(),
                created ? "created" : "existing FIFO");
    std::fflush(stdout);

    OrvexFX::CFrameReader reader;
    long long frames = 0;
    while (!g_stop && (count == 0 || frames < count)) {
        struct pollfd p = {fd, POLLIN, 0};
        // A signal makes poll return -1 and the loop condition then sees g_stop. One that lands
        // between that check and poll is noticed after 200 ms at the latest, thanks to the
        // timeout.
        int r = poll(&p, 1, 200);
        if (r <= 0)
            continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof(buf));
        // The descriptor is non-blocking, so a read with nothing to fetch returns -1 and the loop
        // simply waits again.
        if (n <= 0)
            continue;
        // Reads need not end on a message boundary, which is why the reader lives outside the loop
        // and is fed whatever arrived.
        reader.Feed(buf, static_cast<size_t>(n));
        OrvexFX::CFrameReader::Frame f;
        // One read can complete several messages. The count is tested before Next, so with --count
        // 3 and five messages in the buffer, three are printed.
        while ((count == 0 || frames < count) && reader.Next(f)) {
            ++frames;
            std::printf("%s %s\n", Now().c_str(),
                        OrvexFX::DescribeFrame(f.messageId, f.text).c_str());
        }
        // Without the flush, output sent to a file or another program would sit in the stdio
        // buffer while the listener waits.
        std::fflush(stdout);
    }
    close(fd);
    if (created)
        unlink(name.c_str());
    std::printf("%lld messages", frames);
    if (reader.GetSkippedBytes() != 0)
        std::printf(", %llu bytes outside frames skipped",
                    static_cast<unsigned long long>(reader.GetSkippedBytes()));
    std::printf("\n");
    return 0;
}

struct PipeListenOptions {
    std::string name;
    // Stays 0 when --count is absent; the option itself accepts only 1 and up.
    long long count = 0;
};

}  // namespace

void SetupPipeListen(CLI::App& program) {
    auto o = std::make_shared<PipeListenOptions>();
    CLI::App* sub = program.add_subcommand(
        "pipe-listen", "print the messages the library writes into a client pipe");
    sub->footer(
        "Creates the FIFO NAME (or uses an existing one) and prints every framed message the "
        "library writes into it, decoded, until interrupted or after --count messages.");
    AddText(sub, "NAME", o->name, "the FIFO")->required();
    AddInt(sub, "--count", o->count, 1, INT32_MAX, "stop after N messages (default: never)")
        ->default_str("");
    SetRun(sub, [o] { return RunPipeListen(o->name, o->count); });
}

}  // namespace zelmfx
