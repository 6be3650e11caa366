#pragma once

#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A free loopback port (bound and released at once).
int freePort();

// One standin-core process with its own temporary home directory.
class StandinProcess
{
public:
    StandinProcess();
    ~StandinProcess();

    QString home() const { return m_home.path(); }
    QString path(const QString &name) const { return m_home.filePath(name); }
    int apiPort() const { return m_apiPort; }
    int mixedPort() const { return m_mixedPort; }
    QByteArray secret() const { return m_secret; }
    void setSecret(const QByteArray &secret) { m_secret = secret; }

    // The general part every test file starts with: ports, controller and secret.
    QByteArray header() const;
    void writeFile(const QString &name, const QByteArray &content) const;
    // Empty geoip.dat and geosite.dat: enough for the files to count as present.
    void addGeoData() const;
    // A file from tests/standin/data with {{MIXED_PORT}}, {{API_PORT}} and {{SECRET}} filled in.
    QByteArray fixture(const QString &name) const;

    void setEnv(const QString &name, const QString &value) { m_env.insert(name, value); }

    // Starts with "-d home -f <file>"; with waitForApi, returns once the controller listens.
    bool start(const QString &configName, bool waitForApi = true);
    // Exit code, or -1 when still running after timeoutMs.
    int waitForExit(int timeoutMs);
    QByteArray output();
    QProcess &process() { return *m_process; }

private:
    QTemporaryDir m_home;
    int m_apiPort;
    int m_mixedPort;
    QByteArray m_secret = "s3cret";
    QProcessEnvironment m_env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
};
