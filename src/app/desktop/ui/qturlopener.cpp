/*
 * Hands only valid http or https addresses to the desktop's default handler; anything else is
 * logged and refused with false. The scheme is lowercased first, so "HTTPS" passes too.
 */
#include "app/desktop/ui/qturlopener.h"

#include "app/base/loghelper.h"

#include <QDesktopServices>

namespace vorta {

bool QtUrlOpener::openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        LogHelper::instance().e(QStringLiteral("refused to open a non-web address: ") + url.toDisplayString());
        return false;
    }
    return QDesktopServices::openUrl(url);
}

}  // namespace vorta
