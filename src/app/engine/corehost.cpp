/*
 * Switches the running core between the app's proxy configuration and its initial one. Each public
 * coroutine first selects a file on ConfigController. If the core runs, it then reads that file's
 * API settings, points CoreController at them, and asks the core to load the file, by path or by
 * content depending on loadsByContent.
 */
#include "app/engine/corehost.h"

#include "app/base/logger.h"
#include "app/engine/configcontroller.h"
#include "app/engine/corecontroller.h"
#include "app/i18n/i18n.h"
#include "app/settings/paths.h"

#include <QPointer>

namespace vorta {

CoreHost::CoreHost(ConfigController &config, CoreController &core, QObject *parent)
    : ControllerBase(parent), m_config(config), m_core(core)
{
}

QCoro::Task<void> CoreHost::settle()
{
    co_return;
}

QCoro::Task<Status> CoreHost::loadSelectedIntoCore()
{
    // The API settings must come from the newly selected file before setApi, because that file may
    // change the address or secret.
    const Status api = m_config.readClashCoreApi();
    if (!api)
        co_return api;
    m_core.setApi(m_config.clashCoreApiAddress(), m_config.clashCoreApiSecret());
    if (loadsByContent())
        co_return co_await m_core.changeConfigContent(m_config.selectedPath());
    co_return co_await m_core.changeConfig(m_config.selectedPath());
}

QCoro::Task<Status> CoreHost::reloadClashCore()
{
    // The QPointer detects this host being destroyed during the await, after which no member may
    // be touched.
    QPointer<CoreHost> self(this);
    m_config.setSelected(Files::makeProxyConfig());
    if (!coreRunning())
        co_return Status{};

    showStatus(I18n::text("status_switching_config"));
    const Status first = co_await loadSelectedIntoCore();
    if (!self)
        co_return first;
    if (first) {
        showStatus(QStringLiteral("fetchReloadConfig") + m_config.clashCoreApiAddress() + QStringLiteral("..."));
        co_return first;
    }
    consoleLine(QStringLiteral("reloadClashCore: ") + first.error().text());
    showStatus(I18n::text("status_reconfiguring"));
    // A single retry, whose status is returned whatever it is.
    co_return co_await loadSelectedIntoCore();
}

QCoro::Task<Status> CoreHost::stopClash()
{
    m_config.setSelected(Files::makeInitProxyConfig());
    if (!coreRunning())
        co_return Status{};
    co_return co_await loadSelectedIntoCore();
}

}  // namespace vorta
