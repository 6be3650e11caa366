#pragma once

#include "httpmessage.h"
#include "injection.h"
#include "requestlog.h"

// The test-control side, outside the API prefix: inject failures, reset,
// and read back what the API received.
class ControlApi
{
public:
    ControlApi(InjectionTable &injections, RequestLog &log);

    static bool owns(const QString &path);
    HttpResponse handle(const HttpRequest &request);

private:
    HttpResponse inject(const HttpRequest &request);
    HttpResponse reset(const HttpRequest &request);
    HttpResponse requests(const HttpRequest &request);

    InjectionTable &m_injections;
    RequestLog &m_log;
};
