#pragma once
// The connections stream's snapshots read with simdjson. The core sends one every second with
// every open connection: megabytes of JSON, which the general reader (nlohmann) takes tens of
// milliseconds to decode. This reader accepts only what the general reader accepts, with the same
// result; on anything it does not take, the caller asks the general reader, whose answer (and
// error text) then stands.

#include "app/engine/replies/connect.h"

#include <QByteArrayView>
#include <optional>

namespace vorta {

// The message's meaning when the text is a well-formed message (a snapshot for an object,
// nothing for another JSON value); none when the general reader must decide.
std::optional<std::optional<Connect>> readConnectMessageFast(QByteArrayView text);

}  // namespace vorta
