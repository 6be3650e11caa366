/*
 * Serves the test-control endpoints under /__control. It sets or clears failure rules in the
 * shared InjectionTable, clears those rules and the RequestLog, and returns the log as JSON.
 * handle picks the endpoint from the decoded path and checks the method before calling the private
 * handler. Answers use the plain {"ok":true} or {"error":...} forms, not the API envelope.
 */
#include "controlapi.h"

#include "envelope.h"

using nlohmann::ordered_json;

namespace {

HttpResponse ok()
{
    return HttpResponse::json(200, dumpJson(ordered_json{{"ok", true}}));
}

HttpResponse methodNotAllowed(const char *allowed)
{
    HttpResponse r = httpError(405, QStringLiteral("use %1").arg(QLatin1String(allowed)));
    // The 405 answer names the one method the endpoint accepts.
    r.headers.append(qMakePair(QByteArray("Allow"), QByteArray(allowed)));
    return r;
}

} // namespace

ControlApi::ControlApi(InjectionTable &injections, RequestLog &log)
    : m_injections(injections), m_log(log)
{
}

bool ControlApi::owns(const QString &path)
{
    // The check on the slash keeps paths such as /__controller from counting as control paths. A
    // bare /__control is owned, but handle answers it with 404.
    return path == QLatin1String("/__control") || path.startsWith(QLatin1String("/__control/"));
}

HttpResponse ControlApi::handle(const HttpRequest &request)
{
    const QString path = decodedPath(request);
    if (path == QLatin1String("/__control/inject"))
        return request.method == "POST" ? inject(request) : methodNotAllowed("POST");
    if (path == QLatin1String("/__control/reset"))
        return request.method == "POST" ? reset(request) : methodNotAllowed("POST");
    if (path == QLatin1String("/__control/requests"))
        return request.method == "GET" ? requests(request) : methodNotAllowed("GET");
    return httpError(404, QStringLiteral("no such control endpoint"));
}

HttpResponse ControlApi::inject(const HttpRequest &request)
{
    QString path, error;
    std::optional<InjectionRule> rule;
    if (!InjectionTable::parseJson(request.body, &path, &rule, &error))
        return httpError(400, error);
    // parseJson returns a path with no rule when the request asks to clear that path's rule.
    if (rule)
        m_injections.set(path, *rule);
    else
        m_injections.clear(path);
    return ok();
}

HttpResponse ControlApi::reset(const HttpRequest &request)
{
    const QByteArray body = request.body.trimmed();
    // After trimming whitespace, only an empty body or a bare {} is accepted, so a body meant for
    // inject does not wipe the table by mistake.
    if (!body.isEmpty() && body != "{}")
        return httpError(400, QStringLiteral("reset takes no body"));
    m_injections.clearAll();
    m_log.clear();
    return ok();
}

HttpResponse ControlApi::requests(const HttpRequest &request)
{
    if (!request.body.isEmpty())
        return httpError(400, QStringLiteral("GET requests carry no body"));
    return HttpResponse::json(200, dumpJson(m_log.toJson()));
}
