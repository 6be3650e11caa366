#pragma once
// Where credentials may travel. A password or an access token goes over https, or over plain
// http only to this machine (a local test service); a build for an operator whose endpoint
// speaks plain http on the network must say so explicitly (VORTA_ALLOW_PLAIN_HTTP_CREDENTIALS).

#include "app/account/apirequest.h"

#include <QUrl>

namespace vorta {

// The request holds a password in its body or a token in its "Authorization" header.
bool carriesCredentials(const ApiRequest &request);
// https, or http to a loopback host, or any http when the build allows it.
bool mayCarryCredentials(const QUrl &url);

}  // namespace vorta
