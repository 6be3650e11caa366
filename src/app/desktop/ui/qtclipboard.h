#pragma once
// The clipboard through QGuiApplication.

#include "app/platform/clipboard.h"

namespace vorta {

class QtClipboard final : public Clipboard {
public:
    void setText(const QString &text) override;
    QString text() const override;
};

}  // namespace vorta
