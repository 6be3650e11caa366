#pragma once
// A small JSON file that remembers what the user had before we changed a system setting. It is
// written atomically (a crash never leaves half a file) and readable by its owner only.

#include "app/base/result.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vorta {

class StateFile {
public:
    explicit StateFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    bool exists() const;
    // The remembered object; none when the file is missing. A file that cannot be parsed is an
    // error, never silently "nothing remembered": that would lose the user's settings.
    Result<std::optional<QJsonObject>> read() const;
    Status write(const QJsonObject &object) const;
    Status remove() const;

private:
    QString m_path;
};

}  // namespace vorta
