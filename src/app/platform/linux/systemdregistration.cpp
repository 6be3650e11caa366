/*
 * Registers the service as a systemd unit. unitText builds the unit file. install writes that file
 * into m_directory, runs daemon-reload and then "enable --now". uninstall disables and stops the
 * unit, deletes the file and reloads again. start fails when the unit is not installed, while stop
 * and uninstall then succeed without doing anything. Each systemctl call goes through runTool, and
 * its error becomes the returned Status.
 */
#include "app/platform/linux/systemdregistration.h"

#include "app/platform/definitionfile.h"
#include "app/platform/toolcall.h"

#include <QDir>
#include <QFile>

namespace vorta::linuxdesktop {

namespace {

// One word of ExecStart: double-quoted, with systemd's escapes, its specifiers (%) and
// variable expansion ($) neutralised so a path is taken as it stands.
QString execWord(const QString &word)
{
    // Backslashes are doubled first; otherwise the backslashes added before quotes would be
    // doubled too. Example: /opt/100%$HOME becomes "/opt/100%%$$HOME".
    QString escaped = word;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""))
        .replace(QLatin1Char('%'), QLatin1String("%%"))
        .replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QCoro::Task<Status> systemctl(QStringList arguments)
{
    const Result<QString> output = co_await runTool(QStringLiteral("systemctl"), arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

}  // namespace

QString SystemdRegistration::unitName()
{
    return QStringLiteral("vorta-service.service");
}

QString SystemdRegistration::unitText(const ServiceLaunch &launch)
{
    // Every word is quoted, even a plain one, so a path with blanks stays one argument.
    QStringList command{execWord(launch.executable)};
    for (const QString &argument : launch.arguments)
        command << execWord(argument);
    // arg inserts the command once without scanning it again, so the escaped "%%" reaches the file
    // unchanged.
    return QStringLiteral("[Unit]\n"
                          "Description=Vorta privileged service\n"
                          "After=network.target\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1\n"
                          "Restart=on-failure\n"
                          "RestartSec=2\n"
                          // The service caps its own connections well below this; the core it
                          // runs inherits the limit and needs room for the proxied connections.
                          "LimitNOFILE=65536\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(command.join(QLatin1Char(' ')));
}

QString SystemdRegistration::definitionFile() const
{
    return QDir(m_directory).filePath(unitName());
}

QCoro::Task<Status> SystemdRegistration::install(ServiceLaunch launch)
{
    // The file is written before daemon-reload, and the reload runs before enable, so systemd
    // enables the new text rather than a stale copy.
    const Status written = writeDefinitionFile(definitionFile(), unitText(launch).toUtf8());
    if (!written)
        co_return written;
    const QStringList reload{QStringLiteral("daemon-reload")};
    Status status = co_await systemctl(reload);
    if (!status)
        co_return status;
    // --now also starts the unit, so install leaves it running.
    const QStringList enable{QStringLiteral("enable"), QStringLiteral("--now"), unitName()};
    co_return co_await systemctl(enable);
}

QCoro::Task<Status> SystemdRegistration::uninstall()
{
    // A unit that was never installed counts as already uninstalled.
    if (!isInstalled())
        co_return Status{};
    const QStringList disable{QStringLiteral("disable"), QStringLiteral("--now"), unitName()};
    Status status = co_await systemctl(disable);
    if (!status)
        co_return status;  // still registered: say why rather than leave a running, unlisted service
    // The file is deleted only after the unit has been disabled and stopped.
    if (!QFile::remove(definitionFile()))
        co_return Error::general(QStringLiteral("cannot remove %1").arg(definitionFile()));
    const QStringList reload{QStringLiteral("daemon-reload")};
    // The reload makes systemd drop the deleted unit.
    co_return co_await systemctl(reload);
}

QCoro::Task<Status> SystemdRegistration::start()
{
    if (!isInstalled())
        co_return Error::general(QStringLiteral("the service is not installed"));
    const QStringList arguments{QStringLiteral("start"), unitName()};
    co_return co_await systemctl(arguments);
}

QCoro::Task<Status> SystemdRegistration::stop()
{
    if (!isInstalled())
        co_return Status{};
    const QStringList arguments{QStringLiteral("stop"), unitName()};
    co_return co_await systemctl(arguments);
}

}  // namespace vorta::linuxdesktop
