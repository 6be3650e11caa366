#pragma once
// The text table as the application's translator: qsTr("tray_exit") in QML and tr() in C++ give the
// table's text for the current locale, and a retranslation picks up a changed locale.

#include <QTranslator>

namespace vorta {

class I18nTranslator : public QTranslator {
    Q_OBJECT
public:
    using QTranslator::QTranslator;
    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};

}  // namespace vorta
