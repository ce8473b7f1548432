/*
 * Gives the base server its Unix-domain parts and manages the life of the socket file. Bind builds
 * the address, tries it, and on a file-system name already in use probes for a listener before it
 * removes the file and tries once more. A successful bind of such a name sets m_bOwnsFile, which
 * is what later lets Close remove the file. Abstract names have no file and skip all of that.
 */
#include "Shared/NetworkManager/CUnixServer.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Log/OrvexLog.h"
#include "Shared/Utils/Helpers.h"

namespace OrvexFX {

CUnixServer::CUnixServer(std::shared_ptr<ICommandsParser> pParser, std::string strSocketPath,
                         bool bIsAbstractSocket)
    : CBaseServer(std::move(pParser)),
      m_strSocketPath(std::move(strSocketPath)),
      m_bIsAbstractSocket(bIsAbstractSocket) {
    // At most 107 bytes fit, since sun_path has 108 and one goes to the zero byte before or after
    // the name. A longer name is cleared, which makes Bind fail with EINVAL.
    if (m_strSocketPath.size() > kMaxPathLength) {
        ZLOGE("m_strSocketPath is too long, it's %zu name: %s", m_strSocketPath.size(),
              m_strSocketPath.c_str());
        m_strSocketPath.clear();
        m_bIsAbstractSocket = false;
    }
}

// Close must run here: once this destructor is done, the base class can no longer reach the
// override that removes the file.
CUnixServer::~CUnixServer() {
    Close();
}

void CUnixServer::Close() {
    CBaseServer::Close();
    // Runs after the base has closed. Clearing the flag below keeps a second Close from removing a
    // file that another server has bound at this path since.
    if (m_bOwnsFile && !m_bIsAbstractSocket)
        UnlinkIfSocket();
    m_bOwnsFile = false;
}

// A path that is too long leaves the current one in place, unlike in the constructor, which clears
// it.
void CUnixServer::SetSocketPath(const std::string& strSocketPath, bool bIsAbstractSocket) {
    if (strSocketPath.size() > kMaxPathLength) {
        ZLOGE("strSocketPath is too long, it's %zu name: %s", strSocketPath.size(),
              strSocketPath.c_str());
        return;
    }
    ZLOGD("CUnixServer::SetSocketPath strSocketPath %s bIsAbstractSocket %s", strSocketPath.c_str(),
          BoolToString(bIsAbstractSocket));
    m_strSocketPath = strSocketPath;
    m_bIsAbstractSocket = bIsAbstractSocket;
}

void CUnixServer::UnlinkIfSocket() const {
    struct stat st;
    if (!m_strSocketPath.empty() && lstat(m_strSocketPath.c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode))
        unlink(m_strSocketPath.c_str());
}

int CUnixServer::CreateSocket() {
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Relies on m_address as Bind's first attempt filled it. lstat does not follow links, so a
// symbolic link at the path counts as not a socket.
bool CUnixServer::IsStaleSocketFile() {
    struct stat st;
    if (lstat(m_strSocketPath.c_str(), &st) != 0)
        return errno == ENOENT;  // gone meanwhile: nothing to remove
    if (!S_ISSOCK(st.st_mode))
        return false;
    // Non-blocking, so a listener with a full queue answers EAGAIN instead of holding up Bind.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0)
        return false;
    int result = connect(probe, reinterpret_cast<const sockaddr*>(&m_address), GetSocketAddrLen());
    // Saved at once, because close may change errno.
    int error = errno;
    close(probe);
    // Refused: the file is left without a listener. A connection, or a full
    // queue (EAGAIN), is a live listener; anything else cannot be told.
    return result != 0 && (error == ECONNREFUSED || error == ENOENT);
}

int CUnixServer::Bind() {
    if (m_strSocketPath.empty()) {
        errno = EINVAL;
        return -1;
    }
    int result = bind(ListeningSocket(), GetSocketAddr(), GetSocketAddrLen());
    if (result != 0 && errno == EADDRINUSE && !m_bIsAbstractSocket) {
        // Only a socket file that nobody listens on is taken over.
        if (!IsStaleSocketFile()) {
            ZLOGW("CUnixServer: %s is in use (a live listener or not a socket), not taken over",
                  m_strSocketPath.c_str());
            // The probe and the log call may have changed errno, so the cause is put back for the
            // caller.
            errno = EADDRINUSE;
            return -1;
        }
        UnlinkIfSocket();
        result = bind(ListeningSocket(), GetSocketAddr(), GetSocketAddrLen());
    }
    if (result == 0 && !m_bIsAbstractSocket) {
        m_bOwnsFile = true;
        // Who may talk is the peer check's business: the file is open to all.
        if (chmod(m_strSocketPath.c_str(), kSocketFileMode) != 0)
            ZLOGW("chmod %s failed: %s", m_strSocketPath.c_str(), strerror(errno));
    }
    return result;
}

const sockaddr* CUnixServer::GetSocketAddr() {
    ZLOGD("CUnixServer::GetSocketAddr() %s is abstract %s ", m_strSocketPath.c_str(),
          BoolToString(m_bIsAbstractSocket));
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sun_family = AF_UNIX;
    // An abstract name starts after a leading zero byte; a path starts at the first byte and ends
    // in the zero left by memset.
    const size_t offset = m_bIsAbstractSocket ? 1 : 0;
    std::memcpy(m_address.sun_path + offset, m_strSocketPath.data(), m_strSocketPath.size());
    return reinterpret_cast<const sockaddr*>(&m_address);
}

socklen_t CUnixServer::GetSocketAddrLen() {
    // Two bytes of family, the name and one zero byte, which leads an abstract name and ends a
    // path: "abc" gives 6 either way.
    return static_cast<socklen_t>(m_strSocketPath.size() + 3);
}

CBaseServer::PeerCheck CUnixServer::GetPeerUid(int nSocket, PeerInfo& peer) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    // The kernel recorded these credentials when the peer connected, so a later change of its user
    // does not show here.
    if (getsockopt(nSocket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return PeerCheck::Unknown;
    peer.uid = credentials.uid;
    return PeerCheck::Checked;
}

}  // namespace OrvexFX
