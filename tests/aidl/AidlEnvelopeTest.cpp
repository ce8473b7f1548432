// The custom-command envelope: the reader's bounds and layouts, and the
// companion application's commands through setParameter/getParameter of
// the vendor extension under both framework layouts, each checked against
// the same command sent the legacy way.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AidlTestSupport.h"
#include "VendorEnvelope.h"
#include "zplatform/HostControl.h"

namespace zelmtest {
namespace {

using zelmaidl::AidlHost;
using zelmaidl::Exception;
using zelmaidl::HalVersion;
using zelmaidl::VendorLayout;
using zelmaidl::VendorRequest;
using Bytes = std::vector<uint8_t>;

void Put32(Bytes& b, uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 4);
}
void Put16(Bytes& b, uint16_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + 2);
}

Bytes Whole(const Bytes& param, const Bytes& value, uint32_t vsize) {
    Bytes b;
    Put32(b, 0xA5A5A5A5);
    Put32(b, static_cast<uint32_t>(param.size()));
    Put32(b, vsize);
    b.insert(b.end(), param.begin(), param.end());
    b.resize(12 + zelmaidl::Pad4(param.size()), 0xA5);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

Bytes SetEnvelope(uint32_t code, const Bytes& data) {
    Bytes b;
    Put32(b, zelmaidl::kEnvelopeMagic);
    Put32(b, code);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes GetEnvelope(uint32_t code, uint32_t capacity, const Bytes& data) {
    Bytes b;
    Put32(b, zelmaidl::kEnvelopeMagic);
    Put32(b, code);
    Put32(b, capacity);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(VendorEnvelope, ReaderTakesBothLayoutsAndRefusesWhatDoesNotParse) {
    const Bytes data = {1, 2, 3};
    const Bytes set = SetEnvelope(0x10003, data);
    const Bytes get = GetEnvelope(0x10004, 12, data);
    const Bytes plain = Whole({1, 0, 0, 0}, {9, 9, 9, 9}, 4);
    Bytes badMagic = set;
    badMagic[0] ^= 1;
    Bytes huge;
    Put32(huge, 0);
    Put32(huge, 0xFFFFFFFFu);  // psize
    Put32(huge, 8);
    struct Row {
        const char* what;
        Bytes bytes;
        bool get;
        bool parses;
        VendorRequest::Kind kind;
        VendorLayout layout;
    } rows[] = {
        {"value-only set", set, false, true, VendorRequest::Kind::Command, VendorLayout::ValueOnly},
        {"whole set", Whole({1, 2, 3, 4, 5}, set, static_cast<uint32_t>(set.size())), false, true,
         VendorRequest::Kind::Command, VendorLayout::Whole},
        {"param-only get", get, true, true, VendorRequest::Kind::Command, VendorLayout::ValueOnly},
        {"whole get", Whole(get, Bytes(16, 0), 16), true, true, VendorRequest::Kind::Command,
         VendorLayout::Whole},
        {"plain whole set", plain, false, true, VendorRequest::Kind::PlainParam,
         VendorLayout::Whole},
        {"plain whole get", plain, true, true, VendorRequest::Kind::PlainParam,
         VendorLayout::Whole},
        {"no magic, not whole", badMagic, false, false, {}, {}},
        {"truncated head", Bytes(set.begin(), set.begin() + 7), false, false, {}, {}},
        {"get head without capacity", Bytes(get.begin(), get.begin() + 11), true, false, {}, {}},
        {"psize past the bytes", huge, false, false, {}, {}},
        {"whole get without room for the return", Whole(get, Bytes(2, 0), 2), true, false, {}, {}},
        {"capacity past the bound",
         GetEnvelope(0x10004, static_cast<uint32_t>(zelmaidl::kMaxEnvelopeReply + 1), {}),
         true,
         false,
         {},
         {}},
        {"data past the bound",
         SetEnvelope(0x10003, Bytes(zelmaidl::kMaxEnvelopeData + 1, 0)),
         false,
         false,
         {},
         {}},
        {"empty", {}, false, false, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        VendorRequest q;
        const bool ok = r.get ? zelmaidl::ParseVendorGet(r.bytes.data(), r.bytes.size(), q)
                              : zelmaidl::ParseVendorSet(r.bytes.data(), r.bytes.size(), q);
        EXPECT_EQ(ok, r.parses);
        if (!ok || !r.parses)
            continue;
        EXPECT_EQ(q.kind, r.kind);
        EXPECT_EQ(q.layout, r.layout);
        if (q.kind == VendorRequest::Kind::Command) {
            EXPECT_EQ(q.code, r.get ? 0x10004u : 0x10003u);
            ASSERT_EQ(q.size, data.size());
            EXPECT_EQ(Bytes(q.data, q.data + q.size), data);
        }
    }
}

// An envelope is read as one or refused: never taken for a plain
// parameter, whichever layout its bytes also happen to fit.
TEST(VendorEnvelope, AnEnvelopeIsNeverReadAsAPlainParameter) {
    VendorRequest q;
    // The whole layout, the magic where it belongs, a capacity past the bound.
    const Bytes over =
        Whole(GetEnvelope(0x10004, static_cast<uint32_t>(zelmaidl::kMaxEnvelopeReply + 1), {}),
              Bytes(16, 0), 16);
    EXPECT_FALSE(zelmaidl::ParseVendorGet(over.data(), over.size(), q));
    // A value-only set whose code and first data word also read as a
    // consistent whole header (psize = the code, vsize = that word).
    const size_t length = 0x10000 + 100;
    Bytes data(length, 0);
    const uint32_t vsize = static_cast<uint32_t>(8 + length - 12 - 0x10000);
    std::memcpy(data.data(), &vsize, 4);
    const Bytes set = SetEnvelope(0x10000, data);
    ASSERT_TRUE(zelmaidl::ParseVendorSet(set.data(), set.size(), q));
    EXPECT_EQ(q.kind, VendorRequest::Kind::Command);
    EXPECT_EQ(q.layout, VendorLayout::ValueOnly);
    EXPECT_EQ(q.code, 0x10000u);
    EXPECT_EQ(q.size, length);
}

// The companion application's commands, the legacy way and through the
// envelope, in one process over the same library.
class CompanionCommands : public ::testing::TestWithParam<VendorLayout> {
  protected:
    void SetUp() override {
        ASSERT_NE(LegacyLibrary(), nullptr);
        ASSERT_TRUE(m_root.Ok());
        std::ifstream zps(ZELM_TEST_DEMO_ZPS, std::ios::binary);
        const std::string presets((std::istreambuf_iterator<char>(zps)),
                                  std::istreambuf_iterator<char>());
        ASSERT_FALSE(presets.empty());
        ASSERT_TRUE(m_root.Write("vendor/etc/demo.zps", presets));
        zplatform::SetHostRoot(m_root.Path());
    }
    void TearDown() override { zplatform::SetHostRoot(""); }

    struct Command {
        const char* what;
        uint32_t code;
        Bytes data;
        uint32_t replyCapacity;
    };
    static std::vector<Command> Commands() {
        const std::string path = "/vendor/etc/demo.zps";
        Bytes load = {10, 1, 0, 0, 0, 9};
        Put32(load, static_cast<uint32_t>(path.size()));
        load.insert(load.end(), path.begin(), path.end());
        Bytes set;
        Put32(set, 2);  // the demo's output gain
        double v = -3.0;
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Put32(set, static_cast<uint32_t>(bits));
        Put32(set, static_cast<uint32_t>(bits >> 32));
        Put16(set, 0xFFFF);  // current output mode
        Put16(set, 0xFFFF);  // current sound mode
        Bytes get;
        Put32(get, 2);
        Put16(get, 0xFFFF);
        Put16(get, 0xFFFF);
        Put32(get, 0);
        Put32(get, 0);
        Bytes soundMode;
        Put16(soundMode, 2);
        return {{"preset load", 0x10000, load, 4},
                {"parameter set", 0x1000D, set, 4},
                {"parameter get", 0x1000E, get, 12},
                {"sound-mode change", 0x10003, soundMode, 4},
                {"reply-carrying read (modes for the GUI)", 0x10004, {}, 12},
                {"refused: a sound mode without its data", 0x10003, {}, 4}};
    }

    TempDir m_root{"zelm_aidl"};
};

TEST_P(CompanionCommands, SameAnswersAsTheLegacyWay) {
    struct Answer {
        int32_t ret;
        Bytes reply;
    };
    // The legacy way: AELI, the command with the application's reply array.
    std::vector<Answer> legacy;
    effect_handle_t h = nullptr;
    ASSERT_EQ(LegacyLibrary()->create_effect(&kAudioUuid, 0, 13, &h), 0);
    for (Command c : Commands()) {
        Bytes reply(c.replyCapacity, 0);
        uint32_t size = c.replyCapacity;
        const int32_t ret =
            (*h)->command(h, c.code, static_cast<uint32_t>(c.data.size()),
                          c.data.empty() ? nullptr : c.data.data(), &size, reply.data());
        reply.resize(std::min<size_t>(size, reply.size()));
        legacy.push_back({ret, reply});
    }
    LegacyLibrary()->release_effect(h);
    // The commands did what they say: the presets loaded, the reads came
    // back whole, the refusal refused.
    ASSERT_EQ(legacy.size(), 6u);
    EXPECT_EQ(legacy[0].ret, 0);
    EXPECT_EQ(legacy[0].reply, Bytes(4, 0));
    EXPECT_EQ(legacy[2].reply.size(), 12u);
    EXPECT_EQ(legacy[4].reply.size(), 12u);
    EXPECT_NE(legacy[5].ret, 0);

    // Through the adapter: the application's getParameter with the envelope.
    AidlHost host(HalVersion::V3, LegacyLibrary(), GetParam());
    auto e = host.Create(kAudioUuid, 0, 13);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->core->Open(DefaultCommon()), Exception::None);
    size_t i = 0;
    for (Command c : Commands()) {
        SCOPED_TRACE(c.what);
        Bytes value(4 + c.replyCapacity, 0xEE);
        const int32_t n =
            host.AppGetParameter(*e, GetEnvelope(c.code, c.replyCapacity, c.data), value);
        ASSERT_GE(n, 4);
        int32_t ret = 0;
        std::memcpy(&ret, value.data(), 4);
        EXPECT_EQ(ret, legacy[i].ret);
        EXPECT_EQ(Bytes(value.begin() + 4, value.begin() + n), legacy[i].reply);
        // The set form says done or not.
        const int32_t set =
            host.AppSetParameter(*e, {0x5A, 0x4C, 0x4D, 0x43}, SetEnvelope(c.code, c.data));
        const bool done =
            legacy[i].ret == 0 && (legacy[i].reply.size() < 4 || legacy[i].reply[0] == 0);
        EXPECT_EQ(set == 0, done) << set;
        if (!done) {
            EXPECT_TRUE(set == -4 || set == -5) << set;
        }
        ++i;
    }
    EXPECT_EQ(host.Release(std::move(e)), 0);
}

TEST_P(CompanionCommands, RefusalsTheFrameworkExpects) {
    AidlHost host(HalVersion::V3, LegacyLibrary(), GetParam());
    auto e = host.Create(kAudioUuid, 0, 13);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->core->Open(DefaultCommon()), Exception::None);
    Bytes value(16, 0);
    // A standard code is the framework's own: refused as a bad value.
    EXPECT_EQ(host.AppGetParameter(*e, GetEnvelope(EFFECT_CMD_ENABLE, 4, {}), value), -4);
    EXPECT_EQ(host.AppSetParameter(*e, {1, 0, 0, 0}, SetEnvelope(EFFECT_CMD_RESET, {})), -4);
    // A plain parameter: the effect's own GET_PARAM / SET_PARAM, which this
    // effect answers with a bad value; without the whole layout it has no
    // parameter key and cannot be sent at all.
    EXPECT_EQ(host.AppGetParameter(*e, {1, 0, 0, 0}, value), -4);
    EXPECT_EQ(host.AppSetParameter(*e, {1, 0, 0, 0}, {1, 0, 0, 0}), -4);
    // A reply larger than the application's array is cut to it.
    Bytes small(4 + 4, 0);
    const int32_t n = host.AppGetParameter(*e, GetEnvelope(0x10004, 4, {}), small);
    EXPECT_EQ(n, 8);
    EXPECT_EQ(host.Release(std::move(e)), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CompanionCommands,
                         ::testing::Values(VendorLayout::Whole, VendorLayout::ValueOnly),
                         [](const ::testing::TestParamInfo<VendorLayout>& i) {
                             return std::string(i.param == VendorLayout::Whole ? "WholeParam"
                                                                               : "ValueOnly");
                         });

}  // namespace
}  // namespace zelmtest
