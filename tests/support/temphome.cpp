/*
 * Points HOME and the four XDG base-directory variables into a QTemporaryDir for as long as one
 * object lives, and puts back every variable it touched when that object is destroyed. Every
 * change goes through set(). set() saves a variable's earlier state only the first time that name
 * is touched, so PATH and VORTA_ASSETS_DIR are also returned to their values from before the
 * object existed. makeAssets and recordCommand write files inside the temporary folder and point
 * variables at them. allFiles lists everything written below it, hidden files included.
 */
#include "support/temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace vorta::test {

TempHome::TempHome()
{
    // With test mode on, QStandardPaths answers with its own test locations. Turning it off makes
    // it resolve folders from the variables set below.
    QStandardPaths::setTestModeEnabled(false);
    set("HOME", m_dir.path().toUtf8());
    set("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    set("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    set("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    set("XDG_STATE_HOME", (m_dir.path() + QStringLiteral("/.local/state")).toUtf8());
    QDir().mkpath(m_dir.path() + QStringLiteral("/.config"));
}

TempHome::~TempHome()
{
    // Each entry either restores the saved value or unsets the variable. The saved flag matters
    // because qgetenv alone cannot tell an unset variable from an empty one.
    for (const auto &[name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

void TempHome::set(const char *name, const QByteArray &value)
{
    // Only the first call for a name records state. For example, PATH changed by two recordCommand
    // calls is restored to the PATH from before the first call.
    if (!m_saved.count(name))
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

QString TempHome::configDir() const
{
    return m_dir.path() + QStringLiteral("/.config/vorta");
}

QString TempHome::makeAssets()
{
    const QString assets = m_dir.path() + QStringLiteral("/assets");
    QDir().mkpath(assets + QStringLiteral("/dep"));
    QDir().mkpath(assets + QStringLiteral("/bin"));
    for (const char *name : {"Country.mmdb", "geoip.dat", "geosite.dat"}) {
        QFile file(assets + QStringLiteral("/dep/") + QLatin1String(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(name);
    }
    set("VORTA_ASSETS_DIR", assets.toUtf8());
    return assets;
}

QString TempHome::recordCommand(const QString &name)
{
    const QString bin = m_dir.path() + QStringLiteral("/fakebin");
    const QString record = m_dir.path() + QStringLiteral("/") + name + QStringLiteral(".calls");
    QDir().mkpath(bin);
    QFile script(bin + QLatin1Char('/') + name);
    if (script.open(QIODevice::WriteOnly)) {
        script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The fakebin folder is shared by all recorded commands, so a second call finds PATH already
    // starting with it and does not prepend it again.
    if (!path.startsWith(bin.toUtf8() + ':'))
        set("PATH", bin.toUtf8() + ':' + path);
    return record;
}

QStringList TempHome::allFiles() const
{
    QStringList files;
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

}  // namespace vorta::test
