#pragma once
// The platform's secure credential store (Keychain on macOS, the Secret Service on Linux),
// holding text entries by key. Every operation answers asynchronously; `Unavailable` means no
// store answered (none installed, locked and refused, or silent), as opposed to an entry that
// simply is not there.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vorta {

struct SecureStoreReply {
    enum class Outcome { Ok, NotFound, Unavailable };
    Outcome outcome = Outcome::Ok;
    QString value;  // the entry's text, for a successful read
    QString error;  // why the store could not be used

    bool ok() const { return outcome == Outcome::Ok; }
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureStoreReply> read(QString key) = 0;
    virtual QCoro::Task<SecureStoreReply> write(QString key, QString value) = 0;
    // Removing an entry that is not there counts as success.
    virtual QCoro::Task<SecureStoreReply> remove(QString key) = 0;

    // The platform's store, with the entries filed under `service`.
    static std::unique_ptr<SecureStore> create(const QString &service);
};

}  // namespace vorta
