#pragma once
// Where the installed service lives: a root-owned copy of the service, the core and the geo data,
// so that what root later runs cannot be replaced by the user who installed it.
//   <folder>/bin/<service>   <folder>/bin/<core>   <folder>/dep/<geo data files>
// The service finds its core beside itself and the geo data in "../dep", whether it runs from
// this copy or, unregistered, from an asset folder laid out the same way.

#include "app/base/result.h"

#include <QString>

namespace vorta::service {

class InstallLocation {
public:
    explicit InstallLocation(QString folder) : m_folder(std::move(folder)) {}

    // /usr/local/libexec/vorta on Linux, /Library/PrivilegedHelperTools/vorta on macOS.
    static QString defaultFolder();

    const QString &folder() const { return m_folder; }
    QString serviceExecutable() const;

    // Copies the running service, the core beside it and the geo data into the folder, all
    // owned by root and writable by root alone, and checks the result.
    Status install(const QString &runningServiceFolder) const;
    Status remove() const;

private:
    QString m_folder;
};

}  // namespace vorta::service
