/*
 * Drives GNOME's proxy settings through the gsettings tool, run as the desktop user. Before the
 * first change, remember saves the printed values of every setting in kSettings to the state file;
 * cleanProxy writes them back in that order and deletes the file. Without a state file,
 * cleanOwnProxy clears only the proxies that pointsAtUs accepts. Values go to gsettings as
 * GVariant text, built by variantString and read back by plainString.
 */
#include "app/platform/linux/gnomeproxy.h"

#include "app/platform/toolcall.h"

#include <QJsonObject>

namespace vorta::linuxdesktop {

namespace {

const QString kBase = QStringLiteral("org.gnome.system.proxy");

struct Setting {
    const char *schema;
    const char *key;
};

// Everything we change, in the order it is restored: the mode comes last, so the desktop never
// switches to a half-restored proxy.
const Setting kSettings[] = {
    {"org.gnome.system.proxy.http", "host"},  {"org.gnome.system.proxy.http", "port"},
    {"org.gnome.system.proxy.https", "host"}, {"org.gnome.system.proxy.https", "port"},
    {"org.gnome.system.proxy.socks", "host"}, {"org.gnome.system.proxy.socks", "port"},
    {"org.gnome.system.proxy", "ignore-hosts"}, {"org.gnome.system.proxy", "mode"},
};

// The key under which a setting is saved, such as "org.gnome.system.proxy.http port".
QString stateKey(const Setting &setting)
{
    return QString::fromLatin1(setting.schema) + QLatin1Char(' ') + QString::fromLatin1(setting.key);
}

QString schemaOf(SystemProxy::Kind kind)
{
    switch (kind) {
    case SystemProxy::Kind::Http:
        return kBase + QStringLiteral(".http");
    case SystemProxy::Kind::Https:
        return kBase + QStringLiteral(".https");
    case SystemProxy::Kind::Socks:
        // Socks, and any value outside the three cases, uses the socks schema.
        break;
    }
    return kBase + QStringLiteral(".socks");
}

// The text of a GVariant string as gsettings prints it ('...' or "..."), unescaped.
QString plainString(const QString &printed)
{
    // Unquoted output, such as a port printed as 8080 or a single character, is returned as it is.
    if (printed.size() < 2 || printed.front() != printed.back() || (printed.front() != QLatin1Char('\'') && printed.front() != QLatin1Char('"')))
        return printed;
    QString text;
    const QString inner = printed.mid(1, printed.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        // A backslash is dropped and the character after it kept, so 'it\'s' gives it's; a lone
        // backslash at the end stays.
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        text += inner[i];
    }
    return text;
}

}  // namespace

QString GnomeProxy::variantString(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped, because the other order would double the
    // backslash just added. For example, it's becomes 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QCoro::Task<Result<QString>> GnomeProxy::get(QString schema, QString key)
{
    const QStringList arguments{QStringLiteral("get"), schema, key};
    const ToolCommand command = m_user.command(QStringLiteral("gsettings"), arguments);
    const Result<QString> output = co_await runTool(command.program, command.arguments);
    if (!output)
        co_return output.error();
    // trimmed drops the newline the tool prints after the value.
    co_return output->trimmed();
}

QCoro::Task<Status> GnomeProxy::set(QString schema, QString key, QString value)
{
    const QStringList arguments{QStringLiteral("set"), schema, key, value};
    const ToolCommand command = m_user.command(QStringLiteral("gsettings"), arguments);
    const Result<QString> output = co_await runTool(command.program, command.arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

QCoro::Task<Status> GnomeProxy::remember()
{
    // An existing file holds the values from before our first change; overwriting it with the
    // current ones would save our own proxy as the user's.
    if (m_state.exists())
        co_return Status{};
    QJsonObject values;
    for (const Setting &setting : kSettings) {
        const Result<QString> value =
            co_await get(QString::fromLatin1(setting.schema), QString::fromLatin1(setting.key));
        if (!value)
            co_return value.error();
        // Saved in printed GVariant form, which cleanProxy passes straight back to set.
        values[stateKey(setting)] = *value;
    }
    co_return m_state.write(QJsonObject{{QStringLiteral("backend"), QStringLiteral("gnome")},
                                        {QStringLiteral("values"), values}});
}

QCoro::Task<Status> GnomeProxy::setProxy(Kind kind, QString host, int port)
{
    setOwnAddress(host, port);
    const Status remembered = co_await remember();
    if (!remembered)
        co_return remembered;
    const QString schema = schemaOf(kind);
    // Each step runs only after the previous one succeeded, and mode goes to manual last, once
    // host and port are in place. A failure leaves the earlier steps applied.
    Status status = co_await set(schema, QStringLiteral("host"), variantString(host));
    if (status)
        status = co_await set(schema, QStringLiteral("port"), QString::number(port));
    if (status)
        status = co_await set(kBase, QStringLiteral("mode"), variantString(QStringLiteral("manual")));
    co_return status;
}

QCoro::Task<Status> GnomeProxy::setBypass(QStringList hosts)
{
    const Status remembered = co_await remember();
    if (!remembered)
        co_return remembered;
    QStringList items;
    for (const QString &host : hosts)
        items << variantString(host);
    // An empty list needs the @as annotation, because [] alone names no element type; localhost
    // and ::1 give ['localhost', '::1'].
    const QString list = items.isEmpty() ? QStringLiteral("@as []") : QLatin1Char('[') + items.join(QLatin1String(", ")) + QLatin1Char(']');
    co_return co_await set(kBase, QStringLiteral("ignore-hosts"), list);
}

QCoro::Task<Status> GnomeProxy::cleanProxy()
{
    const auto stored = m_state.read();
    // A state file that cannot be read returns its error before anything is changed.
    if (!stored)
        co_return stored.error();
    // With no saved values, only what points at us is removed.
    if (!stored->has_value())
        co_return co_await cleanOwnProxy();
    const QJsonObject values = (*stored)->value(QStringLiteral("values")).toObject();
    for (const Setting &setting : kSettings) {
        const QString key = stateKey(setting);
        // Keys missing from the file are skipped, and their current values stay.
        if (!values.contains(key))
            continue;
        const Status status =
            co_await set(QString::fromLatin1(setting.schema), QString::fromLatin1(setting.key), values.value(key).toString());
        if (!status)
            co_return status;  // the file stays: nothing of the user's settings is lost
    }
    co_return m_state.remove();
}


QCoro::Task<Status> GnomeProxy::cleanOwnProxy()
{
    int ours = 0;
    int others = 0;
    for (const Kind kind : {Kind::Http, Kind::Https, Kind::Socks}) {
        const QString schema = schemaOf(kind);
        const Result<QString> host = co_await get(schema, QStringLiteral("host"));
        if (!host)
            co_return host.error();
        const Result<QString> port = co_await get(schema, QStringLiteral("port"));
        if (!port)
            co_return port.error();
        const QString hostText = plainString(*host);
        // A kind set by someone else with a non-empty host counts against leaving manual mode; an
        // empty host counts for nothing.
        if (!pointsAtUs(hostText, port->toInt())) {
            others += hostText.isEmpty() ? 0 : 1;
            continue;
        }
        ++ours;
        // The kind is cleared with an empty host and port 0.
        Status status = co_await set(schema, QStringLiteral("host"), variantString(QString()));
        if (status)
            status = co_await set(schema, QStringLiteral("port"), QStringLiteral("0"));
        if (!status)
            co_return status;
    }
    // The desktop leaves manual mode only when nothing of the user's own is left in it.
    if (ours == 0 || others > 0)
        co_return Status{};
    // For example, http pointed at us and socks at another host give ours 1 and others 1, so the
    // mode stays manual. With only http cleared, the mode goes to none, and only if it still reads
    // manual.
    const Result<QString> mode = co_await get(kBase, QStringLiteral("mode"));
    if (!mode)
        co_return mode.error();
    if (plainString(*mode) != QStringLiteral("manual"))
        co_return Status{};
    co_return co_await set(kBase, QStringLiteral("mode"), variantString(QStringLiteral("none")));
}

}  // namespace vorta::linuxdesktop
