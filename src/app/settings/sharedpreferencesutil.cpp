/*
 * Routes stored text entries either to QSettings (plainStore) or, for keys the StoredKeys table
 * marks secure, to a SecureStore behind an in-memory cache. Secure writes update the cache at once
 * and are queued. pump drains the queue one awaited write at a time, so the store sees them in
 * order, then emits flushed. Once the store reports Unavailable or throws, markUnavailable stops
 * all store traffic for the run, and the cache alone answers.
 */
#include "app/settings/sharedpreferencesutil.h"

#include "app/base/logger.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QSettings>

namespace vorta {

namespace {
QSettings preferences()
{
    return plainStore();
}
}  // namespace

SharedPreferencesUtil &SharedPreferencesUtil::_singleton()
{
    // The instance is allocated on first use and never deleted.
    static SharedPreferencesUtil *instance = new SharedPreferencesUtil(SecureStore::create(QStringLiteral("vorta")));
    return *instance;
}

SharedPreferencesUtil::SharedPreferencesUtil(std::unique_ptr<SecureStore> secureStore, QObject *parent)
    : QObject(parent), m_secureStore(std::move(secureStore))
{
}

SharedPreferencesUtil::~SharedPreferencesUtil() = default;

bool SharedPreferencesUtil::isSecureKey(const QString &key)
{
    const StoredKey *entry = StoredKeys::find(key);
    return entry && entry->secure();
}

QCoro::Task<std::optional<QString>> SharedPreferencesUtil::getString(StoredKey key)
{
    std::optional<QString> value = co_await getString(key.key());
    // A cached known-absent entry also returns nullopt here, so it too reads as the default.
    if (!value && key.defaultValue)
        value = QString::fromLatin1(key.defaultValue);
    co_return value;
}

QCoro::Task<std::optional<QString>> SharedPreferencesUtil::getString(QString key)
{
    if (!isSecureKey(key)) {
        // Plain keys bypass the cache and read QSettings on every call.
        const QVariant value = preferences().value(key);
        co_return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    // A cached nullopt is returned as well, so a key known to be absent is not asked of the store
    // again.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    if (!m_secureStoreAvailable || !m_secureStore)
        co_return std::nullopt;

    // The QPointer notices if this object was destroyed while the read was pending; members must
    // not be touched then.
    QPointer<SharedPreferencesUtil> self(this);
    const SecureStoreReply reply = co_await m_secureStore->read(key);
    if (!self)
        co_return std::nullopt;
    // A write issued while the store was being asked is newer than what it answered.
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        co_return *it;
    switch (reply.outcome) {
    case SecureStoreReply::Outcome::Ok:
        m_cache.insert(key, reply.value);
        co_return reply.value;
    case SecureStoreReply::Outcome::NotFound:
        m_cache.insert(key, std::nullopt);
        break;
    case SecureStoreReply::Outcome::Unavailable:
        // Nothing is cached here; later reads of this key stop at the availability check and
        // return nullopt.
        markUnavailable(reply.error);
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<void> SharedPreferencesUtil::setString(QString key, QString value)
{
    if (isSecureKey(key))
        enqueue(key, std::move(value));
    else
        preferences().setValue(key, value);
    co_return;
}

QCoro::Task<void> SharedPreferencesUtil::deleteKey(QString key)
{
    if (isSecureKey(key))
        enqueue(key, std::nullopt);
    else
        preferences().remove(key);
    co_return;
}

std::optional<qint64> SharedPreferencesUtil::getInt(const QString &key) const
{
    const QVariant value = preferences().value(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return value.isValid() && ok ? std::optional<qint64>(number) : std::nullopt;
}

void SharedPreferencesUtil::setInt(const QString &key, qint64 value)
{
    preferences().setValue(key, value);
}

void SharedPreferencesUtil::enqueue(const QString &key, std::optional<QString> value)
{
    // The cache is updated before queuing, so a getString right after setString sees the new value
    // even if the store never receives it.
    m_cache.insert(key, value);
    if (!m_secureStoreAvailable || !m_secureStore)
        return;  // memory only for this run
    m_pending.push_back({key, std::move(value)});
    // Only one pump runs at a time; a write queued while it awaits joins the same loop, and the
    // returned task is not awaited.
    if (!m_pumping)
        pump();  // runs on; the caller does not wait for the store
}

QCoro::Task<void> SharedPreferencesUtil::pump()
{
    m_pumping = true;
    QPointer<SharedPreferencesUtil> self(this);
    try {
        while (!m_pending.empty()) {
            PendingWrite next = std::move(m_pending.front());
            m_pending.pop_front();
            if (!m_secureStoreAvailable)
                continue;
            // if/else, not ?: — GCC 12 destroys the result of a conditional over two co_awaits twice.
            SecureStoreReply reply;
            if (next.value)
                reply = co_await m_secureStore->write(next.key, *next.value);
            else
                reply = co_await m_secureStore->remove(next.key);
            // If this object was destroyed during the await, the loop ends without touching
            // members, and flushed is not emitted.
            if (!self)
                co_return;
            if (reply.outcome == SecureStoreReply::Outcome::Unavailable)
                markUnavailable(reply.error);
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        markUnavailable(QString::fromUtf8(error.what()));
        // After an exception the rest of the queue is dropped, and flushed is still emitted below.
        m_pending.clear();
    }
    m_pumping = false;
    emit flushed();
}

QCoro::Task<void> SharedPreferencesUtil::flush(std::chrono::milliseconds limit)
{
    // With no pump running the queue is already empty, so flush returns at once; otherwise it
    // waits for flushed or the limit, whichever comes first.
    if (m_pumping)
        co_await qCoro(this, &SharedPreferencesUtil::flushed, limit);
}

void SharedPreferencesUtil::markUnavailable(const QString &reason)
{
    // Only the first report logs and signals; later ones return at once.
    if (!m_secureStoreAvailable)
        return;
    m_secureStoreAvailable = false;
    m_pending.clear();
    log().debug(QStringLiteral("Secure credential store unavailable (%1): the access token and the saved login "
                               "are kept in memory for this run only")
                    .arg(reason.isEmpty() ? QStringLiteral("no answer") : reason));
    emit secureStoreAvailableChanged();
}

void SharedPreferencesUtil::resetForTests(std::unique_ptr<SecureStore> secureStore)
{
    m_secureStore = std::move(secureStore);
    m_cache.clear();
    m_pending.clear();
    m_pumping = false;
    m_secureStoreAvailable = true;
}

}  // namespace vorta
