#pragma once

#include "apimessage.h"

// How a stream route continues after its headers.
struct StreamSpec
{
    enum class Topic { Connections, Traffic };
    enum class Cadence { Regular, OnceThenSilent, Silent };

    Topic topic = Topic::Connections;
    bool websocket = false;
    QByteArray acceptKey;  // Sec-WebSocket-Accept value
    int intervalMs = 1000;
    Cadence cadence = Cadence::Regular;
};

// What the controller does with a request.
struct ApiOutcome
{
    enum class Kind { Reply, Drop, Hang, Stream };

    Kind kind = Kind::Reply;
    ApiResponse response;
    StreamSpec stream;

    static ApiOutcome reply(ApiResponse response)
    {
        ApiOutcome outcome;
        outcome.response = std::move(response);
        return outcome;
    }
    static ApiOutcome of(Kind kind)
    {
        ApiOutcome outcome;
        outcome.kind = kind;
        return outcome;
    }
};
