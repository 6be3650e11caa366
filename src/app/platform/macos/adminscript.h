#pragma once
// Building the AppleScript that runs a command with administrator rights:
//   do shell script "<command>" with administrator privileges

#include <QString>
#include <QStringList>

namespace vorta::macos {

// The argument-quoting rule of the shell utilities: empty → ""; double quotes only → wrapped in
// single quotes; nothing to quote → unchanged; white space only → wrapped in double quotes; any
// single quote → inner double quotes escaped with a backslash, wrapped in double quotes.
QString quoteArgument(const QString &argument);
QString quoteArguments(const QStringList &arguments);

// One word of the shell command: the rule's form when the shell takes it literally, otherwise
// (shell syntax such as $, `, \, ;, | or globs would be run as root) POSIX single quotes.
QString shellWord(const QString &word);
// The command text that "do shell script" hands to /bin/sh.
QString shellCommand(const QString &executable, const QStringList &arguments);
// A text as an AppleScript string literal.
QString appleScriptString(const QString &text);
QString adminScript(const QString &executable, const QStringList &arguments);

}  // namespace vorta::macos
