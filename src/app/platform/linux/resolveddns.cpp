/*
 * Points every systemd-resolved link except "lo" at the given DNS servers through resolvectl, and
 * puts the old servers back later. setServers lists the links with "resolvectl dns" and records
 * each link's servers in the state file the first time that link is seen. It then sets the new
 * servers on every listed link. restore writes the recorded servers back to the links still
 * present and then removes the state file. With no state file, restore applies the fallback
 * servers instead, or does nothing when the fallback is empty.
 */
#include "app/platform/linux/resolveddns.h"

#include "app/platform/toolcall.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace vorta::linuxdesktop {

namespace {
const QString kTool = QStringLiteral("resolvectl");
}

QList<QPair<QString, QStringList>> ResolvedDns::parseLinks(const QString &output)
{
    static const QRegularExpression linkLine(QStringLiteral("^Link\\s+\\d+\\s+\\(([^)]+)\\):(.*)$"));
    QList<QPair<QString, QStringList>> result;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = linkLine.match(line.trimmed());
        if (!match.hasMatch() || match.captured(1) == QLatin1String("lo"))
            continue;
        result.append({match.captured(1), match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)});
    }
    return result;
}

QCoro::Task<Result<QList<QPair<QString, QStringList>>>> ResolvedDns::links()
{
    // Checking first gives an error that names the cause, rather than the generic failure of a
    // missing program.
    if (CommandRunner::resolve(kTool).isEmpty())
        co_return Error::general(QStringLiteral("resolvectl not found: DNS can only be set through systemd-resolved"));
    const QStringList arguments{QStringLiteral("dns")};
    const Result<QString> output = co_await runTool(kTool, arguments);
    if (!output)
        co_return output.error();
    co_return parseLinks(*output);
}

QCoro::Task<Status> ResolvedDns::setOn(QString link, QStringList servers)
{
    QStringList arguments;
    // An empty list reverts the link's own DNS setting; so restoring a link that had no servers
    // reverts it.
    if (servers.isEmpty())
        arguments << QStringLiteral("revert") << link;
    else
        arguments << QStringLiteral("dns") << link << servers;
    const Result<QString> output = co_await runTool(kTool, arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

QCoro::Task<Status> ResolvedDns::setServers(QStringList servers)
{
    const auto current = co_await links();
    if (!current)
        co_return current.error();
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    // A missing state file reads as an empty object.
    QJsonObject remembered = stored->value_or(QJsonObject{}).value(QStringLiteral("links")).toObject();
    // With no file yet, the file is written even when no links are listed.
    bool changed = !stored->has_value();
    for (const auto &[link, linkServers] : *current) {
        // Links already remembered keep their first values, so repeated calls never save our
        // servers as the originals.
        if (!remembered.contains(link)) {
            remembered[link] = QJsonArray::fromStringList(linkServers);
            changed = true;
        }
    }
    if (changed) {
        const Status written = m_state.write(QJsonObject{{QStringLiteral("links"), remembered}});
        if (!written)
            co_return written;
    }
    // The loop stops at the first failing link, and the earlier links keep the new servers. The
    // state file is already written, so restore can still undo them.
    for (const auto &entry : *current) {
        const Status status = co_await setOn(entry.first, servers);
        if (!status)
            co_return status;
    }
    co_return Status{};
}

QCoro::Task<Status> ResolvedDns::restore(QStringList fallback)
{
    const auto stored = m_state.read();
    if (!stored)
        co_return stored.error();
    if (!stored->has_value() && fallback.isEmpty())
        co_return Status{};
    const auto current = co_await links();
    if (!current)
        co_return current.error();
    // Nothing was recorded, so every current link gets the fallback list.
    if (!stored->has_value()) {
        for (const auto &entry : *current) {
            const Status status = co_await setOn(entry.first, fallback);
            if (!status)
                co_return status;
        }
        co_return Status{};
    }
    const QJsonObject remembered = (*stored)->value(QStringLiteral("links")).toObject();
    for (const auto &entry : *current) {
        // A link that was not recorded is skipped.
        if (!remembered.contains(entry.first))
            continue;  // a link that came up later: its own settings were never touched
        const Status status = co_await setOn(entry.first, remembered.value(entry.first).toVariant().toStringList());
        if (!status)
            co_return status;
    }
    // The record is removed only after every link has been restored; a failure keeps it for a
    // retry.
    co_return m_state.remove();
}

}  // namespace vorta::linuxdesktop
