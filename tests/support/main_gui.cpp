// Test entry for the ui half: a QApplication (the tray needs Widgets), offscreen by default.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "support/killshield.h"

int main(int argc, char **argv)
{
    // Tests never reach the built-in account endpoints; a forgotten stand-in URL meets a closed port.
    if (qEnvironmentVariableIsEmpty("VORTA_API_BASE_URL"))
        qputenv("VORTA_API_BASE_URL", "http://127.0.0.1:9");
    vorta::test::shieldKillByName();
    // Texts are checked in the client's first language whatever the machine's locale; a test that
    // checks another language sets it itself.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
