#pragma once
// Unix signals delivered on the event loop. The handler only writes the signal number into one end
// of a socket pair; a socket notifier reads the other end and emits received() like any other event.

#include <QObject>

class QSocketNotifier;

namespace vorta {

class UnixSignalWatcher : public QObject {
    Q_OBJECT
public:
    static UnixSignalWatcher &instance();

    // Starts delivering `signalNumber` as received(). Watching a signal twice is harmless.
    bool watch(int signalNumber);

signals:
    void received(int signalNumber);

private:
    UnixSignalWatcher();
    void readPipe();
    static void handle(int signalNumber);

    QSocketNotifier *m_notifier = nullptr;
    static int s_pipe[2];
};

}  // namespace vorta
