#pragma once
// Which local user is on the other end of a loopback TCP connection.

#include <QHostAddress>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace vorta {

struct TcpEndpoint {
    QHostAddress address;
    quint16 port = 0;
};

class PeerCredentials {
public:
    virtual ~PeerCredentials() = default;
    // False where the platform cannot tell; callers then cannot restrict by user.
    virtual bool supported() const = 0;
    // The uid owning the peer's socket of the connection from `peer` to our `local` end, looked
    // up while the connection is established; none when it cannot be found (the peer already
    // closed its socket, or the endpoints match no live connection).
    virtual std::optional<uint> uidOfPeer(const TcpEndpoint &peer, const TcpEndpoint &local) const = 0;

    static std::unique_ptr<PeerCredentials> create();
};

}  // namespace vorta
