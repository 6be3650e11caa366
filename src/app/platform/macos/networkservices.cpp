/*
 * Turns networksetup's text output into lists of names: the service listing loses its heading and,
 * on request, its disabled entries, and the get-list output loses its "nothing set" sentence.
 * listNetworkServices runs the tool and hands its text to the service parser.
 */
#include "app/platform/macos/networkservices.h"

#include "app/platform/toolcall.h"

namespace vorta::macos {

QStringList parseNetworkServices(const QString &listing, bool includeDisabled)
{
    QStringList services;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Lines are trimmed first, so blank lines and the heading that begins "An asterisk" are
        // skipped wherever they appear.
        if (line.isEmpty() || line.startsWith(QLatin1String("An asterisk")))
            continue;
        if (line.startsWith(QLatin1Char('*'))) {
            // With includeDisabled, "*Wi-Fi" is kept as "Wi-Fi"; without it the line is dropped.
            if (includeDisabled)
                services << line.mid(1);
            continue;
        }
        services << line;
    }
    return services;
}

// When nothing is set, the output holds only the sentence, so the result is an empty list.
QStringList parseListOutput(const QString &output)
{
    QStringList items;
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // "There aren't any DNS Servers set on Wi-Fi." / "There aren't any bypass domains set on Wi-Fi."
        if (line.isEmpty() || line.startsWith(QLatin1String("There aren't any")))
            continue;
        items << line;
    }
    return items;
}

QCoro::Task<Result<QStringList>> listNetworkServices(bool includeDisabled)
{
    const QStringList arguments{QStringLiteral("-listallnetworkservices")};
    const Result<QString> listing = co_await runTool(QStringLiteral("networksetup"), arguments);
    if (!listing)
        co_return listing.error();
    co_return parseNetworkServices(*listing, includeDisabled);
}

}  // namespace vorta::macos
