// Meters through the effect interface: the handler serves the meter command
// from the effect that last processed, once metering is on.
#include "EffectLibraryFixture.h"

namespace zelmtest {
namespace {

constexpr uint32_t kMetersServerEnable = 0x10035;
constexpr uint32_t kUpdateMeters = 0x1003D;

class HandlerMetersTest : public EffectLibraryTest {
  protected:
    void SetUp() override {
        zplatform::SetLogEcho(false);
        EffectLibraryTest::SetUp();
    }
    static void ProcessBlock(effect_handle_t h, size_t frames) {
        std::vector<int16_t> in(frames * 2, 100), out(frames * 2, 0);
        audio_buffer_t inBuf{frames, {in.data()}};
        audio_buffer_t outBuf{frames, {out.data()}};
        EXPECT_EQ((*h)->process(h, &inBuf, &outBuf), 0);
    }
    // Integer meter 0 (frames processed by the engine instances on one
    // meters handle), or -1 when the command is not served.
    static int32_t FramesMeter(effect_handle_t h) {
        uint32_t request[3] = {0, 2, 1};  // id 0, integer, get
        uint8_t reply[12] = {};
        uint32_t replySize = sizeof(reply);
        if (Cmd(h, kUpdateMeters, sizeof(request), request, &replySize, reply) != 0 ||
            replySize != 12 || reply[4] != 1)
            return -1;
        int32_t value = 0;
        memcpy(&value, reply + 8, 4);
        return value;
    }
};

TEST_F(HandlerMetersTest, MetersComeFromTheEffectThatLastProcessed) {
    effect_handle_t a = Create(0, 13), b = Create(3, 13);
    for (effect_handle_t h : {a, b})
        ASSERT_EQ(
            SetConfig(h, MakeConfig(AUDIO_FORMAT_PCM_16_BIT, 0x3, 0x3, EFFECT_BUFFER_ACCESS_WRITE)),
            0);
    ProcessBlock(a, 64);
    EXPECT_EQ(FramesMeter(a), -1);  // metering is off: no effect is followed

    uint32_t on = 1;
    ASSERT_EQ(Cmd(a, kMetersServerEnable, 4, &on), 0);
    ProcessBlock(a, 64);
    EXPECT_EQ(FramesMeter(b), 128);  // any effect's command reaches the current meters
    ProcessBlock(b, 32);
    EXPECT_EQ(FramesMeter(a), 32);
    // Released, b is no longer current, and a processes again.
    Release(b);
    EXPECT_EQ(FramesMeter(a), -1);
    ProcessBlock(a, 16);
    EXPECT_EQ(FramesMeter(a), 144);
}

}  // namespace
}  // namespace zelmtest
