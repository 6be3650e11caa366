#include "support/testpaths.h"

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
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace vorta::test
