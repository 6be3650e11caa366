/*
 * Builds the core's YAML from the ConfigController's ports, DNS address and secret, the stored
 * allowLan flag and the requested modes. It writes the YAML through QSaveFile with owner-only
 * permissions. Builder exceptions are caught and turned into Errors; write failures are logged to
 * the console and reported with a translated message. updatePorts moves all three ports and saves
 * the controller's config.
 */
#include "app/engine/clashservice.h"

// The core configuration files: building them from the current settings and node list,
// writing them, and moving the ports they use.

#include "app/base/logger.h"
#include "app/engine/configbuilder.h"
#include "app/engine/configcontroller.h"
#include "app/engine/configtoyaml.h"
#include "app/engine/portutils.h"
#include "app/i18n/i18n.h"
#include "app/settings/paths.h"
#include "app/settings/storedkeys.h"

#include <QSaveFile>
#include <exception>

namespace vorta {

namespace {

const QString kSaveFailed = QStringLiteral("无法保存配置文件");

Error saveFailed(const QString &reason)
{
    consoleLine(QStringLiteral("保存配置文件时发生错误: ") + reason);
    // The general message stays fixed, while the text the user sees comes from the
    // "error_config_write" translation.
    return Error::general(kSaveFailed).said(I18n::text("error_config_write"));
}

}  // namespace

CoreFileSettings ClashService::fileSettings(const CoreModes &modes) const
{
    CoreFileSettings settings;
    settings.mixedPort = m_config.clashCoreMixedPort();
    settings.apiPort = m_config.clashCoreApiPort();
    settings.dnsListen = m_config.clashCoreDnsListen();
    settings.secret = m_config.coreSecret();
    // allowLan is not part of ConfigController; it is read from the plain store and defaults to
    // false.
    settings.allowLan = plainStore().value(StoredKeys::allowLan.key(), false).toBool();
    settings.proxyMode = modes.proxyMode;
    settings.routeMode = modes.routeMode;
    return settings;
}

Status ClashService::writeFileAtomically(const QString &path, const QByteArray &content)
{
    // Written beside the target and renamed over it: the core never reads half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error::general(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The files carry the controller secret: only the user may read them.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write counts as failure too; without commit the temporary file is discarded and the
    // target stays as it was.
    if (file.write(content) != content.size() || !file.commit())
        return Error::general(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return Status{};
}

Status ClashService::writeConfig(const QString &path, const QString &text)
{
    const Status written = writeFileAtomically(path, text.toUtf8());
    if (!written)
        return saveFailed(written.error().message);
    consoleLine(QStringLiteral("配置文件已成功保存到: ") + path);
    return Status{};
}

QCoro::Task<Result<QString>> ClashService::generateYamlConfig(QList<NodeMode> nodes, CoreModes modes)
{
    try {
        const BuiltConfig built = ConfigBuilder::proxyConfig(nodes, fileSettings(modes));
        // Nodes the builder could not use are logged at debug level only and leave the rest of the
        // config intact.
        for (const QString &skipped : built.skipped)
            log().debug(QStringLiteral("generateYamlConfig: node left out:"), skipped);
        co_return ConfigToYaml::toYaml(built.config);
    } catch (const std::exception &error) {
        co_return Error::general(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<Status> ClashService::saveConfigToFile(QString path, QList<NodeMode> nodes, CoreModes modes)
{
    const Result<QString> text = co_await generateYamlConfig(std::move(nodes), std::move(modes));
    if (!text)
        co_return saveFailed(text.error().message);
    co_return writeConfig(path, *text);
}

QCoro::Task<Status> ClashService::makeInitConfig(CoreModes modes)
{
    const QString path = Files::makeInitProxyConfig();
    QString text;
    try {
        text = ConfigToYaml::toYaml(ConfigBuilder::initConfig(fileSettings(modes)));
    } catch (const std::exception &error) {
        co_return saveFailed(QString::fromUtf8(error.what()));
    }
    co_return writeConfig(path, text);
}

QCoro::Task<Status> ClashService::updatePorts()
{
    ConfigController &config = m_config;

    // Starts one above the current mixed port, so the mixed port always moves, even when the
    // current one is free.
    const int mixedPort = findAvailablePort(config.clashCoreMixedPort() + 1);
    config.setClashCoreMixedPort(mixedPort);
    showStatus(I18n::fill("status_mixed_port", {{QStringLiteral("port"), QString::number(mixedPort)}}));

    // The API port search starts at the current port itself, so a free API port can stay as it is.
    const int apiPort = findAvailablePort(config.clashCoreApiPort());
    config.setClashCoreApiPort(apiPort);
    showStatus(I18n::fill("status_api_port", {{QStringLiteral("port"), QString::number(apiPort)}}));

    const QStringList pieces = config.clashCoreDnsListen().split(QLatin1Char(':'));
    bool isNumber = false;
    const int dnsPort = pieces.last().toInt(&isNumber, 10);
    // A non-numeric last piece stops here, after the two ports above have already been set but
    // before saveConfig.
    if (!isNumber)
        co_return Error::general(QStringLiteral("invalid DNS listen address: ") + config.clashCoreDnsListen());
    config.setClashCoreDnsListen(pieces.first() + QLatin1Char(':') + QString::number(findAvailablePort(dnsPort)));

    // All three ports are persisted together through saveConfig, and its Status is returned.
    co_return config.saveConfig();
}

}  // namespace vorta
