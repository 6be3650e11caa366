#pragma once
// The operations of the console plug-in and the implementation currently in use. Only classes
// derived from this one can be installed: the constructor is reserved to them.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <memory>

namespace vorta {

class ZoBaseHelpPlatform : public QObject {
    Q_OBJECT
public:
    ~ZoBaseHelpPlatform() override;

    // The implementation in use; by default the method-channel one.
    static ZoBaseHelpPlatform &instance();
    // Installs another implementation (a null pointer puts the default back).
    static void setInstance(std::unique_ptr<ZoBaseHelpPlatform> implementation);

    // An implementation that does not override these fails with "not implemented".
    virtual QCoro::Task<Status> showConsole();
    virtual QCoro::Task<Status> hideConsole();

signals:
    // The console went away without being asked to (the user closed it).
    void consoleClosed();

protected:
    ZoBaseHelpPlatform() = default;
};

}  // namespace vorta
