#pragma once
// The native side of the console plug-in (channel "zo_base_help"): "showConsole" opens the
// console window, "hideConsole" hides it. The plug-in follows the line logger from the moment it
// is registered, so the console also shows what happened before it was opened.

#include "app/platform/console/methodchannelhandler.h"

#include <QPointer>
#include <QStringList>
#include <memory>

namespace vorta {

class ConsoleWindow;
class MethodChannels;

class ZoBaseHelpPlugin final : public MethodChannelHandler {
public:
    static constexpr const char *kRegistrationKey = "ZoBaseHelpPlugin";
    static constexpr int kBacklog = 500;

    ZoBaseHelpPlugin();
    ~ZoBaseHelpPlugin() override;

    // Registers a new plug-in under the channel "zo_base_help".
    static void registerWith(MethodChannels &registry);

    QCoro::Task<Result<QVariant>> invokeMethod(QString method, QVariant arguments) override;

    // The console window, once it has been opened.
    ConsoleWindow *window() const { return m_window; }

private:
    void onLine(const QString &line);
    ConsoleWindow &ensureWindow();

    MethodChannels *m_registry = nullptr;
    QPointer<ConsoleWindow> m_window;
    QStringList m_backlog;
    int m_listener = 0;
};

}  // namespace vorta
