/*
 * Picks a failure's screen text: its own user text, else a non-General message, else the table's
 * generic text.
 */
#include "app/i18n/failuretext.h"

#include "app/i18n/i18n.h"

namespace vorta {

QString failureText(const Error &error)
{
    if (!error.userText.isEmpty())
        return error.userText;
    if (error.kind != Error::Kind::General && !error.message.isEmpty())
        return error.message;
    return I18n::text(QStringLiteral("error_unexpected"));
}

}  // namespace vorta
