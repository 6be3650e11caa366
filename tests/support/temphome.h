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
    // Every file below HOME, for searches such as "no secret anywhere".
    QStringList allFiles() const;

private:
    void set(const char *name, const QByteArray &value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

}  // namespace vorta::test
