#pragma once
// SecureStore through qtkeychain: the same code talks to the macOS Keychain and to the Secret
// Service (gnome-keyring, KWallet) on Linux. Its plain-text fallback stays off.

#include "app/platform/securestore.h"

namespace QKeychain {
class Job;
}

namespace vorta {

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<SecureStoreReply> read(QString key) override;
    QCoro::Task<SecureStoreReply> write(QString key, QString value) override;
    QCoro::Task<SecureStoreReply> remove(QString key) override;

private:
    // Starts the job and waits for it; a store that stays silent counts as unavailable.
    static QCoro::Task<SecureStoreReply> run(QKeychain::Job *job);

    QString m_service;
};

}  // namespace vorta
