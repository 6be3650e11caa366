#pragma once
// What the runner registers besides the platform services: the native side of the console
// plug-in ("ZoBaseHelpPlugin" on the channel "zo_base_help") and the bridge that hands key events
// to the application's keyboard handlers. Both are released when the event loop ends.

namespace vorta {

// Needs the application object. Safe to call more than once.
void registerRunnerPlugins();
// Releases what registerRunnerPlugins() set up (also done when the application quits).
void unregisterRunnerPlugins();

}  // namespace vorta
