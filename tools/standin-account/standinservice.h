#pragma once

#include "accountapi.h"
#include "controlapi.h"
#include "httpconnection.h"
#include "injection.h"
#include "requestlog.h"

// Puts a request through the control side, or records it and plays any
// injected failure before the API answers.
class StandinService
{
public:
    StandinService(AccountApi &api, ControlApi &control, InjectionTable &injections,
                   RequestLog &log, bool quiet);

    void handle(HttpConnection *connection, const HttpRequest &request);

private:
    void answer(HttpConnection *connection, const HttpRequest &request,
                const HttpResponse &response, int delayMs, const char *note);
    void note(const HttpRequest &request, const QByteArray &outcome) const;

    AccountApi &m_api;
    ControlApi &m_control;
    InjectionTable &m_injections;
    RequestLog &m_log;
    bool m_quiet;
};
