#pragma once
// The files the service keeps in its state directory.

#include "app/base/result.h"

#include <QDir>
#include <QString>
#include <optional>

namespace vorta::service {

struct InstallRecord {
    uint uid = 0;   // the user who installed the service: the only caller it serves
    int port = 0;
};

class StateDirectory {
public:
    explicit StateDirectory(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    // Creates the directory: its owner alone may list or change it; others may only open the
    // files in it that are theirs (the served user's token).
    Status ensure() const;

    QString proxyStateFile() const { return file(QStringLiteral("proxy.json")); }
    QString dnsStateFile() const { return file(QStringLiteral("dns.json")); }
    QString installRecordFile() const { return file(QStringLiteral("install.json")); }
    QString coreLogFile() const { return file(QStringLiteral("core.log")); }
    QString tokenFile() const { return file(QStringLiteral("token")); }
    QString runFolder() const { return file(QStringLiteral("core")); }

    // None when the service is not installed; an error when the record cannot be trusted.
    Result<std::optional<InstallRecord>> readInstallRecord() const;
    Status writeInstallRecord(const InstallRecord &record) const;
    Status removeInstallRecord() const;

private:
    QString file(const QString &name) const { return QDir(m_path).filePath(name); }

    QString m_path;
};

}  // namespace vorta::service
