/*
 * Runs each read, write or remove as a qtkeychain job and turns its end into a SecureStoreReply: a
 * value, not found, or unavailable with a reason. Every job goes through run, which bounds the
 * wait.
 */
#include "app/platform/keychainsecurestore.h"

#include <QCoro/QCoroSignal>
#include <chrono>
#include <qt6keychain/keychain.h>

namespace vorta {

namespace {
// Long enough for the user to answer an unlock prompt of the desktop's keyring.
constexpr std::chrono::seconds kSilentStoreLimit{60};
}  // namespace

std::unique_ptr<SecureStore> SecureStore::create(const QString &service)
{
    return std::make_unique<KeychainSecureStore>(service);
}

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecureStoreReply> KeychainSecureStore::run(QKeychain::Job *job)
{
    // Kept alive past finished so its error and data can still be read below; the plain-text
    // fallback is not allowed.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    // Empty when the limit passed before finished was emitted.
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kSilentStoreLimit);
    if (!finished) {
        // The job may still answer later; let it clean up after itself then.
        job->setAutoDelete(true);
        co_return SecureStoreReply{SecureStoreReply::Outcome::Unavailable, {},
                                   QStringLiteral("the credential store did not answer")};
    }
    SecureStoreReply reply;
    switch (job->error()) {
    // The outcome keeps its default; only a read job carries a value.
    case QKeychain::NoError:
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            reply.value = read->textData();
        break;
    case QKeychain::EntryNotFound:
        reply.outcome = SecureStoreReply::Outcome::NotFound;
        break;
    // Every other error code counts as unavailable, with the library's own text.
    default:
        reply.outcome = SecureStoreReply::Outcome::Unavailable;
        reply.error = job->errorString();
        break;
    }
    // Freed through the event loop on every path that saw finished.
    job->deleteLater();
    co_return reply;
}

QCoro::Task<SecureStoreReply> KeychainSecureStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_return co_await run(job);
}

QCoro::Task<SecureStoreReply> KeychainSecureStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await run(job);
}

QCoro::Task<SecureStoreReply> KeychainSecureStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    auto reply = co_await run(job);
    // Removing an entry that does not exist counts as success, so a removal can be repeated.
    if (reply.outcome == SecureStoreReply::Outcome::NotFound)
        reply.outcome = SecureStoreReply::Outcome::Ok;
    co_return reply;
}

}  // namespace vorta
