#pragma once
// Adapters for the start-up and exit steps that call into other controllers. Each step names the
// operation it needs; while that operation does not exist yet on the controller, the step is
// skipped with a developer log line instead of failing the build.

#include "app/common/loghelper.h"
#include "app/common/result.h"
#include "app/utils/detached.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <type_traits>

namespace vorta::startup {

template <typename T>
struct IsTask : std::false_type {};
template <typename T>
struct IsTask<QCoro::Task<T>> : std::true_type {
    using Value = T;
};

inline void skipped(const char *operation)
{
    LogHelper::instance().d(QStringLiteral("start-up: %1 is not available, step skipped").arg(QLatin1String(operation)));
}

// Awaits an operation's result if it is a task; a Status (direct or awaited) is handed on, any
// other result counts as success.
template <typename R>
QCoro::Task<Status> asStatus(R result);

// Calls `call` and turns whatever it returns (nothing, a Status, a task) into a Status.
template <typename Call>
QCoro::Task<Status> callStep(Call call)
{
    if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
        call();
        co_return Status{};
    } else {
        co_return co_await asStatus(call());
    }
}

template <typename R>
QCoro::Task<Status> asStatus(R result)
{
    if constexpr (IsTask<R>::value) {
        if constexpr (std::is_same_v<typename IsTask<R>::Value, Status>) {
            co_return co_await std::move(result);
        } else {
            co_await std::move(result);
            co_return Status{};
        }
    } else if constexpr (std::is_same_v<R, Status>) {
        co_return result;
    } else {
        co_return Status{};
    }
}

template <typename Service>
QCoro::Task<Status> serviceInitConfig(Service &service)
{
    if constexpr (requires { service.initConfig(); }) {
        co_return co_await callStep([&service] { return service.initConfig(); });
    } else {
        skipped("ServiceController.initConfig");
        co_return Status{};
    }
}

template <typename Service>
QCoro::Task<Status> probeService(Service &service)
{
    if constexpr (requires { service.isCanOperationService(); }) {
        co_return co_await callStep([&service] { return service.isCanOperationService(); });
    } else {
        skipped("ServiceController.isCanOperationService");
        co_return Status{};
    }
}

template <typename Tray>
QCoro::Task<Status> initTray(Tray &tray)
{
    if constexpr (requires { tray.initTray(); }) {
        co_return co_await callStep([&tray] { return tray.initTray(); });
    } else {
        skipped("TrayController.initTray");
        co_return Status{};
    }
}

// Started, not awaited.
template <typename Window>
void startInitWindow(Window &window)
{
    if constexpr (requires { window.initWindow(); }) {
        startDetached(callStep([&window] { return window.initWindow(); }), QStringLiteral("WindowController.initWindow"));
    } else {
        skipped("WindowController.initWindow");
    }
}

// The core goes down through the privileged service when it runs one, else directly.
template <typename Service, typename Core>
QCoro::Task<void> stopCore(Service &service, Core &core)
{
    if constexpr (requires { service.serviceIsRuning(); service.fetchStop(); }) {
        if (service.serviceIsRuning()) {
            co_await callStep([&service] { return service.fetchStop(); });
            co_return;
        }
    } else {
        skipped("ServiceController.serviceIsRuning/fetchStop");
    }
    if constexpr (requires { core.stopClashCore(); }) {
        co_await callStep([&core] { return core.stopClashCore(); });
    } else {
        skipped("ClashService.stopClashCore");
    }
}

template <typename Controller>
void dispose(Controller &controller, const char *operation)
{
    if constexpr (requires { controller.dispose(); })
        controller.dispose();
    else
        skipped(operation);
}

}  // namespace vorta::startup
