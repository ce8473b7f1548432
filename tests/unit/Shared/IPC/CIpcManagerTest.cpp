// The client pipe against a real FIFO: frames arrive whole and in order,
// only a FIFO is opened, and a reader that goes away neither kills the
// process nor floods the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../../Cross/Recording/RecordingFixtures.h"
#include "Shared/IPC/CIpcManager.h"
#include "Shared/IPC/CMsgActivePids.h"
#include "Shared/IPC/CMsgBase.h"
#include "Shared/IPC/CMsgSessionData.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

std::vector<CFrameReader::Frame> ReadFrames(int fd, size_t want) {
    CFrameReader reader;
    std::vector<CFrameReader::Frame> frames;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames.size() < want && std::chrono::steady_clock::now() < until) {
        char buf[256];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n > 0)
            reader.Feed(buf, static_cast<size_t>(n));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        CFrameReader::Frame f;
        while (reader.Next(f))
            frames.push_back(f);
    }
    return frames;
}

class ClientPipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_fifo = m_dir.Path() + "/pipe";
        ASSERT_EQ(mkfifo(m_fifo.c_str(), 0600), 0);
    }
    // A reader on the FIFO (its descriptor), and the pipe opened to it.
    int Listen(CIpcManager& ipc) {
        int reader = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        EXPECT_TRUE(ipc.Open(m_fifo));
        return reader;
    }
    static int Count(const std::vector<zplatform::LogLine>& lines, const std::string& part) {
        int n = 0;
        for (const auto& l : lines)
            n += l.text.find(part) != std::string::npos;
        return n;
    }
    TempDir m_dir;
    std::string m_fifo;
};

TEST_F(ClientPipeTest, FramesReachTheReaderInOrder) {
    CIpcManager ipc;
    // No pipe yet: dropped without a word.
    EXPECT_TRUE(ipc.Send(SerializeMessage(CMsgSessionData(1, 1, true))));
    ipc.Flush();

    int reader = Listen(ipc);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(ipc.Send(SerializeMessage(CMsgActivePids({300, 100, 300}))));
    EXPECT_TRUE(ipc.Send(SerializeMessage(CMsgSessionData(17, 5, true))));
    ipc.Flush();
    // From the audio thread's handoff, through the pump.
    EXPECT_TRUE(ipc.PostProcessState(true));
    std::vector<CFrameReader::Frame> frames = ReadFrames(reader, 3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].messageId, 2u);
    EXPECT_EQ(frames[0].text, "2,100,300");
    EXPECT_EQ(frames[1].messageId, 3u);
    EXPECT_EQ(frames[1].text, "17,5,true");
    EXPECT_EQ(frames[2].messageId, 1u);
    EXPECT_EQ(frames[2].text, std::string("\0\0\0\1", 4));

    // The handoff is bounded and never blocks.
    uint32_t accepted = 0;
    for (uint32_t i = 0; i < 3 * CIpcManager::kAudioRingSize; ++i)
        accepted += ipc.PostProcessState(i % 2 == 0) ? 1u : 0u;
    EXPECT_GE(accepted, CIpcManager::kAudioRingSize);
    EXPECT_EQ(accepted + ipc.GetDroppedAudioMessages(), 3 * CIpcManager::kAudioRingSize);
    close(reader);
}

// The pump thread sleeps until the audio thread posts: an idle library does
// not wake for nothing.
TEST_F(ClientPipeTest, ThePumpWakesOnlyWhenAMessageIsPosted) {
    CIpcManager ipc;
    auto idleInterval = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    idleInterval();
    EXPECT_EQ(ipc.GetPumpWakeups(), 0u);
    int reader = Listen(ipc);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(ipc.PostProcessState(true));
    ASSERT_EQ(ReadFrames(reader, 1).size(), 1u);
    const uint64_t woken = ipc.GetPumpWakeups();
    EXPECT_GE(woken, 1u);
    idleInterval();
    EXPECT_EQ(ipc.GetPumpWakeups(), woken);
    close(reader);
}

// A reader that does not read: frames that find the pipe full are dropped
// with one log line, the pipe stays open, and commands never wait for it.
TEST_F(ClientPipeTest, AReaderThatDoesNotReadHoldsNothingUp) {
    CIpcManager ipc;
    int reader = Listen(ipc);
    ASSERT_GE(reader, 0);
    const std::string frame = SerializeMessage(CMsgSessionData(17, 5, true));
    zplatform::StartLogCapture();
    size_t sent = 0;
    // 500 at a time: the queue holds 1000.
    while (ipc.GetDroppedFrames() < 10 && ipc.IsOpen() && sent < 1000000) {
        for (int i = 0; i < 500; ++i)
            sent += ipc.Send(frame) ? 1u : 0u;
        ipc.Flush();
    }
    ASSERT_TRUE(ipc.IsOpen());
    EXPECT_EQ(Count(zplatform::StopLogCapture(), "frames are dropped"), 1);

    // What went through is whole; once the reader reads, frames flow again.
    const size_t written = sent - static_cast<size_t>(ipc.GetDroppedFrames());
    EXPECT_EQ(ReadFrames(reader, written).size(), written);
    EXPECT_TRUE(ipc.Send(SerializeMessage(CMsgSessionData(4, 4, false))));
    ipc.Flush();
    auto frames = ReadFrames(reader, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, "4,4,false");
    close(reader);
}

// A frame longer than the pipe holds: while the worker waits for room for
// its rest, the pipe's commands go on, and a close ends the wait.
TEST_F(ClientPipeTest, WaitingForRoomHoldsNoLock) {
    CIpcManager ipc;
    int reader = Listen(ipc);
    ASSERT_GE(reader, 0);
    const int capacity = fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    zplatform::StartLogCapture();
    ASSERT_TRUE(ipc.Send(std::string(static_cast<size_t>(capacity) + 1000, 'x')));
    int queued = 0;
    for (int i = 0; i < 10000 && queued < capacity; ++i) {
        ioctl(reader, FIONREAD, &queued);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(queued, capacity) << "the pipe did not fill";
    EXPECT_TRUE(ipc.IsOpen());
    ipc.Close();
    ipc.Flush();
    EXPECT_FALSE(ipc.IsOpen());
    EXPECT_EQ(Count(zplatform::StopLogCapture(), "closed with error"), 0);
    close(reader);
}

TEST_F(ClientPipeTest, OnlyAFifoWithAReaderIsOpened) {
    CIpcManager ipc;
    const std::string file = m_dir.Path() + "/regular";
    {
        FILE* f = fopen(file.c_str(), "w");
        fputs("keep", f);
        fclose(f);
    }
    EXPECT_FALSE(ipc.Open(file));
    EXPECT_FALSE(ipc.Open(m_dir.Path()));
    EXPECT_FALSE(ipc.Open("/dev/null"));
    EXPECT_FALSE(ipc.Open(m_dir.Path() + "/absent"));
    // A FIFO nobody reads: refused at once instead of waiting for a reader.
    EXPECT_FALSE(ipc.Open(m_fifo));
    EXPECT_FALSE(ipc.IsOpen());
    std::vector<uint8_t> kept = ReadBytes(file);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
}

TEST_F(ClientPipeTest, AVanishedReaderClosesThePipeOnce) {
    struct sigaction before;
    sigaction(SIGPIPE, nullptr, &before);
    CIpcManager ipc;
    int reader = Listen(ipc);
    ASSERT_GE(reader, 0);
    close(reader);
    zplatform::StartLogCapture();
    for (int i = 0; i < 3; ++i)
        ipc.Send(SerializeMessage(CMsgSessionData(i, 0, false)));
    ipc.Flush();
    auto lines = zplatform::StopLogCapture();
    EXPECT_FALSE(ipc.IsOpen());
    int closedLines = 0;
    for (const auto& l : lines)
        closedLines +=
            l.text.rfind("Pipe ", 0) == 0 && l.text.find("closed with error") != std::string::npos;
    EXPECT_EQ(closedLines, 1);
    // The process-wide disposition is left as it was.
    struct sigaction after;
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);

    // A new reader and a new open work again.
    reader = open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_TRUE(ipc.Open(m_fifo));
    ipc.Send(SerializeMessage(CMsgSessionData(4, 4, true)));
    ipc.Flush();
    auto frames = ReadFrames(reader, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, "4,4,true");
    close(reader);
}

}  // namespace
}  // namespace OrvexFX
