#include "options.h"

#include "demoaccounts.h"

#include <QCommandLineParser>

bool parseOptions(const QStringList &arguments, StandinOptions *options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in for the Vorta account service, on 127.0.0.1 only. "
                       "Prints its base URL as the first line of standard output."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption email(QStringLiteral("demo-email"), QStringLiteral("E-mail of the working demo account."),
                                   QStringLiteral("address"), options->demoEmail);
    const QCommandLineOption password(QStringLiteral("demo-password"),
                                      QStringLiteral("Password of the three built-in accounts."),
                                      QStringLiteral("text"), options->demoPassword);
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("JSON file that keeps registered accounts and sessions between runs."),
                                   QStringLiteral("file"));
    const QCommandLineOption nodeHost(QStringLiteral("node-host"),
                                      QStringLiteral("Host written into the node list."),
                                      QStringLiteral("host"), options->nodeHost);
    const QCommandLineOption offerUpdate(QStringLiteral("offer-update"),
                                         QStringLiteral("Answer the version check with a newer version."));
    const QCommandLineOption inject(QStringLiteral("inject"),
                                    QStringLiteral("Failure to play for a path, PATH=MODE[:ARG]; repeatable."),
                                    QStringLiteral("rule"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Do not log requests on standard error."));
    parser.addOptions({port, email, password, state, nodeHost, offerUpdate, inject, quiet});

    // Unknown options or a missing option value fail here with the parser's own message.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return false;
    }

    bool ok = false;
    // toUInt fails on text or a minus sign, and the range check rejects values such as 70000 that
    // would not fit a port.
    const uint portValue = parser.value(port).toUInt(&ok);
    if (!ok || portValue > 65535) {
        *error = QStringLiteral("--port needs a number from 0 to 65535");
        return false;
    }
    options->port = static_cast<quint16>(portValue);
    options->demoEmail = parser.value(email);
    options->demoPassword = parser.value(password);
    // The e-mail only has to contain "@"; no further address check is made.
    if (!options->demoEmail.contains('@') || options->demoPassword.isEmpty()) {
        *error = QStringLiteral("--demo-email needs an address and --demo-password a non-empty text");
        return false;
    }
    // The working demo account may not reuse either fixed e-mail, compared without case, so the
    // three built-in accounts keep distinct e-mails.
    for (const char *fixed : {kExpiredEmail, kDisabledEmail}) {
        if (options->demoEmail.compare(QLatin1String(fixed), Qt::CaseInsensitive) == 0) {
            *error = QStringLiteral("--demo-email must differ from %1").arg(QLatin1String(fixed));
            return false;
        }
    }
    // Left empty when --state is not given.
    options->statePath = parser.value(state);
    options->nodeHost = parser.value(nodeHost);
    if (options->nodeHost.isEmpty()) {
        *error = QStringLiteral("--node-host must not be empty");
        return false;
    }
    options->offerUpdate = parser.isSet(offerUpdate);
    options->quiet = parser.isSet(quiet);
    // A single bad rule fails the whole command line, with the offending spec in the message.
    for (const QString &spec : parser.values(inject)) {
        QString path, why;
        InjectionRule rule;
        if (!InjectionTable::parseSpec(spec, &path, &rule, &why)) {
            *error = QStringLiteral("--inject %1: %2").arg(spec, why);
            return false;
        }
        options->injections.append({path, rule});
    }
    return true;
}
