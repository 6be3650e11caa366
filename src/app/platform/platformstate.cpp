/*
 * Joins the compiled-in operating system name and the architecture with a hyphen, e.g. "linux" +
 * "-" + "arm64".
 */
#include "app/platform/platformstate.h"

#include "app/platform/architecture.h"

namespace vorta {

namespace {
QString osText()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}
}  // namespace

QString platformState()
{
    return osText() + QLatin1Char('-') + Architecture::current();
}

}  // namespace vorta
