/*
 * Keeps accounts and their sessions in memory and mirrors them to a JSON state file. load merges
 * the file into whatever is already held, addBuiltIn puts in accounts that replace stored ones and
 * are never written back, and every change made by registerAccount, openSession or closeSession
 * calls save straight away. Sessions hold only a token digest and an account id, so a session
 * whose account is gone is dropped at load. Lookups hand out pointers into m_accounts.
 */
#include "accountstore.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cstdio>

using nlohmann::json;

namespace {

constexpr int kStateVersion = 1;
// 10 GiB, which is 10737418240 bytes, given to each newly registered account.
constexpr qint64 kTrialBytes = 10LL * 1024 * 1024 * 1024;
constexpr int kTrialDays = 30;
// Used both to write and to read expires_at, so a stored date round-trips; a string that does not
// match this format parses as an invalid date.
const char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";

std::string std8(const QString &s) { return s.toStdString(); }
QString qstr(const json &j) { return QString::fromStdString(j.get<std::string>()); }
QByteArray fromB64(const json &j) { return QByteArray::fromBase64(QByteArray::fromStdString(j.get<std::string>())); }

// Salt and hash go out as base64 text, which fromB64 turns back into bytes. The builtIn flag is
// not written.
json accountToJson(const Account &a)
{
    return json{
        {"id", a.id},
        {"email", std8(a.email)},
        {"salt", a.password.salt.toBase64().toStdString()},
        {"hash", a.password.hash.toBase64().toStdString()},
        {"iterations", a.password.iterations},
        {"proxy_password", std8(a.proxyPassword)},
        {"uuid", std8(a.uuid)},
        {"invite_code", std8(a.inviteCode)},
        {"subscription_key", std8(a.subscriptionKey)},
        {"transfer_enable", a.transferEnable},
        {"upload", a.upload},
        {"download", a.download},
        {"expires_at", std8(a.expiresAt.toString(kDateFormat))},
        {"enabled", a.enabled},
        {"last_login", a.lastLogin},
        {"node_id", a.nodeId},
    };
}

// Throws json exceptions on a missing key or a wrong type; the caller reports them.
Account accountFromJson(const json &j)
{
    Account a;
    a.id = j.at("id").get<int>();
    a.email = qstr(j.at("email"));
    a.password.salt = fromB64(j.at("salt"));
    a.password.hash = fromB64(j.at("hash"));
    a.password.iterations = j.at("iterations").get<int>();
    a.proxyPassword = qstr(j.at("proxy_password"));
    a.uuid = qstr(j.at("uuid"));
    a.inviteCode = qstr(j.at("invite_code"));
    a.subscriptionKey = qstr(j.at("subscription_key"));
    a.transferEnable = j.at("transfer_enable").get<qint64>();
    a.upload = j.at("upload").get<qint64>();
    a.download = j.at("download").get<qint64>();
    a.expiresAt = QDateTime::fromString(qstr(j.at("expires_at")), kDateFormat);
    a.enabled = j.at("enabled").get<bool>();
    a.lastLogin = j.at("last_login").get<qint64>();
    a.nodeId = j.at("node_id").get<int>();
    // Catches records that parse but cannot work: a blank e-mail, an expiry that did not match
    // kDateFormat, or iteration counts that verifyPassword would refuse anyway.
    if (a.email.isEmpty() || !a.expiresAt.isValid() || a.password.iterations <= 0)
        throw std::runtime_error("account " + std::to_string(a.id) + " is incomplete");
    return a;
}

} // namespace

AccountStore::AccountStore(QString statePath) : m_statePath(std::move(statePath)) {}

bool AccountStore::load(QString *error)
{
    // No path, or no file yet, is a fresh start: nothing is loaded, and it counts as success.
    if (m_statePath.isEmpty() || !QFile::exists(m_statePath))
        return true;
    QFile file(m_statePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(m_statePath, file.errorString());
        return false;
    }
    try {
        // Everything is parsed into the local lists before m_accounts or m_sessions is touched, so
        // a throw at any point leaves the store as it was.
        const json root = json::parse(file.readAll().toStdString());
        if (root.at("version").get<int>() != kStateVersion)
            throw std::runtime_error("unknown state version");
        QList<Account> accounts;
        for (const auto &item : root.at("accounts"))
            accounts.append(accountFromJson(item));
        QList<Session> sessions;
        for (const auto &item : root.at("sessions"))
            sessions.append({QByteArray::fromStdString(item.at("token_sha256").get<std::string>()),
                             item.at("account").get<int>()});
        for (const auto &a : accounts) {
            // Checks against accounts already held, including ones added earlier from this same
            // file, so the first record with a given e-mail or id wins.
            if (findByEmail(a.email) || byIdConst(a.id)) {
                std::fprintf(stderr, "standin-account: ignoring stored account %d, its e-mail or id is taken\n", a.id);
                continue;
            }
            m_accounts.append(a);
            // Keeps new ids above every loaded one; stored ids 100 and 140 leave m_nextId at 141.
            m_nextId = std::max(m_nextId, a.id + 1);
        }
        // A session survives only if its account is present now, so sessions of skipped accounts
        // are discarded.
        for (const auto &s : sessions)
            if (byIdConst(s.accountId))
                m_sessions.append(s);
    } catch (const std::exception &e) {
        *error = QStringLiteral("state file %1 is damaged (%2); move it away to start afresh")
                     .arg(m_statePath, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void AccountStore::addBuiltIn(const Account &account)
{
    Account a = account;
    a.builtIn = true;
    // A stored account with the same address gives way to the built-in one.
    m_accounts.removeIf([&](const Account &other) {
        return other.email.compare(a.email, Qt::CaseInsensitive) == 0 || other.id == a.id;
    });
    m_accounts.append(a);
}

const Account *AccountStore::findByEmail(const QString &email) const
{
    for (const auto &a : m_accounts)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

const Account *AccountStore::authenticate(const QString &email, const QString &password) const
{
    const Account *a = findByEmail(email);
    // An unknown e-mail and a wrong password both give null, so the caller cannot tell them apart.
    if (!a || !verifyPassword(password, a->password))
        return nullptr;
    return a;
}

const Account *AccountStore::registerAccount(const QString &email, const QString &password)
{
    // Duplicates are found without regard to case, so a second sign-up as User@x after user@x gets
    // null.
    if (findByEmail(email))
        return nullptr;
    Account a;
    a.id = m_nextId++;
    a.email = email;
    a.password = digestPassword(password);
    a.proxyPassword = randomAlphanumeric(16);
    a.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    a.inviteCode = randomAlphanumeric(6).toUpper();
    a.subscriptionKey = randomAlphanumeric(24);
    a.transferEnable = kTrialBytes;
    // The trial ends at 23:59:59 on the thirtieth day after today's local date.
    const QDate last = QDate::currentDate().addDays(kTrialDays);
    a.expiresAt = QDateTime(last, QTime(23, 59, 59));
    m_accounts.append(a);
    save();
    return &m_accounts.last();
}

QString AccountStore::openSession(int accountId)
{
    Account *a = byId(accountId);
    if (!a)
        return {};
    a->lastLogin = QDateTime::currentSecsSinceEpoch();
    const QString token = newAccessToken();
    m_sessions.append({accessTokenDigest(token), accountId});
    int kept = 0;
    // Walks from newest to oldest, counting this account's sessions. Every one after the first
    // maxSessionsPerAccount is removed. With 50 already stored, the new one makes 51 and the
    // oldest goes. Going backwards means removeAt never shifts an entry still to be visited.
    for (qsizetype i = m_sessions.size() - 1; i >= 0; --i) {
        if (m_sessions[i].accountId != accountId)
            continue;
        if (++kept > maxSessionsPerAccount)
            m_sessions.removeAt(i);
    }
    save();
    return token;
}

const Account *AccountStore::accountForToken(const QString &token) const
{
    // An empty token never matches, and is not even hashed.
    if (token.isEmpty())
        return nullptr;
    const QByteArray digest = accessTokenDigest(token);
    for (const auto &s : m_sessions)
        if (s.tokenDigest == digest)
            return byIdConst(s.accountId);
    return nullptr;
}

bool AccountStore::closeSession(const QString &token)
{
    const QByteArray digest = accessTokenDigest(token);
    const auto removed = m_sessions.removeIf([&](const Session &s) { return s.tokenDigest == digest; });
    // The file is rewritten only when something was actually removed.
    if (removed > 0)
        save();
    return removed > 0;
}

Account *AccountStore::byId(int id)
{
    for (auto &a : m_accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

const Account *AccountStore::byIdConst(int id) const
{
    for (const auto &a : m_accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

void AccountStore::save()
{
    if (m_statePath.isEmpty())
        return;
    json root{{"version", kStateVersion}, {"accounts", json::array()}, {"sessions", json::array()}};
    for (const auto &a : m_accounts)
        if (!a.builtIn)
            root["accounts"].push_back(accountToJson(a));
    for (const auto &s : m_sessions)
        root["sessions"].push_back({{"token_sha256", s.tokenDigest.toStdString()}, {"account", s.accountId}});

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old state file whole.
    QSaveFile file(m_statePath);
    const QByteArray text = QByteArray::fromStdString(root.dump(1)) + '\n';
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return;
    // A failing path is reported on the first failure only, not on every later change.
    if (!m_saveWarned) {
        m_saveWarned = true;
        std::fprintf(stderr, "standin-account: cannot write %s: %s\n", qPrintable(m_statePath),
                     qPrintable(file.errorString()));
    }
}
