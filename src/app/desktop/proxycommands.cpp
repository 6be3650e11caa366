/*
 * Turns a shell kind and the core's http and https addresses into environment-variable
 * assignments, and puts them on a clipboard. commandLineProxyText finds the matching row of
 * kShells, builds one assignment for each address that is present, and joins them with that
 * shell's separator. copyCommandLineProxy calls it and uses the platform clipboard when the caller
 * passes none.
 */
#include "app/desktop/proxycommands.h"

#include "app/platform/clipboard.h"
#include "app/platform/platformservices.h"

#include <QStringList>

namespace vorta {

namespace {
// One shell's syntax. kind is matched against the caller's kind, prefix starts each assignment,
// quote wraps the value, and join goes between the two assignments.
struct Shell {
    const char *kind;
    const char *prefix;
    const char *quote;
    const char *join;
};

const Shell kShells[] = {
    {"cmd", "set ", "", "&&"},
    {"bash", "export ", "\"", " && "},
    {"powershell", "$env:", "\"", ";"},
};
}  // namespace

std::optional<QString> commandLineProxyText(const QString &kind, const std::optional<QString> &http,
                                            const std::optional<QString> &https)
{
    const Shell *shell = nullptr;
    // The match is exact and case-sensitive, so "Bash" finds no row. The loop does not break, but
    // the kinds are distinct, so at most one row matches.
    for (const Shell &candidate : kShells) {
        if (kind == QLatin1String(candidate.kind))
            shell = &candidate;
    }
    if (!shell)
        return std::nullopt;

    const QString prefix = QString::fromLatin1(shell->prefix);
    const QString quote = QString::fromLatin1(shell->quote);
    QStringList lines;
    // Both variables use the http:// scheme: the core's mixed port speaks plain HTTP CONNECT.
    if (http)
        lines << prefix + QStringLiteral("http_proxy=") + quote + QStringLiteral("http://") + *http + quote;
    if (https)
        lines << prefix + QStringLiteral("https_proxy=") + quote + QStringLiteral("http://") + *https + quote;
    // With neither address there is nothing to run, so the caller gets no text.
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QString::fromLatin1(shell->join));
}

void copyCommandLineProxy(const QString &kind, const std::optional<QString> &http,
                          const std::optional<QString> &https, Clipboard *clipboard)
{
    const auto text = commandLineProxyText(kind, http, https);
    if (!text)
        return;
    // If no clipboard is passed and the platform has none either, nothing is copied.
    if (!clipboard)
        clipboard = PlatformServices::clipboard();
    if (clipboard)
        clipboard->setText(*text);
}

}  // namespace vorta
