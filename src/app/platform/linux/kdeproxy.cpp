/*
 * Sets, restores and clears the KDE system proxy by running kreadconfig5 and kwriteconfig5 through
 * m_user on the "Proxy Settings" group of kioslaverc. setProxy and setBypass first call remember.
 * remember saves the current values of the kKeys entries to the state file, but only when no state
 * file exists yet. cleanProxy writes the saved values back in kKeys order and then deletes the
 * file. Without a saved file, cleanOwnProxy deletes only the entries that match the recorded own
 * address. The public methods send a D-Bus signal after writing so that running KIO programs
 * re-read the group.
 */
#include "app/platform/linux/kdeproxy.h"

#include "app/platform/toolcall.h"

#include <QJsonObject>

namespace vorta::linuxdesktop {

namespace {

const QString kProxyType = QStringLiteral("ProxyType");
const QString kNoProxyFor = QStringLiteral("NoProxyFor");
// Restored in this order: the proxy type last.
const QStringList kKeys{QStringLiteral("httpProxy"), QStringLiteral("httpsProxy"), QStringLiteral("socksProxy"),
                        kNoProxyFor, kProxyType};

// Every read and write addresses this same file and group; the callers append "--key" and the key
// name.
QStringList groupArguments()
{
    return {QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
            QStringLiteral("Proxy Settings")};
}

}  // namespace

QCoro::Task<Result<QString>> KdeProxy::read(QString key)
{
    QStringList arguments = groupArguments();
    arguments << QStringLiteral("--key") << key;
    const ToolCommand command = m_user.command(QStringLiteral("kreadconfig5"), arguments);
    const Result<QString> output = co_await runTool(command.program, command.arguments);
    if (!output)
        co_return output.error();
    // The output is trimmed so that a trailing newline from the tool does not become part of the
    // value.
    co_return output->trimmed();
}

QCoro::Task<Status> KdeProxy::write(QString key, QString value)
{
    QStringList arguments = groupArguments();
    arguments << QStringLiteral("--key") << key;
    // An empty value is passed as --delete, so the key is removed instead of being written empty;
    // cleanProxy relies on this to restore keys that were empty when they were remembered.
    if (value.isEmpty())
        arguments << QStringLiteral("--delete");
    else
        arguments << value;
    const ToolCommand command = m_user.command(QStringLiteral("kwriteconfig5"), arguments);
    const Result<QString> output = co_await runTool(command.program, command.arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

QCoro::Task<void> KdeProxy::notifyChange()
{
    // When dbus-send cannot be found, the signal is skipped; the settings are already written
    // either way.
    if (CommandRunner::resolve(QStringLiteral("dbus-send")).isEmpty())
        co_return;
    const QStringList arguments{QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
                                QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"),
                                QStringLiteral("string:")};
    const ToolCommand command = m_user.command(QStringLiteral("dbus-send"), arguments);
    // The result is ignored and the call may take at most five seconds, so a failed signal never
    // changes the Status the callers return.
    co_await CommandRunner::run(command.program, command.arguments, std::chrono::seconds(5));
}

QCoro::Task<Status> KdeProxy::remember()
{
    // Only the first change after a clean state takes a snapshot; later calls would otherwise save
    // our own proxy as the user's values.
    if (m_state.exists())
        co_return Status{};
    QJsonObject values;
    for (const QString &key : kKeys) {
        const Result<QString> value = co_await read(key);
        if (!value)
            co_return value.error();
        // Empty values are saved too, so restoring them deletes the keys.
        values[key] = *value;
    }
    co_return m_state.write(QJsonObject{{QStringLiteral("backend"), QStringLiteral("kde")},
                                        {QStringLiteral("values"), values}});
}

QCoro::Task<Status> KdeProxy::setProxy(Kind kind, QString host, int port)
{
    setOwnAddress(host, port);
    const Status remembered = co_await remember();
    if (!remembered)
        co_return remembered;
    QString key = QStringLiteral("httpProxy");
    QString scheme = QStringLiteral("http://");
    if (kind == Kind::Https) {
        key = QStringLiteral("httpsProxy");
    } else if (kind == Kind::Socks) {
        key = QStringLiteral("socksProxy");
        scheme = QStringLiteral("socks://");
    }
    // kioslaverc keeps the port after a blank: "http://127.0.0.1 9788".
    Status status = co_await write(key, scheme + host + QLatin1Char(' ') + QString::number(port));
    // ProxyType is switched only after the address is written; if that write fails, ProxyType
    // stays as it was.
    if (status)
        status = co_await write(kProxyType, QStringLiteral("1"));
    // The signal is sent even after a failed write, because an earlier write may already have
    // taken effect.
    co_await notifyChange();
    co_return status;
}

QCoro::Task<Status> KdeProxy::setBypass(QStringList hosts)
{
    const Status remembered = co_await remember();
    if (!remembered)
        co_return remembered;
    const Status status = co_await write(kNoProxyFor, hosts.join(QLatin1Char(',')));
    co_await notifyChange();
    co_return status;
}

QCoro::Task<Status> KdeProxy::cleanProxy()
{
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    // The read succeeded but found no state file, so nothing was remembered.
    if (!stored->has_value()) {
        const Status status = co_await cleanOwnProxy();
        co_await notifyChange();
        co_return status;
    }
    const QJsonObject values = (*stored)->value(QStringLiteral("values")).toObject();
    // Keys are written in kKeys order, so ProxyType comes after the addresses. A key missing from
    // the saved object is left untouched. The first failed write stops the loop and keeps the
    // state file, so a retry can restore again.
    for (const QString &key : kKeys) {
        if (!values.contains(key))
            continue;
        const Status status = co_await write(key, values.value(key).toString());
        if (!status)
            co_return status;
    }
    co_await notifyChange();
    co_return m_state.remove();
}

QCoro::Task<Status> KdeProxy::cleanOwnProxy()
{
    // With no own port known, nothing can be recognised as ours, and nothing changes.
    if (m_ownPort <= 0)
        co_return Status{};
    const QString address = m_ownHost + QLatin1Char(' ') + QString::number(m_ownPort);
    const QStringList keys{QStringLiteral("httpProxy"), QStringLiteral("httpsProxy"), QStringLiteral("socksProxy")};
    int ours = 0;
    int others = 0;
    for (const QString &key : keys) {
        const Result<QString> value = co_await read(key);
        if (!value)
            co_return value.error();
        // "http://127.0.0.1 9788": the scheme does not matter, the address does.
        const QString withoutScheme = value->mid(value->indexOf(QLatin1String("://")) + 3);
        if (value->isEmpty() || !value->contains(QLatin1String("://")) || withoutScheme != address) {
            others += value->isEmpty() ? 0 : 1;
            continue;
        }
        ++ours;
        if (const Status status = co_await write(key, QString()); !status)
            co_return status;
    }
    // ProxyType is reset only when at least one entry was ours and no other proxy remains.
    // Example: our httpProxy plus someone else's socksProxy deletes ours and leaves ProxyType as
    // it is.
    if (ours == 0 || others > 0)
        co_return Status{};
    co_return co_await write(kProxyType, QStringLiteral("0"));
}

}  // namespace vorta::linuxdesktop
