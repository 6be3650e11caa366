/*
 * Opens a web address through the registered UrlOpener. When no opener has been registered, it
 * logs an error and returns false.
 */
#include "app/screens/common/browser.h"

#include "app/base/loghelper.h"
#include "app/platform/platformservices.h"
#include "app/platform/urlopener.h"

#include <QUrl>

namespace vorta::browser {

bool open(const QString &address)
{
    UrlOpener *opener = PlatformServices::urlOpener();
    if (!opener) {
        LogHelper::instance().e(QStringLiteral("no browser facility to open ") + address);
        return false;
    }
    // The string goes to QUrl unchanged; the opener decides whether to accept it.
    return opener->openUrl(QUrl(address));
}

}  // namespace vorta::browser
