/*
 * Holds the English and Chinese texts as one static array of rows and serves them by key and
 * locale. keys() expands the rows into two per-locale lists on every call. index() turns that
 * output into nested hashes once, on first use, and text() consults those hashes: first for the
 * locale's exact name, then for any map of the same language, and last it returns the key itself.
 * fill() is text() plus placeholder substitution, and localeName() supplies the names that both
 * lookups compare against the table's "en_US" and "zh_CN".
 */
#include "app/i18n/i18n.h"

#include <QHash>

namespace vorta {

namespace {

// A row keeps both translations of one key side by side, so adding a key means adding one row. A
// missing translation is a null pointer rather than an empty string, which keeps the key out of
// that locale's map entirely and lets text() fall through to its fallbacks.
struct Row {
    // The lookup key, converted with fromLatin1, so it must be plain ASCII; the texts themselves
    // are read as UTF-8.
    const char *key;
    const char *en;  // nullptr: the key is not in "en_US"
    const char *zh;  // nullptr: the key is not in "zh_CN"
};

// One row per key, in the order of both maps. "sidebar_version" exists only in English and
// "setting_service_open" only in Chinese. Texts are kept exactly, blanks included; the @-words are
// placeholders for values.
const Row kRows[] = {
    {"clash_core_version", "Core version", "内核版本"},
    {"tray_restart_clash_core", "Restart core", "重启内核"},
    {"tray_show", "Show", "显示"},
    {"tray_copy_command_line_proxy", "Copy command line proxy", "复制命令行代理"},
    {"tray_about", "About", "关于"},
    {"tray_exit", "Exit", "退出"},
    {"node_tit", "Mouse wheel slide down select node", "鼠标滚轮下滑选择节点"},
    {"node_auto", "Automatic recommend", "自动推荐"},
    {"model_ok", "OK", "确定"},
    {"model_cancel", "Cancel", "取消"},
    {"model_delete", "Delete", "删除"},
    {"sidebar_proxies", "Proxies", "代理"},
    {"sidebar_profiles", "Profiles", "配置"},
    {"sidebar_logs", "Logs", "日志"},
    {"sidebar_rules", "Rules", "规则"},
    {"sidebar_settings", "Settings", "设置"},
    {"sidebar_connections", "Connections", "连接"},
    {"sidebar_version", "Version", nullptr},
    {"setting_title", "Settings", "设置"},
    {"setting_start_at_login", "Start at login", "开机启动"},
    {"setting_language", "Language", "语言"},
    {"setting_set_as_system_proxy", "Set as system proxy", "设置为系统代理"},
    {"tray_allow_lan", "Allow LAN", "允许局域网连接"},
    {"setting_allow_connect_from_lan", "Allow connections from LAN", "允许局域网连接"},
    {"setting_proxy_mode", "Proxy mode", "代理模式"},
    {"setting_socks5_proxy_port", "SOCKS5 proxy port", "SOCKS5 代理端口"},
    {"setting_http_proxy_port", "HTTP proxy port", "HTTP 代理端口"},
    {"setting_mixed_proxy_port", "Mixed proxy port", "混合代理端口"},
    {"setting_external_controller", "External controller", "外部控制"},
    {"setting_service_open", nullptr, "开启服务"},
    {"setting_service_install", "install Service", "安装服务"},
    {"setting_service_uninstall", "uninstall Service", "卸载服务"},
    {"setting_mode_global", "Global", "全局"},
    {"setting_mode_rules", "Rules", "局部"},
    {"setting_mode_direct", "Direct", "直连"},
    {"setting_mode_script", "Script", "脚本"},
    {"proxie_title", "Proxies", "代理"},
    {"proxie_group_title", "Policy Group", "策略组"},
    {"proxie_provider_title", "Proxy providers", "代理集"},
    {"proxie_provider_update_time", "Updated", "更新时间"},
    {"proxie_expand", "Expand", "展开"},
    {"proxie_collapse", "Collapse", "收起"},
    {"proxie_speed_test", "Speed test", "测速"},
    {"proxie_break_connections", "Close connections when switching", "切换时断开连接"},
    {"rule_title", "Rules", "规则"},
    {"rule_provider_title", "Rule providers", "规则集"},
    {"rule_provider_update_time", "Updated", "更新时间"},
    {"rule_rule_count", "Rules", "规则数"},
    {"route_sys_tile", "sysProxy", "系统代理"},
    {"route_tun_title", "tunProxy", "网卡模式"},
    {"connection_title", "Connections", "连接"},
    {"connection_keep_closed", "Keep closed connections", "保留已关闭的连接"},
    {"connection_total", "Total: ↑ @upload ↓ @download", "总计：↑ @upload ↓ @download"},
    {"connection_filter", "Filter", "筛选"},
    {"connection_close_all_title", "Close all connections", "关闭全部连接"},
    {"connection_close_all_content", "Close every connection in the list?", "确定关闭列表中的全部连接吗？"},
    {"connection_columns_host", "Host", "主机"},
    {"connection_columns_network", "Network", "网络"},
    {"connection_columns_process", "Process", "进程"},
    {"connection_columns_type", "Type", "类型"},
    {"connection_columns_chains", "Chains", "代理链"},
    {"connection_columns_rule", "Rule", "规则"},
    {"connection_columns_time", "Time", "时间"},
    {"connection_columns_speed", "Speed", "速度"},
    {"connection_columns_upload", "Upload", "上传"},
    {"connection_columns_download", "Download", "下载"},
    {"connection_columns_source_ip", "Source IP", "源地址"},
    {"connection_info_title", "Connection details", "连接详情"},
    {"connection_info_id", "ID", "ID"},
    {"connection_info_host", "Host", "主机"},
    {"connection_info_empty", "None", "无"},
    {"connection_info_dst_ip", "Destination IP", "目标地址"},
    {"connection_info_src_ip", "Source IP", "源地址"},
    {"connection_info_upload", "Upload", "上传"},
    {"connection_info_download", "Download", "下载"},
    {"connection_info_network", "Network", "网络"},
    {"connection_info_process", "Process", "进程"},
    {"connection_info_process_path", "Process path", "进程路径"},
    {"connection_info_inbound", "Inbound", "入站"},
    {"connection_info_rule", "Rule", "规则"},
    {"connection_info_chains", "Chains", "代理链"},
    {"connection_info_status", "Status", "状态"},
    {"connection_info_opening", "Open", "连接中"},
    {"connection_info_closed", "Closed", "已关闭"},
    {"connection_info_close_connection", "Close connection", "关闭连接"},
    {"profile_title", "Profiles", "配置"},
    {"profile_update_interval", "Update interval", "更新间隔"},
    {"profile_update_interval_min", "Minimum interval: 1 hour", "最短间隔：1 小时"},
    {"profile_update_interval_error", "Enter a whole number of hours", "请输入整数小时"},
    {"profile_hour", "hours", "小时"},
    {"profile_columens_config_name", "Name", "名称"},
    {"profile_columens_url", "URL", "链接"},
    {"profile_columens_update_time", "Updated", "更新时间"},
    {"profile_columens_traffic", "Traffic", "流量"},
    {"profile_columens_expire", "Expires", "到期时间"},
    {"profile_columens_open_config_folder", "Open profile folder", "打开配置目录"},
    {"profile_columens_add_config", "Add profile", "添加配置"},
    {"profile_config_add", "Add", "添加"},
    {"profile_config_edit", "Edit", "编辑"},
    {"profile_config_ext_error", "The file name must end in .yaml", "文件名必须以 .yaml 结尾"},
    {"profile_config_already_exists", "A profile named @name already exists", "名为 @name 的配置已存在"},
    {"profile_config_no_change", "Nothing changed", "没有改动"},
    {"profile_config_update_error", "Update failed: @msg", "更新失败：@msg"},
    {"profile_config_keep_one", "Keep at least one profile", "至少保留一个配置"},
    {"profile_config_mode_title", "New profile", "新建配置"},
    {"profile_config_mode_content", "Create it from a file or from a URL", "从文件或链接创建"},
    {"profile_config_mode_file_name", "File name", "文件名"},
    {"profile_config_mode_file_name_hint", "Enter a file name", "请输入文件名"},
    {"profile_config_mode_url", "URL", "链接"},
    {"profile_config_mode_url_hint", "Enter the subscription URL", "请输入订阅链接"},

    // The client's own texts: screens, status line, dialogs, tray, console and error texts.
    // Chinese is the client's first language; the English follows it in meaning.
    {"dialog_title", "Notice", "提示"},
    {"dialog_cancel", "Cancel", "取消"},
    {"dialog_confirm", "Confirm", "确认"},
    {"appbar_back", "Back", "返回"},

    {"welcome_title", "Starting", "启动"},
    {"welcome_checking_version", "Checking for updates...", "正在检测版本..."},
    {"welcome_update_found", "An update is available...", "有更新..."},
    {"welcome_version_failed", "Could not check for updates", "获取版本数据失败"},
    {"welcome_version_done", "Update check done", "检测版本号完成"},
    {"welcome_fetching_config", "Loading the service settings", "获取系统配置"},
    {"welcome_config_failed", "Could not load the service settings", "获取系统配置错误"},
    {"welcome_config_done", "Service settings loaded", "获取系统配置完成"},
    {"update_message_default", "An update is available", "有更新"},
    {"update_skip", "Not now", "不更新"},
    {"update_confirm", "Update", "更新"},

    {"login_title", "Sign in", "登录"},
    {"login_register_title", "Register", "注册"},
    {"login_email", "E-mail", "邮箱"},
    {"login_email_hint", "Enter your e-mail address", "请输入邮箱"},
    {"login_password", "Password", "密码"},
    {"login_password_hint", "Enter your password", "输入密码"},
    {"login_submit", "Sign in", "登录"},
    {"login_register", "Register a new account", "注册新用户"},
    {"login_switch_to_login", "Back to sign-in", "切换登录"},
    {"login_forgot_password", "Forgot password", "忘记密码"},
    {"login_empty_fields", "Enter your e-mail address and password", "账号密码不能为空"},
    {"login_no_keyring", "No system keyring found: your sign-in is kept only until Vorta exits",
     "未找到系统密钥环：登录信息只保留到退出 Vorta 为止"},

    {"home_refresh_nodes", "Refresh nodes", "刷新节点"},
    {"home_switch_account", "Switch account", "切换账号"},
    {"home_connection_details", "Connection details", "连接详情"},
    {"home_refresh_account", "Refresh account status", "刷新账号状态"},
    {"home_traffic", "Traffic left: @traffic", "用户流量:@traffic"},
    {"home_expiry", "Expires: @date", "到期时间:@date"},
    {"home_no_node", "No node selected", "未选择节点"},
    {"home_version", "Version: @version", "版本号:@version"},
    {"home_platform", "Platform: @platform", "当前:@platform"},
    {"home_account_disabled", "Your account is disabled: refresh the account status or restart Vorta",
     "账号禁用,请刷新账号状态或重启软件"},
    {"home_service_installing", "The service is being installed, please wait", "服务安装中,请等待"},
    {"home_service_removing", "The service is being removed, please wait", "服务卸载中,请等待"},
    {"home_tun_needs_service", "Install the service from the tray menu to get administrator rights",
     "通过右上角安装服务来获取管理员权限"},
    {"home_logout_while_connected", "Disconnect before switching accounts", "当前连接状态无法退出(先停止加速)"},
    {"home_node_check_failed", "Could not check your node: @reason", "验证失败,{@reason}"},

    {"node_list_title", "Nodes", "节点列表"},
    {"node_empty", "No nodes yet", "暂无节点"},
    {"node_rate", "@rate× speed @kind", "@rate倍速率 @kind"},

    {"connections_status", "Connection status", "连接状态"},
    {"connections_empty", "No connections yet", "暂无连接"},

    {"tray_service_port", "Service port: @port", "服务端口:@port"},
    {"tray_show_console", "Show console", "显示控制台"},
    {"console_title", "Vorta console", "Vorta 控制台"},
    {"console_clear", "Clear", "清空"},
    {"console_copy_all", "Copy all", "全部复制"},
    {"window_no_tray",
     "No system tray found: once closed, the window could not be opened again, so it stays open. Quit Vorta?",
     "未找到系统托盘：窗口关闭后将无法再打开，所以窗口会保持显示。要退出 Vorta 吗？"},

    {"status_not_connected", "Not connected", "未连接"},
    {"status_core_initialising", "Starting the proxy core...", "正在初始化核心..."},
    {"status_core_ready", "Proxy core ready", "核心初始化完成"},
    {"status_failed", "Failed...", "失败..."},
    {"status_core_reloading", "Reloading the proxy core...", "正在重新加载内核..."},
    {"status_core_reloaded", "Proxy core reloaded", "内核已重新加载"},
    {"status_core_not_running", "The proxy core is not running", "内核启动失败"},
    {"status_connecting", "Connecting...", "正在启动连接..."},
    {"status_connected", "Connected", "连接成功"},
    {"status_disconnecting", "Disconnecting...", "正在断开连接..."},
    {"status_disconnected", "Disconnected", "已断开连接"},
    {"status_lan_allowed", "The local network may now use the proxy", "已允许局域网连接"},
    {"status_lan_local", "Only this computer may use the proxy", "仅允许本机连接"},
    {"status_core_start_failed", "The proxy core failed to start...", "启动内核失败..."},
    {"status_core_started", "Proxy core started...", "启动内核成功..."},
    {"status_core_starting_file", "Starting the proxy core with @file", "启动内核---@file"},
    {"status_core_starting_init", "Starting the proxy core for the first time", "启动内核初始化"},
    {"status_core_starting", "Starting the proxy core", "启动内核"},
    {"status_core_error", "The proxy core ran into an error", "启动内核错误"},
    {"status_core_waiting", "Waiting for the proxy core..", "等待内核启动.."},
    {"status_core_error_restart", "The proxy core could not start; restart the computer and try again",
     "启动内核错误,请重启点电脑测试"},
    {"status_core_start_timeout", "The proxy core took too long to start; press connect again.",
     "内核启动超时，重新点击加速后尝试。"},
    {"status_core_reloaded_press_connect", "Proxy core reloaded, press connect ", "重新加载内核成功,点击连接 "},
    {"status_switching_config", "Switching configuration...", "切换配置..."},
    {"status_reconfiguring", "Reconfiguring...", "重新配置..."},
    {"status_mixed_port", "Mixed port set to @port", "混合端口已更新为: @port"},
    {"status_api_port", "API port set to @port", "API端口已更新为: @port"},
    {"status_core_port_taken", "Another program holds the proxy core's port @port", "内核端口被占用: @port"},
    {"status_core_lost", "The proxy core ended: disconnected, the system proxy is back as it was",
     "内核已退出,连接已断开,系统代理已恢复"},
    {"status_core_lost_proxy_failed", "The proxy core ended: disconnected, but the system proxy could not be put back: @reason",
     "内核已退出,连接已断开,但系统代理恢复失败: @reason"},
    {"status_service_installing", "Installing the service", "安装服务"},
    {"status_service_removing", "Removing the service", "卸载服务"},
    {"status_service_starting", "Starting service mode...", "服务模式初始化..."},
    {"status_service_start_failed", "Service mode failed to start..", "服务模式初始化失败.."},
    {"status_service_started", "Service mode started..", "服务模式初始化成功.."},

    {"error_core_init_failed", "The proxy core could not be started: @reason", "核心初始化失败: @reason"},
    {"error_reload_failed", "The proxy core could not be reloaded: @reason", "重新加载内核失败: @reason"},
    {"error_connect_failed", "Could not connect: @reason", "连接失败: @reason"},
    {"error_disconnect_failed", "Could not disconnect: @reason", "断开连接失败: @reason"},
    {"error_service_install_failed", "Could not install the service: @reason", "安装服务失败: @reason"},
    {"error_service_remove_failed", "Could not remove the service: @reason", "卸载服务失败: @reason"},
    {"error_core_not_running", "the proxy core is not running; restart Vorta", "内核启动失败，请重启 Vorta"},
    {"error_core_not_ours", "the program on the proxy core's port is not Vorta's core; restart Vorta",
     "内核端口上的程序不是 Vorta 的内核，请重启 Vorta"},
    {"error_core_rejected_config", "the proxy core did not accept the configuration; restart Vorta",
     "代理内核没有接受配置，请重启 Vorta"},
    {"error_service_no_answer", "the helper service did not answer; reinstall it from the tray menu or restart Vorta",
     "服务没有响应，请在托盘菜单中重新安装服务或重启 Vorta"},
    {"error_service_refused",
     "the helper service refused the request; reinstall it from the tray menu or restart Vorta",
     "服务拒绝了请求，请在托盘菜单中重新安装服务或重启 Vorta"},
    {"error_config_write",
     "the configuration could not be saved; check the free space and permissions of ~/.config/vorta",
     "无法保存配置文件，请检查 ~/.config/vorta 的磁盘空间和权限"},
    {"error_assets_missing", "files of Vorta are missing; reinstall Vorta", "缺少资源文件，请重新安装 Vorta"},
    {"error_node_unusable", "the node @name cannot be used; choose another node", "所选节点无法使用: @name，请选择其他节点"},
    {"error_no_node", "no node is available for your account; refresh the node list", "没有可用的节点，请刷新节点列表"},
    {"error_system_proxy", "the system proxy could not be set; check the desktop's network settings",
     "无法设置系统代理，请检查桌面的网络设置"},
    {"error_proxy_unsupported", "this desktop does not let Vorta set the system proxy", "当前桌面不支持设置系统代理"},
    {"error_admin_not_started", "the service program could not be run as administrator", "无法以管理员身份运行服务程序"},
    {"error_admin_timeout", "the service program did not finish in time; try again", "服务程序没有在规定时间内结束"},
    {"error_admin_exit_code", "the service program ended with code @code; try again", "服务程序退出码 @code"},
    {"error_service_silent", "the service was installed but did not answer within @seconds seconds; restart Vorta",
     "服务已安装，但在 @seconds 秒内没有响应"},
    {"error_unexpected", "something unexpected went wrong; restart Vorta (the details are in the log)",
     "发生意外错误，请重启 Vorta（详细信息见日志）"},
    {"error_network_connect_timeout", "The connection timed out; check your network and try again", "连接超时"},
    {"error_network_send_timeout", "The request timed out; try again", "请求超时"},
    {"error_network_receive_timeout", "The server took too long to answer; try again", "响应超时"},
    {"error_network_status", "The account service reported an error (code @status); try again later",
     "服务器返回异常，状态码：@status"},
    {"error_network_cancelled", "The request was cancelled", "请求被取消"},
    {"error_network_bad_reply", "The account service sent a reply Vorta cannot read; try again later",
     "服务器返回数据格式错误"},
    {"error_network_too_large", "The account service sent a reply too large to read; try again later",
     "服务器返回的数据过大"},
    {"error_network_failed", "Could not reach the account service; check your network", "网络连接失败"},
    {"error_network_offline", "No network is available; check your network", "当前网络不可用，请检查您的网络"},
};

// The lookup reads this index; keys() hands out fresh copies of the same table.
const QHash<QString, QHash<QString, QString>> &index()
{
    // A function-local static, so the nested hash is built from keys() once, on the first call
    // from any lookup; the language runs that initialisation only once even if two threads reach
    // it together. kRows is const, so the built snapshot always matches it.
    static const QHash<QString, QHash<QString, QString>> built = [] {
        // The outer key is the locale name ("en_US", "zh_CN") and the inner key is the text key;
        // table order is not kept here, only in keys().
        QHash<QString, QHash<QString, QString>> maps;
        for (const auto &table : I18n::keys()) {
            // operator[] creates the locale's inner hash the first time it is seen, so a locale
            // gets an entry here even if all its rows were null.
            auto &map = maps[table.locale];
            // insert() replaces an existing value, so if a key were listed twice the later row's
            // text would win here while keys() would still list both.
            for (const auto &[key, text] : table.texts)
                map.insert(key, text);
        }
        return maps;
    }();
    // Returned by const reference, so callers read the shared hashes without copying them.
    return built;
}

}  // namespace

// Walks kRows once and splits each row into the two locales' lists, so "sidebar_version" appears
// only in English and "setting_service_open" only in Chinese, while both lists keep the array's
// order.
QList<I18n::LocaleTexts> I18n::keys()
{
    // The locale names given here are the ones localeName() must produce for an exact match in
    // text().
    LocaleTexts english{QStringLiteral("en_US"), {}};
    LocaleTexts chinese{QStringLiteral("zh_CN"), {}};
    for (const Row &row : kRows) {
        // Converted once and shared by both appends.
        const QString key = QString::fromLatin1(row.key);
        // For the row {"tray_exit", "Exit", "退出"} both lists gain an entry for "tray_exit"; for
        // {"sidebar_version", "Version", nullptr} only the English list does.
        if (row.en)
            english.texts.append({key, QString::fromUtf8(row.en)});
        if (row.zh)
            chinese.texts.append({key, QString::fromUtf8(row.zh)});
    }
    // English comes first: text()'s language fallback walks this order, and index() builds from
    // the same list.
    return {english, chinese};
}

// Builds the table's "language_TERRITORY" form from the locale's ISO codes. For example, Chinese
// in China gives "zh" + "_" + "CN" = "zh_CN". Chinese in Taiwan gives "zh_TW", which has no map of
// its own and is handled by text()'s language fallback.
QString I18n::localeName(const QLocale &locale)
{
    // The C locale is mapped straight to the English map's name.
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US");
    // Only the exact names "en_US" and "zh_CN" find a map directly; any other pair, such as
    // "en_GB", reaches text()'s language fallback.
    return QLocale::languageToCode(locale.language()) + QLatin1Char('_') +
           QLocale::territoryToCode(locale.territory());
}

// Looks the text up for the same locale, then substitutes each placeholder. For example,
// "tray_service_port" in en_US with {{"port", "9899"}} gives "Service port: @port", then "Service
// port: 9899".
QString I18n::fill(const QString &key, const Values &values, const QLocale &locale)
{
    // When the key is missing everywhere, text() returns the key, so the substitutions run on the
    // key itself and usually change nothing.
    QString filled = text(key, locale);
    // Replacements run in the order of `values` and replace every occurrence. A value that itself
    // contains a later "@name" is substituted again. A name that is a prefix of another, like "up"
    // and "upload", would also match inside the longer placeholder.
    for (const auto &[name, value] : values)
        filled.replace(QLatin1Char('@') + name, value);
    // A placeholder with no matching value stays in the text as written, at sign included.
    return filled;
}

// Works in three stages: the exact map for the locale's name, then the first same-language map in
// keys() order, then the key itself. So a caller always gets a non-empty string for a non-empty
// key.
QString I18n::text(const QString &key, const QLocale &locale)
{
    // With the default argument this reads QLocale()'s current default, so a changed default takes
    // effect on the next call without rebuilding the index.
    const QString name = localeName(locale);
    const auto &maps = index();
    // constFind does not insert an empty entry for an unknown locale name.
    const auto exact = maps.constFind(name);
    // contains() is checked separately because value() of a missing key returns an empty QString,
    // which would hide the fallbacks.
    if (exact != maps.constEnd() && exact->contains(key))
        return exact->value(key);
    // The first map of the same language, in table order.
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    // keys() is called here only for its locale names in table order; the texts are read from the
    // index. For "en_GB" the language is "en", so "en_US" is checked. For "setting_service_open"
    // in English, en_US lacks the key, so the key itself is returned.
    for (const auto &table : keys()) {
        // Only the part before the underscore is compared, so "zh_TW" and "zh_HK" both reach
        // "zh_CN".
        if (table.locale.section(QLatin1Char('_'), 0, 0) != language)
            continue;
        // The index holds every locale that keys() names, so this lookup finds a map that already
        // exists.
        const auto &map = maps[table.locale];
        // An exact map that lacked the key is checked again here when its language matches; it
        // finds nothing new and the loop moves on.
        if (map.contains(key))
            return map.value(key);
    }
    // No map of the language has the key, as with any key for a French locale. The key itself is
    // shown, and I18nTranslator recognises this case by comparing the result with the key.
    return key;
}

}  // namespace vorta
