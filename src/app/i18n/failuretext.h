#pragma once
// What a user is shown for a failure. The technical detail (exception texts, HTTP statuses) is
// for the log; the screens say what failed and what to do.

#include "app/base/result.h"

#include <QString>

namespace vorta {

// The failure's own user text when it has one; else the message of an account-service failure or
// of a plain text failure, which are written for users; else the table's "something unexpected"
// text.
QString failureText(const Error &error);

}  // namespace vorta
