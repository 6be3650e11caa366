#pragma once
// How screen controllers move between routes. The router disposes of a route's controller the
// moment the route leaves the stack, and the request usually comes from inside that controller
// (or from a handler of its view), so every change waits for the current call to return first.
//
// Each change names the route it starts from and is dropped when another screen is shown by the
// time it runs: a double click cannot open a screen twice or leave a screen that is already gone.

#include <QString>

namespace vorta::navigation {

// Replaces `from` by `route`.
void replaceLater(const QString &from, const QString &route);
// Opens `route` on top of `from`.
void pushLater(const QString &from, const QString &route);
// Returns from `from` to the screen below it.
void backLater(const QString &from);

}  // namespace vorta::navigation
