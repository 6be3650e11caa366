// standin-account: a local stand-in for the remote account service, for
// tests and the demo. It speaks the service's API on 127.0.0.1 only.

#include "accountapi.h"
#include "accountstore.h"
#include "controlapi.h"
#include "demoaccounts.h"
#include "httpserver.h"
#include "injection.h"
#include "nodecatalogue.h"
#include "nodeports.h"
#include "options.h"
#include "quitsignals.h"
#include "requestlog.h"
#include "standinservice.h"

#include <QCoreApplication>
#include <QHostAddress>

#include <csignal>
#include <cstdio>

namespace {

// Prints one line prefixed with the program name to standard error and hands back the exit code,
// so callers can return it directly.
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "standin-account: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("standin-account"));
    // Ignoring SIGPIPE turns a write to a peer that closed its socket into an error return instead
    // of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    StandinOptions options;
    QString error;
    // Exit code 2 marks bad arguments or state; 1 marks a failure to set up signals, ports or the
    // listener.
    if (!parseOptions(QCoreApplication::arguments(), &options, &error))
        return fail(2, error);
    if (!installQuitOnSignals())
        return fail(1, QStringLiteral("cannot install signal handlers"));

    NodePorts ports;
    NodeCatalogue nodes(options.nodeHost);
    if (!nodes.openPorts(ports, &error))
        return fail(1, QStringLiteral("cannot open node ports: ") + error);

    // Built-in accounts first, so stored sessions of theirs are kept on load.
    AccountStore store(options.statePath);
    for (const Account &a : demoAccounts(options.demoEmail, options.demoPassword, nodes.defaultNodeId()))
        store.addBuiltIn(a);
    if (!store.load(&error))
        return fail(2, error);

    InjectionTable injections;
    // A later --inject for the same path replaces an earlier one, since the table holds one rule
    // per path.
    for (const auto &entry : options.injections)
        injections.set(entry.first, entry.second);

    RequestLog log;
    AccountApi api(store, nodes, options.offerUpdate);
    ControlApi control(injections, log);
    StandinService service(api, control, injections, log, options.quiet);

    // The handler refers to service by reference; server is declared later, so it is destroyed
    // first and never calls into a destroyed service.
    HttpServer server([&service](HttpConnection *c, const HttpRequest &r) { service.handle(c, r); });
    if (!server.listen(QHostAddress::LocalHost, options.port))
        return fail(1, QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                           .arg(options.port)
                           .arg(server.errorString()));

    // The base URL goes first on standard output and is flushed at once, so a parent process
    // reading the pipe learns the chosen port without waiting.
    std::printf("http://127.0.0.1:%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    if (!options.quiet)
        std::fprintf(stderr, "standin-account: accounts %s, %s, %s; %lld nodes on %s\n",
                     qPrintable(options.demoEmail), kExpiredEmail, kDisabledEmail,
                     static_cast<long long>(nodes.nodes().size()), qPrintable(options.nodeHost));

    return app.exec();
}
