#pragma once
// The console plug-in over the method channel "zo_base_help": "showConsole" and "hideConsole"
// without arguments, reply ignored. The native side reports a console closed by the user with
// "consoleClosed".

#include "app/platform/console/methodchannel.h"
#include "app/platform/console/zobasehelpplatform.h"

namespace vorta {

class MethodChannelZoBaseHelp : public ZoBaseHelpPlatform {
    Q_OBJECT
public:
    static constexpr const char *kChannel = "zo_base_help";

    explicit MethodChannelZoBaseHelp(MethodChannels &registry = MethodChannels::instance());

    QCoro::Task<Status> showConsole() override;
    QCoro::Task<Status> hideConsole() override;

    const MethodChannel &methodChannel() const { return m_channel; }

private:
    QCoro::Task<Status> call(QString method);

    MethodChannel m_channel;
};

}  // namespace vorta
