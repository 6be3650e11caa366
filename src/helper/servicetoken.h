#pragma once
// The secret that proves a caller may use the service: random, made at install, kept in a file
// that only the served user (and root) can read. The client sends it with every request.

#include "app/base/result.h"

#include <QByteArray>
#include <QString>

namespace vorta::service {

class ServiceToken {
public:
    // A fresh token: 32 random bytes from the system's generator, as hex.
    static QByteArray generate();
    // Writes a fresh token to `path`, owned by `ownerUid` and readable by that user only.
    static Result<QByteArray> create(const QString &path, uint ownerUid);
    // The token in `path` when it is there, well-formed, a regular file owned by `ownerUid` and
    // hidden from everyone else; otherwise a fresh one is written in its place.
    static Result<QByteArray> ensure(const QString &path, uint ownerUid);

    // Compares in time that does not depend on where the texts differ.
    static bool matches(const QByteArray &expected, const QByteArray &given);
};

}  // namespace vorta::service
