/*
 * Keeps the service's token in a file. ensure reuses the stored token only when the file passes
 * its checks; otherwise it calls create, which writes a fresh token from generate through a
 * temporary file renamed into place. matches compares a request's token with it. A token is always
 * 64 hex characters, the form wellFormed demands of a stored one.
 */
#include "helper/servicetoken.h"

#include <QFile>
#include <QRandomGenerator>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorta::service {

namespace {

constexpr qsizetype kTokenBytes = 32;

bool wellFormed(const QByteArray &token)
{
    if (token.size() != kTokenBytes * 2)
        return false;
    for (const char c : token) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

QString systemError(const QString &what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QByteArray ServiceToken::generate()
{
    QByteArray bytes(kTokenBytes, Qt::Uninitialized);
    // The 32 bytes are filled as eight 32-bit words, then toHex doubles them to 64 characters.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
                                         reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    return bytes.toHex();
}

Result<QByteArray> ServiceToken::create(const QString &path, uint ownerUid)
{
    const QByteArray token = generate();
    // A new file beside the old one, renamed over it: a reader never sees half a token, and a
    // link planted at the temporary name is not followed (O_EXCL).
    const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
    ::unlink(temporary.constData());
    // Created with mode 0600; the temporary was unlinked just before, so a leftover from an
    // earlier failed attempt does not make O_EXCL fail.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error::general(systemError(QStringLiteral("cannot create"), path));
    const QByteArray line = token + '\n';
    const bool written = ::write(fd, line.constData(), line.size()) == line.size();
    // A group of -1 leaves the group unchanged; if fchown fails, the file still counts as owned
    // when this process already runs as ownerUid, since it then created the file as that user.
    const bool owned = ::fchown(fd, ownerUid, static_cast<gid_t>(-1)) == 0 || ::geteuid() == ownerUid;
    ::close(fd);
    if (!written || !owned || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const Error error = Error::general(systemError(QStringLiteral("cannot write"), path));
        ::unlink(temporary.constData());
        return error;
    }
    return token;
}

Result<QByteArray> ServiceToken::ensure(const QString &path, uint ownerUid)
{
    // O_NOFOLLOW refuses a link at the path and O_NONBLOCK keeps a FIFO there from blocking the
    // open; any failure, a missing file included, falls through to create.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info = {};
        // Two bytes past the 64 leave room for the newline and one more, so an over-long file is
        // still over 64 characters after trimming and fails wellFormed.
        char buffer[kTokenBytes * 2 + 2] = {};
        const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ownerUid &&
                            (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
        const ssize_t length = usable ? ::read(fd, buffer, sizeof buffer) : -1;
        ::close(fd);
        const QByteArray token = length > 0 ? QByteArray(buffer, length).trimmed() : QByteArray();
        if (wellFormed(token))
            return token;
    }
    return create(path, ownerUid);
}

bool ServiceToken::matches(const QByteArray &expected, const QByteArray &given)
{
    // An empty expected token never matches, so a service without a token refuses everyone; only a
    // length mismatch ends the comparison early.
    if (expected.isEmpty() || expected.size() != given.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return difference == 0;
}

}  // namespace vorta::service
