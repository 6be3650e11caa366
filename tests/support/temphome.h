#pragma once
// A temporary HOME (and XDG folders) for one test; the old environment comes back afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

namespace vorta::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return m_dir.path(); }
    QString configDir() const;  // ~/.config/vorta
    // Makes <tmp>/assets with the three geo data files in "dep" (each holding its own name) and
    // points VORTA_ASSETS_DIR at it; returns the folder.
    QString makeAssets();
    // Puts a stand-in for the command `name` first on PATH (for this process and the programs it
    // starts): it records its arguments, one call per line, and does nothing else. Returns the
    // record file. Keeps tests from reaching real tools such as pkill.
    QString recordCommand(const QString &name);
    // Every file below HOME, for searches such as "no secret anywhere".
    QStringList allFiles() const;

private:
    void set(const char *name, const QByteArray &value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

}  // namespace vorta::test
