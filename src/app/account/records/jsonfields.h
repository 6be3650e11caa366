/*
 * Gives each account record one visit function that hands every JSON key with its member to a
 * callable. A single generic visitor can thus read and write a record from the same key list. Key
 * spellings here must match the service's replies exactly; member names can change freely without
 * changing the JSON.
 */
#pragma once
// The field tables of the account records: JSON key and member, in the order they are written.
// Only the JSON mapper includes this.

#include "app/account/records/localuser.h"
#include "app/account/records/loginmode.h"
#include "app/account/records/nodemode.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/updateversion.h"
#include "app/account/records/user.h"

namespace vorta::jsonmapper {

// The primary template has no body, so mapping a record without a specialization below fails to
// compile.
template <typename T>
struct Fields;

template <>
struct Fields<NodeMode> {
    // The record's name as text, for the mapper.
    static constexpr const char *name = "NodeMode";
    // R as a template lets one list serve a const record when writing and a mutable one when
    // reading; v is called once per field.
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        v("id", r.id);
        v("name", r.name);
        v("host", r.host);
        v("group", r.group);
        v("type", r.type);
        v("port", r.port);
        v("passwd", r.passwd);
        v("sni", r.sni);
        v("udp", r.udp);
        v("ip", r.ip);
        // Key and member differ here, e.g. "online_users" fills onlineUsers; only the key must
        // match the reply.
        v("online_users", r.onlineUsers);
        v("country_code", r.countryCode);
        v("uuid", r.uuid);
        v("method", r.method);
        v("v2_alter_id", r.v2AlterId);
        v("v2_net", r.v2Net);
        v("v2_type", r.v2Type);
        v("v2_host", r.v2Host);
        v("v2_path", r.v2Path);
        v("v2_tls", r.v2Tls);
        v("v2_sni", r.v2Sni);
        v("vless", r.vless);
        // "leables" and "vless_pulkey" are used as spelled; changing either stops those fields
        // from being read.
        v("leables", r.leables);
        v("traffic_rate", r.trafficRate);
        v("vless_pulkey", r.vlessPulkey);
    }
};

template <>
struct Fields<User> {
    static constexpr const char *name = "User";
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        v("id", r.id);
        v("nickname", r.nickname);
        v("account", r.account);
        v("port", r.port);
        // The reply's "passwd" fills password; changing either side breaks the mapping.
        v("passwd", r.password);
        v("uuid", r.uuid);
        v("transfer_enable", r.transferEnable);
        // This key alone in the table is camelCase; the keys follow the reply, not a naming rule.
        v("unusedTraffic", r.unusedTraffic);
        v("u", r.u);
        v("d", r.d);
        v("t", r.t);
        v("enable", r.enable);
        v("speed_limit", r.speedLimit);
        v("credit", r.credit);
        v("expired_at", r.expiredAt);
        v("ban_time", r.banTime);
        v("level", r.level);
        v("group", r.group);
        v("last_login", r.lastLogin);
        v("reset_time", r.resetTime);
        v("invite_num", r.inviteNum);
        v("user_group_id", r.userGroupId);
        v("status", r.status);
        v("code", r.code);
    }
};

template <>
struct Fields<LoginMode> {
    static constexpr const char *name = "LoginMode";
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        v("access_token", r.accessToken);
        v("user", r.user);
        v("tutorial", r.tutorial);
        // "swoftdownload" and "affurl" are single words without underscores, unlike the camelCase
        // members they fill.
        v("swoftdownload", r.swoftDownload);
        v("affurl", r.affUrl);
        v("user_login_url", r.userLoginUrl);
        v("user_buy", r.userBuy);
        v("user_ticket", r.userTicket);
        v("clash_config", r.clashConfig);
    }
};

template <>
struct Fields<SysConfig> {
    static constexpr const char *name = "SysConfig";
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        // Keys shared with LoginMode are listed again here, so editing one table leaves the other
        // record's mapping unchanged.
        v("affurl", r.affUrl);
        v("user_login_url", r.userLoginUrl);
        v("user_login_url_ke", r.userLoginUrlKe);
        v("user_buy", r.userBuy);
        v("user_ticket", r.userTicket);
        v("user_reg", r.userReg);
        v("user_reset", r.userReset);
        v("user_tutorial", r.userTutorial);
        v("user_rofile", r.userProfile);  // the service's own spelling
        v("user_download", r.userDownload);
        v("tag", r.tag);
    }
};

template <>
struct Fields<UpdateVersion> {
    static constexpr const char *name = "UpdateVersion";
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        v("appname", r.appname);
        v("appmsg", r.appmsg);
        v("appdownload", r.appdownload);
        v("appversion", r.appversion);
        v("versionupdate", r.versionupdate);
    }
};

template <>
struct Fields<LocalUser> {
    static constexpr const char *name = "LocalUser";
    template <typename R, typename V>
    static void visit(R &r, V &&v)
    {
        // LocalUser uses "accessToken" where LoginMode reads "access_token", so a stored record
        // and a service reply are not interchangeable.
        v("email", r.email);
        v("password", r.password);
        v("accessToken", r.accessToken);
    }
};

}  // namespace vorta::jsonmapper
