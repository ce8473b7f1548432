// One shared-memory region that the companion application handed an effect
// as a descriptor. The object owns the descriptor from construction on and
// closes it (and unmaps the region) when it goes.
//
// The other process writes the mapped bytes whenever it likes: nothing here
// hands out the mapping. Read copies bytes out (once, with memcpy) and the
// caller checks the copy; nothing reads a length or an offset from the
// region itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace OrvexFX {

class ZelmAshmemMemory {
  public:
    ZelmAshmemMemory(std::string strName, int nFD, uint32_t nMemoryLen);
    ~ZelmAshmemMemory();
    ZelmAshmemMemory(const ZelmAshmemMemory&) = delete;
    ZelmAshmemMemory& operator=(const ZelmAshmemMemory&) = delete;

    // Maps m_nMemoryLen bytes from offset 0, readable and writable, shared.
    // Refused when the object behind the descriptor is smaller than that
    // (a read past its end would raise SIGBUS) or is no shared memory the
    // platform layer accepts (an unsealed memfd among them).
    bool MapMemory();
    void UnMapMemory();
    void CloseMemory();

    // Copies bytes at [nOffset, nOffset + nLength) out of, or into, the
    // mapping; false (nothing copied) when unmapped or out of bounds.
    bool Read(uint64_t nOffset, void* pData, uint64_t nLength) const;
    bool Write(uint64_t nOffset, const void* pData, uint64_t nLength);

    const std::string& GetName() const { return m_strName; }
    int GetFD() const { return m_nFD; }
    uint32_t GetMemoryLen() const { return m_nMemoryLen; }
    bool IsMapped() const { return m_pMemory != nullptr; }

  private:
    bool InBounds(uint64_t nOffset, uint64_t nLength) const {
        return nOffset <= m_nMemoryLen && nLength <= m_nMemoryLen - nOffset;
    }

    std::string m_strName;
    int m_nFD;
    void* m_pMemory = nullptr;
    uint32_t m_nMemoryLen;
};

}  // namespace OrvexFX
