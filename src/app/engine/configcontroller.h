#pragma once
// Owns the client's files on disk and the settings the core engine needs at run time.

#include "app/settings/guiconfig.h"
#include "app/settings/versionconfig.h"
#include "app/base/result.h"
#include "app/base/controllerbase.h"

namespace vorta {

class ConfigController : public ControllerBase {
    Q_OBJECT
    Q_PROPERTY(QString clashCoreApiAddress READ clashCoreApiAddress NOTIFY clashCoreApiAddressChanged)
    Q_PROPERTY(int clashCoreMixedPort READ clashCoreMixedPort NOTIFY clashCoreMixedPortChanged)
    Q_PROPERTY(int clashCoreApiPort READ clashCoreApiPort NOTIFY clashCoreApiPortChanged)
    Q_PROPERTY(QString clashCoreDnsListen READ clashCoreDnsListen NOTIFY clashCoreDnsListenChanged)
    Q_PROPERTY(int serviceApiPort READ serviceApiPort CONSTANT)
public:
    explicit ConfigController(QObject *parent = nullptr);

    // Prepares the configuration directory (first run, upgrade, geo data files), loads both
    // settings files over their defaults and writes them back. Unreadable files and keys of the
    // wrong type fall back to their defaults. A geo data file missing from the asset folder is
    // reported as an error after everything else has been done.
    Status initConfig();
    Status saveGuiConfig();
    Status saveVersionConfig();
    Status saveConfig();
    // Reads the core API address, secret and mixed port from the core configuration file in use.
    Status readClashCoreApi();
    // Negative when `version` is older than the application's own version, 0 when equal, positive when newer.
    // Only the first three dotted parts count; missing parts count as 0. A version with a part that is
    // not a decimal number compares as equal, so such a directory is kept.
    static int compareVersions(const QString &version);

    const GuiConfig &guiConfig() const { return m_gui; }
    const VersionConfig &versionConfig() const { return m_version; }
    // The core configuration file in use (a name inside the configuration directory, or a full path).
    QString selected() const { return m_gui.selected; }
    void setSelected(const QString &selected) { m_gui.selected = selected; }
    // `selected` resolved against the configuration directory.
    QString selectedPath() const;

    QString clashCoreApiAddress() const { return m_apiAddress; }
    QString clashCoreApiSecret() const { return m_apiSecret; }
    int clashCoreMixedPort() const { return m_mixedPort; }
    int clashCoreApiPort() const { return m_apiPort; }
    QString clashCoreDnsListen() const { return m_dnsListen; }
    int serviceApiPort() const { return m_serviceApiPort; }

    void setClashCoreMixedPort(int port);
    void setClashCoreApiPort(int port);
    void setClashCoreDnsListen(const QString &listen);

    // The controller secret written into every core configuration file of this run: random,
    // 128 bits or more, new at each start of the application.
    QString coreSecret() const { return m_coreSecret; }

signals:
    void clashCoreApiAddressChanged();
    void clashCoreMixedPortChanged();
    void clashCoreApiPortChanged();
    void clashCoreDnsListenChanged();
    void guiConfigChanged();

private:
    GuiConfig m_gui;
    VersionConfig m_version;
    QString m_apiAddress = QStringLiteral("127.0.0.1:9799");
    QString m_apiSecret;
    int m_mixedPort = 9788;
    int m_apiPort = 9799;
    QString m_dnsListen = QStringLiteral(":1035");
    int m_serviceApiPort = 9899;
    QString m_coreSecret;
};

}  // namespace vorta
