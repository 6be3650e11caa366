#include "app/platform/linux/procnettcp.h"

#include "app/platform/linux/sockdiag.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace vorta::linuxdesktop {

namespace {

// The kernel prints an address as 32-bit words in hex, each in the machine's byte order:
// 127.0.0.1 is "0100007F" on a little-endian machine.
std::optional<QHostAddress> parseAddress(const QByteArray &hex)
{
    if (hex.size() != 8 && hex.size() != 32)
        return std::nullopt;
    quint8 bytes[16] = {};
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const quint32 value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    if (hex.size() == 8) {
        quint32 networkOrder = 0;
        std::memcpy(&networkOrder, bytes, 4);
        return QHostAddress(qFromBigEndian(networkOrder));
    }
    return QHostAddress(bytes);
}

bool sameEndpoint(const QByteArray &field, const TcpEndpoint &endpoint)
{
    const qsizetype colon = field.indexOf(':');
    if (colon < 0)
        return false;
    bool ok = false;
    const uint port = field.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || port != endpoint.port)
        return false;
    const auto address = parseAddress(field.left(colon));
    return address && address->isEqual(endpoint.address, QHostAddress::ConvertV4MappedToIPv4);
}

}  // namespace

std::optional<uint> ProcNetTcp::findUid(const QByteArray &table, const TcpEndpoint &peer, const TcpEndpoint &local)
{
    for (const QByteArray &line : table.split('\n')) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 10 || !fields[0].endsWith(':'))
            continue;
        if (!sameEndpoint(fields[1], peer) || !sameEndpoint(fields[2], local))
            continue;
        bool uidOk = false, inodeOk = false;
        const uint uid = fields[7].toUInt(&uidOk);
        const qulonglong inode = fields[9].toULongLong(&inodeOk);
        // "01" is ESTABLISHED.
        if (fields[3] != "01" || !uidOk || !inodeOk || inode == 0)
            continue;
        return uid;
    }
    return std::nullopt;
}

std::optional<uint> ProcNetTcp::uidOfPeer(const TcpEndpoint &peer, const TcpEndpoint &local) const
{
    // The peer's own socket: its local end is the peer's, its remote end ours.
    const SockDiagAnswer answer = socketOwner(peer, local);
    if (answer.asked) {
        if (!answer.owner || !answer.owner->established || answer.owner->inode == 0)
            return std::nullopt;
        return answer.owner->uid;
    }
    // The tables are the fallback for a kernel without sock_diag.
    const bool v4 = peer.address.protocol() == QAbstractSocket::IPv4Protocol;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        // An IPv4 peer can only be in tcp6 as a mapped address of a dual-stack socket.
        if (!v4 && std::strcmp(path, "/proc/net/tcp") == 0)
            continue;
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const auto uid = findUid(file.readAll(), peer, local))
            return uid;
    }
    return std::nullopt;
}

}  // namespace vorta::linuxdesktop
