#include "support/temphome.h"

#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>

namespace vorta::test {

TempHome::TempHome()
{
    QStandardPaths::setTestModeEnabled(false);
    set("HOME", m_dir.path().toUtf8());
    set("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
    set("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
    set("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    QDir().mkpath(m_dir.path() + QStringLiteral("/.config"));
}

TempHome::~TempHome()
{
    for (const auto &[name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

void TempHome::set(const char *name, const QByteArray &value)
{
    if (!m_saved.count(name))
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value);
}

QString TempHome::configDir() const
{
    return m_dir.path() + QStringLiteral("/.config/vorta");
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
