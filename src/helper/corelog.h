#pragma once
// The core's output, appended to a log file readable by root alone. The file is capped: past
// kMaxSize it becomes "<file>.1" (replacing the older one) and a new file starts, so a core that
// runs for weeks never fills the disk.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vorta::service {

class CoreLog {
public:
    static constexpr qint64 kMaxSize = 5 * 1024 * 1024;

    explicit CoreLog(QString path) : m_path(std::move(path)) {}

    void append(const QByteArray &output);

private:
    bool open();
    void rotate();

    QString m_path;
    QFile m_file;
};

}  // namespace vorta::service
