// The baseline of the start and memory figures: a bare Qt Quick window with one label, started
// the way tarnlet starts (a QApplication, Qt Quick's software renderer unless QT_QUICK_BACKEND
// says otherwise, the client's window size). It prints the moment of its first frame as the
// client does with VORTA_FRAME_TIMING set:
//
//   frame timing: bare 123456789012        (CLOCK_MONOTONIC, nanoseconds)
//
// and then stays open until it is ended.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <ctime>

namespace {

const char kView[] = R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 400
    height: 740
    visible: true
    title: "Application"
    Label {
        anchors.centerIn: parent
        text: "Vorta"
    }
}
)";

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(kView));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        std::fprintf(stderr, "the window could not be loaded\n");
        return 1;
    }
    QMetaObject::Connection first;
    first = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&first] {
        const qint64 at = monotonicNanoseconds();
        QObject::disconnect(first);
        std::fprintf(stderr, "frame timing: bare %lld\n", static_cast<long long>(at));
        std::fflush(stderr);
    }, Qt::DirectConnection);
    return application.exec();
}
