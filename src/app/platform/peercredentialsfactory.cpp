// The one place that picks how a loopback peer's user is found on this platform.
#include "app/platform/peercredentials.h"

#ifndef Q_OS_MACOS
#include "app/platform/linux/procnettcp.h"
#endif

namespace vorta {

namespace {
// macOS offers no table of sockets and their owners that we read here.
class UnknownPeerCredentials final : public PeerCredentials {
public:
    bool supported() const override { return false; }
    std::optional<uint> uidOfPeer(const TcpEndpoint &, const TcpEndpoint &) const override { return std::nullopt; }
};
}  // namespace

std::unique_ptr<PeerCredentials> PeerCredentials::create()
{
#ifdef Q_OS_MACOS
    return std::make_unique<UnknownPeerCredentials>();
#else
    return std::make_unique<linuxdesktop::ProcNetTcp>();
#endif
}

}  // namespace vorta
