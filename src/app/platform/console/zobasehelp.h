#pragma once
// The console plug-in as the application uses it: one instance, owned by the global state, that
// forwards to the implementation in use.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace vorta {

class ZoBaseHelp : public QObject {
    Q_OBJECT
public:
    explicit ZoBaseHelp(QObject *parent = nullptr);

    // A missing or failing native side gives its error back; nothing is retried.
    QCoro::Task<Status> showConsole();
    QCoro::Task<Status> hideConsole();

signals:
    // The console is not shown although it was asked for: the user closed it, or showing failed.
    void consoleHidden();

private:
    void follow();
};

}  // namespace vorta
