#pragma once

#include "account.h"

#include <QList>
#include <QString>

#include <optional>

// Accounts and their open sessions. Registered accounts and sessions are
// written to the state file, when there is one, after every change.
class AccountStore
{
public:
    explicit AccountStore(QString statePath = {});

    // Reads the state file if it exists; a file that cannot be read is an error,
    // so a damaged file is never silently replaced.
    bool load(QString *error);

    void addBuiltIn(const Account &account);

    const Account *authenticate(const QString &email, const QString &password) const;
    const Account *findByEmail(const QString &email) const;
    const Account *registerAccount(const QString &email, const QString &password);

    QString openSession(int accountId);
    const Account *accountForToken(const QString &token) const;
    bool closeSession(const QString &token);

    // Sessions kept per account; older ones are dropped first.
    static constexpr int maxSessionsPerAccount = 50;

private:
    struct Session
    {
        QByteArray tokenDigest;
        int accountId = 0;
    };

    Account *byId(int id);
    const Account *byIdConst(int id) const;
    void save();

    QString m_statePath;
    QList<Account> m_accounts;
    QList<Session> m_sessions;
    int m_nextId = 100;
    bool m_saveWarned = false;
};
