#include "app/platform/linux/procprocessinspector.h"

#include <QFile>
#include <QFileInfo>

namespace vorta::linuxdesktop {

std::optional<ProcessIdentity> ProcProcessInspector::read(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QString dir = QStringLiteral("/proc/%1").arg(pid);
    const QFileInfo folder(dir);
    if (!folder.isDir())
        return std::nullopt;
    QFile stat(dir + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (comm) state ppid ..." — comm may hold blanks and parentheses; the fields after the
    // last ")" are plain. The start time is field 22, the 20th after the parenthesis.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QByteArray bootId = boot.open(QIODevice::ReadOnly) ? boot.readAll().trimmed() : QByteArray();

    ProcessIdentity identity;
    identity.pid = pid;
    identity.executable = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    identity.uid = folder.ownerId();
    identity.startToken = QString::fromLatin1(bootId + '/' + fields.at(19));
    return identity;
}

QCoro::Task<std::optional<ProcessIdentity>> ProcProcessInspector::identify(qint64 pid)
{
    co_return read(pid);
}

}  // namespace vorta::linuxdesktop
