/*
 * Builds the JSON bodies the service answers with: user records, site configuration, login results
 * and version checks. Site links are kSiteBase plus a path. Values that depend on time are
 * computed from the now passed in rather than from the clock.
 */
#include "records.h"

using nlohmann::ordered_json;

namespace {

std::string site(const char *path)
{
    return std::string(kSiteBase) + path;
}

std::string nextResetDate(const QDateTime &now)
{
    const QDate first(now.date().year(), now.date().month(), 1);
    // The first of this month plus one month; addMonths rolls December over into January of the
    // next year.
    return first.addMonths(1).toString("yyyy-MM-dd").toStdString();
}

} // namespace

QString formatTraffic(qint64 bytes)
{
    // Negative input is clamped to 0, and the result has two decimals: 1610612736 bytes gives
    // "1.50GB".
    const double gb = static_cast<double>(std::max<qint64>(bytes, 0)) / (1024.0 * 1024.0 * 1024.0);
    return QString::number(gb, 'f', 2) + QStringLiteral("GB");
}

ordered_json userJson(const Account &a, const QDateTime &now)
{
    const bool expired = a.isExpired(now);
    // Nickname is the e-mail part before "@". Port is 10000 plus the id, as text, so id 7 gives
    // "10007". unusedTraffic shows used-up or overdrawn traffic as "0.00GB" through the clamp in
    // formatTraffic. level drops to "0" once the account has expired at now.
    return ordered_json{
        {"id", a.id},
        {"nickname", a.email.section('@', 0, 0).toStdString()},
        {"account", a.email.toStdString()},
        {"port", std::to_string(10000 + a.id)},
        {"passwd", a.proxyPassword.toStdString()},
        {"uuid", a.uuid.toStdString()},
        {"transfer_enable", a.transferEnable},
        {"unusedTraffic", formatTraffic(a.transferEnable - a.upload - a.download).toStdString()},
        {"u", a.upload},
        {"d", a.download},
        {"t", a.lastLogin},
        {"enable", a.enabled ? 1 : 0},
        {"speed_limit", 0},
        {"credit", 0},
        {"expired_at", a.expiresAt.toString("yyyy-MM-dd HH:mm:ss").toStdString()},
        {"ban_time", 0},
        {"level", expired ? "0" : "1"},
        {"group", 0},
        {"last_login", a.lastLogin},
        {"reset_time", nextResetDate(now)},
        {"invite_num", 5},
        {"user_group_id", 1},
        {"status", a.enabled ? 1 : 0},
        {"code", a.inviteCode.toStdString()},
    };
}

ordered_json sysConfigJson()
{
    return ordered_json{
        {"affurl", site("/user/invite")},
        {"user_login_url", site("/auth/login")},
        {"user_login_url_ke", site("/user")},
        {"user_buy", site("/user/shop")},
        {"user_ticket", site("/user/ticket")},
        {"user_reg", site("/auth/register")},
        {"user_reset", site("/password/reset")},
        {"user_tutorial", site("/doc/tutorial")},
        {"user_rofile", site("/user/profile")},
        {"user_download", site("/download")},
        {"tag", 1},
    };
}

ordered_json loginJson(const Account &a, const QString &accessToken, const QDateTime &now)
{
    return ordered_json{
        {"access_token", accessToken.toStdString()},
        {"user", userJson(a, now)},
        {"tutorial", site("/doc/tutorial")},
        {"swoftdownload", site("/download")},
        {"affurl", site("/auth/register?code=") + a.inviteCode.toStdString()},
        {"user_login_url", site("/auth/login")},
        {"user_buy", site("/user/shop")},
        {"user_ticket", site("/user/ticket")},
        {"clash_config", site("/sub/") + a.subscriptionKey.toStdString() + "?clash=1"},
    };
}

ordered_json updateVersionJson(const QString &tag, bool offerUpdate)
{
    if (!offerUpdate)
        return ordered_json{
            {"appname", "Vorta"},
            {"appmsg", "当前已是最新版本"},
            {"appdownload", site("/download")},
            {"appversion", "2.1.3"},
            {"versionupdate", 0},
        };
    // Only "win" and "linux" are recognised; any other tag, including an empty one, gets the dmg
    // file.
    const std::string file = tag == "win" ? "vorta-2.2.0-setup.exe"
                             : tag == "linux" ? "vorta-2.2.0.AppImage"
                                              : "vorta-2.2.0.dmg";
    return ordered_json{
        {"appname", "Vorta"},
        {"appmsg", "发现新版本 2.2.0\n1. 节点测速更准确\n2. 修复了若干问题"},
        {"appdownload", site("/download/") + file},
        {"appversion", "2.2.0"},
        {"versionupdate", 1},
    };
}
