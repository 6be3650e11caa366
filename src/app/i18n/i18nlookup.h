#pragma once
// What QML sees as `I18n`: the text of a key for the device's locale, e.g. I18n.text("node_auto").

#include <QObject>
#include <QString>

namespace vorta {

class I18nLookup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString locale READ locale CONSTANT)
public:
    static I18nLookup &instance();

    Q_INVOKABLE QString text(const QString &key) const;
    QString locale() const;

private:
    I18nLookup() = default;
};

}  // namespace vorta
