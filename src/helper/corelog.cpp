/*
 * Appends core output to a size-capped file, opening the file lazily on the first write and again
 * after each rotation.
 */
#include "helper/corelog.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorta::service {

bool CoreLog::open()
{
    if (m_file.isOpen())
        return true;
    // O_NOFOLLOW makes the open fail when the path is a symbolic link, and O_CLOEXEC keeps the
    // descriptor out of child processes. The 0600 mode applies only when the file is created.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // With AutoCloseHandle, the QFile owns the descriptor from here on; the descriptor is closed
    // by hand only when this open fails.
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

void CoreLog::rotate()
{
    m_file.close();
    const QString previous = m_path + QStringLiteral(".1");
    QFile::remove(previous);
    QFile::rename(m_path, previous);
}

void CoreLog::append(const QByteArray &output)
{
    if (output.isEmpty() || !open())
        return;
    // Rotation happens before the write that would pass the cap. At 5 MiB minus 10 bytes, a
    // 20-byte chunk goes into a fresh file, and a chunk larger than kMaxSize still lands whole in
    // the new file.
    if (m_file.size() + output.size() > kMaxSize) {
        rotate();
        if (!open())
            return;
    }
    m_file.write(output);
    m_file.flush();
}

}  // namespace vorta::service
