/*
 * Keeps failure rules keyed by request path and builds them from two text forms, a command-line
 * spec and a JSON control body. Both parsers normalise the path and look up the mode name. Each
 * fills an InjectionRule from its defaults plus the given arguments, then runs the same checkRule
 * pass, so either route accepts only rules that pass the same checks. take looks a request up by
 * exact path before the "*" wildcard and counts down the rule's budget, dropping the rule once it
 * is spent.
 */
#include "injection.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Upper bound for delayMs: ten minutes in milliseconds, 600000.
constexpr int kMaxDelayMs = 10 * 60 * 1000;

// Strips any query, then accepts "*" or a path that begins with "/" and lies outside the
// /__control prefix; for example "/api/x?a=1" becomes "/api/x". On failure the path is left
// truncated and error is set.
bool normalisePath(QString *path, QString *error)
{
    const qsizetype q = path->indexOf('?');
    if (q >= 0)
        path->truncate(q);
    if (*path == QLatin1String("*"))
        return true;
    if (!path->startsWith('/') || path->startsWith(QLatin1String("/__control"))) {
        *error = QStringLiteral("path must be \"*\" or an API path starting with \"/\"");
        return false;
    }
    return true;
}

// Maps a mode word to its enum by exact, case-sensitive match; "clear" and any other word give
// nullopt.
std::optional<InjectionRule::Mode> modeFromName(const QString &name)
{
    using M = InjectionRule::Mode;
    if (name == "refuse") return M::Refuse;
    if (name == "status") return M::Status;
    if (name == "delay") return M::Delay;
    if (name == "hang") return M::Hang;
    if (name == "close") return M::Close;
    if (name == "body") return M::Body;
    return std::nullopt;
}

// Final check shared by both parsers; the status range applies in every mode, and the default 500
// passes it.
bool checkRule(InjectionRule *rule, QString *error)
{
    // Rejects control bytes such as CR or LF, so the content type cannot break out of its one
    // header line.
    for (char c : rule->contentType) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            *error = QStringLiteral("contentType must be a single header value");
            return false;
        }
    }
    if (rule->status < 200 || rule->status > 599) {
        *error = QStringLiteral("status must lie between 200 and 599");
        return false;
    }
    if (rule->delayMs < 0 || rule->delayMs > kMaxDelayMs) {
        *error = QStringLiteral("delayMs must lie between 0 and %1").arg(kMaxDelayMs);
        return false;
    }
    if (rule->mode == InjectionRule::Mode::Delay && rule->delayMs == 0) {
        *error = QStringLiteral("delay needs a positive delayMs");
        return false;
    }
    if (rule->mode == InjectionRule::Mode::Body && !rule->body) {
        *error = QStringLiteral("body mode needs a body");
        return false;
    }
    if (rule->mode == InjectionRule::Mode::Refuse && rule->ret == 1) {
        *error = QStringLiteral("a refusal cannot carry ret 1");
        return false;
    }
    return true;
}

} // namespace

void InjectionTable::set(const QString &path, const InjectionRule &rule)
{
    m_rules.insert(path, rule);
}

void InjectionTable::clear(const QString &path)
{
    m_rules.remove(path);
}

void InjectionTable::clearAll()
{
    m_rules.clear();
}

// An exact path rule shadows the "*" rule, which is consulted only when no exact entry exists.
std::optional<InjectionRule> InjectionTable::take(const QString &path)
{
    auto it = m_rules.find(path);
    if (it == m_rules.end())
        it = m_rules.find(QStringLiteral("*"));
    if (it == m_rules.end())
        return std::nullopt;
    // The copy is taken before the count is lowered, so the caller sees the budget as it was.
    InjectionRule rule = it.value();
    // A remaining of -1 means no limit and is never touched; with count 2 the first call lowers it
    // to 1 and the second to 0, which erases the rule after it has been returned.
    if (it->remaining > 0 && --it->remaining == 0)
        m_rules.erase(it);
    return rule;
}

bool InjectionTable::parseSpec(const QString &spec, QString *path, InjectionRule *rule, QString *error)
{
    const qsizetype eq = spec.indexOf('=');
    // An eq of 0 means an empty path and -1 means no "=" at all; both are rejected.
    if (eq <= 0) {
        *error = QStringLiteral("expected PATH=MODE[:ARG]");
        return false;
    }
    *path = spec.left(eq);
    if (!normalisePath(path, error))
        return false;
    const QString rest = spec.mid(eq + 1);
    // Only the first colon splits, so an argument may itself contain colons.
    const qsizetype colon = rest.indexOf(':');
    const QString modeName = colon < 0 ? rest : rest.left(colon);
    const std::optional<QString> arg = colon < 0 ? std::nullopt : std::optional(rest.mid(colon + 1));
    const auto mode = modeFromName(modeName);
    if (!mode) {
        *error = QStringLiteral("unknown mode \"%1\"").arg(modeName);
        return false;
    }
    *rule = InjectionRule{};
    rule->mode = *mode;
    bool ok = true;
    switch (*mode) {
    case InjectionRule::Mode::Refuse:
        if (arg)
            rule->msg = *arg;
        break;
    case InjectionRule::Mode::Status:
        // Without an argument the status keeps its default 500; a non-numeric argument clears ok.
        if (arg)
            rule->status = arg->toInt(&ok);
        break;
    case InjectionRule::Mode::Delay:
        // A missing argument gives 0, which checkRule then rejects for this mode.
        rule->delayMs = arg ? arg->toInt(&ok) : 0;
        break;
    case InjectionRule::Mode::Body:
        // Body mode answers 200; without an argument body stays empty and checkRule rejects the
        // rule.
        rule->status = 200;
        if (arg)
            rule->body = arg->toUtf8();
        break;
    case InjectionRule::Mode::Hang:
    case InjectionRule::Mode::Close:
        // These modes take no argument at all; even an empty one after a colon fails.
        ok = !arg;
        break;
    }
    if (!ok) {
        *error = QStringLiteral("bad argument for mode \"%1\"").arg(modeName);
        return false;
    }
    return checkRule(rule, error);
}

bool InjectionTable::parseJson(const QByteArray &body, QString *path,
                               std::optional<InjectionRule> *rule, QString *error)
{
    // Parsing without exceptions yields a discarded value on malformed input instead of throwing.
    const json j = json::parse(body.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        *error = QStringLiteral("body must be a JSON object");
        return false;
    }
    static const QStringList known{"path", "mode", "msg", "ret", "status",
                                   "delayMs", "body", "contentType", "count"};
    // Every key must be known, so a misspelt field fails instead of being silently ignored.
    for (const auto &item : j.items()) {
        if (!known.contains(QString::fromStdString(item.key()))) {
            *error = QStringLiteral("unknown key \"%1\"").arg(QString::fromStdString(item.key()));
            return false;
        }
    }
    // Leaves out untouched when the key is absent, so rule defaults survive; a present key of the
    // wrong type sets error.
    auto text = [&](const char *key, QString *out) {
        if (!j.contains(key))
            return true;
        if (!j[key].is_string()) {
            *error = QStringLiteral("\"%1\" must be a string").arg(QLatin1String(key));
            return false;
        }
        *out = QString::fromStdString(j[key].get<std::string>());
        return true;
    };
    // Accepts only integral JSON numbers that fit in int; 1.5 or 3000000000 is rejected.
    auto integer = [&](const char *key, int *out) {
        if (!j.contains(key))
            return true;
        if (!j[key].is_number_integer()) {
            *error = QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key));
            return false;
        }
        const auto v = j[key].get<long long>();
        if (v < INT_MIN || v > INT_MAX) {
            *error = QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key));
            return false;
        }
        *out = static_cast<int>(v);
        return true;
    };

    QString modeName;
    if (!j.contains("path") || !j.contains("mode")) {
        *error = QStringLiteral("\"path\" and \"mode\" are required");
        return false;
    }
    if (!text("path", path) || !text("mode", &modeName) || !normalisePath(path, error))
        return false;
    // A clear request skips all further field checks and reports success with no rule.
    if (modeName == QLatin1String("clear")) {
        rule->reset();
        return true;
    }
    const auto mode = modeFromName(modeName);
    if (!mode) {
        *error = QStringLiteral("unknown mode \"%1\"").arg(modeName);
        return false;
    }
    InjectionRule r;
    r.mode = *mode;
    QString bodyText, contentType;
    // Recorded up front so body mode can tell an explicit status from the default.
    bool hasStatus = j.contains("status");
    if (!text("msg", &r.msg) || !integer("ret", &r.ret) || !integer("status", &r.status)
        || !integer("delayMs", &r.delayMs) || !text("body", &bodyText)
        || !text("contentType", &contentType) || !integer("count", &r.remaining))
        return false;
    // An absent body stays nullopt; a present empty string gives an empty body.
    if (j.contains("body"))
        r.body = bodyText.toUtf8();
    if (j.contains("contentType"))
        r.contentType = contentType.toUtf8();
    if (r.mode == InjectionRule::Mode::Body && !hasStatus)
        r.status = 200;
    // count is optional; when it is absent, remaining stays -1, meaning no limit.
    if (j.contains("count") && r.remaining < 1) {
        *error = QStringLiteral("\"count\" must be at least 1");
        return false;
    }
    // The output rule is written only after every check has passed.
    if (!checkRule(&r, error))
        return false;
    *rule = r;
    return true;
}
