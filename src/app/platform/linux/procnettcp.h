#pragma once
// The peer's user from the kernel: asked by sock_diag for the one socket, or else read from the
// socket tables (/proc/net/tcp and /proc/net/tcp6). The peer's own socket is the one whose local
// end is the peer's address and port and whose remote end is our address and port. Only an established connection whose socket is still open (a non-zero
// inode) counts: a socket its owner has closed is listed as root's, with inode 0.

#include "app/platform/peercredentials.h"

#include <QByteArray>

namespace vorta::linuxdesktop {

class ProcNetTcp final : public PeerCredentials {
public:
    bool supported() const override { return true; }
    std::optional<uint> uidOfPeer(const TcpEndpoint &peer, const TcpEndpoint &local) const override;

    // The lookup on one table's text.
    static std::optional<uint> findUid(const QByteArray &table, const TcpEndpoint &peer, const TcpEndpoint &local);
};

}  // namespace vorta::linuxdesktop
