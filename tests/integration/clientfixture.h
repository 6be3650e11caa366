#pragma once
// The client wired as at start-up (settings, core control client, core process, global state,
// privileged service client) in a temporary HOME with its own asset folder: the stand-in core as
// "core-linux" and our service beside it. The service runs unprivileged on a test port when a
// test starts it; the administrator launcher is a recording fake; the desktop proxy is GNOME's,
// kept in a key file under the temporary HOME; the platform tools the service calls (resolvectl,
// pkill, ...) are the recording fakes.

#include "app/engine/clashservice.h"
#include "app/engine/configcontroller.h"
#include "app/connection/controllers.h"
#include "app/engine/corecontroller.h"
#include "app/connection/globalcontroller.h"
#include "app/engine/servicecontroller.h"
#include "app/platform/systemproxy.h"
#include "fakeadminlauncher.h"
#include "support/childprocess.h"
#include "support/coro.h"
#include "support/fakeenv.h"
#include "support/temphome.h"
#include "support/testpaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace vorta::test {

// The desktop's proxy backend, counting what the client asks of it directly.
class CountingSystemProxy final : public SystemProxy {
public:
    struct Counts {
        int sets = 0;
        int cleans = 0;
    };
    CountingSystemProxy(std::unique_ptr<SystemProxy> inner, std::shared_ptr<Counts> counts)
        : m_inner(std::move(inner)), m_counts(std::move(counts))
    {
    }
    QCoro::Task<Status> setProxy(Kind kind, QString host, int port) override
    {
        ++m_counts->sets;
        co_return co_await m_inner->setProxy(kind, host, port);
    }
    QCoro::Task<Status> cleanProxy() override
    {
        ++m_counts->cleans;
        co_return co_await m_inner->cleanProxy();
    }
    void setOwnAddress(QString host, int port) override
    {
        SystemProxy::setOwnAddress(host, port);
        m_inner->setOwnAddress(host, port);
    }

private:
    std::unique_ptr<SystemProxy> m_inner;
    std::shared_ptr<Counts> m_counts;
};

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        controllers().resetForTests();
        fakes.set("GSETTINGS_BACKEND", "keyfile");
        fakes.set("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        assets = home.makeAssets();
        ASSERT_TRUE(QFile::link(binPath(QStringLiteral("standin-core")), assets + QStringLiteral("/bin/core-linux")));
        // The service starts only the core lying beside its own (real) file.
        if (QFileInfo(binPath(QStringLiteral("service-linux"))).isExecutable())
            QFile::copy(binPath(QStringLiteral("service-linux")), assets + QStringLiteral("/bin/service-linux"));

        // The service's token, where the service run on the test port keeps it.
        fakes.set("VORTA_SERVICE_TOKEN_FILE", (serviceState() + QStringLiteral("/token")).toUtf8());
        servicePort = freePort();
        config = std::make_unique<ConfigController>();
        ASSERT_TRUE(config->initConfig().ok());
        setServicePort(servicePort);

        // Three different ports: the service, the core's mixed port and its API.
        mixedPort = freePort();
        while (mixedPort == servicePort)
            mixedPort = freePort();
        int apiPort = freePort();
        while (apiPort == mixedPort || apiPort == servicePort)
            apiPort = freePort();
        config->setClashCoreMixedPort(mixedPort);
        config->setClashCoreApiPort(apiPort);

        core = std::make_unique<CoreController>();
        core->setRequestTimeout(std::chrono::seconds(3));
        clash = std::make_unique<ClashService>(*config, *core, GlobalController::proxySwitchOf([this] { return global.get(); }));
        global = std::make_unique<GlobalController>(std::make_unique<CountingSystemProxy>(
            SystemProxy::create(home.path() + QStringLiteral("/proxy-backup.json")), proxyCounts));
        cc = std::make_unique<ServiceController>(*config, *core, *clash, std::make_unique<FakeAdminLauncher>(admin));
        global->followHost(*clash);
        global->followHost(*cc);
        ServiceController::Pauses pauses;
        pauses.afterCoreStop = pauses.beforePorts = pauses.beforeInitConfig = pauses.beforeCoreStart =
            std::chrono::milliseconds(50);
        pauses.serviceWait = std::chrono::seconds(5);
        cc->setPauses(pauses);

        controllers().setConfig(config.get());
        controllers().setCore(core.get());
        controllers().setService(clash.get());
        controllers().setGlobal(global.get());
        controllers().setCcService(cc.get());
        run(cc->initConfig());

        QObject::connect(global.get(), &GlobalController::statusMessageChanged,
                         [this] { statuses << global->statusMessage(); });
        QObject::connect(global.get(), &GlobalController::errorMessageChanged, [this] {
            if (!global->errorMessage().isEmpty())
                errors << global->errorMessage();
        });
    }

    void TearDown() override
    {
        if (service.running()) {
            service.signal(SIGCONT);  // a test may have frozen it
            service.stop();
        }
        if (QProcess *process = clash ? clash->process() : nullptr; process && process->state() != QProcess::NotRunning) {
            process->terminate();
            waitUntil([process] { return process->state() == QProcess::NotRunning; }, std::chrono::seconds(5));
            if (process->state() != QProcess::NotRunning)
                process->kill();
        }
        controllers().resetForTests();
    }

    // The settings' servicePort, as the user would have it in ".config.json".
    void setServicePort(int port)
    {
        QFile file(home.configDir() + QStringLiteral("/.config.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        auto json = nlohmann::ordered_json::parse(file.readAll().toStdString());
        file.close();
        json["servicePort"] = port;
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(json.dump()));
        file.close();
        ASSERT_TRUE(config->initConfig().ok());
        if (cc)
            run(cc->initConfig());
    }

    QString serviceState() const { return home.path() + QStringLiteral("/service-state"); }
    bool haveService() const { return QFileInfo(assets + QStringLiteral("/bin/service-linux")).isExecutable(); }

    // Our service as the service manager would run it: serving on the settings' port.
    void startService()
    {
        ASSERT_TRUE(haveService()) << "service-linux is not built";
        ASSERT_TRUE(service.start(assets + QStringLiteral("/bin/service-linux"),
                                  {QStringLiteral("-port"), QString::number(servicePort), QStringLiteral("--state-dir"),
                                   serviceState()}));
        ASSERT_FALSE(service.waitForLineContaining(QStringLiteral("listening on 127.0.0.1")).isEmpty())
            << service.allStderr().toStdString();
    }

    // The fake administrator launcher acts like the service manager: install starts the service,
    // removal stops it.
    void adminRunsServiceUnprivileged()
    {
        admin->handler = [this](QString, QStringList arguments) -> QCoro::Task<ProcessResult> {
            if (arguments.contains(QStringLiteral("install"))) {
                if (!service.running())
                    startService();
            } else if (arguments.contains(QStringLiteral("uninstall"))) {
                service.stop();
            }
            co_return ProcessResult{true, false, 0, QStringLiteral("done"), {}};
        };
    }

    static QString gsettings(const QString &schema, const QString &key)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    static QString proxyMode() { return gsettings(QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")); }

    // The core that answers on the settings' API address, whoever started it.
    void pointCoreClient()
    {
        ASSERT_TRUE(config->readClashCoreApi().ok());
        core->setApi(config->clashCoreApiAddress(), config->clashCoreApiSecret());
    }
    bool coreAnswers()
    {
        pointCoreClient();
        return run(core->fetchHello()).ok();
    }
    // The status of a GET on the REST interface of the core that runs now.
    int coreGet(const QString &path)
    {
        if (!config->readClashCoreApi().ok())
            return 0;
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://") + config->clashCoreApiAddress() + path));
        request.setRawHeader("Authorization", "Bearer " + config->clashCoreApiSecret().toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        waitUntil([&reply] { return reply->isFinished(); }, std::chrono::seconds(5));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }
    // Whether the core runs the node configuration (it has the selector group "proxy") rather
    // than the start-up one.
    bool coreRunsNodeConfig() { return coreGet(QStringLiteral("/proxies/proxy")) == 200; }

    int countStatus(const QString &text) const { return int(statuses.count(text)); }

    TempHome home;
    FakeEnv fakes;
    QString assets;
    int servicePort = 0;
    int mixedPort = 0;
    ChildProcess service;
    std::shared_ptr<FakeAdminLauncher::Record> admin = std::make_shared<FakeAdminLauncher::Record>();
    std::shared_ptr<CountingSystemProxy::Counts> proxyCounts = std::make_shared<CountingSystemProxy::Counts>();
    std::unique_ptr<ConfigController> config;
    std::unique_ptr<CoreController> core;
    std::unique_ptr<ClashService> clash;
    std::unique_ptr<GlobalController> global;
    std::unique_ptr<ServiceController> cc;
    QStringList statuses;
    QStringList errors;
};

}  // namespace vorta::test
