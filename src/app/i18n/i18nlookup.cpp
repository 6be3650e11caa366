/*
 * Exposes the text table to QML through one shared instance; each call hands off to I18n with the
 * default locale.
 */
#include "app/i18n/i18nlookup.h"

#include "app/i18n/i18n.h"

namespace vorta {

I18nLookup &I18nLookup::instance()
{
    static I18nLookup lookup;
    return lookup;
}

QString I18nLookup::text(const QString &key) const
{
    return I18n::text(key);
}

QString I18nLookup::fill(const QString &key, const QVariantMap &values) const
{
    I18n::Values pairs;
    // QVariantMap iterates in key order, so substitutions run alphabetically by name.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        pairs.append({it.key(), it.value().toString()});
    return I18n::fill(key, pairs);
}

QString I18nLookup::locale() const
{
    return I18n::localeName();
}

}  // namespace vorta
