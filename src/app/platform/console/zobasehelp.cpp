#include "app/platform/console/zobasehelp.h"

#include "app/platform/console/zobasehelpplatform.h"

#include <QPointer>

namespace vorta {

ZoBaseHelp::ZoBaseHelp(QObject *parent) : QObject(parent)
{
    follow();
}

void ZoBaseHelp::follow()
{
    // Checked on every call, as the implementation in use may have been replaced since.
    connect(&ZoBaseHelpPlatform::instance(), &ZoBaseHelpPlatform::consoleClosed, this, &ZoBaseHelp::consoleHidden,
            Qt::UniqueConnection);
}

QCoro::Task<Status> ZoBaseHelp::showConsole()
{
    follow();
    QPointer<ZoBaseHelp> self(this);
    const Status status = co_await ZoBaseHelpPlatform::instance().showConsole();
    if (!status && self)
        emit self->consoleHidden();
    co_return status;
}

QCoro::Task<Status> ZoBaseHelp::hideConsole()
{
    follow();
    co_return co_await ZoBaseHelpPlatform::instance().hideConsole();
}

}  // namespace vorta
