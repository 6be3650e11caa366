#pragma once
// The recording fakes of tests/data/fakebin put first on PATH for one test: every call they get
// is read back as an argument list, their state is seeded and inspected as JSON, and failures
// are injected per tool or per "tool:verb". The old environment comes back afterwards.

#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

namespace vorta::test {

class FakeEnv {
public:
    FakeEnv()
    {
        QDir().mkpath(stateDir());
        set("PATH", (fakeBin() + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8());
        set("VORTA_FAKE_LOG", logFile().toUtf8());
        set("VORTA_FAKE_STATE_DIR", stateDir().toUtf8());
        set("VORTA_FAKE_FAIL", QByteArray());
    }
    ~FakeEnv()
    {
        for (const auto &[name, saved] : m_saved) {
            if (saved.first)
                qputenv(name.constData(), saved.second);
            else
                qunsetenv(name.constData());
        }
    }
    FakeEnv(const FakeEnv &) = delete;
    FakeEnv &operator=(const FakeEnv &) = delete;

    static QString fakeBin() { return testDataPath(QStringLiteral("fakebin")); }
    QString path() const { return m_dir.path(); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("calls.log")); }
    QString stateDir() const { return m_dir.filePath(QStringLiteral("fakestate")); }

    // Sets (or, with an empty value, clears) a variable for this test.
    void set(const char *name, const QByteArray &value)
    {
        if (!m_saved.count(name))
            m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
        qputenv(name, value);
    }
    // Comma-separated "tool" or "tool:verb" entries that fail from now on.
    void fail(const QString &which) { set("VORTA_FAKE_FAIL", which.toUtf8()); }

    // Every recorded call, in order; each starts with the tool's name.
    QList<QStringList> calls() const
    {
        QList<QStringList> result;
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                result << QJsonDocument::fromJson(line).toVariant().toStringList();
        }
        return result;
    }
    QList<QStringList> callsOf(const QString &tool) const
    {
        QList<QStringList> result;
        for (const QStringList &call : calls()) {
            if (!call.isEmpty() && call.first() == tool)
                result << call;
        }
        return result;
    }
    void clearCalls() const { QFile::remove(logFile()); }

    QJsonObject state(const QString &tool) const
    {
        QFile file(stateDir() + QLatin1Char('/') + tool + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject{};
    }
    void setState(const QString &tool, const QJsonObject &state) const
    {
        QFile file(stateDir() + QLatin1Char('/') + tool + QStringLiteral(".json"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QJsonDocument(state).toJson());
    }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

}  // namespace vorta::test
