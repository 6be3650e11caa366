#include "app/i18n/i18n.h"

#include <QHash>

namespace vorta {

namespace {

struct Row {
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
};

// The lookup reads this index; keys() hands out fresh copies of the same table.
const QHash<QString, QHash<QString, QString>> &index()
{
    static const QHash<QString, QHash<QString, QString>> built = [] {
        QHash<QString, QHash<QString, QString>> maps;
        for (const auto &table : I18n::keys()) {
            auto &map = maps[table.locale];
            for (const auto &[key, text] : table.texts)
                map.insert(key, text);
        }
        return maps;
    }();
    return built;
}

}  // namespace

QList<I18n::LocaleTexts> I18n::keys()
{
    LocaleTexts english{QStringLiteral("en_US"), {}};
    LocaleTexts chinese{QStringLiteral("zh_CN"), {}};
    for (const Row &row : kRows) {
        const QString key = QString::fromLatin1(row.key);
        if (row.en)
            english.texts.append({key, QString::fromUtf8(row.en)});
        if (row.zh)
            chinese.texts.append({key, QString::fromUtf8(row.zh)});
    }
    return {english, chinese};
}

QString I18n::localeName(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("en_US");
    return QLocale::languageToCode(locale.language()) + QLatin1Char('_') +
           QLocale::territoryToCode(locale.territory());
}

QString I18n::text(const QString &key, const QLocale &locale)
{
    const QString name = localeName(locale);
    const auto &maps = index();
    const auto exact = maps.constFind(name);
    if (exact != maps.constEnd() && exact->contains(key))
        return exact->value(key);
    // The first map of the same language, in table order.
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    for (const auto &table : keys()) {
        if (table.locale.section(QLatin1Char('_'), 0, 0) != language)
            continue;
        const auto &map = maps[table.locale];
        if (map.contains(key))
            return map.value(key);
    }
    return key;
}

}  // namespace vorta
