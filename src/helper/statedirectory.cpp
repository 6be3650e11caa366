/*
 * Creates the state directory and reads, writes and removes the install record, a JSON object with
 * uid and port stored through StateFile.
 */
#include "helper/statedirectory.h"

#include "app/platform/statefile.h"

#include <QFile>
#include <QJsonObject>

namespace vorta::service {

Status StateDirectory::ensure() const
{
    if (!QDir().mkpath(m_path))
        return Error::general(QStringLiteral("cannot create %1").arg(m_path));
    // 0711: only the owner lists or changes the directory, while group and others may only pass
    // through it to a file whose name they know.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return {};
}

Result<std::optional<InstallRecord>> StateDirectory::readInstallRecord() const
{
    const auto stored = StateFile(installRecordFile()).read();
    if (!stored)
        return stored.error();
    if (!stored->has_value())
        return std::optional<InstallRecord>{};
    const QJsonObject object = **stored;
    const QJsonValue uid = object.value(QStringLiteral("uid"));
    const double number = uid.toDouble(-1);
    // The uid must be a whole JSON number from 0 to 4294967294: a string "1000", 1000.5 or -1
    // makes the record an error rather than naming some user.
    if (!uid.isDouble() || number < 0 || number > 4294967294.0 || number != static_cast<qint64>(number))
        return Error::general(QStringLiteral("%1 names no valid user").arg(installRecordFile()));
    InstallRecord record;
    record.uid = static_cast<uint>(number);
    // A missing or non-numeric port reads as 0.
    record.port = object.value(QStringLiteral("port")).toInt();
    return std::optional<InstallRecord>{record};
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
