#pragma once
// The one record of what this client has changed on the machine and not yet put back: the core
// process we started (pid, executable, start token, ports, whether its controller answered with
// our secret), the desktop proxy we switched on, what we asked the privileged service to switch
// on, and whether we ran in user or service mode. Every change is written at once and atomically,
// so that the next start can put right what a crash left. The user's own proxy values are kept
// by the system-proxy backend in its file beside this one.
//
// A journal that cannot be read or parsed counts as "nothing remembered" (and is logged): it
// must never stop the client from starting.

#include "app/base/result.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vorta {

struct JournalCore {
    qint64 pid = 0;
    QString executable;
    uint uid = 0;
    QString startToken;
    int mixedPort = 0;
    int apiPort = 0;
    bool verified = false;  // the controller answered on apiPort with our secret
};

struct JournalEntry {
    QString mode = QStringLiteral("user");  // "user" or "service"
    std::optional<JournalCore> core;
    // The desktop proxy as we set it directly; the user's earlier values lie with the backend.
    bool desktopProxyOn = false;
    QString proxyHost;
    int proxyPort = 0;
    // "on" was sent to the privileged service (set before sending: a request that timed out may
    // still have been carried out), with the DNS server it was asked for.
    bool serviceOn = false;
    QString serviceDns;

    bool empty() const { return !core && !desktopProxyOn && !serviceOn; }
    QJsonObject toJson() const;
    static JournalEntry fromJson(const QJsonObject &object);
};

class NetworkJournal {
public:
    explicit NetworkJournal(QString path = defaultPath());

    static QString defaultPath();  // <state dir>/network-journal.json
    const QString &path() const { return m_path; }

    // Reads the file into the entry; a missing file is an empty entry, a damaged one too (logged).
    const JournalEntry &load();
    const JournalEntry &entry() const { return m_entry; }

    // Each changes the entry and writes it whole; a failed write is logged and returned.
    Status setMode(const QString &mode);
    Status recordCore(const JournalCore &core);
    Status markCoreVerified(int mixedPort, int apiPort);
    Status forgetCore();
    Status recordDesktopProxy(bool on, const QString &host = {}, int port = 0);
    Status recordService(bool on, const QString &dns = {});
    Status clear();

private:
    Status save();

    QString m_path;
    JournalEntry m_entry;
};

}  // namespace vorta
