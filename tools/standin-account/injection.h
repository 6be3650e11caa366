#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// A failure to play instead of (or before) the normal answer of one path.
struct InjectionRule
{
    enum class Mode { Refuse, Status, Delay, Hang, Close, Body };

    Mode mode = Mode::Refuse;
    QString msg = QStringLiteral("请求被拒绝");  // refuse: the envelope's msg
    int ret = 0;                                // refuse: the envelope's ret
    int status = 500;                           // status and body: the HTTP status
    int delayMs = 0;                            // wait before answering (not for hang)
    std::optional<QByteArray> body;             // status and body: sent as it stands
    QByteArray contentType = "application/json; charset=utf-8";
    int remaining = -1;                         // requests left to affect; -1 until cleared
};

// Rules by path ("/api/..." without query, or "*" for every API path).
class InjectionTable
{
public:
    void set(const QString &path, const InjectionRule &rule);
    void clear(const QString &path);
    void clearAll();
    bool isEmpty() const { return m_rules.isEmpty(); }

    // The rule for a request to path, counting it against the rule's budget.
    std::optional<InjectionRule> take(const QString &path);

    // Command-line form: PATH=MODE[:ARG], e.g. "/api/client/v3/login=refuse:账号已被封禁".
    static bool parseSpec(const QString &spec, QString *path, InjectionRule *rule, QString *error);

    // Control form: a JSON object. A "clear" request yields no rule.
    static bool parseJson(const QByteArray &body, QString *path, std::optional<InjectionRule> *rule,
                          QString *error);

private:
    QHash<QString, InjectionRule> m_rules;
};
