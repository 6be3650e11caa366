#pragma once
// The two-language text table (English, Chinese) behind every text the client shows, with its
// lookup by locale. Texts may hold placeholders written as an at sign and a word ("@port").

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
    static QString text(const char *key, const QLocale &locale = QLocale())
    {
        return text(QString::fromLatin1(key), locale);
    }

    // The text of `key` with each "@name" replaced by its value, e.g. fill("tray_service_port",
    // {{"port", "9899"}}).
    using Values = QList<QPair<QString, QString>>;
    static QString fill(const QString &key, const Values &values, const QLocale &locale = QLocale());
    static QString fill(const char *key, const Values &values, const QLocale &locale = QLocale())
    {
        return fill(QString::fromLatin1(key), values, locale);
    }

    // "language_COUNTRY" of a locale as the table names it (the C locale counts as "en_US").
    static QString localeName(const QLocale &locale = QLocale());
};

}  // namespace vorta
