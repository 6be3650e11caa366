/*
 * Carries out the command-line actions one after another through the platform service
 * registration. install copies the files into the install location, records the invoking user and
 * port, creates the token file for that user and registers the root-owned copy. uninstall
 * unregisters, restores remembered traffic settings, then deletes the token, the files and the
 * record. runActions stops at the first failing action and prefixes its name to the message.
 */
#include "helper/serviceactions.h"

#include "app/platform/serviceregistration.h"
#include "helper/installlocation.h"
#include "helper/servicetoken.h"
#include "helper/statedirectory.h"
#include "helper/trafficswitch.h"

#include <QCoreApplication>
#include <QFile>
#include <unistd.h>

namespace vorta::service {

namespace {

QCoro::Task<Status> uninstall(ServiceRegistration &registration, const StateDirectory &state,
                              const InstallLocation &location)
{
    // Unregistering stops the running instance, which restores the user's settings itself;
    // whatever it could not restore (it crashed, say) is restored here from the same files.
    const Status removed = co_await registration.uninstall();
    if (!removed)
        co_return removed;
    const auto record = state.readInstallRecord();
    // The user comes from the install record when one was written, else from invokingUid; a read
    // error and a missing record both take that fallback.
    TrafficSwitch traffic(state, record && record->has_value() ? (*record)->uid : invokingUid());
    const Status restored = co_await traffic.restoreRemembered();
    if (!restored)
        co_return restored;
    // The token, files and record are removed only after the restore succeeded, so a failed
    // restore leaves the state for another attempt.
    QFile::remove(state.tokenFile());
    if (const Status gone = location.remove(); !gone)
        co_return gone;
    co_return state.removeInstallRecord();
}

// Root later runs what the unit names: a root-owned copy, never the caller's own files.
QCoro::Task<Status> install(ServiceRegistration &registration, const StateDirectory &state,
                            const InstallLocation &location, const ServiceOptions &options)
{
    const uint uid = invokingUid();
    if (const Status copied = location.install(QCoreApplication::applicationDirPath()); !copied)
        co_return copied;
    if (const Status recorded = state.writeInstallRecord(InstallRecord{uid, options.port}); !recorded)
        co_return recorded;
    if (const auto token = ServiceToken::create(state.tokenFile(), uid); !token)
        co_return token.error();
    // Only the port, and a state directory given on the command line, are passed to the registered
    // service.
    ServiceLaunch launch{location.serviceExecutable(), {QStringLiteral("-port"), QString::number(options.port)}};
    if (options.stateDirectoryGiven)
        launch.arguments << QStringLiteral("--state-dir") << state.path();
    co_return co_await registration.install(launch);
}

}  // namespace

uint invokingUid()
{
    // PKEXEC_UID is tried before SUDO_UID; a variable that is unset or not a number fails toUInt
    // and is skipped.
    for (const char *name : {"PKEXEC_UID", "SUDO_UID"}) {
        bool ok = false;
        const uint uid = qEnvironmentVariable(name).toUInt(&ok);
        if (ok)
            return uid;
    }
    return static_cast<uint>(getuid());
}

QCoro::Task<Status> runActions(ServiceOptions options)
{
    const auto registration = ServiceRegistration::create(options.definitionDirectory);
    const StateDirectory state(options.stateDirectory);
    const InstallLocation location(options.installDirectory);
    for (const QString &action : options.actions) {
        Status status;
        // Any action other than stop, uninstall or install runs start.
        if (action == QLatin1String("stop"))
            status = co_await registration->stop();
        else if (action == QLatin1String("uninstall"))
            status = co_await uninstall(*registration, state, location);
        else if (action == QLatin1String("install"))
            status = co_await install(*registration, state, location, options);
        else
            status = co_await registration->start();
        if (!status)
            co_return Error::general(action + QStringLiteral(": ") + status.error().message);
    }
    co_return Status{};
}

}  // namespace vorta::service
