#pragma once
// What the core that runs as root may load. The caller's configuration file is read without
// following links and only when the caller owns it; everything that would make the core read or
// write outside its own folder, open its controller beyond loopback or to web pages, or change
// the machine beyond the proxy is removed; the result goes into a root-owned run folder, which
// becomes the core's "-d".

#include "app/base/result.h"

#include <QByteArray>
#include <QString>

namespace vorta::service {

constexpr qint64 kMaxConfigurationBytes = 16 * 1024 * 1024;

// Reads `fileName` inside `directory`; both must belong to `callerUid`, neither may be a link.
Result<QByteArray> readCallerConfiguration(const QString &directory, const QString &fileName, uint callerUid);

// The configuration without the keys the root core must not act on, its controller on loopback
// and closed to browsers, and its log level no more talkative than "info".
Result<QByteArray> sanitizeConfiguration(const QByteArray &yaml);

class RunFolder {
public:
    explicit RunFolder(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    QString configurationFile() const;
    // Creates the folder (root's alone), writes the configuration and copies the geo data files
    // from `geoDataFolder` (when it exists), which the core reads from its own folder.
    Status prepare(const QByteArray &configuration, const QString &geoDataFolder) const;

private:
    QString m_path;
};

}  // namespace vorta::service
