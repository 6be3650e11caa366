#pragma once
// Starting a coroutine without waiting for it. Whatever it fails with is reported on standard
// error instead of vanishing with the dropped task.

#include "app/base/result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdio>
#include <exception>
#include <type_traits>

namespace vorta {

namespace detail {
inline void reportDetachedFailure(const QString &what, const QString &message)
{
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(what), qPrintable(message));
}

template <typename T>
QCoro::Task<void> runDetached(QCoro::Task<T> task, QString what)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else if constexpr (std::is_same_v<T, Status>) {
            const Status status = co_await std::move(task);
            if (!status)
                reportDetachedFailure(what, status.error().text());
        } else {
            co_await std::move(task);
        }
    } catch (const std::exception &error) {
        reportDetachedFailure(what, QString::fromUtf8(error.what()));
    } catch (...) {
        reportDetachedFailure(what, QStringLiteral("unknown error"));
    }
}
}  // namespace detail

// `what` names the operation in the report, e.g. "GlobalController.init".
template <typename T>
void startDetached(QCoro::Task<T> task, const QString &what)
{
    [[maybe_unused]] auto running = detail::runDetached(std::move(task), what);
}

}  // namespace vorta
