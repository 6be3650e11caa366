#pragma once
// The connections stream's snapshots read with simdjson. The core sends one every second with
// every open connection: megabytes of JSON, which the general reader (nlohmann) takes tens of
// milliseconds to decode. This reader accepts only what the general reader accepts, with the same
// result; on anything it does not take, the caller asks the general reader, whose answer (and
// error text) then stands.

#include "app/engine/replies/connect.h"

#include <QByteArrayView>
#include <QStringView>
#include <memory>
#include <optional>

namespace vorta {

// The message's meaning when the text is a well-formed message (a snapshot for an object,
// nothing for another JSON value); none when the general reader must decide.
std::optional<std::optional<Connect>> readConnectMessageFast(QByteArrayView text);

// The same for a stream of messages: the parser's buffers and the text's UTF-8 are kept from one
// message to the next instead of being allocated, and faulted in, again for every snapshot. It
// holds a few times the largest message until it goes.
class ConnectFastReader {
public:
    ConnectFastReader();
    ~ConnectFastReader();
    ConnectFastReader(const ConnectFastReader &) = delete;
    ConnectFastReader &operator=(const ConnectFastReader &) = delete;

    // The text as UTF-8 in this reader's buffer, valid until the next call.
    QByteArrayView encode(QStringView text);
    std::optional<std::optional<Connect>> read(QByteArrayView text);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace vorta
