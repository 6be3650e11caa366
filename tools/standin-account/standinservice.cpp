/*
 * Routes each incoming request. Control paths go straight to the control API, unlogged. Any other
 * request is logged, and an injection rule taken for its path then decides what happens: the
 * connection hangs, is dropped, gets a refusal, a fixed status or body, or gets the real API
 * answer after a delay. Replies pass through answer, which notes the outcome on stderr unless
 * quiet and defers the response on a timer when a delay is set.
 */
#include "standinservice.h"

#include "envelope.h"

#include <QPointer>
#include <QTimer>

#include <cstdio>

StandinService::StandinService(AccountApi &api, ControlApi &control, InjectionTable &injections,
                               RequestLog &log, bool quiet)
    : m_api(api), m_control(control), m_injections(injections), m_log(log), m_quiet(quiet)
{
}

void StandinService::handle(HttpConnection *connection, const HttpRequest &request)
{
    const QString path = decodedPath(request);
    if (ControlApi::owns(path)) {
        connection->respond(m_control.handle(request));
        return;
    }
    m_log.record(request);

    const std::optional<InjectionRule> rule = m_injections.take(path);
    if (!rule) {
        answer(connection, request, m_api.handle(request), 0, nullptr);
        return;
    }

    using Mode = InjectionRule::Mode;
    switch (rule->mode) {
    case Mode::Hang:
        note(request, "hangs (injected)");
        connection->hang();
        return;
    case Mode::Close: {
        note(request, "dropped (injected)");
        // The delayed drop touches the connection only if it still exists when the timer fires.
        QPointer<HttpConnection> guard(connection);
        QTimer::singleShot(rule->delayMs, connection, [guard] {
            if (guard)
                guard->drop();
        });
        return;
    }
    case Mode::Refuse:
        answer(connection, request, refusal(rule->ret, rule->msg), rule->delayMs, "injected refusal");
        return;
    case Mode::Status:
    case Mode::Body: {
        // The default body is the status's reason phrase plus a newline; a rule with its own body
        // replaces both the body and the content type.
        HttpResponse response = HttpResponse::text(rule->status, vorta::http::reasonPhrase(rule->status) + '\n');
        if (rule->body) {
            response.body = *rule->body;
            response.contentType = rule->contentType;
        }
        answer(connection, request, response, rule->delayMs, "injected reply");
        return;
    }
    case Mode::Delay:
        answer(connection, request, m_api.handle(request), rule->delayMs, "injected delay");
        return;
    }
}

void StandinService::answer(HttpConnection *connection, const HttpRequest &request,
                            const HttpResponse &response, int delayMs, const char *why)
{
    QByteArray outcome = QByteArray::number(response.status);
    if (why)
        outcome += QByteArray(" (") + why + ')';
    note(request, outcome);
    // A zero or negative delay answers at once.
    if (delayMs <= 0) {
        connection->respond(response);
        return;
    }
    // The connection is the timer's context: a client that gives up cancels the answer.
    QTimer::singleShot(delayMs, connection, [connection, response] { connection->respond(response); });
}

void StandinService::note(const HttpRequest &request, const QByteArray &outcome) const
{
    if (m_quiet)
        return;
    // Path only: queries, headers and bodies may carry credentials.
    std::fprintf(stderr, "standin-account: %s %s -> %s\n", request.method.constData(),
                 decodedPath(request).toUtf8().constData(), outcome.constData());
}
