#pragma once
// The peer's user from the kernel's socket tables (/proc/net/tcp and /proc/net/tcp6): the peer's
// own socket is the row whose local port is the peer's port and whose remote end is our port on
// the loopback address; its "uid" column names the owner.

#include "app/platform/peercredentials.h"

#include <QString>

namespace vorta::linuxdesktop {

class ProcNetTcp final : public PeerCredentials {
public:
    bool supported() const override { return true; }
    std::optional<uint> uidOfPeer(quint16 peerPort, quint16 localPort) const override;

    // The lookup on one table's text.
    static std::optional<uint> findUid(const QString &table, quint16 peerPort, quint16 localPort);
};

}  // namespace vorta::linuxdesktop
