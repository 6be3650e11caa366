#pragma once
// The controllers and the storage service that live from start-up to exit.

namespace vorta {

// Creates the nine long-lived objects with their defaults and registers each in the dependency
// registry (which runs its on-init hook), strictly in this order: TrayController, WindowController,
// CoreController, ConfigController, ClashService, ServiceController, GlobalController,
// DialogController, LocalStorageService.
void registerLongLivedObjects();

}  // namespace vorta
