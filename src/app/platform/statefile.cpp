/*
 * Reads, writes and deletes one JSON object at a fixed path. read() separates a missing file (an
 * empty optional) from one that cannot be opened or parsed (an error). write() creates the parent
 * folders and replaces the file through QSaveFile with owner-only permissions. remove() treats an
 * absent file as already done.
 */
#include "app/platform/statefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace vorta {

bool StateFile::exists() const
{
    return QFileInfo::exists(m_path);
}

Result<std::optional<QJsonObject>> StateFile::read() const
{
    QFile file(m_path);
    // A missing file is not an error: it means nothing is remembered.
    if (!file.exists())
        return std::optional<QJsonObject>{};
    if (!file.open(QIODevice::ReadOnly))
        return Error::general(QStringLiteral("cannot read %1: %2").arg(m_path, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Valid JSON that is an array or a scalar is rejected as well, since only an object can be
    // returned.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return Error::general(QStringLiteral("cannot parse %1").arg(m_path));
    return std::optional<QJsonObject>{document.object()};
}

Status StateFile::write(const QJsonObject &object) const
{
    const QFileInfo info(m_path);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        return Error::general(QStringLiteral("cannot create %1").arg(info.absolutePath()));
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return Error::general(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // Until commit() the data goes to a temporary file, which is then renamed over the target, so
    // a failed write leaves any earlier file untouched.
    if (!file.commit())
        return Error::general(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
    return {};
}

Status StateFile::remove() const
{
    // Checking existence first makes removing an absent file a success rather than an error.
    if (QFile::exists(m_path) && !QFile::remove(m_path))
        return Error::general(QStringLiteral("cannot remove %1").arg(m_path));
    return {};
}

}  // namespace vorta
