#pragma once
// Base of the client's controllers: QObjects with an on-init hook (run when the controller is
// registered) and an on-close hook (run when it is removed, e.g. when a screen's route leaves).

#include <QObject>

namespace vorta {

class ControllerBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void onInit() {}
    virtual void onClose() {}
};

}  // namespace vorta
