/*
 * Turns the service's argument list into ServiceOptions. It starts from the default state and
 * install folders and lets each recognised option override them. Arguments are read left to right:
 * an option consumes the next argument as its value, and an action word is appended to the action
 * list. The first unknown or invalid argument ends parsing with an error.
 */
#include "helper/commandline.h"

#include "app/platform/serviceregistration.h"
#include "helper/installlocation.h"

#include <QDir>

namespace vorta::service {

Result<ServiceOptions> parseCommandLine(const QStringList &arguments)
{
    static const QStringList kActions{QStringLiteral("stop"), QStringLiteral("uninstall"), QStringLiteral("install"),
                                      QStringLiteral("start")};
    ServiceOptions options;
    options.stateDirectory = ServiceRegistration::defaultStateDirectory();
    options.installDirectory = InstallLocation::defaultFolder();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("-port")) {
            bool ok = false;
            // With no value or a non-numeric one, ok stays false, so "-port", "-port x" and "-port
            // 0" all fail.
            const int port = hasValue ? arguments[i + 1].toInt(&ok) : 0;
            if (!ok || port < 1 || port > 65535)
                return Error::general(QStringLiteral("-port needs a port number between 1 and 65535"));
            // A repeated option overrides the earlier value; the same holds for the folder
            // options.
            options.port = port;
            ++i;
        } else if (argument == QLatin1String("--state-dir") || argument == QLatin1String("--unit-dir") ||
                   argument == QLatin1String("--install-dir")) {
            if (!hasValue || arguments[i + 1].isEmpty())
                return Error::general(argument + QStringLiteral(" needs a directory"));
            // Relative paths resolve against the current working directory and are normalised, so
            // "--state-dir ./s/../state" run from /tmp gives "/tmp/state". The value is taken as
            // it stands, even when it looks like an action word.
            const QString directory = QDir::cleanPath(QDir(arguments[i + 1]).absolutePath());
            if (argument == QLatin1String("--state-dir")) {
                options.stateDirectory = directory;
                // Only --state-dir records that it was given; the other two folders carry no such
                // flag.
                options.stateDirectoryGiven = true;
            } else if (argument == QLatin1String("--install-dir")) {
                options.installDirectory = directory;
            } else {
                options.definitionDirectory = directory;
            }
            ++i;
        } else if (kActions.contains(argument)) {
            // Duplicates are kept, so "stop start start" yields three actions, run in that order.
            options.actions << argument;
        } else {
            return Error::general(QStringLiteral("unknown argument: ") + argument);
        }
    }
    return options;
}

}  // namespace vorta::service
