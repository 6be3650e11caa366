/*
 * Builds a NormalDialogRequest with the localized title and hands it to the presenter given
 * through setPresenter, then awaits its answer. With no presenter set, it logs the message and
 * answers none.
 */
#include "app/screens/dialog/dialogcontroller.h"

#include "app/base/loghelper.h"
#include "app/i18n/i18n.h"

namespace vorta {

QCoro::Task<std::optional<bool>> DialogController::showNormalDialog(QString cancelLabel, QString message,
                                                                     QString confirmLabel)
{
    // Keep the presenter alive for this dialog even if it is replaced meanwhile.
    const std::shared_ptr<DialogPresenter> presenter = m_presenter;
    if (!presenter) {
        LogHelper::instance().e(QStringLiteral("no dialog presenter; dismissed: ") + message);
        co_return std::nullopt;
    }
    NormalDialogRequest request{I18n::text("dialog_title"), std::move(message), std::move(cancelLabel),
                                std::move(confirmLabel)};
    // The presenter's answer is returned unchanged.
    co_return co_await presenter->present(std::move(request));
}

}  // namespace vorta
