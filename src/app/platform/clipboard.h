#pragma once
// The system clipboard, as plain text.

#include <QString>

namespace vorta {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    virtual QString text() const = 0;
};

}  // namespace vorta
