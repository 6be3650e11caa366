#pragma once
// Where the core runs: the process the client starts itself (ClashService) or the one our
// privileged service runs for us (ServiceController). Connection orchestration picks one host
// and drives it through this interface only; what differs between the two lives in the hosts.
// Both reach the running core over its REST interface the same way, so loading a configuration
// file into it (with one retry) is written once, here.

#include "app/base/controllerbase.h"
#include "app/base/result.h"
#include "app/engine/coremodes.h"
#include "app/i18n/i18n.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vorta {

class ConfigController;
class CoreController;

class CoreHost : public ControllerBase {
    Q_OBJECT
public:
    // Whether a core runs under this host.
    virtual bool coreRunning() const = 0;

    // Writes "init_proxy.yaml" and (re)starts the core with it.
    virtual QCoro::Task<Status> startCore(CoreModes modes) = 0;
    // Points the running core at "proxy.yaml", with one retry. Selects the file even when no
    // core runs, so the next start takes it.
    QCoro::Task<Status> reloadClashCore();
    // Points the running core back at "init_proxy.yaml"; the core keeps running.
    QCoro::Task<Status> stopClash();
    // Switches the machine's traffic to the core's mixed port, and back.
    virtual QCoro::Task<Status> trafficOn(CoreModes modes) = 0;
    virtual QCoro::Task<Status> trafficOff(CoreModes modes) = 0;
    // After a switch failed: finds out where things stand.
    virtual QCoro::Task<void> settle();
    // At exit: the core goes down.
    virtual QCoro::Task<void> shutDown() = 0;

    // What the status line reads when no core runs, and the failure of a step that needs one.
    static QString coreNotRunningText() { return I18n::text("status_core_not_running"); }
    static Error coreNotRunningError()
    {
        return Error::plain(coreNotRunningText()).said(I18n::text("error_core_not_running"));
    }

signals:
    // Every status text the host shows; the global state puts it on the status line.
    void statusShown(const QString &text);
    // A failure the user must see (the error dialog), such as a failed installation.
    void errorShown(const QString &text);

protected:
    CoreHost(ConfigController &config, CoreController &core, QObject *parent);

    void showStatus(const QString &text) { emit statusShown(text); }
    // Points the REST client at the address and secret of the selected file and has the core load it.
    QCoro::Task<Status> loadSelectedIntoCore();
    // True where the core's own folder is not ours (the privileged service runs its core in a
    // folder of root's): such a core refuses our paths, so it is sent the file's content.
    virtual bool loadsByContent() const { return false; }

    ConfigController &m_config;
    CoreController &m_core;
};

}  // namespace vorta
