/*
 * Encodes the processing flag as four raw bytes, not digits.
 */
#include "Shared/IPC/CMsgProcessState.h"

namespace OrvexFX {

std::string CMsgProcessState::ToString() const {
    // The explicit length keeps the zero bytes, which would otherwise end the literal.
    return std::string("\0\0\0", 3) + static_cast<char>(m_bProcessing ? 1 : 0);
}

}  // namespace OrvexFX
