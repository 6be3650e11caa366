#include "app/platform/linux/procnettcp.h"

#include <QFile>

namespace vorta::linuxdesktop {

namespace {

// Addresses are hex in the kernel's byte order: 127.0.0.1 is "0100007F", and as an IPv4-mapped
// IPv6 address "0000000000000000FFFF00000100007F".
bool isLoopbackV4(const QString &hexAddress)
{
    return hexAddress.compare(QLatin1String("0100007F"), Qt::CaseInsensitive) == 0 ||
           hexAddress.compare(QLatin1String("0000000000000000FFFF00000100007F"), Qt::CaseInsensitive) == 0;
}

bool splitEndpoint(const QString &endpoint, QString *address, quint16 *port)
{
    const qsizetype colon = endpoint.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    bool ok = false;
    const uint value = endpoint.mid(colon + 1).toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return false;
    *address = endpoint.left(colon);
    *port = static_cast<quint16>(value);
    return true;
}

}  // namespace

std::optional<uint> ProcNetTcp::findUid(const QString &table, quint16 peerPort, quint16 localPort)
{
    const QStringList lines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || !fields[0].endsWith(QLatin1Char(':')))
            continue;
        QString localAddress, remoteAddress;
        quint16 rowLocalPort = 0, rowRemotePort = 0;
        if (!splitEndpoint(fields[1], &localAddress, &rowLocalPort) ||
            !splitEndpoint(fields[2], &remoteAddress, &rowRemotePort))
            continue;
        if (rowLocalPort != peerPort || rowRemotePort != localPort || !isLoopbackV4(remoteAddress))
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<uint> ProcNetTcp::uidOfPeer(quint16 peerPort, quint16 localPort) const
{
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const auto uid = findUid(QString::fromLatin1(file.readAll()), peerPort, localPort))
            return uid;
    }
    return std::nullopt;
}

}  // namespace vorta::linuxdesktop
