#pragma once
// SIGTERM and SIGINT as a Qt signal on the event loop (the handler only writes to a pipe).

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vorta::service {

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

}  // namespace vorta::service
