#pragma once
// For screens that talk to the account service: the stand-in account service as a real process
// (one per test program, started on first use), a way to inject its failures, an in-memory secure
// store, and a tiny core that answers every REST request and remembers what it was asked.

#include "app/platform/securestore.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QTcpServer>
#include <nlohmann/json.hpp>

namespace vorta::test {

class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<SecureStoreReply> read(QString key) override;
    QCoro::Task<SecureStoreReply> write(QString key, QString value) override;
    QCoro::Task<SecureStoreReply> remove(QString key) override;

private:
    QHash<QString, QString> m_entries;
};

namespace standin {
// The base URL of the stand-in account service; the client's endpoint points there (set before
// the account client is first used). Empty when it could not be started.
QString url();
// POST /__control/inject with `rule`; true when the stand-in accepted it.
bool inject(const nlohmann::json &rule);
// Removes every injected rule.
void clearInjections();
inline const QString kPassword = QStringLiteral("vorta-demo");
// A fresh access token of an account, by logging in ("" on failure).
QString token(const QString &email = QStringLiteral("demo@vorta.example"), const QString &password = kPassword);
}  // namespace standin

// Every stored entry the screens use starts out empty, credentials in a fresh in-memory store.
void resetStoredEntries();

// Answers every HTTP request with 204 and records its request line ("PATCH /configs").
class CoreStub : public QTcpServer {
public:
    CoreStub();
    QString address() const;  // "127.0.0.1:<port>"
    QList<QByteArray> requests;
};

}  // namespace vorta::test
