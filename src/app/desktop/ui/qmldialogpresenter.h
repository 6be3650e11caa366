#pragma once
// Shows the normal dialog (desktop/qml/NormalDialog.qml) in a window, above everything in it.

#include "app/screens/dialog/dialogpresenter.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vorta {

class QmlDialogPresenter final : public DialogPresenter {
public:
    QmlDialogPresenter(QQmlEngine *engine, QQuickWindow *window);

    QCoro::Task<std::optional<bool>> present(NormalDialogRequest request) override;

    static QUrl dialogUrl();

private:
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
};

}  // namespace vorta
