/*
 * Shows a request as a QML dialog and awaits its answer. The component is created under the
 * window's content item with the request's texts as initial properties, then opened. Its answered
 * signal goes through a heap relay that the coroutine awaits. An answer of 1 maps to true and any
 * other non-negative value to false. A failed creation or a destroyed dialog gives no answer.
 */
#include "app/desktop/ui/qmldialogpresenter.h"

#include "app/base/loghelper.h"
#include "app/desktop/ui/dialoganswerrelay.h"

#include <QCoro/QCoroSignal>
#include <QQmlComponent>
#include <QQuickItem>

namespace vorta {

QmlDialogPresenter::QmlDialogPresenter(QQmlEngine *engine, QQuickWindow *window) : m_engine(engine), m_window(window)
{
}

QUrl QmlDialogPresenter::dialogUrl()
{
    return QUrl(QStringLiteral("qrc:/Vorta/desktop/qml/NormalDialog.qml"));
}

QCoro::Task<std::optional<bool>> QmlDialogPresenter::present(NormalDialogRequest request)
{
    if (!m_engine || !m_window)
        co_return std::nullopt;

    QQmlComponent component(m_engine, dialogUrl());
    const QVariantMap properties{
        {QStringLiteral("parent"), QVariant::fromValue<QObject *>(m_window->contentItem())},
        {QStringLiteral("title"), request.title},
        {QStringLiteral("message"), request.message},
        {QStringLiteral("cancelLabel"), request.cancelLabel},
        {QStringLiteral("confirmLabel"), request.confirmLabel},
    };
    QPointer<QObject> dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        LogHelper::instance().e(QStringLiteral("dialog could not be created: ") + component.errorString());
        co_return std::nullopt;
    }
    // Owned by the window, so it goes with it; deleted here once answered.
    dialog->setParent(m_window);

    // The relay lives on the heap: the awaited signal is delivered queued, after this frame may
    // already have moved on.
    auto *relay = new DialogAnswerRelay;
    QObject::connect(dialog, SIGNAL(answered(int)), relay, SLOT(answer(int)));
    // A dialog destroyed before it answers, for example together with its window, still wakes the
    // awaiting coroutine, with -1.
    QObject::connect(dialog, &QObject::destroyed, relay, [relay] { relay->answer(-1); });
    QMetaObject::invokeMethod(dialog, "open");

    const int answer = co_await qCoro(relay, &DialogAnswerRelay::answered);
    relay->deleteLater();
    // The dialog may already be gone, as in the destroyed case, so the QPointer is checked before
    // deleting.
    if (dialog)
        dialog->deleteLater();
    if (answer < 0)
        co_return std::nullopt;
    co_return answer == 1;
}

}  // namespace vorta
