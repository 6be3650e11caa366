// The privileged service: with actions on the command line it (un)registers, starts or stops
// itself through the service manager and exits; without, it serves on 127.0.0.1.

#include "app/platform/executablecheck.h"
#include "helper/commandline.h"
#include "helper/rootownedpath.h"
#include "helper/serviceactions.h"
#include "helper/servicehost.h"
#include "helper/signalwatcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QCoro::Task<void> runAndExit(vorta::service::ServiceOptions options)
{
    int code = 0;
    try {
        const vorta::Status status = co_await vorta::service::runActions(options);
        if (!status) {
            std::fprintf(stderr, "%s\n", qPrintable(status.error().message));
            code = 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        code = 1;
    }
    QCoreApplication::exit(code);
}

// Whatever our parent left open stays ours alone: the core and the tools we start inherit only
// their standard streams. (Everything we open ourselves is close-on-exec already.)
void closeInheritedOnExec()
{
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (limit > 0 && limit < 1 << 20 ? limit : 1 << 16); ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    closeInheritedOnExec();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorta-service"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORTA_SERVICE_VERSION));

    const auto options = vorta::service::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (!options) {
        std::fprintf(stderr, "%s\nusage: %s [-port <port>] [--state-dir <dir>] [--unit-dir <dir>] "
                             "[--install-dir <dir>] [stop] [uninstall] [install] [start]\n",
                     qPrintable(options.error().message), argv[0]);
        return 2;
    }

    // Root runs no tool that another user could have replaced.
    vorta::setExecutableCheck([](const QString &path) {
        const vorta::Status safe = vorta::service::checkRootOwnedPath(path);
        return safe ? QString() : safe.error().message;
    });

    if (!options->actions.isEmpty()) {
        QMetaObject::invokeMethod(&app, [&] { runAndExit(*options); }, Qt::QueuedConnection);
        return QCoreApplication::exec();
    }

    vorta::service::ServiceHost host(*options);
    if (!host.start())
        return 1;
    vorta::service::SignalWatcher watcher;
    QObject::connect(&watcher, &vorta::service::SignalWatcher::terminationRequested, &host,
                     [&host](int) { host.shutdown(); });
    return QCoreApplication::exec();
}
