/*
 * Builds the AppleScript "do shell script … with administrator privileges" that runs one program
 * with its arguments on macOS. Each word is first quoted by quoteArgument's rules. shellWord then
 * switches to POSIX single quoting wherever that form could still let /bin/sh expand something.
 * The whole command is finally made an AppleScript string literal. quoteArguments joins
 * quoteArgument's forms without the shell check.
 */
#include "app/platform/macos/adminscript.h"

namespace vorta::macos {

namespace {

bool isWhiteSpace(char32_t c)
{
    // This Unicode whitespace set decides whether an argument without quotes needs double quotes.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// Characters that /bin/sh gives no meaning when they stand outside quotes.
bool isPlainShellCharacter(QChar c)
{
    if (c.isLetterOrNumber() || c.isSurrogate())
        return true;
    return QStringView(u"_@%+=:,./-").contains(c);
}

bool hasDoubleQuoteSpecials(const QString &text)
{
    return text.contains(QLatin1Char('$')) || text.contains(QLatin1Char('`')) || text.contains(QLatin1Char('\\'));
}

QString posixSingleQuoted(const QString &word)
{
    QString escaped = word;
    escaped.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

QString quoteArgument(const QString &argument)
{
    // An empty argument becomes "" so that it still counts as an argument.
    if (argument.isEmpty())
        return QStringLiteral("\"\"");
    bool whiteSpace = false;
    int doubleQuotes = 0;
    int singleQuotes = 0;
    for (const char32_t c : argument.toUcs4()) {
        if (isWhiteSpace(c))
            whiteSpace = true;
        else if (c == U'"')
            ++doubleQuotes;
        else if (c == U'\'')
            ++singleQuotes;
    }
    // Example: say "hi" becomes 'say "hi"'.
    if (singleQuotes == 0 && doubleQuotes > 0)
        return QLatin1Char('\'') + argument + QLatin1Char('\'');
    // Example: "a b" is wrapped in double quotes, while abc is returned unchanged.
    if (singleQuotes == 0 && doubleQuotes == 0)
        return whiteSpace ? QLatin1Char('"') + argument + QLatin1Char('"') : argument;
    // This covers only single quotes, or both kinds: it's becomes "it's", with double quotes
    // escaped by a backslash.
    QString escaped = argument;
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString quoteArguments(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << quoteArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

QString shellWord(const QString &word)
{
    const QString quoted = quoteArgument(word);
    // An argument left unchanged is kept only if every character is plain. Example: a;b passes
    // quoteArgument unchanged, but ";" is not plain, so it becomes 'a;b'.
    if (quoted == word) {
        if (std::all_of(word.begin(), word.end(), isPlainShellCharacter))
            return word;
    } else if (quoted.startsWith(QLatin1Char('\''))) {
        return quoted;  // single quotes: the shell takes everything inside literally
    } else if (!hasDoubleQuoteSpecials(word)) {
        return quoted;
    }
    // Example: it's becomes 'it'\''s', which ends the quote, adds an escaped quote and reopens.
    return posixSingleQuoted(word);
}

QString shellCommand(const QString &executable, const QStringList &arguments)
{
    QStringList words{shellWord(executable)};
    for (const QString &argument : arguments)
        words << shellWord(argument);
    return words.join(QLatin1Char(' '));
}

QString appleScriptString(const QString &text)
{
    QString escaped = text;
    // Backslashes are doubled before quotes are escaped, so the added backslashes are not doubled.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString adminScript(const QString &executable, const QStringList &arguments)
{
    return QStringLiteral("do shell script ") + appleScriptString(shellCommand(executable, arguments)) +
           QStringLiteral(" with administrator privileges");
}

}  // namespace vorta::macos
