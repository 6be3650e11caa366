#pragma once

#include "injection.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct StandinOptions
{
    quint16 port = 0;
    QString demoEmail = QStringLiteral("demo@vorta.example");
    QString demoPassword = QStringLiteral("vorta-demo");
    QString statePath;
    QString nodeHost = QStringLiteral("127.0.0.1");
    bool offerUpdate = false;
    bool quiet = false;
    QList<QPair<QString, InjectionRule>> injections;
};

// Parses the command line; on failure returns false with a message for the user.
// Help and version requests exit from inside, as QCommandLineParser does.
bool parseOptions(const QStringList &arguments, StandinOptions *options, QString *error);
