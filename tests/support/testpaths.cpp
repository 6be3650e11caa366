#include "support/testpaths.h"

#include <QRandomGenerator>
#include <QTcpServer>

namespace vorta::test {

QString binPath(const QString &name)
{
    return QStringLiteral(VORTA_BIN_DIR "/") + name;
}

QString buildDir()
{
    return QStringLiteral(VORTA_BUILD_DIR);
}

QString sourceDir()
{
    return QStringLiteral(VORTA_SOURCE_DIR);
}

QString testDataPath(const QString &name)
{
    return QStringLiteral(VORTA_TEST_DATA_DIR "/") + name;
}

int freePort()
{
    // Below the kernel's ephemeral range (32768 and up): a port the kernel hands out for port 0
    // is also handed to outgoing connections, and the many connections of parallel tests took
    // such ports between this check and the moment a core bound them.
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 20000 + int(QRandomGenerator::global()->bounded(12000));
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace vorta::test
