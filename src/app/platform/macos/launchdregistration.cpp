/*
 * Registers the service with launchd. install writes a property list naming the launch command
 * into the daemon directory and loads it with "launchctl load -w". uninstall unloads that file and
 * deletes it. start and stop address the job by its fixed label. Every launchctl call goes through
 * one helper that keeps only success or the tool's error. isInstalled gates uninstall, start and
 * stop.
 */
#include "app/platform/macos/launchdregistration.h"

#include "app/platform/definitionfile.h"
#include "app/platform/toolcall.h"

#include <QDir>
#include <QFile>

namespace vorta::macos {

namespace {

// Runs launchctl and reduces the result to a Status; the tool's output text is dropped, so callers
// learn only whether it succeeded.
QCoro::Task<Status> launchctl(QStringList arguments)
{
    const Result<QString> output = co_await runTool(QStringLiteral("launchctl"), arguments);
    if (!output)
        co_return output.error();
    co_return Status{};
}

}  // namespace

QString LaunchdRegistration::label()
{
    return QStringLiteral("com.vorta.service");
}

// Each program argument becomes its own escaped string element, so spaces need no quoting and
// characters such as & or < cannot break the XML; RunAtLoad starts the job as soon as it is
// loaded.
QString LaunchdRegistration::plistText(const ServiceLaunch &launch)
{
    // The executable is the first ProgramArguments element, the one launchd runs; the arguments
    // follow in their given order.
    QString programArguments = QStringLiteral("        <string>%1</string>\n").arg(launch.executable.toHtmlEscaped());
    for (const QString &argument : launch.arguments)
        programArguments += QStringLiteral("        <string>%1</string>\n").arg(argument.toHtmlEscaped());
    // KeepAlive only after a crash: a service stopped on purpose exits 0 and stays stopped.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n"
                          "<dict>\n"
                          "    <key>Label</key>\n"
                          "    <string>%1</string>\n"
                          "    <key>ProgramArguments</key>\n"
                          "    <array>\n"
                          "%2"
                          "    </array>\n"
                          "    <key>RunAtLoad</key>\n"
                          "    <true/>\n"
                          "    <key>SoftResourceLimits</key>\n"
                          "    <dict>\n"
                          "        <key>NumberOfFiles</key>\n"
                          "        <integer>10240</integer>\n"
                          "    </dict>\n"
                          "    <key>KeepAlive</key>\n"
                          "    <dict>\n"
                          "        <key>SuccessfulExit</key>\n"
                          "        <false/>\n"
                          "    </dict>\n"
                          "</dict>\n"
                          "</plist>\n")
        .arg(label(), programArguments);
}

// The name is the label plus ".plist" inside the directory given at construction; install and
// uninstall use this same path, so the file written is the one later unloaded and removed.
QString LaunchdRegistration::definitionFile() const
{
    return QDir(m_directory).filePath(label() + QStringLiteral(".plist"));
}

// The file is written before launchctl is called so that the load reads the new definition; a
// write failure returns without touching launchctl.
QCoro::Task<Status> LaunchdRegistration::install(ServiceLaunch launch)
{
    const Status written = writeDefinitionFile(definitionFile(), plistText(launch).toUtf8());
    if (!written)
        co_return written;
    const QStringList load{QStringLiteral("load"), QStringLiteral("-w"), definitionFile()};
    co_return co_await launchctl(load);
}

// Not installed counts as success, so uninstall can be repeated; the job is unloaded before the
// file is removed, and if unloading fails the file stays for a later attempt.
QCoro::Task<Status> LaunchdRegistration::uninstall()
{
    if (!isInstalled())
        co_return Status{};
    const QStringList unload{QStringLiteral("unload"), QStringLiteral("-w"), definitionFile()};
    const Status status = co_await launchctl(unload);
    if (!status)
        co_return status;
    if (!QFile::remove(definitionFile()))
        co_return Error::general(QStringLiteral("cannot remove %1").arg(definitionFile()));
    co_return Status{};
}

// Unlike stop and uninstall, start treats a missing installation as an error, since there is no
// job to start.
QCoro::Task<Status> LaunchdRegistration::start()
{
    if (!isInstalled())
        co_return Error::general(QStringLiteral("the service is not installed"));
    const QStringList arguments{QStringLiteral("start"), label()};
    co_return co_await launchctl(arguments);
}

// An uninstalled service counts as already stopped.
QCoro::Task<Status> LaunchdRegistration::stop()
{
    if (!isInstalled())
        co_return Status{};
    const QStringList arguments{QStringLiteral("stop"), label()};
    co_return co_await launchctl(arguments);
}

}  // namespace vorta::macos
