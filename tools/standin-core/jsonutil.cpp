/*
 * Looks up request fields the way the core's decoder does, and formats times as RFC 3339 with
 * nanoseconds and the local offset.
 */
#include "jsonutil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace jsonutil {

const nlohmann::json *findField(const nlohmann::json &object, const std::string &key)
{
    // Non-objects give nullptr. An exact match wins over case-folded ones, and among those the
    // first in the object's iteration order is returned. Example: key "Name" finds "name" through
    // the loop.
    if (!object.is_object())
        return nullptr;
    auto exact = object.find(key);
    if (exact != object.end())
        return &*exact;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string &name = it.key();
        bool same = name.size() == key.size() &&
                    std::equal(name.begin(), name.end(), key.begin(),
                               [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                           std::tolower(static_cast<unsigned char>(b)); });
        if (same)
            return &*it;
    }
    return nullptr;
}

std::string rfc3339Nano(std::chrono::system_clock::time_point when)
{
    auto sinceEpoch = when.time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
    long nanos = long(std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count());
    std::time_t t = std::time_t(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);

    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out = buf;
    if (nanos > 0) {
        std::snprintf(buf, sizeof buf, ".%09ld", nanos);
        std::string fraction = buf;
        // Example: 120000000 ns prints ".120000000", which is trimmed to ".12"; zero nanos print
        // no fraction at all.
        while (fraction.back() == '0')
            fraction.pop_back();
        out += fraction;
    }
    long offset = local.tm_gmtoff;
    if (offset == 0)
        return out + "Z";
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    // tm_gmtoff is seconds east of UTC: 19800 gives "+05:30", and -12600 gives "-03:30".
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
    return out + buf;
}

}  // namespace jsonutil
