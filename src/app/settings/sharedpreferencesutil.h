#pragma once
// The one access path for the client's stored text entries (the table is in storedkeys.h).
// Secure entries ("token", "localUser") hold credentials and go to the platform's secure
// credential store; every other key goes to the preference store (QSettings, organisation and
// application "vorta").
//
// A write is visible to the next read at once: an in-memory cache sits in front of the secure
// store, and writes reach the store in the order they were issued. When no secure store answers,
// that is said once (a log line and `secureStoreAvailable`) and the credentials live in memory
// for this run only; they are never written anywhere in clear text.

#include "app/platform/securestore.h"
#include "app/settings/storedkeys.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>

namespace vorta {

class SharedPreferencesUtil : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool secureStoreAvailable READ secureStoreAvailable NOTIFY secureStoreAvailableChanged)
public:
    static SharedPreferencesUtil &_singleton();

    explicit SharedPreferencesUtil(std::unique_ptr<SecureStore> secureStore, QObject *parent = nullptr);
    ~SharedPreferencesUtil() override;

    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<void> setString(QString key, QString value);
    // Removing a key that is not stored does nothing.
    QCoro::Task<void> deleteKey(QString key);

    // The same for an entry of the table; an entry that is not stored reads as its default.
    QCoro::Task<std::optional<QString>> getString(StoredKey key);
    QCoro::Task<void> setString(const StoredKey &key, QString value) { return setString(key.key(), std::move(value)); }
    QCoro::Task<void> deleteKey(const StoredKey &key) { return deleteKey(key.key()); }

    // Integer entries ("selectedNodeId") of the preference store, read and written directly.
    std::optional<qint64> getInt(const QString &key) const;
    void setInt(const QString &key, qint64 value);

    // Completes once every write issued so far has been handed to its store, or after `limit`
    // (the exit path must not hang on a store that does not answer).
    QCoro::Task<void> flush(std::chrono::milliseconds limit = std::chrono::seconds(5));

    bool secureStoreAvailable() const { return m_secureStoreAvailable; }
    static bool isSecureKey(const QString &key);

    // Tests: start again with another secure store and an empty cache.
    void resetForTests(std::unique_ptr<SecureStore> secureStore);

signals:
    void secureStoreAvailableChanged();
    void flushed();

private:
    struct PendingWrite {
        QString key;
        std::optional<QString> value;  // absent: remove the entry
    };

    void enqueue(const QString &key, std::optional<QString> value);
    QCoro::Task<void> pump();
    void markUnavailable(const QString &reason);

    std::unique_ptr<SecureStore> m_secureStore;
    // What this run knows about each credential entry: a value, or known to be absent.
    QHash<QString, std::optional<QString>> m_cache;
    std::deque<PendingWrite> m_pending;
    bool m_pumping = false;
    bool m_secureStoreAvailable = true;
};

}  // namespace vorta
