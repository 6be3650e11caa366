// tarnlet: hosts the application library. It creates the application object, keeps the process
// alive when the last window closes (the client lives in the tray) and runs the library's entry.

#include "app/ui/appentry.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorta"));
    QApplication::setOrganizationName(QStringLiteral("vorta"));
    QApplication::setQuitOnLastWindowClosed(false);

    QTimer::singleShot(0, [] {
        vorta::main().then([](const vorta::Status &status) {
            if (!status.ok()) {
                std::fprintf(stderr, "start-up failed: %s\n", qPrintable(status.error().message));
                QCoreApplication::exit(1);
            }
        });
    });
    return application.exec();
}
