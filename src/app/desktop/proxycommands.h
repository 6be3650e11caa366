#pragma once
// Shell commands that point a terminal's proxy variables at the core, for the tray's copy entries.

#include <QString>
#include <optional>

namespace vorta {

class Clipboard;

// The text for one shell kind ("bash", "cmd" or "powershell") and the http and https addresses
// (host:port). None for another kind or when both addresses are absent.
std::optional<QString> commandLineProxyText(const QString &kind, const std::optional<QString> &http,
                                            const std::optional<QString> &https);

// Puts that text on `clipboard` (by default the platform's); leaves the clipboard alone when
// there is no text.
void copyCommandLineProxy(const QString &kind, const std::optional<QString> &http,
                          const std::optional<QString> &https, Clipboard *clipboard = nullptr);

}  // namespace vorta
