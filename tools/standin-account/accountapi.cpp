#include "accountapi.h"

#include "envelope.h"
#include "records.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace {

// Shared refusal texts; the session and plan texts are always sent with kRetSessionExpired and
// kRetPlanExpired respectively.
const QString kSessionExpired = QStringLiteral("登录已过期,请重新登录");
const QString kPlanExpired = QStringLiteral("您的套餐已过期,请续费后使用");
const QString kWrongCredentials = QStringLiteral("邮箱或密码错误");
const QString kEmptyCredentials = QStringLiteral("邮箱或密码不能为空");

// Both limits are enforced only by registerAccount, and sizes are counted in UTF-16 code units as
// QString::size reports them.
constexpr int kMinPasswordLength = 6;
constexpr int kMaxFieldLength = 128;

bool isJsonContentType(const QByteArray &value)
{
    // Media-type parameters are ignored: "Application/JSON; charset=utf-8" splits at ';' to
    // "Application/JSON", then trims and lowercases to a match. A missing header gives "" and
    // fails, which the caller answers with 415.
    return value.split(';').first().trimmed().toLower() == "application/json";
}

} // namespace

// The lookup is a linear scan by exact path, so paths must be unique; the version segment differs
// per endpoint (v2, v3 or v4) and is part of the match.
const AccountApi::Route AccountApi::s_routes[] = {
    {"/api/client/v3/login", "POST", &AccountApi::login},
    {"/api/client/v2/register", "POST", &AccountApi::registerAccount},
    {"/api/client/v2/logout", "GET", &AccountApi::logout},
    {"/api/client/v2/authUser", "GET", &AccountApi::authUser},
    {"/api/client/v4/userinfo", "GET", &AccountApi::userinfo},
    {"/api/client/v4/nodes", "GET", &AccountApi::nodeList},
    {"/api/client/v3/getconfig", "GET", &AccountApi::sysConfig},
    {"/api/client/v3/version", "GET", &AccountApi::version},
};

// The store and node catalogue are held by reference and must outlive this object; offerUpdate is
// only passed on to the version response.
AccountApi::AccountApi(AccountStore &store, const NodeCatalogue &nodes, bool offerUpdate)
    : m_store(store), m_nodes(nodes), m_offerUpdate(offerUpdate)
{
}

HttpResponse AccountApi::handle(const HttpRequest &request)
{
    const QString path = decodedPath(request);
    for (const Route &route : s_routes) {
        // Path is matched before method, so a known path with the wrong method yields 405 with an
        // Allow header naming the one accepted method, while an unknown path is 404 whatever the
        // method.
        if (path != QLatin1String(route.path))
            continue;
        if (request.method != route.method) {
            HttpResponse r = httpError(405, QStringLiteral("use %1").arg(QLatin1String(route.method)));
            r.headers.append(qMakePair(QByteArray("Allow"), QByteArray(route.method)));
            return r;
        }
        if (request.method == "GET" && !request.body.isEmpty())
            return httpError(400, QStringLiteral("GET requests carry no body"));
        return (this->*route.handler)(request);
    }
    return httpError(404, QStringLiteral("no such endpoint"));
}

// Returns nullopt with out filled on success, otherwise the error to send. Checks run in order: no
// query, a JSON content type, a parseable object, no keys besides email and password, then both
// present as strings. Empty strings pass here and are refused by the callers.
std::optional<HttpResponse> AccountApi::readCredentials(const HttpRequest &request,
                                                        Credentials *out) const
{
    if (request.hasQuery)
        return httpError(400, QStringLiteral("this endpoint takes no query"));
    if (!isJsonContentType(request.header("content-type")))
        return httpError(415, QStringLiteral("send the body as application/json"));
    // The parse is given allow_exceptions = false, so bad JSON yields a discarded value instead of
    // throwing.
    const auto body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return httpError(400, QStringLiteral("body must be a JSON object"));
    for (const auto &item : body.items())
        if (item.key() != "email" && item.key() != "password")
            return httpError(400, QStringLiteral("unexpected key \"%1\"")
                                      .arg(QString::fromStdString(item.key())));
    for (const char *key : {"email", "password"})
        if (!body.contains(key) || !body[key].is_string())
            return httpError(400, QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key)));
    out->email = QString::fromStdString(body["email"].get<std::string>());
    out->password = QString::fromStdString(body["password"].get<std::string>());
    return std::nullopt;
}

// An empty allowed list rejects every parameter. A repeated name such as "?vless=1&vless=1" is
// refused rather than letting one value win. This relies on out starting empty, as every caller
// here passes a fresh map.
std::optional<HttpResponse> AccountApi::readQuery(const HttpRequest &request,
                                                  const QStringList &allowed,
                                                  QMap<QString, QString> *out) const
{
    const QUrlQuery query(QString::fromUtf8(request.query));
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (!allowed.contains(item.first))
            return httpError(400, QStringLiteral("unexpected query parameter \"%1\"").arg(item.first));
        if (out->contains(item.first))
            return httpError(400, QStringLiteral("query parameter \"%1\" given twice").arg(item.first));
        out->insert(item.first, item.second);
    }
    return std::nullopt;
}

// present reports only that the header exists, even when its scheme is not Bearer. The scheme
// match ignores case, and the token is everything after the 7-character "Bearer " prefix, so
// "bearer abc" gives "abc". Any other scheme gives an empty string.
QString AccountApi::bearerToken(const HttpRequest &request, bool *present) const
{
    *present = request.hasHeader("authorization");
    const QString value = QString::fromUtf8(request.header("authorization"));
    if (!value.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        return {};
    return value.mid(7);
}

const Account *AccountApi::sessionAccount(const HttpRequest &request) const
{
    bool present = false;
    // Presence is ignored here; a missing header and an unknown token both resolve to whatever the
    // store returns for that token text.
    return m_store.accountForToken(bearerToken(request, &present));
}

HttpResponse AccountApi::login(const HttpRequest &request)
{
    Credentials c;
    if (auto error = readCredentials(request, &c))
        return *error;
    // The email is trimmed only for this emptiness test and is passed on untrimmed; the password
    // is never trimmed. Both refusals carry ret 0.
    if (c.email.trimmed().isEmpty() || c.password.isEmpty())
        return refusal(0, kEmptyCredentials);
    const Account *account = m_store.authenticate(c.email, c.password);
    if (!account)
        return refusal(0, kWrongCredentials);
    const int id = account->id;
    const QString token = m_store.openSession(id);
    // The account is read back through the new token instead of reusing the authenticate result,
    // so the response shows the account as the store holds it after openSession.
    const Account *fresh = m_store.accountForToken(token);
    return success(loginJson(*fresh, token, QDateTime::currentDateTime()), QStringLiteral("登录成功"));
}

HttpResponse AccountApi::registerAccount(const HttpRequest &request)
{
    Credentials c;
    if (auto error = readCredentials(request, &c))
        return *error;
    if (c.email.trimmed().isEmpty() || c.password.isEmpty())
        return refusal(0, kEmptyCredentials);
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (c.email.size() > kMaxFieldLength || !emailShape.match(c.email).hasMatch())
        return refusal(0, QStringLiteral("邮箱格式不正确"));
    if (c.password.size() < kMinPasswordLength)
        return refusal(0, QStringLiteral("密码长度不能少于6位"));
    if (c.password.size() > kMaxFieldLength)
        return refusal(0, QStringLiteral("密码长度不能超过128位"));
    // The duplicate check comes last, after all shape checks, so a malformed email is refused for
    // its shape even if taken.
    if (m_store.findByEmail(c.email))
        return refusal(0, QStringLiteral("该邮箱已被注册"));
    const Account *created = m_store.registerAccount(c.email, c.password);
    const QString token = m_store.openSession(created->id);
    const Account *fresh = m_store.accountForToken(token);
    return success(loginJson(*fresh, token, QDateTime::currentDateTime()), QStringLiteral("注册成功"));
}

HttpResponse AccountApi::logout(const HttpRequest &request)
{
    QMap<QString, QString> query;
    if (auto error = readQuery(request, {}, &query))
        return *error;
    bool present = false;
    const QString token = bearerToken(request, &present);
    // The token that is sent names the session to end, and must be valid; a call
    // without any token has no session to end and is answered like a real log-out.
    if (present && !m_store.closeSession(token))
        return refusal(kRetSessionExpired, kSessionExpired);
    // The success body is the system configuration, as the sysConfig endpoint also returns.
    return success(sysConfigJson(), QStringLiteral("退出成功"));
}

HttpResponse AccountApi::authUser(const HttpRequest &request)
{
    QMap<QString, QString> query;
    if (auto error = readQuery(request, {}, &query))
        return *error;
    const Account *account = sessionAccount(request);
    // Checks run session, then plan expiry, then disabled, so an expired and disabled account is
    // told its plan expired.
    if (!account)
        return refusal(kRetSessionExpired, kSessionExpired);
    if (account->isExpired(QDateTime::currentDateTime()))
        return refusal(kRetPlanExpired, kPlanExpired);
    if (!account->enabled)
        return refusal(0, QStringLiteral("账号已被禁用,请联系客服"));
    const NodeDef *node = m_nodes.find(account->nodeId);
    // An account whose nodeId is 0 or not in the catalogue falls back to the catalogue's default
    // node.
    if (!node)
        node = m_nodes.find(m_nodes.defaultNodeId());
    return success(m_nodes.nodeJson(*node, *account));
}

HttpResponse AccountApi::userinfo(const HttpRequest &request)
{
    QMap<QString, QString> query;
    if (auto error = readQuery(request, {}, &query))
        return *error;
    // Unlike authUser, a disabled account is not refused here; only session and plan expiry are
    // checked.
    const Account *account = sessionAccount(request);
    if (!account)
        return refusal(kRetSessionExpired, kSessionExpired);
    const QDateTime now = QDateTime::currentDateTime();
    if (account->isExpired(now))
        return refusal(kRetPlanExpired, kPlanExpired);
    return success(userJson(*account, now));
}

HttpResponse AccountApi::nodeList(const HttpRequest &request)
{
    QMap<QString, QString> query;
    // The query is validated before the session, so a bad vless value gets a 400 even without a
    // token. A missing vless counts as "0"; only "0" and "1" are accepted, so "true" is refused.
    if (auto error = readQuery(request, {QStringLiteral("vless")}, &query))
        return *error;
    const QString vless = query.value(QStringLiteral("vless"), QStringLiteral("0"));
    if (vless != QLatin1String("0") && vless != QLatin1String("1"))
        return httpError(400, QStringLiteral("vless must be 0 or 1"));
    const Account *account = sessionAccount(request);
    if (!account)
        return refusal(kRetSessionExpired, kSessionExpired);
    if (account->isExpired(QDateTime::currentDateTime()))
        return refusal(kRetPlanExpired, kPlanExpired);
    return success(m_nodes.listJson(*account, vless == QLatin1String("1")));
}

HttpResponse AccountApi::sysConfig(const HttpRequest &request)
{
    QMap<QString, QString> query;
    // Needs no session: only an empty query is required.
    if (auto error = readQuery(request, {}, &query))
        return *error;
    return success(sysConfigJson());
}

HttpResponse AccountApi::version(const HttpRequest &request)
{
    QMap<QString, QString> query;
    // The parameter names are matched exactly as written, including "appverion".
    if (auto error = readQuery(request, {QStringLiteral("tag"), QStringLiteral("appverion")}, &query))
        return *error;
    const QString tag = query.value(QStringLiteral("tag"));
    const QString appVersion = query.value(QStringLiteral("appverion"));
    static const QRegularExpression versionShape(QStringLiteral("^\\d+(\\.\\d+){0,3}$"));
    if (tag.isEmpty())
        return httpError(400, QStringLiteral("query parameter \"tag\" is required"));
    if (!versionShape.match(appVersion).hasMatch())
        return httpError(400, QStringLiteral("query parameter \"appverion\" must be a version like 2.1.3"));
    return success(updateVersionJson(tag, m_offerUpdate));
}
