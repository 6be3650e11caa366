#include "app/platform/linux/sockdiag.h"

#include "app/base/descriptor.h"

#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vorta::linuxdesktop {

namespace {

// An address as the kernel's request wants it: four 32-bit words in network order; IPv4 in the
// first word. Returns the family to ask in.
int putAddress(const QHostAddress &address, __be32 words[4])
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) {
        words[0] = qToBigEndian(v4);
        return AF_INET;
    }
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    std::memcpy(words, v6.c, 16);
    return AF_INET6;
}

}  // namespace

SockDiagAnswer socketOwner(const TcpEndpoint &local, const TcpEndpoint &remote)
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    inet_diag_sockid &id = message.request.id;
    const int family = putAddress(local.address, id.idiag_src);
    if (putAddress(remote.address, id.idiag_dst) != family)
        return {true, std::nullopt};  // no connection joins an IPv4 end to an IPv6 one
    id.idiag_sport = qToBigEndian(local.port);
    id.idiag_dport = qToBigEndian(remote.port);
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    message.request.sdiag_family = static_cast<__u8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0U;
    // No NLM_F_DUMP: the kernel looks up the one socket with these endpoints.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;

    const Descriptor netlink(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0)
        return {};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) < 0)
        return {};

    alignas(nlmsghdr) char buffer[8192];
    ssize_t size = -1;
    do
        size = ::recv(netlink.get(), buffer, sizeof buffer, 0);
    while (size < 0 && errno == EINTR);
    if (size < 0)
        return {};
    const auto *reply = reinterpret_cast<const nlmsghdr *>(buffer);
    if (!NLMSG_OK(reply, static_cast<unsigned>(size)))
        return {};
    if (reply->nlmsg_type == NLMSG_ERROR) {
        const auto *error = static_cast<const nlmsgerr *>(NLMSG_DATA(reply));
        // ENOENT: no such socket. Anything else: this kernel cannot answer.
        if (reply->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
            return {true, std::nullopt};
        return {};
    }
    if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return {};
    const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(reply));
    return {true, SocketOwner{found->idiag_uid, found->idiag_inode, found->idiag_state == TCP_ESTABLISHED}};
}

}  // namespace vorta::linuxdesktop
