#include "helper/statedirectory.h"

#include "app/platform/statefile.h"

#include <QFile>
#include <QJsonObject>

namespace vorta::service {

Status StateDirectory::ensure() const
{
    if (!QDir().mkpath(m_path))
        return Error::general(QStringLiteral("cannot create %1").arg(m_path));
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return {};
}

std::optional<InstallRecord> StateDirectory::readInstallRecord() const
{
    const auto stored = StateFile(installRecordFile()).read();
    if (!stored || !stored->has_value())
        return std::nullopt;
    const QJsonObject object = **stored;
    if (!object.value(QStringLiteral("uid")).isDouble())
        return std::nullopt;
    InstallRecord record;
    record.uid = static_cast<uint>(object.value(QStringLiteral("uid")).toInteger());
    record.port = object.value(QStringLiteral("port")).toInt();
    return record;
}

Status StateDirectory::writeInstallRecord(const InstallRecord &record) const
{
    const Status ready = ensure();
    if (!ready)
        return ready;
    return StateFile(installRecordFile())
        .write(QJsonObject{{QStringLiteral("uid"), static_cast<qint64>(record.uid)}, {QStringLiteral("port"), record.port}});
}

Status StateDirectory::removeInstallRecord() const
{
    return StateFile(installRecordFile()).remove();
}

}  // namespace vorta::service
