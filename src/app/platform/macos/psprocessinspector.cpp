/*
 * Identifies one process by running ps for its pid and parsing the first output line into the
 * owner's uid, the start time as text and the executable's path. A failed ps run, a missing line
 * or an unexpected shape gives no identity.
 */
#include "app/platform/macos/psprocessinspector.h"

#include "app/platform/commandrunner.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vorta::macos {

std::optional<ProcessIdentity> PsProcessInspector::parse(qint64 pid, const QString &line)
{
    // "  501 Wed Dec 16 19:40:01 2026     /Applications/Vorta.app/.../core-darwin"
    static const QRegularExpression shape(
        QStringLiteral("^\\s*(\\d+)\\s+(\\w{3}\\s+\\w{3}\\s+\\d+\\s+[\\d:]+\\s+\\d{4})\\s+(/.*)$"));
    // Captures the uid digits, then the lstart date as five fields, then a path that must begin
    // with "/"; a relative command name makes the line fail to match.
    const QRegularExpressionMatch match = shape.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    ProcessIdentity identity;
    identity.pid = pid;
    identity.uid = match.captured(1).toUInt();
    // simplified collapses the padding ps puts inside the date, so two readings of the same start
    // time compare equal as text.
    identity.startToken = match.captured(2).simplified();
    const QString executable = match.captured(3).trimmed();
    // canonicalFilePath resolves symlinks and is empty for a path that does not exist, in which
    // case the path as printed is kept.
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    identity.executable = resolved.isEmpty() ? executable : resolved;
    return identity;
}

QCoro::Task<std::optional<ProcessIdentity>> PsProcessInspector::identify(qint64 pid)
{
    // Non-positive pids are turned away before ps runs.
    if (pid <= 0)
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("-o"), QStringLiteral("uid=,lstart=,comm="), QStringLiteral("-p"),
                                QString::number(pid)};
    const ProcessResult result = co_await CommandRunner::run(QStringLiteral("ps"), arguments);
    if (!result.succeeded())
        co_return std::nullopt;  // ps exits 1 when no such process runs
    // Only the first line is parsed; an empty output fails the match and gives no identity.
    co_return parse(pid, result.stdOut.section(QLatin1Char('\n'), 0, 0));
}

}  // namespace vorta::macos
