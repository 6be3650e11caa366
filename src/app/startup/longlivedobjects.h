#pragma once
// The controllers and the storage service that live from start-up to exit.

namespace vorta {

// Creates the nine long-lived objects, each with the collaborators it needs, and registers each in
// the dependency registry (which runs its on-init hook), strictly in this order: TrayController,
// WindowController, CoreController, ConfigController, ClashService, ServiceController,
// GlobalController, DialogController, LocalStorageService. The global state follows the status
// texts of both core hosts.
void registerLongLivedObjects();

}  // namespace vorta
