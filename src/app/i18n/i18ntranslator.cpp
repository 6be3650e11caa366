#include "app/i18n/i18ntranslator.h"

#include "app/i18n/i18n.h"

namespace vorta {

QString I18nTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    if (!sourceText)
        return {};
    const QString key = QString::fromUtf8(sourceText);
    const QString text = I18n::text(key);
    // An empty answer lets Qt fall back to other translators and then to the source text.
    return text == key ? QString() : text;
}

}  // namespace vorta
