#pragma once
// The developer logger: prints only in development (debug) builds.

#include <QString>

namespace vorta {

class LogHelper {
public:
    static LogHelper &instance();
    void d(const QString &message);
    void e(const QString &message);
    static bool enabled();

private:
    LogHelper() = default;
};

}  // namespace vorta
