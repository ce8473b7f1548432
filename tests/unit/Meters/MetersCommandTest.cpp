/*
 * Checks the meters command from request bytes to reply bytes. Little-endian records are built by
 * hand, decoded into a map by DeserializeMetersInfo and run by UpdateMeters against an in-memory
 * set of meters. The tests then compare the reply, the meters left behind and the logged errors.
 * Decoding has to succeed first, since UpdateMeters works from the map and not from the bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Meters/MetersCommand.h"
#include "zplatform/HostControl.h"

namespace OrvexFX {
namespace {

// Meters kept in two maps; ids listed in m_failIds refuse every operation.
class FakeMeters : public CDLAlgMeters {
  public:
    FakeMeters() : CDLAlgMeters(1, nullptr) {}
    bool Float_GetAndSet(uint32_t id, float v, float* old) override {
        // The old value is saved before the new one is stored, and the final true is the result. A
        // refused id ends at Ok, with neither *old nor the map changed.
        return Ok(id) && (*old = m_f[id], m_f[id] = v, true);
    }
    bool Float_GetAndReset(uint32_t id, float* old) override {
        return Ok(id) && (*old = m_f[id], m_f[id] = 0, true);
    }
    bool Float_Get(uint32_t id, float* v) override { return Ok(id) && (*v = m_f[id], true); }
    bool Float_Set(uint32_t id, float v) override { return Ok(id) && (m_f[id] = v, true); }
    bool Int_GetAndSet(uint32_t id, int32_t v, int32_t* old) override {
        return Ok(id) && (*old = m_i[id], m_i[id] = v, true);
    }
    bool Int_GetAndReset(uint32_t id, int32_t* old) override {
        return Ok(id) && (*old = m_i[id], m_i[id] = 0, true);
    }
    bool Int_Get(uint32_t id, int32_t* v) override { return Ok(id) && (*v = m_i[id], true); }
    bool Int_Set(uint32_t id, int32_t v) override { return Ok(id) && (m_i[id] = v, true); }

    // UpdateMeters sees a false result from here as a refusal by the engine.
    bool Ok(uint32_t id) const { return m_failIds.count(id) == 0; }
    std::map<uint32_t, float> m_f;
    std::map<uint32_t, int32_t> m_i;
    std::set<uint32_t> m_failIds;
};

// Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void Put(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t FloatBits(float f) {
    uint32_t b;
    // Copies the bit pattern instead of converting the value: 1.5f becomes 0x3FC00000, not 1.
    memcpy(&b, &f, 4);
    return b;
}
// One request record; the value is written only when given.
std::vector<uint8_t> Request(uint32_t id, uint32_t type, uint32_t op,
                             const uint32_t* value = nullptr) {
    std::vector<uint8_t> out;
    Put(out, id);
    Put(out, type);
    Put(out, op);
    // Without a value the record is 12 bytes long, with one it is 16.
    if (value != nullptr)
        Put(out, *value);
    return out;
}
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The top byte is cast before the shift, because a byte promoted to int and shifted by 24 could
// reach the sign bit. The caller must make sure that at + 3 is inside the buffer.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | static_cast<uint32_t>(b[at + 1] << 8) | static_cast<uint32_t>(b[at + 2] << 16) |
           (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(DeserializeMetersInfo, DecodesRecordsByIdAndRejectsBadLengths) {
    uint32_t v = 9;
    // Records of 12, 16 and 12 bytes, so the decoder has to find each start from the operation of
    // the record before it.
    std::vector<uint8_t> ok = Concat({Request(7, 1, 1), Request(3, 2, 2, &v), Request(7, 2, 4)});
    MetersInfoMap map;
    ASSERT_TRUE(DeserializeMetersInfo(ok.data(), static_cast<uint32_t>(ok.size()), map));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[3].m_nOperation, 2u);
    EXPECT_EQ(map[3].m_value.AsInt(), 9);
    EXPECT_EQ(map[7].m_nMeterType, 2u);  // the later record for 7 wins
    EXPECT_EQ(map[7].m_nOperation, 4u);

    // The index in the message is the offset where the failing record starts. A valid first record
    // takes 12 bytes, so a bad second one is reported at 12. Operation 2 needs a value, which
    // makes a 12-byte Set record too short.
    const struct {
        const char* what;
        std::vector<uint8_t> payload;
        const char* error;
    } bad[] = {
        {"Set record cut to 12 bytes", Concat({Request(1, 1, 1), Request(2, 1, 2)}),
         "DeserializeMetersInfo miTemp.Deserialize failed at index 12"},
        {"8 trailing bytes", Concat({Request(1, 1, 1), std::vector<uint8_t>(8, 0)}),
         "DeserializeMetersInfo miTemp.Deserialize failed at index 12"},
        {"short first record", std::vector<uint8_t>(11, 0),
         "DeserializeMetersInfo miTemp.Deserialize failed at index 0"},
    };
    for (const auto& c : bad) {
        MetersInfoMap m;
        zplatform::StartLogCapture();
        EXPECT_FALSE(
            DeserializeMetersInfo(c.payload.data(), static_cast<uint32_t>(c.payload.size()), m))
            << c.what;
        // Looks for the message among all captured lines, so other output does not matter.
        bool found = false;
        for (const auto& line : zplatform::StopLogCapture())
            found |= line.text == c.error;
        EXPECT_TRUE(found) << c.what;
    }
    MetersInfoMap m;
    // A null pointer is refused even with a plausible length.
    EXPECT_FALSE(DeserializeMetersInfo(nullptr, 12, m));
}

TEST(UpdateMeters, RunsEachOperationAndWritesTheReplyInIdOrder) {
    FakeMeters meters;
    // Seeds what the get operations should return; id 6 has no entry, since it is only set.
    meters.m_f[7] = 1.5f;
    meters.m_i[3] = 30;
    meters.m_i[4] = 40;
    meters.m_f[5] = 2.5f;
    meters.m_failIds = {8};
    uint32_t newFloat = FloatBits(-0.25f), newInt = 44, setInt = 12;
    std::vector<uint8_t> payload = Concat({
        Request(7, 1, 1),             // float get
        Request(3, 2, 4),             // int get and reset
        Request(4, 2, 3, &newInt),    // int get and set
        Request(5, 1, 3, &newFloat),  // float get and set
        Request(6, 2, 2, &setInt),    // int set
        Request(8, 1, 1),             // refused by the engine
        Request(9, 3, 1),             // unknown type
        Request(10, 1, 7),            // unknown operation
    });
    MetersInfoMap map;
    ASSERT_TRUE(DeserializeMetersInfo(payload.data(), static_cast<uint32_t>(payload.size()), map));
    // Filled with 0xEE so that bytes the reply leaves unwritten stand out. Eight entries take 4 +
    // 8 * 8 = 68 bytes.
    std::vector<uint8_t> reply(static_cast<size_t>(MetersReplySize(map.size())), 0xEE);
    zplatform::StartLogCapture();
    // Succeeds although three of the eight requests fail.
    ASSERT_TRUE(UpdateMeters(meters, map, reply.data(), static_cast<uint32_t>(reply.size())));
    std::vector<zplatform::LogLine> log = zplatform::StopLogCapture();

    // Sorted by id, not by request order. Operations 3 and 4 answer with the old value, so id 4
    // gives 40 and not 44, while a plain set answers with the value written, 12 for id 6. Failed
    // entries carry 0.
    const struct {
        uint8_t success;
        uint32_t value;
    } expected[] = {{1, 30}, {1, 40}, {1, FloatBits(2.5f)}, {1, 12}, {1, FloatBits(1.5f)}, {0, 0},
                    {0, 0},  {0, 0}};  // ids 3 4 5 6 7 8 9 10
    // The count covers failed entries too.
    ASSERT_EQ(Word(reply, 0), 8u);
    for (size_t i = 0; i < 8; ++i) {
        // A 4-byte count comes first, then 8 bytes per entry: the success byte, three zero bytes
        // and the value. The entry for id 5, at i = 2, starts at 20.
        const size_t at = 4 + 8 * i;
        EXPECT_EQ(reply[at], expected[i].success) << i;
        EXPECT_EQ(reply[at + 1] | reply[at + 2] | reply[at + 3], 0) << i;
        EXPECT_EQ(Word(reply, at + 4), expected[i].value) << i;
    }
    EXPECT_EQ(meters.m_i[3], 0);  // reset after replying 30
    EXPECT_EQ(meters.m_i[4], 44);
    EXPECT_EQ(meters.m_f[5], -0.25f);
    EXPECT_EQ(meters.m_i[6], 12);

    std::vector<std::string> errors;
    // Other code may log during the call, so only lines with the command's own prefix are kept, in
    // order of id.
    for (const auto& line : log)
        if (line.text.rfind("EffectSlCmdMetersUpdateCache", 0) == 0)
            errors.push_back(line.text);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "EffectSlCmdMetersUpdateCache failed m_pAlgMeters->Float_Get meter ID 8",
                          "EffectSlCmdMetersUpdateCache meterType 3 not supported in "
                          "eMeterOperation_Get",
                          "EffectSlCmdMetersUpdateCache unsupported Meter Operation() 7"}));
}

TEST(UpdateMeters, FailsWithoutAnySuccessAndRefusesASmallReply) {
    FakeMeters meters;
    // Two records without a value, 12 bytes each, which is the 24 passed below.
    std::vector<uint8_t> payload = Concat({Request(1, 3, 1), Request(2, 1, 1)});
    MetersInfoMap map;
    ASSERT_TRUE(DeserializeMetersInfo(payload.data(), 24, map));
    // Too small for two entries: nothing is written and no meter is touched.
    std::vector<uint8_t> small(19, 0xEE);
    meters.m_f[2] = 5.0f;
    // Two entries need 4 + 8 * 2 = 20 bytes, so 19 is the largest size that must be refused.
    EXPECT_FALSE(UpdateMeters(meters, map, small.data(), 19));
    EXPECT_EQ(small, std::vector<uint8_t>(19, 0xEE));
    // The null buffer is refused although the stated size would be enough.
    EXPECT_FALSE(UpdateMeters(meters, map, nullptr, 100));

    map.erase(2);  // only the unsupported type left
    std::vector<uint8_t> reply(12, 0xEE);
    // The size fits this time, so the reply is written, with a count of 1 and a success byte of 0;
    // the result is false because no entry succeeded.
    EXPECT_FALSE(UpdateMeters(meters, map, reply.data(), 12));
    EXPECT_EQ(Word(reply, 0), 1u);
    EXPECT_EQ(reply[4], 0);
}

}  // namespace
}  // namespace OrvexFX
