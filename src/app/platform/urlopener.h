#pragma once
// Opening a web address in the user's default browser.

#include <QUrl>

namespace vorta {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address was refused or could not be handed to a browser.
    virtual bool openUrl(const QUrl &url) = 0;
};

}  // namespace vorta
