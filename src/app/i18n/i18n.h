#pragma once
// The two-language text table (English, Chinese) behind the tray menu, the node list's buttons and
// the home screen's mode switch, with its lookup by locale. Every other text of the client is a
// fixed Chinese text written where it is used.

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

namespace vorta {

class I18n {
public:
    using Texts = QList<QPair<QString, QString>>;  // key, text; in table order
    struct LocaleTexts {
        QString locale;  // "en_US", "zh_CN"
        Texts texts;
    };

    // Both maps, "en_US" then "zh_CN", each in table order. Built on every call.
    static QList<LocaleTexts> keys();

    // The text of `key` for `locale`: the map named exactly like the locale, else the first map of the
    // same language, else the key itself.
    static QString text(const QString &key, const QLocale &locale = QLocale());

    // "language_COUNTRY" of a locale as the table names it (the C locale counts as "en_US").
    static QString localeName(const QLocale &locale = QLocale());
};

}  // namespace vorta
