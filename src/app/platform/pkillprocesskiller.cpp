#include "app/platform/pkillprocesskiller.h"

#include "app/platform/commandrunner.h"
#include "app/base/logger.h"

#include <QRegularExpression>
#include <unistd.h>

namespace vorta {

QStringList PkillProcessKiller::arguments(const QString &name) const
{
    // Only a plain executable name: never a pattern that could match more than that program.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    if (!plain.match(name).hasMatch())
        return {};
    QStringList arguments{QStringLiteral("-KILL"), QStringLiteral("-U"), QString::number(::getuid())};
    if (name.size() <= m_nameLimit) {
        arguments << QStringLiteral("-x") << name;
    } else {
        // The kernel keeps a shortened name, which "-x" never matches: compare the command's
        // first word instead, the executable named exactly so, with or without its folder.
        QString escaped = name;
        escaped.replace(QLatin1Char('.'), QStringLiteral("[.]"));
        arguments << QStringLiteral("-f") << QStringLiteral("^([^ ]*/)?") + escaped + QStringLiteral("( |$)");
    }
    return arguments;
}

QCoro::Task<void> PkillProcessKiller::killProcess(QString name)
{
    log().debug(QStringLiteral("kill: "), name);
    const QStringList args = arguments(name);
    if (args.isEmpty()) {
        log().debug(QStringLiteral("kill: refused"), name);
        co_return;
    }
    co_await CommandRunner::run(QStringLiteral("pkill"), args);
}

}  // namespace vorta
