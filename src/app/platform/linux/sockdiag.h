#pragma once
// The owner of one TCP socket, asked of the kernel by its exact endpoints over a sock_diag
// netlink socket: one lookup costs microseconds however many connections the machine holds,
// where reading /proc/net/tcp grows with every one of them.

#include "app/platform/peercredentials.h"

#include <optional>

namespace vorta::linuxdesktop {

struct SocketOwner {
    uint uid = 0;
    quint64 inode = 0;
    bool established = false;
};

struct SockDiagAnswer {
    // False when the kernel could not be asked (no netlink, no sock_diag): look elsewhere.
    bool asked = false;
    // The socket whose local end is `local` and remote end `remote`; none when there is no such socket.
    std::optional<SocketOwner> owner;
};

SockDiagAnswer socketOwner(const TcpEndpoint &local, const TcpEndpoint &remote);

}  // namespace vorta::linuxdesktop
