// The recorder on its own and inside an effect: the three switches, file
// names, formats and contents of the WAV pairs, files it must not touch,
// and the recording and track information commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "../../Cross/Recording/RecordingFixtures.h"
#include "Cross/Recording/RecordingMessages.h"
#include "Shared/Utils/CIniFile.h"
#include "Shared/ZelmCommands.h"
#include "Shared/ZelmEffects/ZelmAudioEffect.h"
#include "Shared/ZelmEffects/ZelmEffectRecording.h"
#include "support/CommandThread.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Eight channels of 4-byte samples make the 32-byte frame in the last field. The second field is 0
// for float data and 1 for integer data.
const ALGFX_AUDIO_FORMAT kFloat8{1, 0, 8, 48000, 32, 4, 32};
// Differs from kFloat8 in sample type, channels, rate and frame size (2 x 2 = 4 bytes), so
// swapping the input and output formats would show in the headers.
const ALGFX_AUDIO_FORMAT kPcm2{1, 1, 2, 44100, 16, 2, 4};

class RecordingTest : public ::testing::Test {
  protected:
    // The properties are shared by the whole process. Clearing them before and after each test
    // keeps one test's recording switch from turning on the recorder of the next.
    void SetUp() override { zplatform::ClearProperties(); }
    void TearDown() override { zplatform::ClearProperties(); }

    // Returns a recorder that has formats and a prefix inside the temporary directory but is not
    // playing yet. Each call reloads the one m_conf, whose address the recorder receives, so the
    // fixture has to outlive the recorder.
    std::unique_ptr<ZelmEffectRecording> Make(const std::string& conf = "") {
        m_conf.LoadFromString(conf);
        // The 13 and the 7 come back in the file names, as in rec_<14 digits>_13-7-<index>_in.wav.
        auto r = std::make_unique<ZelmEffectRecording>(30, &m_conf, 13, 7);
        r->SetRecordFilePrefix(m_dir.Path() + "/rec");
        r->SetAudioFormat(kFloat8, kPcm2);
        return r;
    }
    CIniFile m_conf;
    TempDir m_dir;
};

// Each row sets one switch, then goes through a full start and stop. The switches alone open
// nothing; files appear when playback starts with a switch on.
TEST_F(RecordingTest, SwitchesDecideWhenFilesAreOpen) {
    struct Case {
        const char* name;
        const char* conf;
        const char* property;  // null: unset
        bool command;
        bool records;
    } cases[] = {
        {"nothing on", "", nullptr, false, false},
        {"configuration", "[Recording]\nrecording=1\n", nullptr, false, true},
        {"configuration 2 is not 1", "[Recording]\nrecording=2\n", nullptr, false, false},
        {"property 1", "", "1", false, true},
        {"property 0", "", "0", false, false},
        {"property not a number", "", "yes", false, false},
        {"command", "", nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A property left over from the previous row would otherwise decide this one.
        zplatform::ClearProperties();
        if (c.property != nullptr)
            zplatform::SetProperty("af.orvex.recording", c.property);
        auto r = Make(c.conf);
        if (c.command)
            r->Enable();
        EXPECT_FALSE(r->IsRecording()) << "nothing before playback starts";
        r->SetIsPlaying(true);
        EXPECT_EQ(r->IsRecording(), c.records);
        r->SetIsPlaying(false);
        EXPECT_FALSE(r->IsRecording());
        // The files are read back only after the pending writes are done, since data and headers
        // are written apart from the calls that record.
        r->WaitForWrites();
        std::string in, out;
        r->GetRecordFileNames(in, out);
        // An empty name and a name without a readable WAV file both count as not recorded. A row
        // that records must give a name and a valid file, even though no block was ever passed in.
        EXPECT_EQ(!in.empty() && ReadWav(in).ok, c.records);
        EXPECT_EQ(!out.empty() && ReadWav(out).ok, c.records);
        // The recorder goes first, so it no longer holds the files when they are deleted. Deleting
        // them keeps a later row from finding an old file; for an empty name unlink just fails.
        r.reset();
        unlink(in.c_str());
        unlink(out.c_str());
    }
}

// Shows how the switches differ once playback runs: the property counts from the next start, the
// command acts at once, and the configuration cannot be overridden by the command.
TEST_F(RecordingTest, SwitchesWhilePlaying) {
    zplatform::SetProperty("af.orvex.recording", "1");
    auto r = Make();
    r->SetIsPlaying(true);
    ASSERT_TRUE(r->IsRecording());
    // The property is read when playback starts, not while it runs.
    zplatform::SetProperty("af.orvex.recording", "0");
    // Disable clears only the command switch. The property was 1 when playback started, and that
    // keeps this recording going.
    r->Disable();
    EXPECT_TRUE(r->IsRecording());
    // The restart reads the property again, now 0, and with the command switch off as well nothing
    // records.
    r->SetIsPlaying(false);
    r->SetIsPlaying(true);
    EXPECT_FALSE(r->IsRecording());
    // The command switch turns recording on and off during playback.
    r->Enable();
    // No new start is needed here: playback is already running, so Enable opens a pair
    // immediately.
    EXPECT_TRUE(r->IsRecording());
    EXPECT_TRUE(r->IsEnabled());
    r->Disable();
    EXPECT_FALSE(r->IsRecording());

    // With the configuration switch on, the command cannot stop it.
    auto c = Make("[Recording]\nrecording=1\n");
    c->SetIsPlaying(true);
    c->Enable();
    c->Disable();
    EXPECT_TRUE(c->IsRecording());
}

// Compares both files byte for byte with what was passed in. An input block is 64 x 8 x 4 = 2048
// bytes and an output block 64 x 2 x 2 = 256, so 50 blocks give 102400 and 12800 bytes.
TEST_F(RecordingTest, ContentsAndHeadersMatchWhatWasRecorded) {
    auto r = Make();
    r->Enable();
    r->SetIsPlaying(true);
    std::vector<float> in(8 * 64);
    std::vector<int16_t> out(2 * 64);
    std::vector<uint8_t> expectIn, expectOut;
    for (int block = 0; block < 50; ++block) {
        // Values depend on block and position, so a lost, repeated or reordered block changes the
        // data. Input block 0 counts 0 to 511 and block 1 counts 1000 to 1511, before scaling.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(block * 1000 + static_cast<int>(i)) * 1e-4f;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<int16_t>(block * 100 - static_cast<int>(i));
        r->RecordInput(in.data(), 64);
        r->RecordOutput(out.data(), 64);
        auto* pi = reinterpret_cast<const uint8_t*>(in.data());
        auto* po = reinterpret_cast<const uint8_t*>(out.data());
        // The expected bytes are copied in every round because the same two buffers are
        // overwritten for the next block.
        expectIn.insert(expectIn.end(), pi, pi + in.size() * 4);
        expectOut.insert(expectOut.end(), po, po + out.size() * 2);
    }
    std::string inName, outName;
    r->GetRecordFileNames(inName, outName);
    // Stopping ends the pair and the wait lets its last blocks reach the disk. Reading before both
    // could see a partial file.
    r->SetIsPlaying(false);
    r->WaitForWrites();
    // Tells a dropped block apart from a wrongly written one, as either would make the comparison
    // of the contents fail.
    EXPECT_EQ(r->GetLostBlocks(), 0u);

    WavInfo wi = ReadWav(inName), wo = ReadWav(outName);
    ASSERT_TRUE(wi.ok && wo.ok);
    // In a WAV header, tag 3 means floating point samples and tag 1 integer PCM.
    EXPECT_EQ(wi.tag, 3);
    EXPECT_EQ(wi.channels, 8);
    EXPECT_EQ(wi.sampleRate, 48000u);
    EXPECT_EQ(wo.tag, 1);
    EXPECT_EQ(wo.bits, 16);
    for (const WavInfo* w : {&wi, &wo}) {
        // The RIFF size leaves out the first 8 bytes of the file and the data size leaves out the
        // 44-byte header. For the input file of 102444 bytes they are 102436 and 102400.
        EXPECT_EQ(w->riffSize, w->fileSize - 8);
        EXPECT_EQ(w->dataSize, w->fileSize - 44);
    }
    EXPECT_EQ(wi.data, expectIn);
    EXPECT_EQ(wo.data, expectOut);

    // Blocks while stopped go nowhere.
    r->RecordInput(in.data(), 64);
    r->WaitForWrites();
    EXPECT_EQ(ReadWav(inName).data.size(), expectIn.size());
}

// A WAV header describes a single format, so a changed format must close the open pair and start
// another, while setting the same format again must not.
TEST_F(RecordingTest, FormatChangeStartsANewPair) {
    auto r = Make();
    r->Enable();
    r->SetIsPlaying(true);
    // Sized for the widest format used here, 8 channels. After the switch to mono the same buffer
    // is passed again and only its first 32 samples count.
    std::vector<float> block(8 * 32, 0.5f);
    r->RecordInput(block.data(), 32);
    std::string in1, out1;
    r->GetRecordFileNames(in1, out1);

    r->SetAudioFormat(kFloat8, kPcm2);  // unchanged: same files
    std::string same, sameOut;
    r->GetRecordFileNames(same, sameOut);
    EXPECT_EQ(same, in1);

    // Both directions change at once: the output gets a new rate and the input a new channel
    // count, so each new header can be checked for its own change.
    ALGFX_AUDIO_FORMAT rate2 = kFloat8;
    rate2.m_nSampleRate = 96000;
    ALGFX_AUDIO_FORMAT mono = kFloat8;
    mono.m_nChannels = 1;
    // The frame size is a field of its own and has to follow the channel count: 1 channel x 4
    // bytes.
    mono.m_nIncrement = 4;
    r->SetAudioFormat(mono, rate2);
    std::string in2, out2;
    r->GetRecordFileNames(in2, out2);
    EXPECT_NE(in2, in1);
    // Again 32 frames, but now 32 x 4 = 128 bytes. With the old 32-byte frame it would be 1024 and
    // would read far more than the mono block.
    r->RecordInput(block.data(), 32);
    r->SetIsPlaying(false);
    r->WaitForWrites();

    // One stop and one wait serve both pairs, since the format change had already ended the first.
    WavInfo first = ReadWav(in1), second = ReadWav(in2), secondOut = ReadWav(out2);
    ASSERT_TRUE(first.ok && second.ok && secondOut.ok);
    EXPECT_EQ(first.channels, 8);
    EXPECT_EQ(first.dataSize, 8u * 32 * 4);
    EXPECT_EQ(second.channels, 1);
    EXPECT_EQ(second.dataSize, 32u * 4);  // one mono block: the new frame size
    EXPECT_EQ(secondOut.sampleRate, 96000u);
    // No output block was recorded, yet the file is a valid WAV with a header and no samples.
    EXPECT_EQ(secondOut.dataSize, 0u);
}

// Covers the parts of a name: directory by platform level, time stamp, the two ids and an index
// that goes round.
TEST_F(RecordingTest, FileNames) {
    EXPECT_STREQ(ZelmEffectRecording::GetRecordingDirectory(23), "/data/misc/media/");
    // Level 24 is the first to use the audioserver directory; 23 is the last one checked with the
    // media directory.
    EXPECT_STREQ(ZelmEffectRecording::GetRecordingDirectory(24), "/data/misc/audioserver/");
    // A negative id keeps its sign, hence the double dash in 13--4. The counter 19 is written as
    // 10, as 19 % 10 + 1 gives.
    EXPECT_EQ(
        ZelmEffectRecording::MakeFileName("/d/recording", "_20260101120000_", 13, -4, 19, "_out"),
        "/d/recording_20260101120000_13--4-10_out.wav");

    // Without a prefix: the directory by platform level and "recording",
    // a device path.
    zplatform::SetHostRoot(m_dir.Path());
    // The directory is made under the host root beforehand, because the recorder is about to open
    // its files there.
    ASSERT_EQ(system(("mkdir -p " + m_dir.Path() + "/data/misc/media").c_str()), 0);
    CIniFile conf;
    std::string in, out;
    {
        // The inner scope destroys the recorder while the host root is still set. Its destructor
        // has to finish the files, as there is no explicit stop or wait before they are read.
        ZelmEffectRecording old(23, &conf, 2, 9);
        old.Enable();
        old.SetIsPlaying(true);
        old.GetRecordFileNames(in, out);
    }
    zplatform::SetHostRoot("");
    // The reported name is the device path without the host root, so the root is put in front to
    // find the real file.
    EXPECT_TRUE(ReadWav(m_dir.Path() + in).ok);
    EXPECT_TRUE(
        std::regex_match(in, std::regex("/data/misc/media/recording_\\d{14}_2-9-\\d+_in\\.wav")))
        << in;
    EXPECT_TRUE(
        std::regex_match(out, std::regex("/data/misc/media/recording_\\d{14}_2-9-\\d+_out\\.wav")))
        << out;

    // Indices run 1 to 10, one step per name: the eleventh pair repeats the
    // first pair's indices.
    auto r = Make();
    // Playback stays on for the whole loop, so each Enable opens a new pair and each Disable ends
    // it.
    r->SetIsPlaying(true);
    std::vector<std::pair<std::string, std::string>> pairs;
    // The temporary path is literal text inside a pattern, so its special characters, such as a
    // dot, are escaped first.
    std::regex pattern(
        std::regex_replace(m_dir.Path(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
        "/rec_\\d{14}_13-7-(\\d+)_(in|out)\\.wav");
    std::vector<int> indices;
    for (int i = 0; i < 11; ++i) {
        r->Enable();
        r->GetRecordFileNames(in, out);
        // Input before output is the order in which the indices are handed out; the step check
        // below depends on it.
        for (const std::string* name : {&in, &out}) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(*name, m, pattern)) << *name;
            indices.push_back(std::stoi(m[1]));
        }
        r->Disable();
    }
    // After 3 comes 3 % 10 + 1 = 4, and after 10 comes 10 % 10 + 1 = 1, so 0 never appears.
    for (size_t i = 1; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], indices[i - 1] % 10 + 1);
    // Eleven pairs give 22 indices. The last pair is at positions 20 and 21, two full rounds of
    // ten after the first.
    EXPECT_EQ(indices[20], indices[0]);
    EXPECT_EQ(indices[21], indices[1]);
}

// CreateRecordingFile may create a new file or empty an old one, but a name that leads to another
// file or is not a regular file must be refused with a negative result.
TEST_F(RecordingTest, RecordingFilesAreRegularFilesOnly) {
    const std::string d = m_dir.Path();
    auto write = [](const std::string& path, const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        fputs(text, f);
        fclose(f);
    };
    write(d + "/victim", "keep");
    write(d + "/old.wav", "old contents");
    ASSERT_EQ(symlink((d + "/victim").c_str(), (d + "/link.wav").c_str()), 0);
    // Following this link with a creating open would make the file "absent", which the last check
    // looks for.
    ASSERT_EQ(symlink((d + "/absent").c_str(), (d + "/dangling.wav").c_str()), 0);
    // A plain open of a FIFO for writing blocks until a reader comes, so a refusal has to come
    // without such a wait or the test would hang.
    ASSERT_EQ(mkfifo((d + "/fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((d + "/dir.wav").c_str(), 0700), 0);
    // A hard link is a regular file by type and not a symbolic link. What sets it apart is its
    // link count of 2, and truncating it would empty "victim".
    ASSERT_EQ(link((d + "/victim").c_str(), (d + "/hard.wav").c_str()), 0);
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"/new.wav", true},   {"/old.wav", true},  {"/link.wav", false}, {"/dangling.wav", false},
        {"/fifo.wav", false}, {"/dir.wav", false}, {"/hard.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fd = CreateRecordingFile(d + c.name);
        EXPECT_EQ(fd >= 0, c.accepted);
        if (fd >= 0) {
            struct stat st;
            ASSERT_EQ(fstat(fd, &st), 0);
            // For old.wav this means the 12 bytes written above are gone, so a shorter recording
            // cannot leave old data at its end.
            EXPECT_EQ(st.st_size, 0) << "an existing file is truncated";
            close(fd);
        }
    }
    // Both link.wav and hard.wav lead to this file, so its text shows that neither was opened and
    // truncated.
    std::vector<uint8_t> kept = ReadBytes(d + "/victim");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    struct stat st;
    // lstat looks at the name itself without following links, and a nonzero result means it does
    // not exist.
    EXPECT_NE(lstat((d + "/absent").c_str(), &st), 0) << "nothing created through a link";
}

// The writer thread polls only while a pair is being recorded: a recorder
// that is switched on but not playing, or stopped, never wakes by itself.
TEST_F(RecordingTest, WriterWakesByItselfOnlyWhileRecording) {
    auto idleInterval = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    auto r = Make();
    r->Enable();
    // Work still pending from Enable is finished before the count is taken, so that a late wakeup
    // is not blamed on the idle time.
    r->WaitForWrites();
    uint64_t wakeups = r->GetWriterWakeups();
    idleInterval();
    EXPECT_EQ(r->GetWriterWakeups(), wakeups) << "switched on, not playing";

    r->SetIsPlaying(true);
    r->WaitForWrites();
    wakeups = r->GetWriterWakeups();
    // Waits for three more wakeups, but for at most about 1000 x 5 ms = 5 s, so a slow machine
    // passes and a stuck writer still ends the test. No blocks are recorded meanwhile, so the
    // wakeups do not come from data.
    for (int i = 0; i < 1000 && r->GetWriterWakeups() < wakeups + 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(r->GetWriterWakeups(), wakeups + 3) << "recording: the timer drains the blocks";

    r->SetIsPlaying(false);
    // Closing the pair may itself wake the writer; the wait puts that before the new count.
    r->WaitForWrites();
    wakeups = r->GetWriterWakeups();
    idleInterval();
    EXPECT_EQ(r->GetWriterWakeups(), wakeups) << "stopped";
}

// With a mask of 022 a plain creation with 0666 would give 0644, so finding 0666 shows that the
// mode does not depend on the mask.
TEST_F(RecordingTest, CreatedFilesGetMode0666WithoutTheMask) {
    mode_t old = umask(022);
    auto r = Make();
    r->Enable();
    r->SetIsPlaying(true);
    std::string in, out;
    r->GetRecordFileNames(in, out);
    r->WaitForWrites();
    // umask returns the mask it replaces. This one call therefore checks that 022 was still in
    // force and restores the old mask for later tests.
    EXPECT_EQ(umask(old), 022u) << "the process mask is left alone";
    struct stat st;
    ASSERT_EQ(stat(in.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

}  // namespace
}  // namespace OrvexFX

namespace OrvexFX {
namespace {

// Builds the track information packet: a 12-byte header of version, reasons and count, then 20
// bytes per track with the stream at offset 12. One stream gives 32 bytes with the stream at bytes
// 24 to 27; the other track bytes stay 0.
std::vector<uint8_t> TracksInfo(uint32_t version, uint32_t reasons, std::vector<int32_t> streams) {
    std::vector<uint8_t> b(12 + 20 * streams.size(), 0);
    uint32_t count = static_cast<uint32_t>(streams.size());
    memcpy(&b[0], &version, 4);
    memcpy(&b[4], &reasons, 4);
    memcpy(&b[8], &count, 4);
    for (size_t i = 0; i < streams.size(); ++i)
        memcpy(&b[12 + 20 * i + 12], &streams[i], 4);
    return b;
}

class EffectRecordingTest : public ::testing::Test {
  protected:
    int32_t Send(ZelmEffectInterface& e, uint32_t code,
                 std::vector<uint8_t> data) ZELM_REQUIRES_COMMAND_LOCK {
        return e.Command(nullptr, code, static_cast<uint32_t>(data.size()),
                         data.empty() ? nullptr : data.data(), nullptr, nullptr);
    }
    // 16-bit stereo at 48 kHz on both sides.
    static effect_config_t Stereo16(uint8_t outputAccess) {
        effect_config_t c{};
        c.inputCfg.format = AUDIO_FORMAT_PCM_16_BIT;
        c.inputCfg.channels = 0x3;
        c.inputCfg.samplingRate = 48000;
        c.outputCfg = c.inputCfg;
        c.outputCfg.accessMode = outputAccess;
        return c;
    }
    TempDir m_dir;
    effect_descriptor_t m_descriptor{};
};

TEST_F(EffectRecordingTest, RecorderOnlyWhereTheConfigurationAsks) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile on, off;
    on.LoadFromString("[Recording_tool]\nenabled=1\n");
    off.LoadFromString("[Recording_tool]\nenabled=0\n");
    ZelmAudioEffect withRecorder(&m_descriptor, 1, 13, &on, nullptr);
    ZelmAudioEffect without(&m_descriptor, 1, 13, &off, nullptr);
    effect_descriptor_t noProcess{};
    noProcess.flags = EFFECT_FLAG_NO_PROCESS;
    ZelmAudioEffect notProcessing(&noProcess, 1, 13, &on, nullptr);
    EXPECT_NE(withRecorder.GetRecording(), nullptr);
    EXPECT_EQ(without.GetRecording(), nullptr);
    EXPECT_EQ(notProcessing.GetRecording(), nullptr);
    // The commands answer 0 with or without a recorder.
    EXPECT_EQ(Send(without, SL_CMD_ORVEXFX_RECORDING_ENABLE, {'/', 'x', 0}), 0);
    EXPECT_EQ(Send(without, SL_CMD_ORVEXFX_RECORDING_DISABLE, {}), 0);
}

TEST_F(EffectRecordingTest, TrackInformationIsChecked) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile conf;
    conf.LoadFromString("[Recording_tool]\nenabled=1\n");
    ZelmAudioEffect e(&m_descriptor, 1, 13, &conf, nullptr);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t result;
    } cases[] = {
        {"too short", std::vector<uint8_t>(11, 0), -1},
        {"version 2", TracksInfo(2, 1, {3}), -1},
        {"size not 12 + 20n",
         [] {
             auto b = TracksInfo(1, 1, {3});
             b.push_back(0);
             return b;
         }(),
         -1},
        {"count beyond the data",
         [] {
             auto b = TracksInfo(1, 1, {});
             b[8] = 200;
             return b;
         }(),
         -1},
        {"unknown reason 8", TracksInfo(1, 8, {}), -1},
        {"stopped", TracksInfo(1, 4, {}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Send(e, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, c.data), c.result) << c.name;
    EXPECT_EQ(e.Command(nullptr, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, 64, nullptr, nullptr, nullptr),
              -1);
}

TEST_F(EffectRecordingTest, RecordsWhatGoesInAndComesOutWhilePlaying) {
    zelmtest::CommandThreadScope commandThread;
    CIniFile conf;
    conf.LoadFromString("[Recording_tool]\nenabled=1\n");
    ZelmAudioEffect e(&m_descriptor, 3, 13, &conf, nullptr);
    effect_config_t c = Stereo16(EFFECT_BUFFER_ACCESS_WRITE);
    e.Config(&c);  // no engine: the effect copies, the recorder still has the formats

    std::string prefix = m_dir.Path() + "/fx";
    std::vector<uint8_t> p(prefix.begin(), prefix.end());
    p.push_back(0);
    p.push_back('X');  // after the terminator: not part of the prefix
    EXPECT_EQ(Send(e, SL_CMD_ORVEXFX_RECORDING_ENABLE, p), 0);
    EXPECT_FALSE(e.GetRecording()->IsRecording()) << "not before playback starts";
    EXPECT_EQ(Send(e, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, TracksInfo(1, 1, {3})), 0);
    ASSERT_TRUE(e.GetRecording()->IsRecording());

    std::vector<int16_t> in(2 * 128), out(2 * 128);
    std::vector<int16_t> all;
    for (int b = 0; b < 20; ++b) {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<int16_t>(b * 300 + static_cast<int>(i));
        all.insert(all.end(), in.begin(), in.end());
        audio_buffer_t ib{128, {in.data()}}, ob{128, {out.data()}};
        e.Process(nullptr, &ib, &ob);
    }
    std::string inName, outName;
    e.GetRecording()->GetRecordFileNames(inName, outName);
    EXPECT_EQ(inName.compare(0, prefix.size() + 1, prefix + "_"), 0) << inName;
    EXPECT_EQ(Send(e, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, TracksInfo(1, 4, {})), 0);
    EXPECT_FALSE(e.GetRecording()->IsRecording());
    e.GetRecording()->WaitForWrites();
    WavInfo wi = ReadWav(inName), wo = ReadWav(outName);
    ASSERT_TRUE(wi.ok && wo.ok);
    std::vector<uint8_t> expect(reinterpret_cast<uint8_t*>(all.data()),
                                reinterpret_cast<uint8_t*>(all.data() + all.size()));
    EXPECT_EQ(wi.data, expect);
    EXPECT_EQ(wo.data, expect);  // the copy path
    EXPECT_EQ(wi.dataSize, expect.size());
}

// The output file holds what the effect produced: in accumulate mode its
// own output, not the sum the framework gets back.
TEST_F(EffectRecordingTest, RecordsWhatTheEffectProducedInEveryAccessMode) {
    zelmtest::CommandThreadScope commandThread;
    const struct {
        const char* name;
        uint8_t access;
        bool inPlace;
        size_t frames;
    } cases[] = {
        {"write", EFFECT_BUFFER_ACCESS_WRITE, false, 128},
        {"accumulate", EFFECT_BUFFER_ACCESS_ACCUMULATE, false, 128},
        {"accumulate in place", EFFECT_BUFFER_ACCESS_ACCUMULATE, true, 128},
        // Beyond the scratch buffer the library adds the input without it.
        {"accumulate, larger than the scratch buffer", EFFECT_BUFFER_ACCESS_ACCUMULATE, false,
         5000},
    };
    CIniFile conf;
    conf.LoadFromString("[Recording_tool]\nenabled=1\n");
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZelmAudioEffect e(&m_descriptor, 3, 13, &conf, nullptr);
        effect_config_t cfg = Stereo16(c.access);
        e.Config(&cfg);  // no engine: the effect copies (or adds)
        std::string prefix = m_dir.Path() + "/acc" + std::to_string(index++);
        std::vector<uint8_t> p(prefix.begin(), prefix.end());
        p.push_back(0);
        ASSERT_EQ(Send(e, SL_CMD_ORVEXFX_RECORDING_ENABLE, p), 0);
        ASSERT_EQ(Send(e, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, TracksInfo(1, 1, {3})), 0);

        const bool adds = c.access == EFFECT_BUFFER_ACCESS_ACCUMULATE && !c.inPlace;
        std::vector<int16_t> in(2 * c.frames), out(2 * c.frames), produced;
        for (int b = 0; b < 4; ++b) {
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<int16_t>(b * 300 + static_cast<int>(i));
            std::fill(out.begin(), out.end(), int16_t{1000});
            produced.insert(produced.end(), in.begin(), in.end());
            audio_buffer_t ib{c.frames, {in.data()}}, ob{c.frames, {out.data()}};
            e.Process(nullptr, &ib, c.inPlace ? &ib : &ob);
            if (!c.inPlace) {
                std::vector<int16_t> expected = in;
                for (int16_t& v : expected)
                    v = static_cast<int16_t>(v + (adds ? 1000 : 0));
                ASSERT_EQ(out, expected) << "block " << b;
            }
        }
        std::string inName, outName;
        e.GetRecording()->GetRecordFileNames(inName, outName);
        EXPECT_EQ(Send(e, SL_CMD_ORVEXFX_SET_AF_TRACKS_INFO, TracksInfo(1, 4, {})), 0);
        e.GetRecording()->WaitForWrites();
        WavInfo wi = ReadWav(inName), wo = ReadWav(outName);
        ASSERT_TRUE(wi.ok && wo.ok);
        const auto* bytes = reinterpret_cast<const uint8_t*>(produced.data());
        const std::vector<uint8_t> expect(bytes, bytes + produced.size() * sizeof(int16_t));
        EXPECT_EQ(wi.data, expect);
        EXPECT_EQ(wo.data, expect);
    }
}

}  // namespace
}  // namespace OrvexFX

namespace OrvexFX {
namespace {

// Switches and formats change on a command thread while the audio thread
// records: every pair that comes out is whole, its data a whole number of
// frames of its own format, and every block in it intact.
TEST(RecordingConcurrency, CommandsDuringRecordingLeaveWholeFiles) {
    TempDir dir;
    CIniFile conf;
    ZelmEffectRecording rec(30, &conf, 13, 2);
    rec.SetRecordFilePrefix(dir.Path() + "/c");
    // The two formats differ only in channels, with frames of 2 x 4 = 8 and 6 x 4 = 24 bytes, so a
    // block written with the wrong frame size gives a wrong length.
    const ALGFX_AUDIO_FORMAT stereo{1, 0, 2, 48000, 32, 4, 8};
    const ALGFX_AUDIO_FORMAT six{1, 0, 6, 48000, 32, 4, 24};
    rec.SetAudioFormat(stereo, stereo);
    rec.SetIsPlaying(true);
    std::atomic<bool> stop{false};
    // Every sample of a block holds the same word, so a block that was cut
    // or mixed with another shows.
    std::thread audio([&] {
        // Large enough for 32 frames of six channels. The format can change between any two calls,
        // and a smaller block could then be read past its end; in stereo only the first 64 words
        // are used.
        std::vector<uint32_t> block(6 * 32);
        for (uint32_t b = 1; !stop.load(); ++b) {
            std::fill(block.begin(), block.end(), b);
            rec.RecordInput(block.data(), 32);
            rec.RecordOutput(block.data(), 32);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Name to frame bytes. More than five pairs in one second reuse names
    // (indices run 1 to 10), and the later pair replaces the earlier one.
    std::map<std::string, uint32_t> files;
    for (int i = 0; i < 30; ++i) {
        // Every third round is wide, so the input format changes often, in both directions.
        const bool wide = i % 3 == 2;
        rec.SetAudioFormat(wide ? six : stereo, stereo);
        rec.Enable();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::string in, out;
        // Asked while the pair is still open, so the names belong to this round's format.
        rec.GetRecordFileNames(in, out);
        // Assignment overwrites an earlier entry, just as a reused name replaces the earlier file,
        // so the map holds the frame size of the pair now on disk.
        files[in] = wide ? 24u : 8u;
        files[out] = 8u;
        rec.Disable();
    }
    stop = true;
    // The audio thread uses rec and must have ended before the final wait, so that no block
    // arrives after it.
    audio.join();
    rec.WaitForWrites();
    for (const auto& f : files) {
        WavInfo w = ReadWav(f.first);
        ASSERT_TRUE(w.ok) << f.first;
        EXPECT_EQ(w.dataSize, w.fileSize - 44);
        EXPECT_EQ(w.blockAlign, f.second);
        // Stricter than whole frames: the size must be a multiple of a 32-frame block, 256 bytes
        // in stereo and 768 with six channels. A file without blocks passes too.
        ASSERT_EQ(w.data.size() % (32 * f.second), 0u) << f.first;
        for (size_t at = 0; at < w.data.size(); at += 32 * f.second) {
            uint32_t first;
            memcpy(&first, &w.data[at], 4);
            // Each 4-byte word of the block must equal its first. A block joined from two others
            // would hold two different numbers.
            for (size_t k = at; k < at + 32 * f.second; k += 4) {
                uint32_t v;
                memcpy(&v, &w.data[k], 4);
                ASSERT_EQ(v, first) << f.first << " at " << k;
            }
        }
    }
}

}  // namespace
}  // namespace OrvexFX
