#pragma once
// What QML sees as `I18n`: the text of a key for the device's locale, e.g. I18n.text("node_auto").

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vorta {

class I18nLookup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale CONSTANT)
public:
    static I18nLookup &instance();

    Q_INVOKABLE QString text(const QString &key) const;
    // The text with its "@name" placeholders filled: I18n.fill("home_version", {version: "2.1.3"}).
    Q_INVOKABLE QString fill(const QString &key, const QVariantMap &values) const;
    QString locale() const;

private:
    I18nLookup() = default;
};

}  // namespace vorta
