#pragma once
// Web addresses open in the default browser. Only http and https are handed on: the addresses
// come from the account service, and another scheme could start any local handler.

#include "app/platform/urlopener.h"

namespace vorta {

class QtUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
};

}  // namespace vorta
