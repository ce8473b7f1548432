/*
 * Dispatches socket commands that add shared-memory regions to an effect or release them by name.
 * A descriptor message is first decoded without touching its descriptor, then wrapped in a region
 * object and offered to the effect's region table. Ownership of the descriptor moves along that
 * path: until the region object exists, failures close the raw numbers, and afterwards only the
 * region may close them. Results go to the log and to the direct callers of the handlers, since
 * the dispatcher drops them.
 */
#include "Shared/ZelmEffects/CCommandEffectInterfaceExecute.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "Log/OrvexLog.h"
#include "Shared/Utils/ByteIo.h"
#include "Shared/ZelmEffects/ZelmAshmemMemory.h"
#include "Shared/ZelmEffects/ZelmAshmemRegions.h"

namespace OrvexFX {

namespace {

// The four tag bytes as printable text (anything else shown as '?').
void PrintableTag(const uint8_t* pTag, char (&out)[5]) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = pTag[i];
        out[i] = (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    out[4] = '\0';
}

}  // namespace

CCommandEffectInterfaceExecute::CCommandEffectInterfaceExecute(std::string strUnixSocketPath,
                                                               ZelmAshmemRegions* pEffect)
    : m_strUnixSocketPath(std::move(strUnixSocketPath)), m_pEffect(pEffect) {
    // The path is read from the member because the initialiser list has already moved the
    // parameter's contents away.
    ZLOGD(
        "CCommandEffectInterfaceExecute::CCommandEffectInterfaceExecute strUnixSocketPath %s "
        "pEffect %p",
        m_strUnixSocketPath.c_str(), static_cast<void*>(m_pEffect));
}

CCommandEffectInterfaceExecute::~CCommandEffectInterfaceExecute() = default;

void CCommandEffectInterfaceExecute::ExecuteCommand(uint32_t nCommand, const uint8_t* pData,
                                                    size_t nLength, const std::vector<int>& vFDs) {
    ZLOGD("CCommandEffectInterfaceExecute::Execute pCommands %p", static_cast<const void*>(pData));
    switch (nCommand) {
        case CMD_SET_FDS:
            ZLOGD("CCommandEffectInterfaceExecute::Execute CMD_SET_FDS");
            SetFDs(pData, nLength, vFDs);
            // Returns instead of breaking because SetFDs has already kept or closed the
            // descriptors. Reaching CloseReceived below would close the same numbers again,
            // possibly after the process had reused them for something else.
            return;
        case CMD_CLOSE_ASHMEM:
            ZLOGD("CCommandEffectInterfaceExecute::Execute CMD_CLOSE_ASHMEM");
            CloseAshmem(pData, nLength);
            break;
        default:
            ZLOGD("Received unsupported command num: %u", nCommand);
            break;
    }
    CloseReceived(vFDs);
}

bool CCommandEffectInterfaceExecute::DecodeDescriptorMessage(const uint8_t* pData, size_t nLength,
                                                             size_t nFDs,
                                                             AshmemDescriptorMessage& message) {
    ByteCursor in(pData, nLength);
    // Every field is read only once the bytes that hold it are there.
    if (!in.Has(kHeaderSize)) {
        ZLOGE("Received invalid size from m_nCountMetaDataSize %zu to %u", in.Size(), kHeaderSize);
        return false;
    }
    char tag[5];
    PrintableTag(in.Here(), tag);
    in.Skip(4);
    // Comparing the printable form is exact: a replaced byte becomes '?', which does not occur in
    // the expected tag, so no unprintable byte can produce a match.
    if (std::string(tag) != "SMSM") {
        ZLOGE("Received unsupported type: %s", tag);
        return false;
    }
    if (nFDs != 1) {
        ZLOGE("Received ashmem v_FDs.size() = %zu", nFDs);
        return false;
    }
    uint32_t nRegionSize = 0;
    uint32_t nNameLen = 0;
    // The results of both reads can be ignored: the header check covered 12 bytes, 4 for the tag
    // and 4 for each of these fields.
    in.Read(nRegionSize);
    in.Read(nNameLen);
    if (nRegionSize > kMaxRegionSize) {
        ZLOGE("Received nRegionSize too big = %u", nRegionSize);
        return false;
    }
    if (nNameLen > kMaxNameLen) {
        ZLOGE("Received nAshmemNameLen too big = %u", nNameLen);
        return false;
    }
    // With N = 5 the message must be exactly 17 bytes, so both a truncated name and trailing bytes
    // are refused. The limit on N keeps this sum at 268 or less.
    const uint64_t expected = uint64_t{kHeaderSize} + nNameLen;
    if (uint64_t{in.Size()} != expected) {
        ZLOGE("Received invalid size from m_nCountMetaDataSize %zu to %llu", in.Size(),
              static_cast<unsigned long long>(expected));
        return false;
    }
    // The output is written only after the last check, so a refused message leaves the caller's
    // structure as it was.
    message.nRegionSize = nRegionSize;
    in.ReadString(nNameLen, message.strName);
    return true;
}

bool CCommandEffectInterfaceExecute::SetFDs(const uint8_t* pData, size_t nLength,
                                            const std::vector<int>& vFDs) {
    ZLOGD("Received fd's count: %zu first fd %d", vFDs.size(), vFDs.empty() ? -1 : vFDs[0]);
    AshmemDescriptorMessage message;
    // Decoding comes first because it insists on exactly one descriptor, which makes vFDs[0] valid
    // below. A null effect takes the same closing path as a malformed message.
    if (DecodeDescriptorMessage(pData, nLength, vFDs.size(), message) && m_pEffect != nullptr) {
        // From here on the region owns the descriptor: it closes it when it
        // goes, on failure too.
        auto pMemory =
            std::make_shared<ZelmAshmemMemory>(message.strName, vFDs[0], message.nRegionSize);
        if (m_pEffect->SetAshmemMemory(pMemory))
            return true;
        ZLOGE("m_pEffect -> SetAshmemMemory failed on name %s fd %d", message.strName.c_str(),
              vFDs[0]);
        ZLOGE("Closing all received FD's, something went wrong");
        ZLOGD("Closing FD %d", vFDs[0]);
        // Closes through the region, not through CloseReceived, because the region already owns
        // the descriptor and a raw close would be a second one.
        pMemory->CloseMemory();
        return false;
    }
    ZLOGE("Closing all received FD's, something went wrong");
    CloseReceived(vFDs);
    return false;
}

bool CCommandEffectInterfaceExecute::CloseAshmem(const uint8_t* pData, size_t nLength) {
    ByteCursor in(pData, nLength);
    uint32_t nNameLen = 0;
    std::string strName;
    // The name is read only if its length could be, so a payload shorter than 4 bytes fails at the
    // first test.
    if (!in.Read(nNameLen) || !in.ReadString(nNameLen, strName)) {
        ZLOGE("CCommandEffectInterfaceExecute::CloseAshmem invalid size %zu", in.Size());
        return false;
    }
    return m_pEffect != nullptr && m_pEffect->ReleaseAshmemMemory(strName);
}

void CCommandEffectInterfaceExecute::CloseReceived(const std::vector<int>& vFDs) {
    for (int fd : vFDs) {
        if (fd < 0)
            continue;
        ZLOGD("Closing FD %d", fd);
        close(fd);
    }
}

}  // namespace OrvexFX
