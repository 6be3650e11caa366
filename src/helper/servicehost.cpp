#include "helper/servicehost.h"

#include "app/base/logger.h"
#include "app/settings/environment.h"
#include "helper/servicetoken.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace vorta::service {

ServiceHost::ServiceHost(const ServiceOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_state(options.stateDirectory)
{
    // The installing user is the one we serve; run without an installation (tests, by hand),
    // the user we run as. A record that cannot be read names nobody: serving root instead
    // would hand the machine to whoever can reach the port.
    const auto record = m_state.readInstallRecord();
    if (!record) {
        consoleLine(QStringLiteral("the install record cannot be trusted (%1): every caller is refused until the "
                                   "service is installed again")
                        .arg(record.error().message));
    } else {
        m_servedUid = record->has_value() ? (*record)->uid : static_cast<uint>(getuid());
    }
}

bool ServiceHost::start()
{
    const Status ready = m_state.ensure();
    if (!ready) {
        std::fprintf(stderr, "%s\n", qPrintable(ready.error().message));
        return false;
    }
    ApiSettings settings;
    settings.serviceDirectory = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    settings.coreName = Environment::coreExecutableName();
    settings.runFolder = m_state.runFolder();
    settings.geoDataFolder = QDir::cleanPath(settings.serviceDirectory + QStringLiteral("/../dep"));
    settings.servedUid = m_servedUid;
    if (m_servedUid) {
        const auto token = ServiceToken::ensure(m_state.tokenFile(), *m_servedUid);
        if (token)
            settings.token = *token;
        else
            consoleLine(QStringLiteral("no service token (%1): every caller is refused").arg(token.error().message));
    }

    m_core = std::make_unique<CoreRunner>(m_state.coreLogFile());
    m_traffic = std::make_unique<TrafficSwitch>(m_state, m_servedUid.value_or(static_cast<uint>(getuid())));
    m_api = std::make_unique<ServiceApi>(settings, *m_core, *m_traffic);
    m_server = std::make_unique<HttpServer>([this](HttpRequest request) { return m_api->handle(std::move(request)); });
    m_server->setCallerCheck([this](const TcpEndpoint &peer, const TcpEndpoint &local) {
        return m_api->identifyCaller(peer, local);
    });
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_options.port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", m_options.port, qPrintable(m_server->errorString()));
        return false;
    }
    // Whenever the core ends, asked to or not, the proxy it served must not stay pointed at it.
    connect(m_core.get(), &CoreRunner::ended, this, [this](int, bool asked) {
        if (!m_shuttingDown)
            restoreSettings(asked ? QStringLiteral("the core was stopped") : QStringLiteral("the core died"));
    });
    consoleLine(QStringLiteral("vorta service %1 listening on 127.0.0.1:%2").arg(QCoreApplication::applicationVersion()).arg(m_server->port()));
    // A previous instance that ended abruptly may have left the proxy pointing at a core that
    // no longer runs.
    restoreSettings(QStringLiteral("starting"));
    return true;
}

QCoro::Task<void> ServiceHost::restoreSettings(QString reason)
{
    try {
        const Status status = co_await m_traffic->restoreRemembered();
        if (!status)
            consoleLine(QStringLiteral("restoring the user's settings (%1) failed: %2").arg(reason, status.error().message));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("restoring the user's settings failed: ") + QString::fromLocal8Bit(error.what()));
    }
}

QCoro::Task<void> ServiceHost::shutdown()
{
    if (m_shuttingDown)
        co_return;
    m_shuttingDown = true;
    try {
        if (m_core)
            co_await m_core->stop();
        if (m_traffic)
            co_await restoreSettings(QStringLiteral("stopping"));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("shutdown: ") + QString::fromLocal8Bit(error.what()));
    }
    consoleLine(QStringLiteral("vorta service stopped"));
    QCoreApplication::exit(0);
}

}  // namespace vorta::service
