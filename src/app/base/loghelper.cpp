#include "app/base/loghelper.h"

#include <QDateTime>
#include <cstdio>

namespace vorta {

LogHelper &LogHelper::instance()
{
    static LogHelper helper;
    return helper;
}

bool LogHelper::enabled()
{
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

namespace {
void print(const char *level, const QString &message)
{
    if (!LogHelper::enabled())
        return;
    const QByteArray line = QStringLiteral("[%1] %2 %3\n")
                                .arg(QString::fromLatin1(level),
                                     QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), message)
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}
}  // namespace

void LogHelper::d(const QString &message)
{
    print("D", message);
}

void LogHelper::e(const QString &message)
{
    print("E", message);
}

}  // namespace vorta
