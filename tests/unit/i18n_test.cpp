/*
 * Checks the two text tables behind I18n, lookup by key and locale, filling values into texts, and
 * I18nTranslator, which answers QCoreApplication::translate from the same tables. The tables are
 * read through I18n::keys(), while text() and fill() take an explicit QLocale. The translator
 * follows QLocale::setDefault, which DeviceLocale sets for one scope and restores afterwards.
 */
#include "app/i18n/i18n.h"
#include "app/i18n/i18ntranslator.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace vorta;

namespace {
// Keeps a table's keys in their stored order and drops the texts, so two tables can be compared
// position by position.
QStringList keysOf(const I18n::Texts &texts)
{
    QStringList keys;
    for (const auto &entry : texts)
        keys << entry.first;
    return keys;
}

// The device's locale for the duration of a test.
class DeviceLocale {
public:
    // m_saved is built before this body runs, so it captures the default locale in force before
    // the new one is set.
    explicit DeviceLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    // Puts the earlier default back so a changed locale does not leak into later tests.
    ~DeviceLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};
}  // namespace

// The English table is en_US and comes first, the Chinese one is zh_CN and comes second. Both hold
// the same keys in the same order, apart from one English-only key and one Chinese-only key.
TEST(TextTable, BothLocalesHoldTheSameKeysInOrderSaveTheTwoExceptions)
{
    const auto tables = I18n::keys();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0].locale, QStringLiteral("en_US"));
    EXPECT_EQ(tables[1].locale, QStringLiteral("zh_CN"));
    const QStringList english = keysOf(tables[0].texts);
    const QStringList chinese = keysOf(tables[1].texts);
    // The table starts with its 108 original keys; the client's own texts follow them.
    EXPECT_EQ(english.first(), QStringLiteral("clash_core_version"));
    // Index 107 in both tables marks the last of the first 108 keys, so every later key is one the
    // client added.
    EXPECT_EQ(english.indexOf(QStringLiteral("profile_config_mode_url_hint")), 107);
    EXPECT_EQ(chinese.indexOf(QStringLiteral("profile_config_mode_url_hint")), 107);
    EXPECT_GT(english.size(), 108);
    EXPECT_EQ(english.size(), chinese.size());
    // sidebar_version sits at index 17 in English only, and setting_service_open sits right after
    // setting_external_controller in Chinese only. Removing each from its own list must leave two
    // identical lists.
    EXPECT_EQ(english.indexOf(QStringLiteral("sidebar_version")), 17);
    EXPECT_EQ(chinese.indexOf(QStringLiteral("setting_service_open")),
              chinese.indexOf(QStringLiteral("setting_external_controller")) + 1);

    QStringList englishWithoutVersion = english;
    englishWithoutVersion.removeOne(QStringLiteral("sidebar_version"));
    QStringList chineseWithoutOpen = chinese;
    chineseWithoutOpen.removeOne(QStringLiteral("setting_service_open"));
    EXPECT_EQ(englishWithoutVersion, chineseWithoutOpen);
    EXPECT_FALSE(chinese.contains(QStringLiteral("sidebar_version")));
    EXPECT_FALSE(english.contains(QStringLiteral("setting_service_open")));

    // No text in either table may be empty.
    for (const auto &table : tables) {
        for (const auto &[key, text] : table.texts)
            EXPECT_FALSE(text.isEmpty()) << qPrintable(table.locale) << " " << qPrintable(key);
    }
}

// Every key, walked in both languages through the lookup the screens use: nothing missing but the
// two keys that exist in one language only, no English text that is still Chinese, and the same
// placeholders on both sides.
TEST(TextTable, EveryKeyReadsInBothLanguages)
{
    const QLocale english(QStringLiteral("en_US"));
    const QLocale chinese(QStringLiteral("zh_CN"));
    const QSet<QString> englishOnly{QStringLiteral("sidebar_version")};
    const QSet<QString> chineseOnly{QStringLiteral("setting_service_open")};
    // The same in both languages on purpose.
    const QSet<QString> alike{QStringLiteral("connection_info_id")};
    // Matches any Han character and is used to catch English texts that are still in Chinese.
    const QRegularExpression han(QStringLiteral("\\p{Han}"));
    // A placeholder is @ followed by lower-case letters; the lambda below collects the set of them
    // found in a text.
    const QRegularExpression placeholder(QStringLiteral("@[a-z]+"));
    const auto placeholders = [&placeholder](const QString &text) {
        QSet<QString> found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        return found;
    };

    // Gathers the union of both tables' keys, each once, in first-seen order.
    QStringList keys;
    for (const auto &table : I18n::keys()) {
        for (const auto &entry : table.texts) {
            if (!keys.contains(entry.first))
                keys << entry.first;
        }
    }
    ASSERT_GT(keys.size(), 108);
    for (const QString &key : std::as_const(keys)) {
        SCOPED_TRACE(key.toStdString());
        // A lookup that finds no text gives back the key itself, so comparing the result with the
        // key is how an absent text shows up.
        const QString en = I18n::text(key, english);
        const QString zh = I18n::text(key, chinese);
        // The Chinese-only key must fall back to its key in English. Every other key must have a
        // real English text without Han characters.
        if (chineseOnly.contains(key)) {
            EXPECT_EQ(en, key);
        } else {
            EXPECT_NE(en, key) << "no English text";
            EXPECT_FALSE(en.contains(han)) << "Chinese in the English text: " << en.toStdString();
        }
        if (englishOnly.contains(key)) {
            EXPECT_EQ(zh, key);
            continue;
        }
        EXPECT_NE(zh, key) << "no Chinese text";
        if (chineseOnly.contains(key))
            continue;
        // English and Chinese may be identical only for the keys listed in alike, and both sides
        // must carry the same set of placeholders.
        EXPECT_EQ(en == zh, alike.contains(key)) << en.toStdString();
        EXPECT_EQ(placeholders(en), placeholders(zh));
    }
}

// The client's own texts with their values filled in, as the screens, the status line, the tray
// and the dialogs show them.
TEST(TextTable, FilledTextsReadAsTheScreensShowThem)
{
    struct Row {
        const char *key;
        I18n::Values values;
        const char *english;
        const char *chinese;
    };
    const Row rows[] = {
        {"status_connected", {}, "Connected", "连接成功"},
        {"home_no_node", {}, "No node selected", "未选择节点"},
        {"home_version", {{"version", "2.1.3"}}, "Version: 2.1.3", "版本号:2.1.3"},
        {"home_platform", {{"platform", "linux-amd64"}}, "Platform: linux-amd64", "当前:linux-amd64"},
        {"home_traffic", {{"traffic", "null"}}, "Traffic left: null", "用户流量:null"},
        {"home_node_check_failed", {{"reason", "x"}}, "Could not check your node: x", "验证失败,{x}"},
        {"node_rate", {{"rate", "2"}, {"kind", "vless"}}, "2× speed vless", "2倍速率 vless"},
        {"tray_service_port", {{"port", "9899"}}, "Service port: 9899", "服务端口:9899"},
        {"dialog_title", {}, "Notice", "提示"},
        {"error_connect_failed", {{"reason", "r"}}, "Could not connect: r", "连接失败: r"},
        {"status_core_reloaded_press_connect", {}, "Proxy core reloaded, press connect ", "重新加载内核成功,点击连接 "},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        const QString english = I18n::fill(key, row.values, QLocale(QStringLiteral("en_US")));
        const QString chinese = I18n::fill(key, row.values, QLocale(QStringLiteral("zh_CN")));
        EXPECT_EQ(english, QString::fromUtf8(row.english)) << row.key;
        EXPECT_EQ(chinese, QString::fromUtf8(row.chinese)) << row.key;
    }
}

// Labels without values are read with text() and must match their fixed texts exactly,
// capitalisation included.
TEST(TextTable, ShownLabelsReadTheirFixedTexts)
{
    struct Row {
        const char *key;
        const char *english;
        const char *chinese;
    };
    const Row rows[] = {
        {"tray_show", "Show", "显示"},
        {"proxie_group_title", "Policy Group", "策略组"},
        {"setting_set_as_system_proxy", "Set as system proxy", "设置为系统代理"},
        {"route_tun_title", "tunProxy", "网卡模式"},
        {"setting_service_install", "install Service", "安装服务"},
        {"setting_service_uninstall", "uninstall Service", "卸载服务"},
        {"tray_copy_command_line_proxy", "Copy command line proxy", "复制命令行代理"},
        {"tray_exit", "Exit", "退出"},
        {"node_auto", "Automatic recommend", "自动推荐"},
        {"node_tit", "Mouse wheel slide down select node", "鼠标滚轮下滑选择节点"},
        {"setting_mode_rules", "Rules", "局部"},
        {"setting_mode_global", "Global", "全局"},
        {"route_sys_tile", "sysProxy", "系统代理"},
    };
    for (const Row &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(I18n::text(key, QLocale(QStringLiteral("en_US"))), QString::fromUtf8(row.english)) << row.key;
        EXPECT_EQ(I18n::text(key, QLocale(QStringLiteral("zh_CN"))), QString::fromUtf8(row.chinese)) << row.key;
    }
}

// Any English locale reads the English table and any Chinese locale the Chinese one, so en_GB
// gives Exit and zh_TW gives 退出; another language such as fr_FR gets the key. A key absent from
// its language's table also yields the key, never the other language's text.
TEST(TextTable, LookupFallsBackToTheLanguageThenToTheKey)
{
    struct Case {
        const char *locale;
        const char *key;
        const char *expected;
    };
    const Case cases[] = {
        {"zh_CN", "tray_exit", "退出"},
        {"en_US", "tray_exit", "Exit"},
        {"en_GB", "tray_exit", "Exit"},
        {"zh_TW", "tray_exit", "退出"},
        {"fr_FR", "tray_exit", "tray_exit"},
        {"zh_CN", "sidebar_version", "sidebar_version"},
        {"zh_TW", "sidebar_version", "sidebar_version"},
        {"en_US", "sidebar_version", "Version"},
        {"en_US", "setting_service_open", "setting_service_open"},
        {"en_GB", "setting_service_open", "setting_service_open"},
        {"zh_CN", "setting_service_open", "开启服务"},
        {"zh_CN", "no_such_key", "no_such_key"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(I18n::text(QString::fromLatin1(c.key), QLocale(QString::fromLatin1(c.locale))),
                  QString::fromUtf8(c.expected))
            << c.locale << " " << c.key;
    }
}

// Once installed on the application, the translator maps a source text that is a key to that key's
// text in the current default locale. Any other source text comes back unchanged.
TEST(TextTable, TranslatorServesTheDeviceLocale)
{
    I18nTranslator translator;
    QCoreApplication::installTranslator(&translator);
    {
        DeviceLocale chinese(QStringLiteral("zh_CN"));
        EXPECT_EQ(QCoreApplication::translate("TrayMenu", "tray_exit"), QStringLiteral("退出"));
        // Texts that are not keys stay as written.
        EXPECT_EQ(QCoreApplication::translate("TrayMenu", "连接成功"), QStringLiteral("连接成功"));
    }
    {
        DeviceLocale english(QStringLiteral("en_GB"));
        EXPECT_EQ(QCoreApplication::translate("TrayMenu", "tray_exit"), QStringLiteral("Exit"));
    }
    // Removed before the object goes out of scope so the application keeps no pointer to it.
    QCoreApplication::removeTranslator(&translator);
}
