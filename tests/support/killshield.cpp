/*
 * Writes a pkill script that always exits 1 into a temporary folder kept for the program's
 * lifetime, then puts that folder first on PATH.
 */
#include "support/killshield.h"

#include <QFile>
#include <QTemporaryDir>

namespace vorta::test {

void shieldKillByName()
{
    // static keeps the folder, and the script in it, alive after the function returns.
    static QTemporaryDir bin;
    if (!bin.isValid())
        qFatal("cannot create a folder for the pkill shield");
    QFile script(bin.filePath(QStringLiteral("pkill")));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the pkill shield");
    script.write("#!/bin/sh\nexit 1\n");  // 1: nothing matched, as pkill says
    script.close();
    // The owner execute bit lets the shell run the script when it is found through PATH.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH"));
}

}  // namespace vorta::test
