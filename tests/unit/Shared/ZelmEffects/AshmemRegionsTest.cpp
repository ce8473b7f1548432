// Shared memory handed over as descriptors: the platform size query, the
// descriptor message checks, the region table, and that no descriptor
// handed in is ever leaked, whatever the message.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"
#include "Shared/ZelmEffects/ZelmAshmemMemory.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"
#include "support/OpenDescriptors.h"
#include "zplatform/HostControl.h"
#include "zplatform/SharedMemory.h"

namespace OrvexFX {
namespace {

using Exec = CCommandEffectInterfaceExecute;

// Whether MakeMemfd forbids shrinking the object. Without that seal the other holder could
// truncate it while it is mapped, which is why None serves as a case to be refused.
enum class Seal { Shrink, None };

// The inode of each memfd made, by descriptor number.
std::map<int, ino_t>& MadeInodes() {
    // Shared by all tests in this process; an entry is overwritten when a later memfd gets the
    // same number.
    static std::map<int, ino_t> inodes;
    return inodes;
}

// A memfd as the companion application makes one (-1 when the host cannot).
int MakeMemfd(uint64_t size, Seal seal = Seal::Shrink) {
    const int fd = zplatform::CreateSealableMemory("zelm-test");
    if (fd < 0)
        return -1;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        (seal == Seal::Shrink && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0)) {
        // The caller only sees -1 on this path, so the half-prepared descriptor has to be closed
        // here.
        close(fd);
        return -1;
    }
    struct stat st;
    // Recorded at creation, so that IsOpen can later tell this memfd from another object under the
    // same number.
    if (fstat(fd, &st) == 0)
        MadeInodes()[fd] = st.st_ino;
    return fd;
}

// Open, and still the memfd this test made under that number: a library
// thread may reuse a closed number at any time.
bool IsOpen(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    auto it = MadeInodes().find(fd);
    // A number with no record counts as open on the strength of fstat alone. With a record, a
    // different inode means that the memfd was closed and its number reused.
    return it == MadeInodes().end() || it->second == st.st_ino;
}

using zelmtest::OpenDescriptorCount;

// Builds a descriptor message: the tag, the region size and the name length as 32-bit
// little-endian numbers, then the name and any extra bytes. nameLen is passed apart from the name
// so that a test can announce a wrong length. With a four-character tag the header is 12 bytes, so
// name "head" makes 16.
std::vector<uint8_t> Message(const std::string& tag, uint32_t regionSize, const std::string& name,
                             uint32_t nameLen, size_t extra = 0) {
    std::vector<uint8_t> m(tag.begin(), tag.end());
    AppendLE(m, regionSize);
    AppendLE(m, nameLen);
    m.insert(m.end(), name.begin(), name.end());
    m.insert(m.end(), extra, 'x');
    return m;
}
// The well-formed variant: the tag is SMSM and the announced length is the name's real one.
std::vector<uint8_t> Message(uint32_t regionSize, const std::string& name) {
    return Message("SMSM", regionSize, name, static_cast<uint32_t>(name.size()));
}
// Sized once and filled in place: GCC 12 at -O2 misjudges a grow-then-insert
// of a string here as out of bounds (-Warray-bounds).
std::vector<uint8_t> ClosePayload(const std::string& name) {
    // Four length bytes, then the name: "head" becomes 4, 0, 0, 0 and its four letters, 8 bytes in
    // all.
    std::vector<uint8_t> m(4 + name.size());
    const auto size = static_cast<uint32_t>(name.size());
    // Lowest byte first, the same order that AppendLE gives the other messages.
    for (size_t i = 0; i < 4; ++i)
        m[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(name.begin(), name.end(), m.begin() + 4);
    return m;
}

// Gives each test an empty region table and an executor that fills it. The members' order matters:
// m_exec takes the address of m_regions, so the table must be constructed first and destroyed
// last.
class AshmemTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zplatform::SetLogEcho(false);
        // Tries one sealed memfd up front and skips the test where the host can't make it, since
        // otherwise -1 would be handed in as a descriptor.
        const int probe = MakeMemfd(16);
        if (probe < 0)
            GTEST_SKIP() << "no sealed memfd on this host";
        close(probe);
    }
    ZelmAshmemRegions m_regions;
    Exec m_exec{"/tmp/zelm-test.sock", &m_regions};
};

// Only the memfd sealed against shrinking yields a size. The unsealed one gives -EPERM, an
// ordinary file or a pipe -EINVAL, and a number that isn't open -EBADF.
TEST_F(AshmemTest, SizeQueryAcceptsOnlySealedSharedMemory) {
    const int sealed = MakeMemfd(5000);
    const int unsealed = MakeMemfd(5000, Seal::None);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    char path[] = "/tmp/zelm-shm-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // The name goes at once; the file itself lives until its descriptor is closed, so nothing
    // stays behind in /tmp.
    unlink(path);
    ASSERT_EQ(ftruncate(file, 5000), 0);
    // Provides a number that was valid a moment ago but is no longer open.
    const int closed = dup(file);
    close(closed);
    struct Case {
        int fd;
        int result;
        uint64_t size;
    } cases[] = {{sealed, 0, 5000},        {unsealed, -EPERM, 0}, {file, -EINVAL, 0},
                 {pipeFds[0], -EINVAL, 0}, {closed, -EBADF, 0},   {-1, -EBADF, 0}};
    for (const Case& c : cases) {
        // Starts at 1 so that the failing rows prove the query writes 0, rather than leaving the
        // output untouched.
        uint64_t size = 1;
        EXPECT_EQ(zplatform::GetSharedMemorySize(c.fd, &size), c.result) << c.fd;
        EXPECT_EQ(size, c.size) << c.fd;
    }
    for (int fd : {sealed, unsealed, pipeFds[0], pipeFds[1], file})
        close(fd);
}

TEST_F(AshmemTest, GoodRegionIsReadWrittenAndClosedByName) {
    const int fd = MakeMemfd(4096);
    // SetFDs takes over fd, so the test keeps a duplicate to reach the same memory, and must close
    // only that one itself.
    const int peer = dup(fd);  // the application's own copy
    // Two temporary messages supply the pointer and the size; both live until the full expression
    // ends, so the bytes stay valid during the call.
    ASSERT_TRUE(m_exec.SetFDs(Message(4096, "head").data(), Message(4096, "head").size(), {fd}));
    EXPECT_EQ(m_regions.GetCount(), 1u);
    EXPECT_TRUE(IsOpen(fd));  // kept by the region

    const char sample[] = "yaw=12";
    // sizeof counts the terminating zero, so 7 bytes travel and the text read back is a complete
    // string.
    ASSERT_EQ(pwrite(peer, sample, sizeof(sample), 0), static_cast<ssize_t>(sizeof(sample)));
    char in[sizeof(sample)] = {};
    ASSERT_TRUE(m_regions.ReadAshmemMemory("head", in, sizeof(in)));
    EXPECT_STREQ(in, sample);
    // The 4 bytes are "ack" and its zero, read back through the application's copy to show that
    // the write reaches the shared object.
    ASSERT_TRUE(m_regions.WriteAshmemMemory("head", "ack", 4));
    char back[4] = {};
    ASSERT_EQ(pread(peer, back, 4, 0), 4);
    EXPECT_STREQ(back, "ack");

    // One byte more than the region holds, to test the limit: 4097 bytes are refused in both
    // directions, and 4096 are still read.
    std::vector<uint8_t> big(4097);
    EXPECT_FALSE(m_regions.ReadAshmemMemory("head", big.data(), 4097));
    EXPECT_FALSE(m_regions.WriteAshmemMemory("head", big.data(), 4097));
    EXPECT_TRUE(m_regions.ReadAshmemMemory("head", big.data(), 4096));
    EXPECT_FALSE(m_regions.ReadAshmemMemory("tail", big.data(), 1));

    // Command 17 releases it; a name the effect does not hold changes nothing.
    const std::vector<uint8_t> other = ClosePayload("tail");
    m_exec.ExecuteCommand(Exec::CMD_CLOSE_ASHMEM, other.data(), other.size(), {});
    EXPECT_EQ(m_regions.GetCount(), 1u);
    const std::vector<uint8_t> close17 = ClosePayload("head");
    EXPECT_FALSE(m_exec.CloseAshmem(close17.data(), 3));  // shorter than its name
    m_exec.ExecuteCommand(Exec::CMD_CLOSE_ASHMEM, close17.data(), close17.size(), {});
    EXPECT_EQ(m_regions.GetCount(), 0u);
    // Dropping the region closes its own descriptor; peer is a separate one and remains open until
    // the test closes it.
    EXPECT_FALSE(IsOpen(fd));
    close(peer);
}

// Every refused message closes every descriptor it carried and leaves the
// table as it was.
TEST_F(AshmemTest, RefusedMessagesCloseEveryDescriptor) {
    const std::string name256(256, 'n');
    const std::string name257(257, 'n');
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        int descriptors;      // fresh memfds handed in
        uint64_t objectSize;  // of each
        Seal seal;
    } cases[] = {
        {"too small for its announced size", Message(4096, "r"), 1, 1000, Seal::Shrink},
        {"two descriptors", Message(4096, "r"), 2, 4096, Seal::Shrink},
        {"no descriptor", Message(4096, "r"), 0, 0, Seal::Shrink},
        {"bad tag", Message("SMSX", 4096, "r", 1), 1, 4096, Seal::Shrink},
        {"tag with control bytes", Message(std::string("S\nM\x01", 4), 16, "r", 1), 1, 16,
         Seal::Shrink},
        {"unsealed memfd", Message(4096, "r"), 1, 4096, Seal::None},
        {"region over 8 MiB", Message(0x800001, "r"), 1, 0x800001, Seal::Shrink},
        {"name over 256 bytes", Message(16, name257), 1, 16, Seal::Shrink},
        {"one byte past 12 + N", Message("SMSM", 16, "r", 1, 1), 1, 16, Seal::Shrink},
        {"name longer than the message", Message("SMSM", 16, "r", 2), 1, 16, Seal::Shrink},
        {"shorter than the header", {'S', 'M', 'S', 'M', 1, 0, 0, 0, 0, 0, 0}, 1, 16, Seal::Shrink},
        {"region of 0 bytes", Message(0, "r"), 1, 16, Seal::Shrink},
    };
    zplatform::StartLogCapture();
    // Taken before any memfd of the loop exists, so equality afterwards means that the refusals
    // left none behind.
    const int before = OpenDescriptorCount();
    for (const Case& c : cases) {
        std::vector<int> fds;
        for (int i = 0; i < c.descriptors; ++i)
            fds.push_back(MakeMemfd(c.objectSize, c.seal));
        // Ownership passes with the call even when it fails, so the test must not close these
        // descriptors itself; a second close could hit a number already reused.
        EXPECT_FALSE(m_exec.SetFDs(c.message.data(), c.message.size(), fds)) << c.what;
        for (int fd : fds)
            EXPECT_FALSE(IsOpen(fd)) << c.what;
        // Nothing was in the table before, so 0 after each row shows that no refused message got a
        // region in.
        EXPECT_EQ(m_regions.GetCount(), 0u) << c.what;
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
    // The tag is printed as four printable characters, whatever came.
    bool tagLine = false;
    // Comes from the row whose tag is S, newline, M and byte 1: the two unprintable bytes appear
    // as question marks.
    for (const zplatform::LogLine& line : zplatform::StopLogCapture())
        tagLine |= line.text == "Received unsupported type: S?M?";
    EXPECT_TRUE(tagLine);

    // The bounds themselves are accepted.
    const int atMax = MakeMemfd(0x800000);
    EXPECT_TRUE(
        m_exec.SetFDs(Message(0x800000, "max").data(), Message(0x800000, "max").size(), {atMax}));
    // A name of exactly 256 bytes, one less than the refused name257; the message is 12 + 256 =
    // 268 bytes long.
    const int longName = MakeMemfd(16);
    EXPECT_TRUE(
        m_exec.SetFDs(Message(16, name256).data(), Message(16, name256).size(), {longName}));
    EXPECT_EQ(m_regions.GetCount(), 2u);
}

// Regions are keyed by name, so a second "a" takes the place of the first instead of adding an
// entry, and replacement must keep working when the table is full.
TEST_F(AshmemTest, SameNameReplacesAndTheTableIsCapped) {
    const int first = MakeMemfd(64);
    const int second = MakeMemfd(128);
    ASSERT_TRUE(m_exec.SetFDs(Message(64, "a").data(), Message(64, "a").size(), {first}));
    ASSERT_TRUE(m_exec.SetFDs(Message(128, "a").data(), Message(128, "a").size(), {second}));
    EXPECT_FALSE(IsOpen(first));  // the replaced region let its descriptor go
    EXPECT_TRUE(IsOpen(second));
    EXPECT_EQ(m_regions.GetCount(), 1u);
    uint8_t buf[128];
    // The region now has the second size: 128 bytes would not fit in the first one's 64.
    EXPECT_TRUE(m_regions.ReadAshmemMemory("a", buf, 128));

    // Starts at 1 because "a" already holds one place, so the loop fills the table exactly to
    // kMaxRegions.
    for (size_t i = 1; i < ZelmAshmemRegions::kMaxRegions; ++i) {
        const std::string name = "r" + std::to_string(i);
        ASSERT_TRUE(
            m_exec.SetFDs(Message(16, name).data(), Message(16, name).size(), {MakeMemfd(16)}));
    }
    const int extra = MakeMemfd(16);
    EXPECT_FALSE(m_exec.SetFDs(Message(16, "one-too-many").data(),
                               Message(16, "one-too-many").size(), {extra}));
    // Refusal for lack of room has to close the descriptor just like a malformed message does.
    EXPECT_FALSE(IsOpen(extra));
    // A replacement still fits in a full table.
    EXPECT_TRUE(m_exec.SetFDs(Message(16, "r1").data(), Message(16, "r1").size(), {MakeMemfd(16)}));
    EXPECT_EQ(m_regions.GetCount(), ZelmAshmemRegions::kMaxRegions);

    m_regions.Clear();
    // Clear must release the descriptors along with the entries; "a" was still holding this one.
    EXPECT_FALSE(IsOpen(second));
}

// Repeats six kinds of refused input, over 1,600 times each, so that even a rare leak shows up in
// the final count. All calls go through ExecuteCommand, the path by command number, instead of
// calling SetFDs directly.
TEST_F(AshmemTest, DescriptorCountStaysFlatOverMalformedMessages) {
    const int before = OpenDescriptorCount();
    // With a count of 0 or less the comparison at the end would prove nothing.
    ASSERT_GT(before, 0);
    for (int i = 0; i < 10000; ++i) {
        std::vector<int> fds;
        std::vector<uint8_t> m;
        switch (i % 6) {
            case 0:  // too small for its size
                fds = {MakeMemfd(100)};
                m = Message(4096, "m");
                break;
            case 1:  // two descriptors
                fds = {MakeMemfd(16), MakeMemfd(16)};
                m = Message(16, "m");
                break;
            case 2:  // bad tag
                fds = {MakeMemfd(16)};
                m = Message("MSMS", 16, "m", 1);
                break;
            case 3:  // unsealed
                fds = {MakeMemfd(16, Seal::None)};
                m = Message(16, "m");
                break;
            case 4:  // cut short at any length below the whole message
                fds = {MakeMemfd(16)};
                m = Message(16, "name");
                // The whole message is 12 + 4 = 16 bytes, so the length runs through 0 to 15 and
                // starts again: i = 4 gives 0, i = 10 gives 1, i = 94 gives 15 and i = 100 gives
                // 0.
                m.resize(static_cast<size_t>(i / 6) % m.size());
                break;
            default:  // an unsupported command number with descriptors
                fds = {MakeMemfd(16)};
                m = Message(16, "m");
                m_exec.ExecuteCommand(99, m.data(), m.size(), fds);
                // Skips the shared call below, because these descriptors have already been handed
                // over and must not be passed a second time.
                continue;
        }
        m_exec.ExecuteCommand(Exec::CMD_SET_FDS, m.data(), m.size(), fds);
    }
    // No message was accepted, so an equal descriptor count can't be explained by regions that
    // still hold some.
    EXPECT_EQ(m_regions.GetCount(), 0u);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace OrvexFX
