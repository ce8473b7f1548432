/*
 * Turns a packed batch of meter requests into calls on the meter engine and writes the results
 * back as a reply. DeserializeMetersInfo comes first: it fills the map, keyed by meter id, that
 * UpdateMeters then walks. UpdateMeters gives each request one reply entry and passes those with a
 * known operation and type to RunOne, whose result it stores as raw bits.
 */
#include "Meters/MetersCommand.h"

#include <cstring>

#include "Alg/Shared/CDLAlgMeters.h"
#include "Log/OrvexLog.h"

namespace OrvexFX {
namespace {

void WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Bits(const CMeterValue& value) {
    uint32_t bits;
    memcpy(&bits, value.Data(), sizeof(bits));
    return bits;
}

const char* OperationSuffix(uint32_t operation) {
    switch (operation) {
        case eMeterOperation_Get:
            return "_Get";
        case eMeterOperation_Set:
            return "_Set";
        case eMeterOperation_GetAndSet:
            return "_GetAndSet";
        default:
            return "_GetAndReset";
    }
}

// Runs one request; on success *pResult holds the value to reply with.
bool RunOne(CDLAlgMeters& m, const CMeterInfo& info, CMeterValue* pResult) {
    const uint32_t id = info.m_nMeterId;
    const bool isFloat = info.m_nMeterType == eMeterType_Float;
    float f = 0.0f;
    int32_t i = 0;
    bool ok = false;
    switch (info.m_nOperation) {
        case eMeterOperation_Get:
            ok = isFloat ? m.Float_Get(id, &f) : m.Int_Get(id, &i);
            break;
        // The same four bytes are read both ways and the type picks one: 0x3F800000 is 1.0 as a
        // float and 1065353216 as an int.
        case eMeterOperation_Set:
            // The engine gives nothing back; the reply carries the value set.
            f = info.m_value.AsFloat();
            i = info.m_value.AsInt();
            ok = isFloat ? m.Float_Set(id, f) : m.Int_Set(id, i);
            break;
        case eMeterOperation_GetAndSet:
            ok = isFloat ? m.Float_GetAndSet(id, info.m_value.AsFloat(), &f)
                         : m.Int_GetAndSet(id, info.m_value.AsInt(), &i);
            break;
        case eMeterOperation_GetAndReset:
            ok = isFloat ? m.Float_GetAndReset(id, &f) : m.Int_GetAndReset(id, &i);
            break;
        default:
            return false;
    }
    if (!ok) {
        ZLOGE("EffectSlCmdMetersUpdateCache failed m_pAlgMeters->%s%s meter ID %u",
              isFloat ? "Float" : "Int", OperationSuffix(info.m_nOperation), id);
        return false;
    }
    if (isFloat)
        pResult->SetFloat(f);
    else
        pResult->SetInt(i);
    return true;
}

}  // namespace

bool DeserializeMetersInfo(const void* pPayload, uint32_t nSize, MetersInfoMap& meters) {
    const auto* bytes = static_cast<const uint8_t*>(pPayload);
    uint32_t nIndex = 0;
    // A Get followed by a Set moves nIndex through 0, 12 and 28. A size of 0 succeeds even with a
    // null payload; after a failure the records already read stay in the map.
    while (nIndex < nSize) {
        CMeterInfo miTemp;
        uint32_t consumed = 0;
        if (bytes == nullptr || !miTemp.Deserialize(bytes + nIndex, nSize - nIndex, consumed)) {
            ZLOGE("DeserializeMetersInfo miTemp.Deserialize failed at index %u", nIndex);
            return false;
        }
        nIndex += consumed;
        if (nIndex > nSize) {
            ZLOGE("DeserializeMetersInfo CmdSize doesn't match payload(nIndex %d size %u)",
                  static_cast<int>(nIndex), nSize);
            return false;
        }
        // A later record with the same id replaces the earlier one, so the two lead to one engine
        // call and one reply entry.
        meters[miTemp.m_nMeterId] = miTemp;
    }
    return true;
}

bool UpdateMeters(CDLAlgMeters& algMeters, const MetersInfoMap& meters, void* pReply,
                  uint32_t nReplySize) {
    const uint64_t needed = MetersReplySize(meters.size());
    // Checked for the whole batch up front, so the loop needs no bounds test and a refused call
    // leaves the reply unwritten.
    if (pReply == nullptr || nReplySize < needed) {
        ZLOGE("UpdateMeters reply size %u too small, %llu needed", nReplySize,
              static_cast<unsigned long long>(needed));
        return false;
    }
    auto* out = static_cast<uint8_t*>(pReply);
    WriteLE32(out, 0);
    uint32_t count = 0;
    bool anySuccess = false;
    for (const auto& entry : meters) {
        const CMeterInfo& info = entry.second;
        // The address uses count before it is raised, so the first entry sits right after the
        // 4-byte count. Zeroing the entry first makes a request that is skipped below read as
        // failed with value 0.
        uint8_t* e = out + 4 + count * kMetersReplyEntrySize;
        memset(e, 0, kMetersReplyEntrySize);
        WriteLE32(out, ++count);
        const bool knownOperation = info.m_nOperation >= eMeterOperation_Get &&
                                    info.m_nOperation <= eMeterOperation_GetAndReset;
        if (!knownOperation) {
            ZLOGE("EffectSlCmdMetersUpdateCache unsupported Meter Operation() %d",
                  static_cast<int>(info.m_nOperation));
            continue;
        }
        if (info.m_nMeterType != eMeterType_Float && info.m_nMeterType != eMeterType_Int) {
            ZLOGE("EffectSlCmdMetersUpdateCache meterType %d not supported in eMeterOperation%s",
                  static_cast<int>(info.m_nMeterType), OperationSuffix(info.m_nOperation));
            continue;
        }
        CMeterValue result;
        if (!RunOne(algMeters, info, &result))
            continue;
        // Byte 0 marks success and bytes 4 to 7 hold the value. No meter id is written, so only
        // its position ties an entry to its request.
        e[0] = 1;
        WriteLE32(e + 4, Bits(result));
        anySuccess = true;
    }
    // One success is enough for true; an empty map gives false and a reply count of 0.
    return anySuccess;
}

}  // namespace OrvexFX
