#pragma once
// How the one modal dialog reaches the screen. The controller decides what to ask; the ui half
// implements this with a QML dialog on top of the current route.

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace vorta {

struct NormalDialogRequest {
    QString title;
    QString message;       // plain text
    QString cancelLabel;   // first button
    QString confirmLabel;  // second button
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Shows one dialog above whatever is shown (earlier dialogs stay below) and completes when it
    // closes: true for the confirm button, false for the cancel button, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> present(NormalDialogRequest request) = 0;
};

}  // namespace vorta
