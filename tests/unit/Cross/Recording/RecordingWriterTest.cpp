// The recorder's writer thread: a bounded queue of file messages, and a
// thread that sleeps while nothing is recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Cross/Recording/RecordingMemoryPool.h"
#include "Cross/Recording/RecordingWriter.h"
#include "support/Gate.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Holds the writer thread until released.
class GateFileMessage : public RecordingFileMessage, public zelmtest::Gate {
  public:
    GateFileMessage() : RecordingFileMessage(nullptr) {}
    void Execute() override { Pass(); }
};

class RecordingWriterTest : public ::testing::Test {
  protected:
    std::shared_ptr<RecordingMemoryPool> m_pool = std::make_shared<RecordingMemoryPool>(4096);
    RecordingWriter m_writer{m_pool};
};

TEST_F(RecordingWriterTest, AtMost1000FileMessagesWait) {
    auto gate = std::make_unique<GateFileMessage>();
    GateFileMessage* held = gate.get();
    ASSERT_TRUE(m_writer.Post(std::move(gate)));
    held->WaitStarted();
    auto close = [&] {
        return std::make_unique<CloseWavFileMessage>(m_writer.GetSlot(RecordingWriter::kInput));
    };
    for (size_t i = 0; i < RecordingWriter::kMaxPending; ++i)
        ASSERT_TRUE(m_writer.Post(close())) << i;
    zplatform::StartLogCapture();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(m_writer.Post(close()));
    auto lines = zplatform::StopLogCapture();
    EXPECT_EQ(m_writer.GetRefusedMessages(), 5u);
    int full = 0;
    for (const auto& l : lines)
        full += l.text == "MessageQueue::Enqueue() Message Queue full";
    EXPECT_EQ(full, 1) << "one line per run of refusals";
    held->Release();
    m_writer.Sync();
    EXPECT_TRUE(m_writer.Post(close()));
}

// An idle writer is woken by commands only; while recording it drains the
// ring on its timer.
TEST_F(RecordingWriterTest, PollsOnlyWhileLive) {
    auto idleFor = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    m_writer.Sync();
    const uint64_t idle = m_writer.GetWakeups();
    idleFor(10 * static_cast<int>(RecordingWriter::kDefaultPeriodMs));
    EXPECT_EQ(m_writer.GetWakeups(), idle);

    m_writer.SetLive(true);
    const uint8_t block[16] = {};
    ASSERT_TRUE(m_writer.Push(RecordingWriter::kInput, 0, block, sizeof(block)));
    // The block is written without any command: the timer drains it.
    for (int i = 0; i < 5000 && m_writer.GetStaleBlocks() + m_writer.GetWrittenBlocks() == 0; ++i)
        idleFor(2);
    EXPECT_EQ(m_writer.GetStaleBlocks() + m_writer.GetWrittenBlocks(), 1u);

    m_writer.SetLive(false);
    m_writer.Sync();
    const uint64_t after = m_writer.GetWakeups();
    idleFor(10 * static_cast<int>(RecordingWriter::kDefaultPeriodMs));
    EXPECT_EQ(m_writer.GetWakeups(), after);
}

}  // namespace
}  // namespace OrvexFX
