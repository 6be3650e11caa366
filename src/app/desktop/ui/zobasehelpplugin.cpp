/*
 * Serves a method channel that shows a console window of log lines. From construction it listens
 * for the logger's "log" events and keeps the latest kBacklog lines. A window opened later starts
 * with that backlog and then receives each new line. showConsole creates the window on first use,
 * and a user close sends "consoleClosed" back to the app.
 */
#include "app/desktop/ui/zobasehelpplugin.h"

#include "app/platform/console/methodchannels.h"
#include "app/platform/console/methodchannelzobasehelp.h"
#include "app/desktop/ui/consolewindow.h"
#include "app/base/logger.h"

namespace vorta {

namespace {
const QString kChannel = QString::fromLatin1(MethodChannelZoBaseHelp::kChannel);
}

ZoBaseHelpPlugin::ZoBaseHelpPlugin()
{
    m_listener = log().event().on(QStringLiteral("log"), [this](const QVariant &line) { onLine(line.toString()); });
}

ZoBaseHelpPlugin::~ZoBaseHelpPlugin()
{
    log().event().off(m_listener);
    delete m_window.data();
}

void ZoBaseHelpPlugin::registerWith(MethodChannels &registry)
{
    auto plugin = std::make_shared<ZoBaseHelpPlugin>();
    plugin->m_registry = &registry;
    registry.registerNative(kChannel, std::move(plugin));
}

void ZoBaseHelpPlugin::onLine(const QString &line)
{
    m_backlog << line;
    // At most one line is dropped per call, so once full the backlog stays at kBacklog lines.
    if (m_backlog.size() > kBacklog)
        m_backlog.removeFirst();
    if (m_window)
        m_window->appendLine(line);
}

ConsoleWindow &ZoBaseHelpPlugin::ensureWindow()
{
    if (!m_window) {
        m_window = new ConsoleWindow;
        m_window->setLines(m_backlog);
        MethodChannels *registry = m_registry;
        // The registry pointer is copied into the lambda, so the connection does not capture the
        // plug-in itself.
        QObject::connect(m_window, &ConsoleWindow::closedByUser, [registry] {
            if (registry)
                registry->sendToApp(kChannel, QStringLiteral("consoleClosed"));
        });
    }
    return *m_window;
}

QCoro::Task<Result<QVariant>> ZoBaseHelpPlugin::invokeMethod(QString method, QVariant)
{
    if (method == QLatin1String("showConsole")) {
        ConsoleWindow &window = ensureWindow();
        window.show();
        window.raise();
        window.activateWindow();
        co_return QVariant();
    }
    if (method == QLatin1String("hideConsole")) {
        if (m_window)
            m_window->hide();
        co_return QVariant();
    }
    // Any other method name fails with an error worded as a missing plug-in method.
    co_return Error::general(QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
                                 .arg(method, kChannel));
}

}  // namespace vorta
