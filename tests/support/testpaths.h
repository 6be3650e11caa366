#pragma once
// Where the built programs and test data lie.

#include <QString>

namespace vorta::test {

QString binPath(const QString &name);   // <build>/bin/<name>
QString buildDir();
QString sourceDir();
QString testDataPath(const QString &name);  // tests/data/<name>
int freePort();  // a loopback port that was free a moment ago

}  // namespace vorta::test
