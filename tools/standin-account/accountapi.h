#pragma once

#include "accountstore.h"
#include "httpmessage.h"
#include "nodecatalogue.h"

#include <QMap>
#include <QStringList>

#include <optional>

// The account service's API: routing, request checks and the answers.
class AccountApi
{
public:
    AccountApi(AccountStore &store, const NodeCatalogue &nodes, bool offerUpdate);

    HttpResponse handle(const HttpRequest &request);

private:
    using Handler = HttpResponse (AccountApi::*)(const HttpRequest &);
    struct Route
    {
        const char *path;
        const char *method;
        Handler handler;
    };
    struct Credentials
    {
        QString email;
        QString password;
    };

    HttpResponse login(const HttpRequest &request);
    HttpResponse registerAccount(const HttpRequest &request);
    HttpResponse logout(const HttpRequest &request);
    HttpResponse authUser(const HttpRequest &request);
    HttpResponse userinfo(const HttpRequest &request);
    HttpResponse nodeList(const HttpRequest &request);
    HttpResponse sysConfig(const HttpRequest &request);
    HttpResponse version(const HttpRequest &request);

    // Each returns the HTTP error to send when the request is malformed.
    std::optional<HttpResponse> readCredentials(const HttpRequest &request, Credentials *out) const;
    std::optional<HttpResponse> readQuery(const HttpRequest &request, const QStringList &allowed,
                                          QMap<QString, QString> *out) const;
    // Null when the token is missing or unknown; the caller then answers the refusal.
    const Account *sessionAccount(const HttpRequest &request) const;
    QString bearerToken(const HttpRequest &request, bool *present) const;

    static const Route s_routes[];

    AccountStore &m_store;
    const NodeCatalogue &m_nodes;
    bool m_offerUpdate;
};
