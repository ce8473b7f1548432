// The executor of an effect's Unix socket: turns a descriptor message into
// a mapped shared-memory region of the effect, and releases regions by
// name. Nothing is ever replied.
//
// The socket layer hands over each command as plain bytes: its number, the
// bytes that came with it and, for a descriptor message, the descriptors
// received with them. Every descriptor handed in is taken: it is kept by
// the region it became or closed before the call returns, whatever the
// outcome.
//
// Descriptor message: "SMSM", u32 region size (at most 8 MiB), u32 name
// length N (at most 256), N name bytes; exactly 12 + N bytes and exactly
// one descriptor. Close message: u32 N, then N name bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OrvexFX {

class ZelmAshmemRegions;

// The fields of a descriptor message, read within its length.
struct AshmemDescriptorMessage {
    uint32_t nRegionSize = 0;
    std::string strName;
};

class CCommandEffectInterfaceExecute {
  public:
    static constexpr uint32_t CMD_SET_FDS = 16;
    static constexpr uint32_t CMD_CLOSE_ASHMEM = 17;
    static constexpr uint32_t kHeaderSize = 12;
    static constexpr uint32_t kMaxRegionSize = 0x800000;
    static constexpr uint32_t kMaxNameLen = 256;

    // pEffect: the effect's region table (not owned; outlives the executor).
    CCommandEffectInterfaceExecute(std::string strUnixSocketPath, ZelmAshmemRegions* pEffect);
    virtual ~CCommandEffectInterfaceExecute();
    CCommandEffectInterfaceExecute(const CCommandEffectInterfaceExecute&) = delete;
    CCommandEffectInterfaceExecute& operator=(const CCommandEffectInterfaceExecute&) = delete;

    // One parsed command of the socket. Descriptors that came with a
    // command other than 16 are closed too.
    void ExecuteCommand(uint32_t nCommand, const uint8_t* pData, size_t nLength,
                        const std::vector<int>& vFDs);

    // Command 16. True when the region joined the effect.
    bool SetFDs(const uint8_t* pData, size_t nLength, const std::vector<int>& vFDs);
    // Command 17 (its whole payload: u32 N, N bytes). True when the effect
    // held the region.
    bool CloseAshmem(const uint8_t* pData, size_t nLength);

    // The checks of a descriptor message with nFDs descriptors, each failure
    // logged; no descriptor is touched.
    static bool DecodeDescriptorMessage(const uint8_t* pData, size_t nLength, size_t nFDs,
                                        AshmemDescriptorMessage& message);

  private:
    static void CloseReceived(const std::vector<int>& vFDs);

    std::string m_strUnixSocketPath;
    ZelmAshmemRegions* m_pEffect;
};

}  // namespace OrvexFX
