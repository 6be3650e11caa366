/*
 * Runs a standin-core binary as a child process for one test. The constructor picks two loopback
 * ports and removes the variables that steer the core from a copy of the system environment.
 * header, fixture and writeFile build config files in the temporary home using those ports and the
 * secret, and start launches the core on one of them. output collects everything the process
 * printed, with both channels merged, and start polls it for the line announcing the API. The
 * destructor terminates a process that is still running and kills it if it has not ended after
 * three seconds.
 */
#include "standin_core_process.h"

#include <QFile>
#include <QTcpServer>

#include "standin_core_http.h"

int freePort()
{
    QTcpServer server;
    // Port 0 lets the system choose an unused port; the listener closes on return, leaving the
    // number free for the core to bind.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

StandinProcess::StandinProcess() : m_apiPort(freePort()), m_mixedPort(freePort())
{
    // Keep the suite independent of the caller's environment.
    for (const char *name : {"SAFE_PATHS", "SKIP_SAFE_PATH_CHECK", "CLASH_OVERRIDE_SECRET",
                             "CLASH_OVERRIDE_EXTERNAL_CONTROLLER", "STANDIN_CORE_STATUS", "STANDIN_CORE_HANG",
                             "STANDIN_CORE_API_DELAY_MS", "STANDIN_CORE_EXIT_AFTER_MS", "STANDIN_CORE_REQUEST_LOG"})
        m_env.remove(name);
}

StandinProcess::~StandinProcess()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        // After a kill, this waits once more so the process has ended before the QProcess goes
        // away.
        m_process->waitForFinished(1000);
    }
}

QByteArray StandinProcess::header() const
{
    QByteArray text = "mixed-port: " + QByteArray::number(m_mixedPort) + "\n" +
                      "external-controller: 127.0.0.1:" + QByteArray::number(m_apiPort) + "\n";
    // After setSecret with an empty value the secret line is left out entirely.
    if (!m_secret.isEmpty())
        text += "secret: " + m_secret + "\n";
    return text;
}

void StandinProcess::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void StandinProcess::addGeoData() const
{
    writeFile("geoip.dat", "");
    writeFile("geosite.dat", "");
}

QByteArray StandinProcess::fixture(const QString &name) const
{
    // STANDIN_TEST_DATA is fixed at build time; an unreadable fixture yields an empty array
    // instead of an error.
    QFile file(QStringLiteral(STANDIN_TEST_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    text.replace("{{MIXED_PORT}}", QByteArray::number(m_mixedPort));
    text.replace("{{API_PORT}}", QByteArray::number(m_apiPort));
    // Each placeholder is replaced at every occurrence; an empty secret turns {{SECRET}} into
    // nothing.
    text.replace("{{SECRET}}", m_secret);
    return text;
}

bool StandinProcess::start(const QString &configName, bool waitForApi)
{
    // A second start replaces the earlier QProcess, but m_output is not cleared, so output() still
    // holds the earlier run's text.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(m_env);
    // Merged channels mean the readiness line is found whether the core prints it on stdout or
    // stderr.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral(STANDIN_CORE_BIN), {"-d", home(), "-f", path(configName)});
    if (!m_process->waitForStarted(5000))
        return false;
    if (!waitForApi)
        return true;
    // The wait also ends when the core exits, so a core that fails early returns quickly; the
    // state check after the wait turns that case into false.
    return waitUntil([this] {
        return output().contains("RESTful API listening at") || m_process->state() == QProcess::NotRunning;
    }, 10000) && m_process->state() == QProcess::Running;
}

int StandinProcess::waitForExit(int timeoutMs)
{
    if (!waitUntil([this] { return m_process->state() == QProcess::NotRunning; }, timeoutMs))
        return -1;
    // -2 marks a crash and -1 a time-out, so neither can be confused with a time-out or with each
    // other.
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -2;
}

QByteArray StandinProcess::output()
{
    // Only bytes not yet read are appended; before any start this returns what was collected so
    // far.
    if (m_process)
        m_output += m_process->readAll();
    return m_output;
}
