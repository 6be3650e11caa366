#pragma once
// The developer logger: the developer level of the one logger (base/logger.h). Prints only in
// development builds, on standard error.

#include "app/base/logger.h"

#include <QString>

namespace vorta {

class LogHelper {
public:
    static LogHelper &instance();
    void d(const QString &message) { log().developer(Logger::Level::Debug, message); }
    void e(const QString &message) { log().developer(Logger::Level::Error, message); }
    static bool enabled() { return Logger::developerLogEnabled(); }

private:
    LogHelper() = default;
};

}  // namespace vorta
