// The installed client: `cmake --install` into a temporary prefix lays out the standard Linux
// tree, and the installed program starts from it alone (its own library, its own assets) and
// reaches the account service.

#include "support/childprocess.h"
#include "support/coro.h"
#include "support/temphome.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using namespace vorta;

namespace {

// Records the request line of every HTTP request and never answers.
class RequestLineRecorder {
public:
    // Listens on loopback on a free port. Because it never answers, the client's first request
    // stays open and its request line is all that gets recorded.
    RequestLineRecorder()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Reads at most one line per readyRead, and only once a whole line has
                    // arrived.
                    if (socket->canReadLine())
                        lines << QString::fromLatin1(socket->readLine()).trimmed();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList lines;

private:
    QTcpServer m_server;
};

// Returns an empty string on success; otherwise the merged install output plus the process error.
// It waits up to 120 s.
QString installInto(const QString &prefix)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(VORTA_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(VORTA_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
        return QString::fromUtf8(install.readAll()) + install.errorString();
    return {};
}

}  // namespace

TEST(InstalledClient, StartsFromTheInstalledTreeAloneAndAsksTheAccountService)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const QString failure = installInto(prefix.path());
    ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);

    const QString root = prefix.path();
    // Each of these paths has to exist in the install prefix, and the service binary also has to
    // be executable.
    for (const char *path : {"bin/tarnlet", "lib/libapp.so", "share/applications/vorta.desktop",
                             "share/icons/hicolor/scalable/apps/vorta.svg", "share/icons/hicolor/512x512/apps/vorta.png",
                             "share/vorta/assets/images/main/main.png", "share/vorta/assets/images/logo/logo.ico",
                             "share/vorta/assets/dep/Country.mmdb", "share/vorta/assets/bin/service-linux"})
        EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(path))) << path;
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/share/vorta/assets/bin/service-linux")).isExecutable());

    test::TempHome home;
    home.recordCommand(QStringLiteral("pkill"));
    RequestLineRecorder account;
    // HOME and the XDG folders point into the temporary home, the API goes to the recorder, and
    // unsetting the assets folder and LD_LIBRARY_PATH makes the program find its library and
    // assets through the installed tree alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("VORTA_API_BASE_URL"), account.url());
    environment.remove(QStringLiteral("VORTA_API_FALLBACK_URLS"));
    environment.remove(QStringLiteral("VORTA_ASSETS_DIR"));
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));

    test::ChildProcess tarnlet;
    ASSERT_TRUE(tarnlet.start(root + QStringLiteral("/bin/tarnlet"), {}, environment));
    // The welcome screen's first request reaches the account service.
    EXPECT_TRUE(test::waitUntil([&] { return !account.lines.isEmpty(); }, std::chrono::seconds(60)))
        << qPrintable(tarnlet.allStdout()) << qPrintable(tarnlet.allStderr());
    // The guard keeps first() from being called on an empty list when the wait timed out.
    if (!account.lines.isEmpty())
        EXPECT_TRUE(account.lines.first().contains(QStringLiteral(" /api/"))) << qPrintable(account.lines.first());

    // It runs on the installed library, and it set up the user's folder from the installed assets.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(tarnlet.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    EXPECT_TRUE(mapped.contains(root + QStringLiteral("/lib/libapp.so")));
    EXPECT_FALSE(mapped.contains(QStringLiteral(VORTA_BUILD_DIR) + QStringLiteral("/lib/libapp.so")));
    // Country.mmdb in the config folder shows the user's folder was set up from the installed
    // assets.
    EXPECT_TRUE(QFileInfo::exists(home.configDir() + QStringLiteral("/Country.mmdb")));

    // SIGTERM must lead to a normal exit with code 0 within 30 s.
    tarnlet.signal(SIGTERM);
    ASSERT_TRUE(tarnlet.waitForExit(std::chrono::seconds(30)));
    EXPECT_EQ(tarnlet.exitCode(), 0) << qPrintable(tarnlet.allStderr());
}
