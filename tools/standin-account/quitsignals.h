#pragma once

// SIGINT and SIGTERM end the event loop, so the process exits normally with 0.
bool installQuitOnSignals();
