/*
 * Keeps one client per user session with a lock file and a local socket that share one base path.
 * The constructor derives that base from a hash of the home directory. claim() takes the lock and,
 * when it succeeds, listens for later launches and emits raiseRequested when one of them sends
 * "show". raiseFirst() is for a process whose claim() returned false: it keeps trying to connect
 * until the listener replies or time runs out.
 */
#include "app/desktop/singleinstance.h"

#include <QCoroLocalSocket>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace vorta {

namespace {

// kAnswerWait limits each connection attempt and the wait for the reply. kListenWait limits the
// whole retry loop in raiseFirst().
constexpr auto kAnswerWait = std::chrono::seconds(3);
constexpr auto kListenWait = std::chrono::seconds(5);  // the first client may be starting

QString runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Qt returns an empty string when it has no runtime location, so the temp directory is used
    // instead.
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

}  // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent)
{
    const QByteArray home = QDir::homePath().toUtf8();
    // The key is the first 16 hex characters of SHA-256 over the UTF-8 home path, so the same home
    // always gives the same .lock and .sock paths.
    const QString key = QString::fromLatin1(QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
    m_base = runtimeDir() + QStringLiteral("/vorta-") + key;
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(m_base + QStringLiteral(".lock"));
    // A lock left by a process that is gone counts as stale at once.
    m_lock->setStaleLockTime(0);
    // tryLock(0) returns at once. On failure the lock object is dropped, so a process that loses
    // holds nothing.
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Removes a socket file that a crashed client may have left, which could otherwise make
    // listen() fail.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath()))
        return true;  // still the only client; later launches just cannot raise the window
    // Each peer is deleted when it disconnects. Data that does not contain "show" is ignored, and
    // that connection stays open.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (!peer->readAll().contains("show"))
                    return;
                emit raiseRequested();
                // raiseFirst() looks for "ok" in this reply.
                peer->write("ok\n");
                peer->flush();
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

QCoro::Task<bool> SingleInstance::raiseFirst()
{
    QElapsedTimer clock;
    clock.start();
    // The elapsed time is checked only at the top of the loop. An attempt that starts just before
    // 5 s can run up to about 3 s past it.
    while (clock.elapsed() < std::chrono::milliseconds(kListenWait).count()) {
        QLocalSocket socket;
        const bool connected = co_await qCoro(socket).connectToServer(socketPath(), QIODevice::ReadWrite, kAnswerWait);
        if (connected) {
            socket.write("show\n");
            socket.flush();
            // Once connected, the result depends only on the reply and there is no retry.
            const QByteArray answer = co_await qCoro(socket).readAll(kAnswerWait);
            co_return answer.contains("ok");
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    }
    co_return false;
}

}  // namespace vorta
