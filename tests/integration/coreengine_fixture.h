/*
 * Wires the engine as the app does at start-up, inside a temporary home: settings, core control
 * client, a ClashService over both, and a GlobalController whose system proxy only counts
 * cleanups, all four registered in controllers() so code that looks them up finds these objects.
 * SetUp copies geo data and links the core binary into the asset folder, then picks two distinct
 * free ports for the mixed port and the API. Tests call setEnv and logRequests before startCore,
 * so the core process starts with those variables. requests() reads the core's request log back,
 * and TearDown stops any core process that is still running and clears the registry.
 */
#pragma once
// The core engine wired as at start-up (settings, core control client, core process, global
// state with a recording system proxy) against the stand-in core, in a temporary HOME.

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/platform/systemproxy.h"
#include "support/coro.h"
#include "support/temphome.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace vorta::test {

// setProxy always succeeds and records nothing; cleanProxy increments the counter it was given,
// which must outlive this object.
class RecordingSystemProxy final : public SystemProxy {
public:
    explicit RecordingSystemProxy(int *cleans) : m_cleans(cleans) {}
    QCoro::Task<Status> setProxy(Kind, QString, int) override { co_return Status{}; }
    QCoro::Task<Status> cleanProxy() override
    {
        ++*m_cleans;
        co_return Status{};
    }

private:
    int *m_cleans;
};

// Sets an environment variable for the lifetime of the object (the core inherits it).
class ScopedEnv {
public:
    // Records whether the variable was set, and its old value, before overwriting it, so the
    // destructor can restore it or unset it if it was absent. Copying is deleted so the restore
    // happens only once.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name.constData(), m_old);
        else
            qunsetenv(m_name.constData());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    bool m_wasSet;
    QByteArray m_old;
};

class CoreEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controllers().resetForTests();
        m_assets = m_home.makeAssets();
        QDir().mkpath(m_home.configDir());
        // The core loads its geo data from its home directory at parse time.
        for (const char *name : {"Country.mmdb", "geoip.dat", "geosite.dat"})
            QFile::copy(m_assets + QStringLiteral("/dep/") + QLatin1String(name),
                        m_home.configDir() + QLatin1Char('/') + QLatin1String(name));
        installCore();

        m_config = std::make_unique<ConfigController>();
        m_core = std::make_unique<CoreController>();
        // m_global does not exist yet at this point. The lambda reads the member only when it is
        // called, after the next line has set it.
        m_service = std::make_unique<ClashService>(*m_config, *m_core,
                                                   GlobalController::proxySwitchOf([this] { return m_global.get(); }));
        m_global = std::make_unique<GlobalController>(std::make_unique<RecordingSystemProxy>(&m_proxyCleans));
        m_global->followHost(*m_service);
        controllers().setConfig(m_config.get());
        controllers().setCore(m_core.get());
        controllers().setService(m_service.get());
        controllers().setGlobal(m_global.get());

        // freePort does not reserve the port and can return the same number twice, so the API port
        // is drawn again until it differs from the mixed port.
        const int mixedPort = freePort();
        int apiPort = freePort();
        while (apiPort == mixedPort)
            apiPort = freePort();
        m_config->setClashCoreMixedPort(mixedPort);
        m_config->setClashCoreApiPort(apiPort);
        m_core->setRequestTimeout(std::chrono::seconds(3));
        QObject::connect(m_service.get(), &ClashService::statusShown,
                         [this](const QString &text) { m_statuses << text; });
    }

    void TearDown() override
    {
        // Terminates the core, waits up to 5 seconds, and kills it if it is still running, so no
        // core process outlives the test.
        if (QProcess *process = m_service->process(); process && process->state() != QProcess::NotRunning) {
            process->terminate();
            waitUntil([process] { return process->state() == QProcess::NotRunning; }, std::chrono::seconds(5));
            if (process->state() != QProcess::NotRunning)
                process->kill();
        }
        // Clears the registry before the members it points to are destroyed along with the
        // fixture.
        controllers().resetForTests();
    }

    void installCore()
    {
        // A symlink to the built core binary; removeCore deletes the link so that starting the
        // core fails.
        QFile::link(binPath(QStringLiteral("standin-core")), m_assets + QStringLiteral("/bin/core-linux"));
    }
    void removeCore() { QFile::remove(m_assets + QStringLiteral("/bin/core-linux")); }

    // The vector keeps each variable set until the fixture is destroyed.
    void setEnv(const char *name, const QByteArray &value) { m_env.push_back(std::make_unique<ScopedEnv>(name, value)); }

    // Every request the stand-in received, one "<METHOD> <path> auth=yes|no" per line.
    QString logRequests()
    {
        m_requestLog = m_home.path() + QStringLiteral("/requests.log");
        setEnv("STANDIN_CORE_REQUEST_LOG", m_requestLog.toUtf8());
        return m_requestLog;
    }
    // Returns an empty list if logging was never enabled. An empty prefix returns every line.
    QStringList requests(const QString &prefix = QString()) const
    {
        QFile file(m_requestLog);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(prefix))
                lines << line;
        return lines;
    }

    // Starts the core with the start-up configuration, as the home screen does.
    void startCore()
    {
        // Requires both a successful call and a true result; a false result prints the recorded
        // status lines.
        const Result<bool> started = run(m_service->initClashCoreConfig());
        ASSERT_TRUE(started.ok()) << qPrintable(started.error().text());
        ASSERT_TRUE(*started) << qPrintable(m_statuses.join(QLatin1Char('|')));
        ASSERT_EQ(m_service->runningState(), RunningState::running);
    }

    int countStatus(const QString &text) const { return int(m_statuses.count(text)); }

    TempHome m_home;
    QString m_assets;
    QString m_requestLog;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    // Declared before m_global, so the counter is still alive when m_global and its recording
    // proxy are destroyed.
    int m_proxyCleans = 0;
    std::unique_ptr<ConfigController> m_config;
    std::unique_ptr<CoreController> m_core;
    std::unique_ptr<ClashService> m_service;
    std::unique_ptr<GlobalController> m_global;
    QStringList m_statuses;
};

}  // namespace vorta::test
