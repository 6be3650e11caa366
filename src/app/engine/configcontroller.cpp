#include "app/engine/configcontroller.h"

#include "app/base/loghelper.h"
#include "app/settings/paths.h"
#include "app/i18n/i18n.h"
#include "app/base/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace vorta {

namespace {

// A settings file as a JSON value; anything unreadable or unparsable reads as null, which the
// records treat as "no keys": every field keeps its default.
nlohmann::ordered_json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded()) {
        LogHelper::instance().e(QStringLiteral("settings file is not valid JSON, using defaults: ") + path);
        return nullptr;
    }
    return json;
}

Status writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return Error::plain(QStringLiteral("无法写入文件: %1 (%2)").arg(path, file.errorString()))
            .said(I18n::text("error_config_write"));
    return {};
}

// The first three parts of a dotted version, missing parts as 0; none when a part is not a
// decimal number.
std::optional<std::array<qint64, 3>> versionParts(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    std::array<qint64, 3> numbers{0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        numbers[i] = parts[i].toLongLong(&ok);
        // toLongLong() also takes signs and spaces, which a version part may not have.
        const bool digitsOnly = !parts[i].isEmpty() && std::all_of(parts[i].cbegin(), parts[i].cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
        if (!ok || !digitsOnly)
            return std::nullopt;
    }
    return numbers;
}

// Whether a configuration directory left by an earlier run must be started afresh: it has no
// version record, or the record names an older application. A record that cannot be read or
// compared keeps the directory: nothing is wiped on a guess.
bool mustWipe()
{
    if (!QFileInfo::exists(Files::versionConfig()))
        return true;
    const auto json = readJson(Files::versionConfig());
    if (!json.is_object())
        return false;
    const auto it = json.find("appVersion");
    if (it == json.end() || !it->is_string())
        return false;
    return ConfigController::compareVersions(QString::fromStdString(it->get<std::string>())) < 0;
}

// Starting afresh clears what older versions generated, never what the user chose or what we
// must put back: the preferences (Qt's settings file and its lock) and the remembered system
// proxy of a run that ended before it could restore it.
Status wipeGenerated(const QString &dir)
{
    static const QStringList kept{QStringLiteral("vorta.conf"), QStringLiteral("vorta.conf.lock"),
                                  QStringLiteral(".system-proxy-backup.json")};
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (kept.contains(entry.fileName()))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return Error::plain(QStringLiteral("无法清理配置目录: %1").arg(dir)).said(I18n::text("error_config_write"));
    }
    return {};
}

struct GeoFile {
    QString (*source)();
    QString (*destination)();
};

}  // namespace

ConfigController::ConfigController(QObject *parent) : ControllerBase(parent)
{
    // 192 random bits, hex encoded: the core's controller only answers callers that know it.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    m_coreSecret = QString::fromLatin1(bytes.toHex());
}

Status ConfigController::initConfig()
{
    const QString dir = Paths::config();

    // An older application's directory (or one without a version record) starts afresh.
    if (QFileInfo(dir).isDir() && mustWipe()) {
        if (Status wiped = wipeGenerated(dir); !wiped)
            return wiped;
    }
    if (!QDir().mkpath(dir))
        return Error::plain(QStringLiteral("无法创建配置目录: %1").arg(dir)).said(I18n::text("error_config_write"));

    // The core reads its geo data from here; a file the user already has is never overwritten.
    // A missing asset does not stop the settings below from being loaded and saved: it is
    // reported once everything else is in place.
    QStringList missing;
    const GeoFile geoFiles[] = {
        {&Files::assetsCountryMmdb, &Files::configCountryMmdb},
        {&Files::assetsGeoIP, &Files::configGeoIP},
        {&Files::assetsGeosite, &Files::configGeosite},
    };
    for (const GeoFile &geo : geoFiles) {
        const QString source = geo.source();
        const QString destination = geo.destination();
        if (QFileInfo::exists(destination))
            continue;
        if (!QFileInfo(source).isFile()) {
            missing << source;
            continue;
        }
        if (!QFile::copy(source, destination))
            return Error::plain(QStringLiteral("无法复制文件: %1").arg(source)).said(I18n::text("error_config_write"));
    }

    GuiConfig guiDefaults;
    guiDefaults.language = I18n::localeName();
    m_gui = GuiConfig::fromJson(readJson(Files::configConfig()), guiDefaults);
    m_version = VersionConfig::fromJson(readJson(Files::versionConfig()), VersionConfig{});
    emit guiConfigChanged();

    consoleLine(Files::configConfig());

    if (Status saved = saveConfig(); !saved)
        return saved;
    if (!missing.isEmpty())
        return Error::plain(QStringLiteral("缺少资源文件: %1").arg(missing.join(QStringLiteral(", "))))
            .said(I18n::text("error_assets_missing"));
    return {};
}

Status ConfigController::saveGuiConfig()
{
    return writeWhole(Files::configConfig(), QByteArray::fromStdString(m_gui.toJson().dump()));
}

Status ConfigController::saveVersionConfig()
{
    return writeWhole(Files::versionConfig(), QByteArray::fromStdString(m_version.toJson().dump()));
}

Status ConfigController::saveConfig()
{
    if (Status gui = saveGuiConfig(); !gui)
        return gui;
    return saveVersionConfig();
}

int ConfigController::compareVersions(const QString &version)
{
    const auto given = versionParts(version);
    const auto own = versionParts(QString::fromLatin1(kAppVersion));
    if (!given || !own)
        return 0;
    for (int i = 0; i < 3; ++i) {
        const qint64 difference = (*given)[i] - (*own)[i];
        if (difference != 0)
            return static_cast<int>(std::clamp<qint64>(difference, std::numeric_limits<int>::min(),
                                                       std::numeric_limits<int>::max()));
    }
    return 0;
}

QString ConfigController::selectedPath() const
{
    if (QDir::isAbsolutePath(m_gui.selected))
        return m_gui.selected;
    return QDir::cleanPath(Paths::config() + QLatin1Char('/') + m_gui.selected);
}

}  // namespace vorta
