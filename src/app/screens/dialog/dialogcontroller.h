#pragma once
// The one modal question of the screens: a fixed title, a text and two buttons chosen by the caller.

#include "app/base/controllerbase.h"
#include "app/screens/dialog/dialogpresenter.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vorta {

class DialogController : public ControllerBase {
    Q_OBJECT
public:
    using ControllerBase::ControllerBase;

    // True when the confirm button was pressed, false for the cancel button, none when the dialog
    // was dismissed (a click beside it, Escape) or there is no screen to show it on.
    QCoro::Task<std::optional<bool>> showNormalDialog(QString cancelLabel, QString message, QString confirmLabel);

    // Set by the root view once its window exists.
    void setPresenter(std::shared_ptr<DialogPresenter> presenter) { m_presenter = std::move(presenter); }

private:
    std::shared_ptr<DialogPresenter> m_presenter;
};

}  // namespace vorta
