#pragma once
// Which local user is on the other end of a loopback TCP connection.

#include <QtGlobal>
#include <memory>
#include <optional>

namespace vorta {

class PeerCredentials {
public:
    virtual ~PeerCredentials() = default;
    // False where the platform cannot tell; callers then cannot restrict by user.
    virtual bool supported() const = 0;
    // The uid owning the peer's socket of the connection between the peer's port and our local
    // port on 127.0.0.1; none when it cannot be found.
    virtual std::optional<uint> uidOfPeer(quint16 peerPort, quint16 localPort) const = 0;

    static std::unique_ptr<PeerCredentials> create();
};

}  // namespace vorta
