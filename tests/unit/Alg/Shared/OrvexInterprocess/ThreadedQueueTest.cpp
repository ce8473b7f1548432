// The message queue and its worker: order, synchronous messages, the full
// queue and its loss flag, and how Stop, Abort and FlushQueue end the work.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Alg/Shared/OrvexInterprocess/ThreadedQueue.h"
#include "unit/Alg/Shared/OrvexInterprocess/GateMessage.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace OrvexInterprocess {
namespace {

// Appends its number to a shared list when executed.
class RecordMessage : public Message {
  public:
    RecordMessage(std::vector<int>* pList, std::mutex* pMutex, int n)
        : m_pList(pList), m_pMutex(pMutex), m_n(n) {}
    void Execute() override {
        // Messages run on the queue's worker thread while the test thread may be reading the same
        // list.
        std::lock_guard<std::mutex> lock(*m_pMutex);
        m_pList->push_back(m_n);
    }

  private:
    std::vector<int>* m_pList;
    std::mutex* m_pMutex;
    int m_n;
};

class ThreadedQueueTest : public ::testing::Test {
  protected:
    std::shared_ptr<RecordMessage> Record(int n) {
        return std::make_shared<RecordMessage>(&m_executed, &m_mutex, n);
    }
    std::vector<int> Executed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The copy is made while the lock is held, so callers can examine it as the worker goes on
        // appending.
        return m_executed;
    }
    // Starts a gate on the worker and waits until it runs.
    std::shared_ptr<GateMessage> Block(ThreadedQueue& queue) {
        auto gate = std::make_shared<GateMessage>();
        EXPECT_TRUE(queue.Enqueue(gate));
        // Once the gate runs it has left the queue. Later messages then stay pending until
        // Release, which makes the pending counts in the tests exact.
        gate->WaitStarted();
        return gate;
    }

    std::mutex m_mutex;
    std::vector<int> m_executed;
};

TEST_F(ThreadedQueueTest, ExecutesInOrderAndSynchronousMessagesWaitForEarlierOnes) {
    ThreadedQueue queue(false, std::make_shared<MessageQueue>(1000));
    constexpr int kSenders = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                // A synchronous message now and then, between ordinary ones.
                if (i % 50 == 49)
                    EXPECT_TRUE(queue.Enqueue(std::make_shared<FlushMessage>()));
                else
                    EXPECT_TRUE(queue.Enqueue(Record(s * kEach + i)));
            }
        });
    }
    for (auto& t : senders)
        t.join();
    // Everything accepted before it has run when a synchronous send returns.
    EXPECT_TRUE(queue.Enqueue(std::make_shared<FlushMessage>()));
    std::vector<int> executed = Executed();
    // Each sender replaces 4 of its 200 messages with a flush, so 196 are recorded per sender and
    // 784 in all.
    ASSERT_EQ(executed.size(), static_cast<size_t>(kSenders * (kEach - kEach / 50)));
    std::vector<int> last(kSenders, -1);
    for (int n : executed) {
        // A number encodes its sender and position: 405 is sender 2, position 5. The senders
        // interleave freely, so order is checked within each sender and not across them.
        EXPECT_GT(n % kEach, last[static_cast<size_t>(n / kEach)]) << n;
        last[static_cast<size_t>(n / kEach)] = n % kEach;
    }
}

TEST_F(ThreadedQueueTest, FullQueueRefusesAndMarksTheNextAcceptedMessage) {
    zplatform::StartLogCapture();
    ThreadedQueue queue(false, std::make_shared<MessageQueue>(1000));
    auto gate = Block(queue);
    std::vector<std::shared_ptr<Message>> sent;
    for (int i = 0; i < 1001; ++i) {
        sent.push_back(Record(i));
        // Numbers 0 to 999 fill the queue behind the blocked worker, and number 1000 is refused.
        EXPECT_EQ(queue.Enqueue(sent.back()), i < 1000) << i;
    }
    EXPECT_EQ(queue.GetQueue()->GetPendingCount(), 1000u);
    auto after = Record(1001);
    // Messages the owner must not lose bypass the check.
    EXPECT_TRUE(queue.Enqueue(after, false));
    EXPECT_TRUE(after->IsAfterLoss());
    EXPECT_FALSE(sent[999]->IsAfterLoss());
    // The refused message used up a sequence number too, so the next accepted one is two ahead of
    // the last one before the gap.
    EXPECT_EQ(after->GetSequenceNumber() - sent[999]->GetSequenceNumber(), 2u);
    EXPECT_FALSE(queue.Enqueue(nullptr));
    // The gate must open before Stop, because Stop waits for the running message and for
    // everything still pending.
    gate->Release();
    queue.Stop();
    auto lines = zplatform::StopLogCapture();
    auto logged = [&lines](const std::string& text) {
        // The search starts at 1 because it looks at the line before. Each message must directly
        // follow its source location line and have priority 6.
        for (size_t i = 1; i < lines.size(); ++i)
            if (lines[i].text == text && lines[i].priority == 6 &&
                lines[i - 1].text.find("MessageQueue.cpp:") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("MessageQueue::Enqueue() Message Queue full"));
    EXPECT_TRUE(logged("MessageQueue::Enqueue() NULL pMessage"));
    EXPECT_EQ(Executed().size(), 1001u);  // 1000 and the one after the gap
}

TEST(MessageQueue, CapacityOutsideTheRangeIsTheDefault) {
    // Values below 0 or above 1000 become 1000, while 0 is in range and is kept as a capacity of
    // zero.
    const std::pair<int32_t, uint32_t> cases[] = {{-1, 1000}, {0, 0},       {10, 10},
                                                  {999, 999}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(MessageQueue(c.first).GetCapacity(), c.second) << c.first;
}

TEST_F(ThreadedQueueTest, StopDrainsAndThenRefuses) {
    // With a null queue pointer the object still accepts messages, so passing a queue is optional.
    ThreadedQueue queue(false, nullptr);
    auto gate = Block(queue);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(queue.Enqueue(Record(i)));
    // Stop blocks until the gate has finished, so it runs on its own thread while this one tests
    // the refusal and then opens the gate.
    std::thread stopper([&queue] { queue.Stop(); });
    // Without this wait the next Enqueue could come before Stop has taken effect and be accepted.
    while (!queue.IsStopping())
        std::this_thread::yield();
    EXPECT_FALSE(queue.Enqueue(Record(99)));
    gate->Release();
    stopper.join();
    EXPECT_EQ(Executed(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(queue.Enqueue(Record(100)));
}

TEST_F(ThreadedQueueTest, AbortAndFlushDiscardPendingButFinishTheRunningMessage) {
    for (bool abort : {true, false}) {
        m_executed.clear();
        ThreadedQueue queue(false, nullptr);
        auto gate = Block(queue);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(queue.Enqueue(Record(i)));
        // A pending synchronous sender is let go when its message is discarded.
        std::thread syncSender(
            [&queue] { EXPECT_TRUE(queue.Enqueue(std::make_shared<FlushMessage>())); });
        // The ten records and the flush message make eleven. Waiting for all of them ensures that
        // the synchronous message is in the queue when Abort or FlushQueue discards it.
        while (queue.GetQueue()->GetPendingCount() < 11)
            std::this_thread::yield();
        std::atomic<bool> runningFinished{false};
        std::thread ender([&] {
            if (abort)
                queue.Abort();
            else
                queue.FlushQueue();
            // This is read right after Abort or FlushQueue returns, so it is true just when that
            // call waited for the running gate.
            runningFinished = gate->Finished();
        });
        // The gate is still closed here, so this join can return only if discarding the message
        // woke its sender. Releasing the gate first would hide a sender that was left waiting.
        syncSender.join();
        // The pause gives an Abort or FlushQueue that fails to wait the time to return and record
        // false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate->Release();
        ender.join();
        EXPECT_TRUE(runningFinished) << abort;
        EXPECT_TRUE(Executed().empty()) << abort;
        EXPECT_EQ(queue.IsStopping(), abort);
        // After Abort the queue refuses new messages for good, while after FlushQueue it goes on
        // accepting them.
        EXPECT_EQ(queue.Enqueue(Record(1)), !abort);
    }
}

}  // namespace
}  // namespace OrvexInterprocess
}  // namespace OrvexFX
