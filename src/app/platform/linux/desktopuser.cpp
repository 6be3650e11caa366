/*
 * Builds the command line that runs a settings tool as a given user: unchanged for this process's
 * effective user, otherwise wrapped in runuser with that user's home, runtime folder and session
 * bus.
 */
#include "app/platform/linux/desktopuser.h"

#include <pwd.h>
#include <unistd.h>

namespace vorta::linuxdesktop {

DesktopUser DesktopUser::current()
{
    return DesktopUser(static_cast<uint>(geteuid()));
}

DesktopUser DesktopUser::forUid(uint uid)
{
    return DesktopUser(uid);
}

ToolCommand DesktopUser::command(const QString &program, const QStringList &arguments) const
{
    if (m_uid == static_cast<uint>(geteuid()))
        return {program, arguments};
    // getpwuid returns shared static storage, so the name and home are copied into QStrings at
    // once.
    const struct passwd *entry = getpwuid(static_cast<uid_t>(m_uid));
    if (!entry) {
        // Unknown user: run the tool as is rather than guess; it changes our own settings only.
        return {program, arguments};
    }
    const QString name = QString::fromLocal8Bit(entry->pw_name);
    const QString home = QString::fromLocal8Bit(entry->pw_dir);
    const QString runtimeDir = QStringLiteral("/run/user/%1").arg(m_uid);
    // For uid 1000 the tool gets XDG_RUNTIME_DIR=/run/user/1000 and the bus at /run/user/1000/bus;
    // the -- ends runuser's own options.
    QStringList wrapped{QStringLiteral("-u"), name, QStringLiteral("--"), QStringLiteral("env"),
                        QStringLiteral("HOME=") + home,
                        QStringLiteral("XDG_RUNTIME_DIR=") + runtimeDir,
                        QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + runtimeDir + QStringLiteral("/bus"),
                        program};
    wrapped << arguments;
    return {QStringLiteral("runuser"), wrapped};
}

}  // namespace vorta::linuxdesktop
