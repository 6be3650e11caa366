#pragma once
// The command-line actions, run in the order given: "stop" (the running instance, through the
// service manager), "uninstall" (registration and whatever "on" left switched), "install"
// (register with the port, for the calling user) and "start".

#include "app/base/result.h"
#include "helper/commandline.h"

#include <QCoro/QCoroTask>

namespace vorta::service {

// The user on whose behalf we were started with administrator rights (pkexec or sudo), else us.
uint invokingUid();

QCoro::Task<Status> runActions(ServiceOptions options);

}  // namespace vorta::service
