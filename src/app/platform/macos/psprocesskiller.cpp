/*
 * Kills processes by name. It runs a ps | grep | awk | xargs kill -9 pipeline under bash -c, but
 * only for names that pass a plain-character check.
 */
#include "app/platform/macos/psprocesskiller.h"

#include "app/platform/commandrunner.h"
#include "app/base/logger.h"

#include <QRegularExpression>

namespace vorta::macos {

bool PsProcessKiller::isAcceptedName(const QString &name)
{
    // The whole name must be made of these characters, and an empty name fails because "+" needs
    // at least one.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    return plain.match(name).hasMatch();
}

QString PsProcessKiller::pipeline(const QString &name)
{
    // The name goes in unquoted, and the check in isAcceptedName allows that. Example:
    // "core-darwin" gives "ps -ef | grep core-darwin | grep -v grep | awk '{print $2}' | xargs
    // kill -9", where the second ps -ef column is the pid.
    return QStringLiteral("ps -ef | grep ") + name + QStringLiteral(" | grep -v grep | awk '{print $2}' | xargs kill -9");
}

QCoro::Task<void> PsProcessKiller::killProcess(QString name)
{
    log().debug(QStringLiteral("kill: "), name);
    if (!isAcceptedName(name)) {
        log().debug(QStringLiteral("kill: refused"), name);
        co_return;
    }
    const QStringList arguments{QStringLiteral("-c"), pipeline(name)};
    // The run's result is not looked at, and killProcess reports nothing back.
    co_await CommandRunner::run(QStringLiteral("bash"), arguments);
}

}  // namespace vorta::macos
